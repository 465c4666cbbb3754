#pragma once

#include <string>

namespace pellux {

// The texts of the destination page and its Add Application / Add User Folder dialog, from
// section PreferenceAppPage of PXCUI.dat, read once when the page is created.
struct DestinationPageTexts {
    std::string scanDestinationTitle;
    std::string availableList;
    std::string frontPanelList;
    std::string addFolder;
    std::string toFrontPanel;
    std::string back;
    std::string up;
    std::string down;
    std::string addApplication;
    std::string removeApplication;
    std::string scanPropertyTitle;
    std::string saveLocation;
    std::string browse;
    std::string scanSize;
    std::string edit;
    std::string scanColor;
    std::string resolution;
    std::string fileType;
    std::string defaultButton;
    std::string bwItem, halftoneItem, grayItem, colorItem;
    std::string dpi;
    std::string bmpItem, tiffItem, pdfItem, jpegItem;
    // Scan sizes, by paper code 0..12.
    std::string paperItems[13];
    std::string nameTaken;
    std::string listFull;
    std::string okButton, cancelButton;
    // Add Application / Add User Folder dialog.
    std::string addApplicationTitle, applicationName, applicationLocation;
    std::string addUserFolderTitle, folderName, folderLocation;
    std::string installedApplications, browseProgram, programFilter;
    std::string folderDialogTitle;
    std::string unusableFolder1, unusableFolder2, invalidPath;
    std::string nameEmpty, locationEmpty, notExecutable;

    static DestinationPageTexts load();
};

}  // namespace pellux
