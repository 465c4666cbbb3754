/*
 * Loads the localised texts of the property sheet and its General, Port and Advanced pages, one
 * struct per page, from the UI text module. Each field is looked up by section and key, and the
 * built-in English text is passed along for use when no entry is found. Each load builds a fresh
 * struct, so calling it again reads the texts anew.
 */
#include "property_sheet_texts.h"

#include "common/text.h"

namespace pellux {

namespace {

// Every lookup in this file goes to the UI module; only the section, key and built-in text vary.
std::string ui(const char* section, const char* key, const char* builtIn) {
    return text(TextModule::UI, section, key, builtIn);
}

}  // namespace

// Tab and button captions come first, then the two sheet-level warnings for a taken name and for a
// device removed from the list.
PropertySheetTexts PropertySheetTexts::load() {
    const char* s = "PropertySheet";
    PropertySheetTexts t;
    t.generalTab = ui(s, "GeneralTab", "General");
    t.portTab = ui(s, "PortTab", "Port");
    t.advancedTab = ui(s, "AdvancedTab", "Advanced");
    t.preferenceTab = ui(s, "PreferenceTab", "Preference");
    t.okButton = ui(s, "OKButton", "OK");
    t.cancelButton = ui(s, "CancelButton", "Cancel");
    t.applyButton = ui(s, "ApplyButton", "Apply");
    t.nameTaken = ui(s, "DeviceNameConfirmMessage",
                     "Your Network Scanner Name already exists in Device List.");
    t.deviceGone = ui(s, "DeviceRemovedMessage",
                      "This device is no longer in the Device List. The changes are not saved.");
    // The reading direction comes from the same section under its own key, as a flag rather than a
    // text.
    t.rightToLeft = pellux::rightToLeft(TextModule::UI, s, "RTLUI");
    return t;
}

GeneralPageTexts GeneralPageTexts::load() {
    const char* s = "GeneralPage";
    GeneralPageTexts t;
    t.nameLabel = ui(s, "NameText", "Name");
    t.locationLabel = ui(s, "LocationText", "Location");
    t.descriptionLabel = ui(s, "DescriptionText", "Description");
    t.modelNameLabel = ui(s, "ModelNameText", "Model Name");
    t.featuresTitle = ui(s, "FeaturesText", "Features");
    t.firmwareLabel = ui(s, "FWVerText", "Firmware Version");
    t.maxResolution = ui(s, "MaxResText", "Maximum Resolution");
    t.dpi = ui(s, "DPIText", "dpi");
    t.bwScan = ui(s, "BWScanText", "Black and White Scan");
    t.halftoneScan = ui(s, "HalftoneScanText", "Halftone Scan");
    t.grayScan = ui(s, "GrayScaleScanText", "Grayscale Scan");
    t.colorScan = ui(s, "ColorScanText", "Color Scan");
    t.available = ui(s, "AvailableText", "Available");
    t.notAvailable = ui(s, "NotAvailableText", "Not Available");
    t.duplex = ui(s, "DuplexText", "Duplex Scan");
    t.adf = ui(s, "ADFText", "ADF");
    t.autoDetect = ui(s, "AutoDetectText", "Auto Detect Paper");
    return t;
}

PortPageTexts PortPageTexts::load() {
    const char* s = "PortPage";
    PortPageTexts t;
    t.serverTitle = ui(s, "ServerInfoTitle", "Server Information");
    t.ipLabel = ui(s, "IPText", "IP Address");
    t.idLabel = ui(s, "IDText", "ID");
    t.pinLabel = ui(s, "PINText", "PIN");
    t.alarmTitle = ui(s, "AlarmTitle", "Alert");
    t.finishAlarm = ui(s, "FinishAlarm", "Job Finished.");
    t.freeAlarm = ui(s, "FreeAlarm", "On Idle");
    t.busyAlarm = ui(s, "BusyAlarm", "Scanner is busy.");
    t.disconnectAlarm = ui(s, "DisconnectAlarm", "Network is disconnected.");
    t.errorAlarm = ui(s, "ErrorAlarm", "Paper Jam");
    return t;
}

AdvancedPageTexts AdvancedPageTexts::load() {
    const char* s = "AdvancedPage";
    AdvancedPageTexts t;
    t.savePathTitle = ui(s, "SavePathTitle", "Save Path");
    t.setPathButton = ui(s, "SetPathButton", "Set Path");
    t.schemeTitle = ui(s, "SchemeTitle", "Save Name Scheme");
    t.scheme0 = ui(s, "RadioText1", "Filename+Date+Time+Page.ext");
    // The built-in text uses backslashes; schemeLabel turns them into '/' when the label is shown.
    t.scheme1 = ui(s, "RadioText2", "\\Filename\\Date+Time+Page.ext");
    t.fileNameLabel = ui(s, "FilenameText", "Filename");
    t.sendImmediately = ui(s, "LinkText", "Send immediately to the default application.");
    // Two wordings of the same check box: the second is for a device that has the destination
    // page.
    t.sendImmediatelyDestinations =
        ui(s, "LinkText1",
           "Send image immediately to the specified folder using an associated default "
           "application");
    t.folderDialogTitle = ui(s, "FolderDlgTitle", "Select Folder for Scan Image.");
    // Message1_1 and Message1_2 are joined around the quoted folder by unusableFolderMessage.
    t.invalidPath = ui(s, "Message2", "The path entered is not valid! Continue?");
    t.unusableFolder1 = ui(s, "Message1_1", "Cannot use the following path: ");
    t.unusableFolder2 = ui(s, "Message1_2", "Please, choose another folder.");
    return t;
}

}  // namespace pellux
