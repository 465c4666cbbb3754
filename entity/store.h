#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/records.h"

namespace pellux {

// Where PXConfig.pxc lives: $XDG_DATA_HOME/Ulvar KV Pellux/PXConfig.pxc. The folders are
// created on the way (owner-only, as XDG asks for data folders). Empty when no data folder
// is known, in which case the file is neither read nor written.
std::string configFilePath();

// The default save folder of a new device: the documents folder when a file can be created
// in it, else the spare folder under the home folder (created here). Always ends with '/'.
std::string defaultSaveFolder();

struct SaveResult {
    bool ok = false;
    int error = 0;  // errno of the step that failed
};

// The devices and their preference records, in index order, and their file.
//
// File layout (integers little-endian, no padding): "PXCPROP\0", device count D, D device
// records of 668 bytes, "PXCPREF\0", preference count P, P preference records of 48792 bytes.
class ConfigStore {
public:
    // Devices.
    int deviceCount() const { return int(m_devices.size()); }
    DeviceRecord* device(int index);
    const DeviceRecord* device(int index) const;
    int findByAddress(uint32_t address) const;
    int findByUid(const uint8_t (&uid)[8]) const;
    // Completes a record from the Add Device wizard in place and appends a copy; returns the
    // new index.
    int completeAndAppend(DeviceRecord& record, const std::string& saveFolder);
    // Overwrites the device carrying the record's index; false when none does.
    bool replaceDevice(const DeviceRecord& record);
    bool setState(uint32_t address, int32_t state);
    // Removes the first device with that address and renumbers the later ones; returns the
    // removed index or -1.
    int removeDeviceByAddress(uint32_t address);

    // The fallback-folder warning flag (bit 0 of the flags word).
    void setWarning(uint32_t address);
    void clearWarning(uint32_t address);
    int32_t warning(uint32_t address) const;

    // Preferences.
    int preferenceCount() const { return int(m_preferences.size()); }
    PreferenceRecord* preference(int index);
    const PreferenceRecord* preference(int index) const;
    bool replacePreference(const PreferenceRecord& record);
    // Removes position index only when that record carries the index; renumbers the rest.
    bool removePreferenceAt(int index);
    // Removes the first record with that index whose first four name bytes (offset 28) match.
    bool removePreference(const PreferenceRecord& record);
    void appendPreference(std::unique_ptr<PreferenceRecord> record);

    void clear();

    // Reads the file into empty lists; a missing, damaged or inconsistent file leaves both
    // lists empty. Returns the number of devices loaded.
    int load(const std::string& path);
    // True when the last load found a file that it could not read whole (cut short,
    // damaged, or not a store at all): that file still holds what it held.
    bool unreadable() const { return m_unreadable; }
    // Writes a new file beside the old one and renames it over it, so that a failure at any
    // point leaves the previous file as it was. The file is readable by its owner only.
    SaveResult save(const std::string& path) const;

private:
    void renumberDevicesFrom(int index);
    void renumberPreferencesFrom(int index);
    void erasePreference(int position);

    std::vector<std::unique_ptr<DeviceRecord>> m_devices;
    std::vector<std::unique_ptr<PreferenceRecord>> m_preferences;
    bool m_unreadable = false;
};

// Moves an unreadable store aside before a save can replace it: the file becomes
// "<path>.unreadable-YYYYMMDD-HHMMSS" (local time) beside the new one. The kept path, or none
// when it could not be moved.
std::optional<std::string> keepUnreadableFile(const std::string& path, const std::tm& now);

}  // namespace pellux
