/*
 * buildMessage encodes one message into `out` from a BuilderType and the caller's record, laying
 * out named attributes through MessageWriter in the device or client group. Requests to scanners
 * (discovery, subscribe, unsubscribe and the three polls) use the Request class. Answers to
 * session messages (client preferences, scan data and the status responses) use the Response
 * class. Records are copied out of `value` with memcpy before use. The result is writer.finish()'s
 * length, or nullopt when a required value is null or the type has no case.
 */
#include "protocol/message_builder.h"

#include <cstring>
#include <string>
#include <string_view>

#include "common/records.h"
#include "protocol/md5.h"
#include "protocol/message_writer.h"

namespace pellux {

namespace {

template <class T>
T readValue(const void* value) {
    T copy;
    std::memcpy(&copy, value, sizeof copy);
    return copy;
}

std::span<const uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

void writeDiscoveryRequest(MessageWriter& writer, const DiscoveryRecord& filter) {
    // Only non-zero filter fields are sent. A filter with maxWidth 2100 and every other field zero
    // writes just std-scan-discovery-max-width = 2100.
    constexpr Group g = Group::Device;
    // The target address travels separately; it does not make the search a filtered one.
    DiscoveryRecord withoutAddress = filter;
    withoutAddress.address = 0;
    static const DiscoveryRecord kEmpty{};
    // A filter that is all zero apart from its address becomes the search-everything form, with
    // type 1 and no filter attributes.
    if (std::memcmp(&withoutAddress, &kEmpty, sizeof kEmpty) == 0) {
        writer.byteAttribute(g, "std-scan-discovery-all", 0);
        writer.integerAttribute(g, "std-scan-discovery-type", 1);
        return;
    }

    auto integer = [&](std::string_view name, uint32_t value) {
        if (value != 0)
            writer.integerAttribute(g, name, value);
    };
    integer("std-scan-discovery-xresolution-flag", filter.xResolutionFlags);
    integer("std-scan-discovery-yresolution-flag", filter.yResolutionFlags);
    integer("std-scan-discovery-bw-xresolution-flag", filter.bwXResolutionFlags);
    integer("std-scan-discovery-bw-yresolution-flag", filter.bwYResolutionFlags);
    integer("std-scan-discovery-max-width", filter.maxWidth);
    integer("std-scan-discovery-max-height", filter.maxHeight);
    integer("std-scan-discovery-image-composition", filter.compositions);
    // Brightness step goes out as a byte attribute, unlike the integer fields around it.
    if (filter.brightnessStep != 0)
        writer.byteAttribute(g, "std-scan-discovery-brightness-step", filter.brightnessStep);
    integer("std-scan-discovery-image-compression", filter.compressions);
    integer("std-scan-discovery-file-type", filter.fileTypes);
    integer("std-scan-discovery-scanner-type", filter.scannerType);
    integer("std-scan-discovery-exception", filter.exceptionFlags);
    integer("std-scan-discovery-paper-size-detect", filter.paperDetectModes);

    // UTF-16LE text up to its first NUL character, or the whole field when it has none.
    size_t units = 0;
    // For location bytes 'A',0,'B',0,0,0 the loop stops at 2 units, so 4 bytes are sent. An empty
    // location writes no attribute.
    while (units < sizeof filter.location / 2 &&
           (filter.location[2 * units] != 0 || filter.location[2 * units + 1] != 0)) {
        ++units;
    }
    if (units > 0)
        writer.utf16Attribute(g, "std-scan-discovery-location", {filter.location, 2 * units});
}

// Subscribe and unsubscribe carry the same four attributes under their own name prefix.
void writeRegistration(MessageWriter& writer, const RegistrationRecord& registration,
                       std::string_view prefix, const PcDeviceId& deviceId) {
    constexpr Group g = Group::Client;
    auto name = [&](std::string_view suffix) { return std::string(prefix) + std::string(suffix); };

    size_t idLength = 0;
    // The user id ends at its first NUL, or fills the whole field when it has none.
    while (idLength < sizeof registration.userId && registration.userId[idLength] != 0)
        ++idLength;
    writer.octetsAttribute(g, name("-user-name"), bytesOf({registration.userId, idLength}));

    // In PIN mode 1 the 32-character digest text is sent as octets under the same -pin name; any
    // other mode sends the PIN itself as an integer.
    if (registration.pinMode == 1) {
        std::string digest = pinDigestText(registration.pin);
        writer.octetsAttribute(g, name("-pin"), bytesOf(digest));
    } else {
        writer.integerAttribute(g, name("-pin"), registration.pin);
    }
    // The address here is the one sendRegistration wrote into the record: the PC's current socket
    // address, or 0.
    writer.addressAttribute(g, name("-ip-address"), registration.address);
    // The device id comes from the caller, not from the record.
    writer.octetsAttribute(g, name("-uid"), deviceId);
}

void writeClientPref(MessageWriter& writer, const ClientPrefBlock& block) {
    constexpr Group g = Group::Client;
    // The wire order is x1, x2, y1, y2, unlike the block's x1, y1, x2, y2.
    writer.coordinateAttribute(g, "std-scan-getclientpref-x1", block.x1);
    writer.coordinateAttribute(g, "std-scan-getclientpref-x2", block.x2);
    writer.coordinateAttribute(g, "std-scan-getclientpref-y1", block.y1);
    writer.coordinateAttribute(g, "std-scan-getclientpref-y2", block.y2);
    writer.unsigned16Attribute(g, "std-scan-getclientpref-xresolution", block.xResolution);
    writer.unsigned16Attribute(g, "std-scan-getclientpref-yresolution", block.yResolution);
    writer.integerAttribute(g, "std-scan-getclientpref-image-composition", block.composition);
    writer.byteAttribute(g, "std-scan-getclientpref-brightness", block.brightness);
    writer.integerAttribute(g, "std-scan-getclientpref-image-compression", block.compression);
    writer.integerAttribute(g, "std-scan-getclientpref-file-type", block.fileType);
    writer.integerAttribute(g, "std-scan-getclientpref-paper-size-detect", block.paperDetectMode);
    writer.integerAttribute(g, "std-scan-getclientpref-scanner-type", block.scannerType);
    // A non-zero reservation replaces the application list; the two are never sent together.
    if (block.reservation == 0) {
        // All 30 slots of 31 bytes, padding included, as the block holds them.
        writer.octetsAttribute(
            g, "std-scan-getclientpref-application-list",
            {reinterpret_cast<const uint8_t*>(block.destinations), sizeof block.destinations});
    } else {
        writer.integerAttribute(g, "std-scan-getclientpref-reservation", block.reservation);
    }
}

// Only the seven status response types reach this function; anything else would get an empty name.
std::string_view statusResponseName(BuilderType type) {
    switch (type) {
        case BuilderType::SessionOpenResponse:
            return "std-scan-session-open-response";
        case BuilderType::DocumentStartResponse:
            return "std-scan-document-start-response";
        case BuilderType::PageStartResponse:
            return "std-scan-page-start-response";
        case BuilderType::PageEndResponse:
            return "std-scan-page-end-response";
        case BuilderType::DocumentEndResponse:
            return "std-scan-document-end-response";
        case BuilderType::SessionEndResponse:
            return "std-scan-session-end-response";
        case BuilderType::JobCancelResponse:
            return "std-scan-job-cancel-response";
        default:
            return {};
    }
}

}  // namespace

std::optional<size_t> buildMessage(BuilderType type, const void* value, const PcDeviceId& deviceId,
                                   std::span<uint8_t> out) {
    switch (type) {
        case BuilderType::DiscoveryRequest: {
            if (value == nullptr)
                return std::nullopt;
            MessageWriter writer(out, MessageClass::Request);
            writeDiscoveryRequest(writer, readValue<DiscoveryRecord>(value));
            return writer.finish();
        }
        case BuilderType::SubscribeRequest:
        case BuilderType::UnsubscribeRequest: {
            if (value == nullptr)
                return std::nullopt;
            MessageWriter writer(out, MessageClass::Request);
            writeRegistration(writer, readValue<RegistrationRecord>(value),
                              type == BuilderType::SubscribeRequest ? "std-scan-subscribe"
                                                                    : "std-scan-unsubscribe",
                              deviceId);
            return writer.finish();
        }
        case BuilderType::GetTimeoutRequest:
        case BuilderType::FindDeviceRequest:
        // The three polls need no value and carry a single byte attribute of 0 under their own
        // name.
        case BuilderType::GetStatusRequest: {
            MessageWriter writer(out, MessageClass::Request);
            std::string_view name = type == BuilderType::GetTimeoutRequest ? "std-scan-gettimeout"
                                    : type == BuilderType::FindDeviceRequest
                                        ? "std-scan-find-device-uid"
                                        : "std-scan-getstatus";
            writer.byteAttribute(Group::Device, name, 0);
            return writer.finish();
        }
        case BuilderType::ClientPrefResponse: {
            if (value == nullptr)
                return std::nullopt;
            MessageWriter writer(out, MessageClass::Response);
            writeClientPref(writer, readValue<ClientPrefBlock>(value));
            return writer.finish();
        }
        case BuilderType::ScanDataResponse: {
            // The scan data response echoes the 16-bit block id with status 0.
            if (value == nullptr)
                return std::nullopt;
            MessageWriter writer(out, MessageClass::Response);
            writer.unsigned16Attribute(Group::Client, "std-scan-scandata-id",
                                       readValue<uint16_t>(value));
            writer.statusAttribute(Group::Client, "std-scan-scandata-response", 0);
            return writer.finish();
        }
        case BuilderType::SessionOpenResponse:
        case BuilderType::DocumentStartResponse:
        case BuilderType::PageStartResponse:
        case BuilderType::PageEndResponse:
        case BuilderType::DocumentEndResponse:
        case BuilderType::SessionEndResponse:
        case BuilderType::JobCancelResponse: {
            MessageWriter writer(out, MessageClass::Response);
            // A null value sends status 0. The session-open answer passes 1, and the other status
            // responses pass 0.
            int32_t status = value != nullptr ? readValue<int32_t>(value) : 0;
            writer.statusAttribute(Group::Client, statusResponseName(type), status);
            return writer.finish();
        }
    }
    // Any type without a case above builds nothing.
    return std::nullopt;
}

}  // namespace pellux
