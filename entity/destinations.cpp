/*
 * Builds and keeps up a device's preference record. Default scan settings come from the discovery
 * capabilities, and destinations come from the settings file's FullName lines whose executable is
 * found on PATH or in the system folder. buildDefaultPreference fills a new record: the default
 * profile, the front-panel and available tables, and profile 0's copy of the front-panel names.
 * refreshDestinations later adds and drops destinations in a stored record.
 * applyPreferenceForDestination loads a record and copies one front-panel entry's settings into
 * profile 0. DestinationContext carries the settings path, folders and language the rules read.
 */
#include "destinations.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>

#include "common/text.h"
#include "entity/store.h"
#include "platform/ascii.h"
#include "platform/folders.h"
#include "platform/ini.h"
#include "platform/paths.h"

namespace pellux {

namespace {

// Front-panel line count used when PelluxOption/DefaultAppCount is absent.
constexpr int kDefaultAppCount = 3;
// Reconciling at start-up puts a newly installed destination on the front panel when it is
// one of the first three lines, whatever DefaultAppCount says.
constexpr int kRefreshFrontPanelLines = 3;
// Size of the section buffer that readDestinationLines counts against. Each line's key, '=', value
// and terminator use it.
constexpr size_t kSectionBufferBytes = 5120;
// Longest FullName line, key=value, that is accepted.
constexpr size_t kMaxLineLength = 255;
// Buffer size given to readProfileString for the AppType, ImageComp and Compression values.
constexpr size_t kValueBuffer = 10;
constexpr size_t kNameChars = 30;
constexpr uint8_t kDefaultBrightness = 128;
constexpr float kMargin = kPaperMargin;
// The three paper-detect bits defaultSettings tests, in the order it prefers them.
constexpr uint32_t kDetectMode1 = detect_mode::kAuto, kDetectMode2 = detect_mode::kManual,
                   kDetectMode4 = detect_mode::kFixedSize;
// The display name that stands for a folder. With no program found, its entry points at the image
// folder.
constexpr const char* kMyDocuments = "My Documents";
// The misspelling is the value the entity has always read with; any non-number gives 0.
constexpr const char* kMissingValue = "Defualt";

// A name as an entry stores it: at most 30 characters after the type character.
std::string storedName(const std::string& name) {
    // substr stops at the end of the string, so shorter names stay whole; a 40-character name
    // keeps its first 30.
    return name.substr(0, kNameChars);
}

bool isExecutableFile(const std::string& path) {
    // True only for a regular file the process may execute. Directories and missing paths give
    // false.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The system folder's copy of a program named by a bare file name.
std::string systemProgram(const DestinationContext& context, const std::string& executable) {
    // Only a bare file name is looked for in the system folder. A name with a slash, an empty name
    // or no system folder gives an empty path, which callers take as not installed.
    if (executable.empty() || executable.find('/') != std::string::npos ||
        context.systemDir.empty())
        return {};
    return context.systemDir + "/" + executable;
}

uint32_t readMask(const std::string& settingsPath, const std::string& section,
                  const std::string& key) {
    // A missing key yields kMissingValue, which atoi turns into 0, so no bits are set.
    std::string value =
        platform::readProfileString(settingsPath, section, key, kMissingValue, kValueBuffer);
    return uint32_t(std::atoi(value.c_str()));
}

bool isApplication(const std::string& settingsPath, const std::string& section) {
    // The section is named after the destination's display name. Only exactly "App" marks an
    // application; case counts here.
    return platform::readProfileString(settingsPath, section, "AppType", kMissingValue,
                                       kValueBuffer) == "App";
}

std::string imageFolder(const DestinationContext& context) {
    // The result always ends in '/', so "/home/u/Documents" becomes "/home/u/Documents/".
    std::string folder = platform::folderIsWritable(context.documentsDir)
                             ? context.documentsDir
                             : context.imageFolderFallback;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// Fills a fresh entry for slot from the settings file's section of that name. Paper fields
// come from the given profile, or stay zero without one.
void fillEntry(DestinationEntry& entry, int slot, const std::string& name, const std::string& path,
               const DiscoveryRecord& caps, const DestinationContext& context,
               const ProfileBlock* paperFrom) {
    // The reset makes every field not set below zero, including the bytes after the copied name.
    entry = DestinationEntry{};
    if (paperFrom) {
        entry.paperDetectMode = int32_t(paperFrom->settings.paperDetectMode);
        entry.scannerType = int32_t(paperFrom->settings.scannerType);
        entry.paperCode = paperFrom->paperCode;
        entry.x1 = paperFrom->settings.x1;
        entry.y1 = paperFrom->settings.y1;
        entry.x2 = paperFrom->settings.x2;
        entry.y2 = paperFrom->settings.y2;
    }
    entry.inUse = 1;
    entry.position = slot + 1;
    // The type character comes before the name: '1' for an application, '0' otherwise.
    entry.name[0] = isApplication(context.settingsPath, name) ? '1' : '0';
    std::string shown = storedName(name);
    std::memcpy(entry.name + 1, shown.data(), shown.size());
    copyText(entry.applicationPath, path);
    copyText(entry.saveFolder, context.documentsDir);

    // The destination's own ImageComp and Compression masks choose its settings, in the same order
    // as defaultSettings, checked against the device's capabilities in caps.
    uint32_t composition = firstComposition(readMask(context.settingsPath, name, "ImageComp"));
    uint32_t compression = chooseCompression(
        composition, readMask(context.settingsPath, name, "Compression"), caps.exceptionFlags);
    uint16_t resolution = chooseResolution(composition, caps);
    entry.composition = int32_t(composition);
    entry.compression = int32_t(compression);
    entry.fileType = int32_t(chooseFileType(compression, caps.fileTypes));
    entry.xResolution = resolution;
    entry.yResolution = resolution;
}

bool addEntry(DestinationEntry (&table)[kDestinationSlots], const std::string& name,
              const std::string& path, const DiscoveryRecord& caps,
              const DestinationContext& context, const ProfileBlock* paperFrom) {
    int slot = nextDestinationSlot(table);
    // A slot number of kDestinationSlots or more means the table is full; the destination is then
    // left out and false returned.
    if (slot >= kDestinationSlots)
        return false;
    fillEntry(table[slot], slot, name, path, caps, context, paperFrom);
    return true;
}

void removeByName(PreferenceRecord& record, const std::string& name) {
    std::string key = storedName(name);
    // At each index the available table is checked before the front panel. Only the first match is
    // handled, and the search then stops.
    for (int k = 0; k < kDestinationSlots; ++k) {
        if (!isEmptyDestination(record.available[k]) &&
            platform::equalsIgnoringCase(destinationDisplayName(record.available[k].name), key)) {
            removeDestinationSlot(record.available, k);
            return;
        }
        if (!isEmptyDestination(record.frontPanel[k]) &&
            platform::equalsIgnoringCase(destinationDisplayName(record.frontPanel[k].name), key)) {
            // The first front-panel destination always stays.
            if (k >= 1)
                removeDestinationSlot(record.frontPanel, k);
            // Whether the front-panel entry was removed or kept, the search ends here.
            return;
        }
    }
}

int linePosition(const std::vector<DestinationLine>& lines, const std::string& name) {
    // The index of the first line whose display name matches without regard to case, or -1.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (platform::equalsIgnoringCase(lines[i].name, name))
            return int(i);
    }
    return -1;
}

}  // namespace

DefaultSettings defaultSettings(const DiscoveryRecord& caps, bool english) {
    DefaultSettings s;
    // Composition is chosen first, compression from it, then the file type from the compression;
    // resolution also follows the composition.
    s.composition = firstComposition(caps.compositions);
    s.compression = chooseCompression(s.composition, caps.compressions, caps.exceptionFlags);
    s.fileType = chooseFileType(s.compression, caps.fileTypes);
    s.resolution = chooseResolution(s.composition, caps);

    // Capabilities are in 1/1200 inch; each division truncates.
    uint64_t wm = capabilityToMm(caps.maxWidth);
    uint64_t hm = capabilityToMm(caps.maxHeight);
    s.maxX1 = kMargin;
    s.maxY1 = kMargin;
    // The maximum area runs from the margin to the size plus 5 minus 3.3 mm: a width of 215 mm
    // gives maxX2 216.7.
    s.maxX2 = float(double(wm + 5) - 3.3);
    s.maxY2 = float(double(hm + 5) - 3.3);

    uint32_t detect = caps.paperDetectModes;
    // A paper size set at the scanner, or support for both the auto and manual bits, leaves
    // detection off and the paper code as AtScanner.
    if ((caps.exceptionFlags & exception_flags::kPaperSizeAtScanner) ||
        ((detect & kDetectMode1) && (detect & kDetectMode2))) {
        s.paperDetectMode = 0;
        s.paperCode = int32_t(PaperCode::AtScanner);
    } else if (detect & kDetectMode1) {
        s.paperDetectMode = kDetectMode1;
        s.paperCode = int32_t(PaperCode::AutoDetect);
    } else if (detect & kDetectMode2) {
        s.paperDetectMode = kDetectMode2;
        s.paperCode = int32_t(PaperCode::Manual);
    } else if (detect & kDetectMode4) {
        s.paperDetectMode = kDetectMode4;
        const PaperSize letterSize = *paperSize(int32_t(PaperCode::Letter));
        const PaperSize a4Size = *paperSize(int32_t(PaperCode::A4));
        // The same 5 mm allowance decides whether a paper fits.
        bool letterFits = hm + 5 >= letterSize.height && wm + 5 >= letterSize.width;
        bool a4Fits = hm + 5 >= a4Size.height && wm + 5 >= a4Size.width;
        // When both fit, english picks Letter, otherwise A4. When only Letter fits, it is Letter
        // whatever the locale.
        bool letter = letterFits && (!a4Fits || english);
        s.x1 = kMargin;
        s.y1 = kMargin;
        if (letter) {
            s.paperCode = int32_t(PaperCode::Letter);
            s.x2 = float(letterSize.width - 3.3);
            s.y2 = float(letterSize.height - 3.3);
        } else if (a4Fits) {
            s.paperCode = int32_t(PaperCode::A4);
            s.x2 = float(a4Size.width - 3.3);
            s.y2 = float(a4Size.height - 3.3);
        } else {
            // Neither paper fits: a user-defined size covering the whole maximum area.
            s.paperCode = int32_t(PaperCode::UserDefined);
            s.x2 = s.maxX2;
            s.y2 = s.maxY2;
        }
    } else {
        // No known detect bit: A4 code with the scan area left at zero.
        s.paperDetectMode = 0;
        s.paperCode = int32_t(PaperCode::A4);
    }
    return s;
}

bool systemLanguageIsEnglish() {
    // The variables are checked in this order and the first non-empty one decides alone, so
    // LC_ALL=C with LANG=en_US gives false.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // After "en" only the end, '_', '.' or '@' may follow, so "en_GB.UTF-8" counts while "eng"
        // does not.
        if (value && *value)
            return std::strncmp(value, "en", 2) == 0 &&
                   (value[2] == 0 || value[2] == '_' || value[2] == '.' || value[2] == '@');
    }
    return false;
}

DestinationContext DestinationContext::fromSystem() {
    DestinationContext c;
    std::string dir = platform::executableDir();
    // Without an executable folder settingsPath stays empty, and readDestinationLines then returns
    // no lines.
    c.settingsPath = dir.empty() ? std::string() : dir + "/pellux.ini";
    c.systemDir = "/usr/bin";
    c.documentsDir = platform::documentsDir();
    std::string home = platform::homeDir();
    // The trailing slash is removed so the fallback path does not get a double slash.
    if (!home.empty() && home.back() == '/')
        home.pop_back();
    c.imageFolderFallback = home + "/PXImageFolder/";
    c.defaultProfileName =
        text(TextModule::Entity, "DefaultValue", "DefaultPreferenceName", "Default");
    c.english = systemLanguageIsEnglish();
    return c;
}

std::vector<DestinationLine> readDestinationLines(const std::string& settingsPath) {
    std::vector<DestinationLine> lines;
    if (settingsPath.empty())
        return lines;
    size_t used = 0;
    for (const auto& [key, value] : platform::readProfileSection(settingsPath, "FullName")) {
        size_t length = key.size() + 1 + value.size();
        // The section is read into a buffer of fixed size; lines beyond it are not seen.
        used += length + 1;
        if (used >= kSectionBufferBytes || length > kMaxLineLength || length == 0)
            break;
        // Only the value's text before any further '=' is kept as the display name.
        lines.push_back({key, value.substr(0, value.find('='))});
    }
    return lines;
}

std::unique_ptr<PreferenceRecord> buildDefaultPreference(const DiscoveryRecord& caps, int32_t index,
                                                         const DestinationContext& context) {
    auto record = std::make_unique<PreferenceRecord>();
    record->index = index;

    DefaultSettings s = defaultSettings(caps, context.english);
    // Profile 1 holds the defaults and gets the default profile name.
    ProfileBlock& defaults = record->profiles[1];
    copyText(defaults.name, context.defaultProfileName);
    defaults.paperCode = s.paperCode;
    ClientPrefBlock& settings = defaults.settings;
    settings.x1 = s.x1;
    settings.y1 = s.y1;
    settings.x2 = s.x2;
    settings.y2 = s.y2;
    settings.xResolution = s.resolution;
    settings.yResolution = s.resolution;
    settings.composition = s.composition;
    settings.brightness = kDefaultBrightness;
    settings.compression = s.compression;
    settings.fileType = s.fileType;
    settings.paperDetectMode = s.paperDetectMode;
    settings.scannerType = 0;
    record->maxX1 = s.maxX1;
    record->maxY1 = s.maxY1;
    record->maxX2 = s.maxX2;
    record->maxY2 = s.maxY2;
    // Profile 0, the current settings, starts as a copy of the defaults. This copy comes before
    // the destination loop, so the names copied into profile 0 afterwards are not overwritten.
    record->profiles[0] = defaults;

    int frontPanelCount = platform::readProfileInt(context.settingsPath, "PelluxOption",
                                                   "DefaultAppCount", kDefaultAppCount);
    std::vector<DestinationLine> lines = readDestinationLines(context.settingsPath);
    for (size_t p = 0; p < lines.size(); ++p) {
        const auto& [executable, name] = lines[p];
        // The first frontPanelCount lines by file position go to the front panel and the rest to
        // the available table. Lines whose program is missing still count toward the position.
        auto& table = int(p) < frontPanelCount ? record->frontPanel : record->available;
        std::string path = platform::findOnPath(executable);
        if (!path.empty()) {
            if (name == "PaperPort") {
                // Every "PaprPort.exe" in the found path is replaced by the 12-character viewer
                // name.
                for (size_t at; (at = path.find("PaprPort.exe")) != std::string::npos;)
                    path.replace(at, 12, "pppagevw.exe");
            }
            // A full table makes addEntry return false, and the line is then skipped.
            addEntry(table, name, path, caps, context, &defaults);
            continue;
        }
        path = systemProgram(context, executable);
        if (!path.empty() && isExecutableFile(path))
            addEntry(table, name, path, caps, context, &defaults);
        else if (platform::equalsIgnoringCase(name, kMyDocuments))
            addEntry(record->frontPanel, name, imageFolder(context), caps, context, &defaults);
    }

    // The scanner's panel shows the front-panel destinations.
    for (int k = 0; k < kDestinationSlots; ++k)
        std::memcpy(record->profiles[0].settings.destinations[k], record->frontPanel[k].name,
                    sizeof record->frontPanel[k].name);
    return record;
}

void refreshDestinations(PreferenceRecord& record, const DiscoveryRecord& caps,
                         const DestinationContext& context) {
    std::vector<DestinationLine> lines = readDestinationLines(context.settingsPath);
    // Unlike buildDefaultPreference, new entries here get no paper fields, and the front-panel
    // choice uses the first three lines rather than DefaultAppCount.
    for (const auto& [executable, name] : lines) {
        std::string path = platform::findOnPath(executable);
        bool installed = !path.empty();
        if (!installed) {
            // "My Documents" without a program is left as it stands, neither removed nor added.
            if (platform::equalsIgnoringCase(name, kMyDocuments))
                continue;
            path = systemProgram(context, executable);
            installed = !path.empty() && isExecutableFile(path);
        }
        if (!installed) {
            // A destination whose program is gone is removed by name. The first front-panel slot
            // is never removed.
            removeByName(record, name);
            continue;
        }
        // A name already in the record is not added again, so a repeated refresh adds nothing
        // twice.
        if (destinationNameUsed(record, name))
            continue;
        auto& table = linePosition(lines, name) < kRefreshFrontPanelLines ? record.frontPanel
                                                                          : record.available;
        addEntry(table, name, path, caps, context, nullptr);
    }
}

// With no stored record, the buffer's own contents are used as they are.
void applyPreferenceForDestination(const PreferenceRecord* stored, PreferenceRecord& buffer) {
    // The name is read before the stored record overwrites the buffer.
    std::string name = destinationDisplayName(buffer.profiles[0].destination);
    if (stored)
        buffer = *stored;
    ClientPrefBlock& current = buffer.profiles[0].settings;
    if (name.empty()) {
        // No destination named: the current settings are zeroed only while reservation is 0,
        // otherwise they are kept.
        if (current.reservation == 0) {
            current.x1 = current.y1 = current.x2 = current.y2 = 0;
            current.xResolution = current.yResolution = 0;
            current.composition = 0;
            current.brightness = 0;
            current.compression = 0;
            current.fileType = 0;
            current.paperDetectMode = 0;
            current.scannerType = 0;
            current.reservation = 0;
        }
        return;
    }
    for (int k = 0; k < kDestinationSlots; ++k) {
        // A match in profile 0's destination list reads the front-panel entry at the same index.
        // If several slots match, the last one wins; with no match the settings stay as the record
        // had them.
        if (!platform::equalsIgnoringCase(name, destinationDisplayName(current.destinations[k])))
            continue;
        const DestinationEntry& entry = buffer.frontPanel[k];
        current.composition = uint32_t(entry.composition);
        current.compression = uint32_t(entry.compression);
        current.xResolution = entry.xResolution;
        current.yResolution = entry.yResolution;
        current.fileType = uint32_t(entry.fileType);
        current.paperDetectMode = uint32_t(entry.paperDetectMode);
        current.scannerType = uint32_t(entry.scannerType);
        current.x1 = entry.x1;
        current.y1 = entry.y1;
        current.x2 = entry.x2;
        current.y2 = entry.y2;
    }
}

}  // namespace pellux
