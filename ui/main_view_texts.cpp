/*
 * Fills the device list window's texts in one pass. Each field is looked up by its key through
 * text(), with the English string passed along as the built-in text. Most keys come from section
 * MainView, through the view() helper. The two removal refusals come from MainUIDoc, and the
 * right-to-left flag is read separately. stateText then maps a DeviceState number onto the filled
 * table.
 */
#include "main_view_texts.h"

#include "common/text.h"

namespace pellux {

namespace {
// Every MainView field goes through here, so the only things that differ per field are the key and
// its built-in text.
std::string view(const char* key, const char* builtIn) {
    return text(TextModule::UI, "MainView", key, builtIn);
}
}  // namespace

MainViewTexts MainViewTexts::load() {
    MainViewTexts t;
    t.infoTitle = view("InfoTitle", "Selected Device Information");
    t.refreshButton = view("RefreshButton", "Refresh");
    t.addDeviceButton = view("AddDeviceButton", "Add Device...");
    t.removeButton = view("RemoveButton", "Remove Device");
    t.propertyButton = view("PropertyButton", "Property...");
    t.preferenceButton = view("PreferenceButton", "Preference...");
    t.aboutButton = view("AboutButton", "About...");
    t.helpButton = view("HelpButton", "Help...");
    t.exitButton = view("ExitButton", "Exit");
    // The order must follow DeviceState numbering: 1 is Disconnected and so on up to 8 for Error.
    // Entry 0 is the literal dash and is never looked up, so it reads the same in every language.
    t.stateTexts = {"-",
                    view("DisconnectedStateText", "Disconnected"),
                    view("UnknownStateText", "Unknown"),
                    view("OnlineStateText", "Online"),
                    view("BusyStateText", "Busy"),
                    view("LoginStateText", "Log in"),
                    view("ScanningStateText", "Scanning..."),
                    view("PaperJamStateText", "Paper Jam"),
                    view("ErrorStateText", "Error")};
    t.statusLabel = view("StatusText", "Status");
    t.modelNameLabel = view("ModelNameText", "Model Name");
    t.versionPrefix = view("VersionText", "v");
    t.locationLabel = view("LocationText", "Device Location");
    t.addDeviceIcon = view("AddDeviceIcon", "Add Device");
    t.addDeviceMenu = view("AddDeviceMenu", "Add Device...");
    t.removeDeviceMenu = view("RemoveDeviceMenu", "Remove Device");
    t.propertyMenu = view("PropertyMenu", "Property...");
    t.preferenceMenu = view("PreferenceMenu", "Preference...");
    t.terminateMenu = view("TerminateMenu", "Terminate scanning");
    t.addDeviceSheetTitle = view("AddDeviceSheetTitle", "Add Device Wizard");
    t.propertySheetTitle = view("PropertySheetTitle", "Pellux Property");
    t.tooManyDevices1 = view("ViewMessage1_1", "You cannot add more devices.");
    t.tooManyDevices2 = view("ViewMessage1_2", "Too many devices already registered.");
    t.confirmRemove = view("ViewMessage2", "Do you really delete this device?");
    t.confirmTerminate = view("ViewMessage4", "Do you want to terminate scanning?");
    // The removal refusals live in section MainUIDoc, not MainView, so they call text() directly
    // instead of the view() helper.
    t.cannotRemoveScanning =
        text(TextModule::UI, "MainUIDoc", "UIDOC1", "Cannot remove device during scanning.");
    // The log-in refusal has a key of its own, so that a translated UIDOC1 (the scanning
    // text) is not shown for a device that is only logged in.
    t.cannotRemoveLogIn =
        text(TextModule::UI, "MainUIDoc", "UIDOC2", "Cannot remove device during log in.");
    // This is a flag rather than a text, read from the same MainView section under key RTLUI.
    t.rightToLeft = pellux::rightToLeft(TextModule::UI, "MainView", "RTLUI");
    return t;
}

// With nine entries, any state below 0 or from 9 upward returns the dash at index 0 instead of
// reading outside the array. For example, -1 and 9 both give "-". The returned reference lives as
// long as this object.
const std::string& MainViewTexts::stateText(int32_t state) const {
    if (state < 0 || state >= int32_t(stateTexts.size()))
        return stateTexts[0];
    return stateTexts[size_t(state)];
}

}  // namespace pellux
