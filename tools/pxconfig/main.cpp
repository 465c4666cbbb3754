// pxconfig: registers simulated scanners in PXConfig.pxc (in $XDG_DATA_HOME) the way the Add
// Device wizard would, and sets their scan settings, without a network or a display.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include <QCoreApplication>

#include "common/records.h"
#include "common/requests.h"
#include "entity/handler.h"
#include "platform/paths.h"

namespace {

// fail prints this text after every error. The option names it lists, without their leading
// dashes, are the keys that main looks up.
const char* kUsage =
    "usage: pxconfig [--bin DIR] add --name NAME --ip A.B.C.D --uid HEX16 [options]\n"
    "       pxconfig [--bin DIR] list\n"
    "Adds a registered device to $XDG_DATA_HOME/Ulvar KV Pellux/PXConfig.pxc.\n"
    "  --bin DIR            folder of pxcsysui and its data files (pellux.ini)\n"
    "  --user ID            user ID (default USER1)      --pin N      PIN (default 1234)\n"
    "  --folder DIR         save folder                  --prefix P   file name prefix\n"
    "  --scheme 0|1         naming scheme                --open 0|1   open after scan\n"
    "  --composition N      1, 8 or 64                   --compression N   1, 2, 4, 8, 32\n"
    "  --filetype N         1 BMP, 2 TIFF, 4 PDF, 8 JPEG  --resolution DPI\n"
    "  --exceptions N       the scanner's exception flags (64: a destination panel)\n";

// Reads sixteen hex digits as eight bytes, two digits per byte in order; for "00A1B2C3D4E5F601",
// uid[1] becomes 0xA1. If strtol stops inside a pair, as at "0G", the whole id is rejected, and
// uid may already be partly written.
bool parseUid(const std::string& hex, uint8_t (&uid)[8]) {
    if (hex.size() != 16)
        return false;
    for (int i = 0; i < 8; ++i) {
        char* end = nullptr;
        const std::string byte = hex.substr(size_t(i) * 2, 2);
        long v = std::strtol(byte.c_str(), &end, 16);
        if (*end != 0)
            return false;
        uid[i] = uint8_t(v);
    }
    return true;
}

// Prints the message and the usage to stderr and yields exit status 2, which main returns
// directly.
int fail(const char* message) {
    std::fprintf(stderr, "pxconfig: %s\n%s", message, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int i = 1;
    // --bin is recognised only as the very first argument. It sets the executable directory before
    // the entity handler is created and initialised.
    if (i + 1 < argc && std::strcmp(argv[i], "--bin") == 0) {
        platform::setExecutableDirForTesting(argv[i + 1]);
        i += 2;
    }
    if (i >= argc)
        return fail("no command");
    const std::string command = argv[i++];
    std::map<std::string, std::string> options;
    // Everything after the command is read as "--key value" pairs, stored under the key without
    // its dashes. A repeated key keeps its last value. A bare word, or a key with no value, ends
    // the run with "bad option".
    for (; i < argc; i += 2) {
        if (std::strncmp(argv[i], "--", 2) != 0 || i + 1 >= argc)
            return fail("bad option");
        options[argv[i] + 2] = argv[i + 1];
    }

    pellux::EntityHandler entity;
    entity.Initialize();
    // Every entity call goes through this wrapper, which passes the record pointer as an integer.
    // value carries an index or count in or out, depending on the request.
    auto request = [&](pellux::EntityRequest id, int32_t* value, void* record) {
        entity.RequestEntityService(int32_t(id), value, reinterpret_cast<uintptr_t>(record));
    };

    if (command == "list") {
        int32_t count = 0;
        request(pellux::EntityRequest::GetDeviceCount, &count, nullptr);
        // Devices are fetched by position, 0 to count-1. The first number printed is the index
        // stored in the returned record.
        for (int32_t n = 0; n < count; ++n) {
            pellux::DeviceRecord d{};
            int32_t index = n;
            request(pellux::EntityRequest::GetDevice, &index, &d);
            std::printf("%d %s %s state=%d folder=%s prefix=%s scheme=%d\n", d.index,
                        pellux::fieldText(d.name).c_str(),
                        pellux::addressToText(d.discovery.address).c_str(), d.state,
                        pellux::fieldText(d.saveFolder).c_str(),
                        pellux::fieldText(d.filePrefix).c_str(), int(d.namingScheme));
        }
        return 0;
    }
    if (command != "add")
        return fail("unknown command");
    // name, ip and uid are required; every other setting falls back to a default below.
    for (const char* needed : {"name", "ip", "uid"})
        if (!options.count(needed))
            return fail("add needs --name, --ip and --uid");

    pellux::DeviceRecord d{};
    pellux::copyText(d.name, options["name"]);
    pellux::copyText(d.userId, options.count("user") ? options["user"] : "USER1");
    // std::atoi turns a non-numeric PIN into 0 and does not fail.
    d.pin = options.count("pin") ? std::atoi(options["pin"].c_str()) : 1234;
    d.discovery.address = pellux::addressFromText(options["ip"].c_str());
    if (!parseUid(options["uid"], d.discovery.uniqueId))
        return fail("--uid needs 16 hex digits");
    // Capabilities of a typical A4 colour scanner with every encoding.
    d.discovery.xResolutionFlags = d.discovery.yResolutionFlags = 0x1FF;
    d.discovery.bwXResolutionFlags = d.discovery.bwYResolutionFlags = 0x1FF;
    d.discovery.maxWidth = 10200;
    d.discovery.maxHeight = 14040;
    d.discovery.compositions = 0x49;
    d.discovery.compressions = 0x2E;
    d.discovery.fileTypes = 0x0E;
    d.discovery.paperDetectModes = 0x7;
    // strtoul with base 0 takes decimal or 0x-prefixed hex, so "--exceptions 64" and "--exceptions
    // 0x40" give the same flags.
    if (options.count("exceptions"))
        d.discovery.exceptionFlags =
            uint32_t(std::strtoul(options["exceptions"].c_str(), nullptr, 0));
    pellux::copyText(d.discovery.modelName, "Korvane SX-100 Sim");
    int32_t index = -1;
    // AddDevice reports the new position through index. A negative value ends the run before any
    // save setting or preference is written.
    request(pellux::EntityRequest::AddDevice, &index, &d);
    if (index < 0)
        return fail("the device was not added");

    // The save settings are put on the same record after the add and stored with UpdateDevice.
    if (options.count("folder"))
        pellux::copyText(d.saveFolder, options["folder"]);
    if (options.count("prefix"))
        pellux::copyText(d.filePrefix, options["prefix"]);
    if (options.count("scheme"))
        d.namingScheme = uint8_t(std::atoi(options["scheme"].c_str()));
    if (options.count("open"))
        d.openAfterScan = std::atoi(options["open"].c_str());
    request(pellux::EntityRequest::UpdateDevice, nullptr, &d);

    // The preference is read for the new index, and only the first profile's settings change. The
    // whole record is then written back, so other profiles keep what GetPreference returned.
    auto preference = std::make_unique<pellux::PreferenceRecord>();
    int32_t at = index;
    request(pellux::EntityRequest::GetPreference, &at, preference.get());
    pellux::ClientPrefBlock& current = preference->profiles[0].settings;
    if (options.count("composition"))
        current.composition = uint32_t(std::atoi(options["composition"].c_str()));
    if (options.count("compression"))
        current.compression = uint32_t(std::atoi(options["compression"].c_str()));
    if (options.count("filetype"))
        current.fileType = uint32_t(std::atoi(options["filetype"].c_str()));
    // A single --resolution sets both axes.
    if (options.count("resolution"))
        current.xResolution = current.yResolution =
            uint16_t(std::atoi(options["resolution"].c_str()));
    request(pellux::EntityRequest::UpdatePreference, nullptr, preference.get());
    // The handler is shut down once both updates have been requested; the list command returns
    // without this step.
    request(pellux::EntityRequest::Shutdown, nullptr, nullptr);
    std::printf("added %d %s\n", index, options["name"].c_str());
    return 0;
}
