#pragma once

#include <string>

namespace pellux {

// The texts of the Preference page (section PreferencePage of PXCUI.dat), read once when the
// page is created.
struct QuickSetPageTexts {
    std::string scanAreaTitle;
    std::string imageTypeTitle;
    std::string brightnessTitle;
    std::string quickSetsTitle;
    std::string userDefineButton;
    std::string saveButton;
    std::string deleteButton;
    std::string resolutionName;  // accessible names of the two unlabelled combo boxes
    std::string fileTypeName;
    std::string brightnessLess;
    std::string brightnessMore;
    std::string paperAtScanner;
    std::string paperAuto;
    std::string paperManual;
    std::string letter, ledger, legal, statement, a3, a4, a5, b4, b5, userDefined;
    std::string bw, halftone, gray, color;
    std::string dpi;
    std::string bmp, tiff, pdf, jpeg;
    std::string untitled;
    std::string slotsFull1, slotsFull2;
    std::string nameEmpty;
    std::string nameTaken;

    // The item text of a paper code, empty for a code the list never shows.
    const std::string& paper(int32_t code) const;
    const std::string& imageType(uint32_t composition) const;
    const std::string& fileType(uint32_t type) const;

    static QuickSetPageTexts load();
};

// The Set paper size dialog (section UserDefineDlg).
struct PaperSizeTexts {
    std::string title;
    std::string width;
    std::string height;
    std::string unit;
    std::string ok;
    std::string cancel;

    static PaperSizeTexts load();
};

}  // namespace pellux
