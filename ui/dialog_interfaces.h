#pragma once

// What the UI document needs from the modal dialogs while they are open. The dialogs register
// themselves with the document so that requests of the main control reach them; nothing here
// depends on widgets, so the document is tested with fakes.

#include <cstdint>
#include <string>

#include "common/records.h"

namespace pellux {

// The Add Device wizard.
class IAddDeviceWizard {
public:
    virtual ~IAddDeviceWizard() = default;

    // Search modes as the wizard reports them.
    static constexpr int kSearchBroadcast = 0;
    static constexpr int kSearchByAddress = 2;

    virtual void setMessageTitle(const std::string& title) = 0;
    // A dotted address to search for; the wizard then starts in its search-by-address mode.
    virtual void setPresetAddress(const std::string& address) = 0;
    // Runs modally; true when the user ended it with Finish.
    virtual bool runModal() = 0;
    virtual void bringToFront() = 0;
    // The registered device, valid after Finish.
    virtual DeviceRecord deviceRecord() const = 0;

    // Fills a zeroed discovery request (target address at +168, 0 for all scanners).
    virtual void fillDiscoveryRequest(DiscoveryRecord& request) = 0;
    virtual int searchMode() const = 0;
    virtual void addDiscoveredDevice(const DiscoveryRecord& reply) = 0;
    virtual void discoveryFinished() = 0;
    // Fills a zeroed registration request from the chosen scanner and entries.
    virtual void fillRegistrationRequest(RegistrationRecord& request) = 0;
    virtual void registrationResult(int32_t result) = 0;
    // The scanner to search for is registered already: tell the user and close.
    virtual void alreadyRegistered() = 0;
};

// The device property sheet.
class IDevicePropSheet {
public:
    virtual ~IDevicePropSheet() = default;

    static constexpr int kStartProperty = 0;
    static constexpr int kStartPreference = 1;

    virtual void setMessageTitle(const std::string& title) = 0;
    // Private copies of the device's records and the page to start on.
    virtual void initialise(const DeviceRecord& device, const PreferenceRecord& preference,
                            int startMode) = 0;
    // Runs modally; true when the user ended it with OK.
    virtual bool runModal() = 0;
    virtual void bringToFront() = 0;

    virtual int32_t deviceIndex() const = 0;
    virtual uint32_t deviceAddress() const = 0;
    virtual void setNewAddress(uint32_t address) = 0;
    virtual void setNewStatus(int32_t state) = 0;
    // The device's index after another device was removed; -1 when the device itself was
    // removed, after which the sheet changes nothing.
    virtual void setDeviceIndex(int32_t index) = 0;

    // True and the new record when the user changed it since the last collect.
    virtual bool collectDeviceRecord(DeviceRecord& out) = 0;
    virtual bool collectPreferenceRecord(PreferenceRecord& out) = 0;
};

// The About box.
class IAboutBox {
public:
    virtual ~IAboutBox() = default;
    virtual void runModal() = 0;
    virtual void bringToFront() = 0;
};

}  // namespace pellux
