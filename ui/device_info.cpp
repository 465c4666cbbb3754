/*
 * Turns a DeviceRecord into what the device list window shows: locationText decodes the reported
 * location from UTF-16LE to UTF-8, and stateLine and informationText compose the status text from
 * MainViewTexts. contextMenuFor decides which menu entries apply, and viewLayout gives each
 * control's rectangle for a client size. All of these are free functions that keep no state.
 */
#include "device_info.h"

#include <cstddef>
#include <cstring>

namespace pellux {

namespace {

// The text starts two bytes into the location field (DeviceRecord +162).
constexpr size_t kLocationOffset = 2;
constexpr size_t kLocationChars = 26;
// Pins the text's start to byte 162 of the record, so a layout change in either record stops the
// build instead of reading the wrong bytes.
static_assert(offsetof(DeviceRecord, discovery) + offsetof(DiscoveryRecord, location) +
                  kLocationOffset ==
              162);

// Picks 1 to 4 bytes by the code point's range; for example, U+00E9 is below 0x800 and becomes
// 0xC3 0xA9.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string locationText(const DeviceRecord& device) {
    const uint8_t* bytes = device.discovery.location + kLocationOffset;
    uint16_t units[kLocationChars];
    // Each unit is read little-endian from 26 byte pairs: bytes 0x41 0x00 give 0x0041, the letter
    // A.
    for (size_t i = 0; i < kLocationChars; ++i)
        units[i] = uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    std::string out;
    // Stops at the first zero unit or after 26 units, so a field filled to the end needs no
    // terminator.
    for (size_t i = 0; i < kLocationChars && units[i] != 0; ++i) {
        uint32_t cp = units[i];
        // A high surrogate followed by a low one makes one character: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, and the low unit is skipped. A high surrogate in the
        // last slot has no partner and falls to the '?' branch.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < kLocationChars && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = '?';  // an unpaired surrogate has no character of its own
        }
        appendUtf8(out, cp);
    }
    return out;
}

// Progress 42 while scanning gives the state text followed by " 42%"; in any other state, or at
// progress 0, the state text stands alone.
std::string stateLine(const DeviceRecord& device, int32_t progress, const MainViewTexts& texts) {
    std::string state = texts.stateText(device.state);
    if (device.state == int32_t(DeviceState::Scanning) && progress != 0)
        state += " " + std::to_string(progress) + "%";
    return state;
}

std::string informationText(const DeviceRecord& device, int32_t progress,
                            const MainViewTexts& texts) {
    const std::string gap = "\r\n\r\n";
    return texts.statusLabel + ": " + stateLine(device, progress, texts) + gap +
           texts.modelNameLabel + ": " +
           fieldText(device.discovery.modelName, sizeof device.discovery.modelName) + ", " +
           texts.versionPrefix +
           fieldText(device.discovery.firmwareVersion, sizeof device.discovery.firmwareVersion) +
           gap + texts.locationLabel + ": " + locationText(device);
}

// Position 0, the Add Device entry, leaves the device items off. A position of 1 or more with no
// record still enables them but never offers terminate, which needs a record in state Scanning or
// PaperJam.
ContextMenuModel contextMenuFor(int selectedPosition, const DeviceRecord* selected) {
    ContextMenuModel menu;
    menu.deviceItemsEnabled = selectedPosition >= 1;
    if (menu.deviceItemsEnabled && selected != nullptr) {
        menu.terminateOffered = selected->state == int32_t(DeviceState::Scanning) ||
                                selected->state == int32_t(DeviceState::PaperJam);
    }
    return menu;
}

// Buttons stand in a column 190 pixels from the right edge, each 170 by 25. For 640 x 480 the
// column is at 450 and the list is 420 x 283. Small sizes give negative widths or heights, which
// layoutControls clamps to 0.
std::map<ViewControl, ControlRect> viewLayout(int w, int h) {
    const int column = w - 190;
    return {
        {ViewControl::Frame, {10, 10, w - 20, h - 57}},
        {ViewControl::List, {20, 20, w - 220, h - 197}},
        {ViewControl::Refresh, {column, 20, 170, 25}},
        {ViewControl::AddDevice, {column, 53, 170, 25}},
        {ViewControl::Remove, {column, 86, 170, 25}},
        {ViewControl::Property, {column, 129, 170, 25}},
        {ViewControl::Preference, {column, 162, 170, 25}},
        {ViewControl::About, {column, 195, 170, 25}},
        {ViewControl::Help, {column, 238, 170, 25}},
        {ViewControl::InfoGroup, {20, h - 167, w - 40, 110}},
        {ViewControl::InfoEdit, {60, h - 137, w - 120, 70}},
        {ViewControl::Logo, {20, h - 37, 116, 32}},
        {ViewControl::Exit, {w - 120, h - 37, 100, 25}},
    };
}

}  // namespace pellux
