#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace pellux {

// The texts of the device list window, from section MainView of PXCUI.dat (and the removal
// refusals from MainUIDoc), read once when the view is created.
struct MainViewTexts {
    std::string infoTitle;
    std::string refreshButton;
    std::string addDeviceButton;
    std::string removeButton;
    std::string propertyButton;
    std::string preferenceButton;
    std::string aboutButton;
    std::string helpButton;
    std::string exitButton;
    // Indexed by DeviceState; 0 is "-".
    std::array<std::string, 9> stateTexts;
    std::string statusLabel;
    std::string modelNameLabel;
    std::string versionPrefix;
    std::string locationLabel;
    std::string addDeviceIcon;
    std::string addDeviceMenu;
    std::string removeDeviceMenu;
    std::string propertyMenu;
    std::string preferenceMenu;
    std::string terminateMenu;
    std::string addDeviceSheetTitle;
    std::string propertySheetTitle;
    std::string tooManyDevices1;
    std::string tooManyDevices2;
    std::string confirmRemove;
    std::string confirmTerminate;
    std::string cannotRemoveScanning;
    std::string cannotRemoveLogIn;
    bool rightToLeft = false;

    static MainViewTexts load();
    // The text of a DeviceState; states outside the table read as "-".
    const std::string& stateText(int32_t state) const;
};

}  // namespace pellux
