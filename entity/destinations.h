#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/destination_rules.h"
#include "common/records.h"
#include "common/scan_settings.h"

namespace pellux {

// The scan settings a new device starts with, derived from its capabilities.
struct DefaultSettings {
    uint32_t composition = 0;
    uint32_t compression = 0;
    uint32_t fileType = 0;
    uint16_t resolution = 0;
    float maxX1 = 0, maxY1 = 0, maxX2 = 0, maxY2 = 0;
    uint32_t paperDetectMode = 0;
    int32_t paperCode = 0;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// english decides between Letter and A4 when both fit the scanner.
DefaultSettings defaultSettings(const DiscoveryRecord& caps, bool english);

// True when the user's locale (LC_ALL, LC_MESSAGES, LANG) names the English language.
bool systemLanguageIsEnglish();

// What the destination rules need from the system; tests build their own.
struct DestinationContext {
    std::string settingsPath;         // pellux.ini
    std::string systemDir;            // checked after PATH for a destination's executable
    std::string documentsDir;         // save folder of every new entry
    std::string imageFolderFallback;  // "My Documents" target when documents is not writable
    std::string defaultProfileName;   // name of the default profile
    bool english = false;

    static DestinationContext fromSystem();
};

// One line of the FullName section: executable name and display name.
struct DestinationLine {
    std::string executable;
    std::string name;
};

// The FullName lines in file order, up to the first empty or overlong line.
std::vector<DestinationLine> readDestinationLines(const std::string& settingsPath);

// A new device's preference record, with the destinations that are installed.
std::unique_ptr<PreferenceRecord> buildDefaultPreference(const DiscoveryRecord& caps, int32_t index,
                                                         const DestinationContext& context);

// Adds destinations installed since the last start and drops those that are gone.
void refreshDestinations(PreferenceRecord& record, const DiscoveryRecord& caps,
                         const DestinationContext& context);

// Fills buffer with the stored record (when there is one) and applies the settings of the
// destination named in the buffer's profile-0 destination field to the current settings.
void applyPreferenceForDestination(const PreferenceRecord* stored, PreferenceRecord& buffer);

}  // namespace pellux
