#pragma once

#include <string>

namespace pellux {

// The texts of the device property sheet and its General, Port and Advanced pages, from the
// sections PropertySheet, GeneralPage, PortPage and AdvancedPage of PXCUI.dat, read once when
// the sheet is created.
struct PropertySheetTexts {
    std::string generalTab;
    std::string portTab;
    std::string advancedTab;
    std::string preferenceTab;
    std::string okButton;
    std::string cancelButton;
    std::string applyButton;
    std::string nameTaken;
    std::string deviceGone;
    bool rightToLeft = false;

    static PropertySheetTexts load();
};

struct GeneralPageTexts {
    std::string nameLabel;
    std::string locationLabel;
    std::string descriptionLabel;
    std::string modelNameLabel;
    std::string featuresTitle;
    std::string firmwareLabel;
    std::string maxResolution;
    std::string dpi;
    std::string bwScan;
    std::string halftoneScan;
    std::string grayScan;
    std::string colorScan;
    std::string available;
    std::string notAvailable;
    std::string duplex;
    std::string adf;
    std::string autoDetect;

    static GeneralPageTexts load();
};

struct PortPageTexts {
    std::string serverTitle;
    std::string ipLabel;
    std::string idLabel;
    std::string pinLabel;
    std::string alarmTitle;
    std::string finishAlarm;
    std::string freeAlarm;
    std::string busyAlarm;
    std::string disconnectAlarm;
    std::string errorAlarm;

    static PortPageTexts load();
};

struct AdvancedPageTexts {
    std::string savePathTitle;
    std::string setPathButton;
    std::string schemeTitle;
    std::string scheme0;
    std::string scheme1;
    std::string fileNameLabel;
    std::string sendImmediately;              // without the destination page
    std::string sendImmediatelyDestinations;  // with it
    std::string folderDialogTitle;
    std::string invalidPath;
    std::string unusableFolder1;
    std::string unusableFolder2;

    static AdvancedPageTexts load();
};

}  // namespace pellux
