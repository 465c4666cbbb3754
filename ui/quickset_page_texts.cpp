/*
 * Loads the display texts of the Preference page and of its Set paper size dialog from the UI text
 * module, and maps scan setting codes to the loaded item texts. load() fills every field of a
 * fresh struct from one section, passing a built-in English text with each key. After that, paper,
 * imageType and fileType only pick a field by code. They return references into the struct, so a
 * caller must keep the QuickSetPageTexts object alive while it holds one. Codes that no case lists
 * get a shared empty string.
 */
#include "quickset_page_texts.h"

#include <cstdint>

#include "common/records.h"
#include "common/scan_settings.h"
#include "common/text.h"

namespace pellux {

namespace {

// Every lookup in this file goes to the UI module; builtIn is the English text written into the
// code for that key.
std::string ui(const char* section, const char* key, const char* builtIn) {
    return text(TextModule::UI, section, key, builtIn);
}

// Returned by reference for unmatched codes, so it has to be an object with static lifetime, never
// a local or a temporary.
const std::string kNone;

}  // namespace

const std::string& QuickSetPageTexts::paper(int32_t code) const {
    // The integer is converted to PaperCode as it is; any value that matches none of the thirteen
    // cases, including one outside the enumeration, leaves the switch and gets kNone.
    switch (PaperCode(code)) {
        case PaperCode::A4:
            return a4;
        case PaperCode::Letter:
            return letter;
        case PaperCode::Legal:
            return legal;
        case PaperCode::A3:
            return a3;
        case PaperCode::A5:
            return a5;
        case PaperCode::B4:
            return b4;
        case PaperCode::B5:
            return b5;
        case PaperCode::Ledger:
            return ledger;
        case PaperCode::Statement:
            return statement;
        case PaperCode::UserDefined:
            return userDefined;
        case PaperCode::AutoDetect:
            return paperAuto;
        case PaperCode::Manual:
            return paperManual;
        case PaperCode::AtScanner:
            return paperAtScanner;
    }
    return kNone;
}

const std::string& QuickSetPageTexts::imageType(uint32_t c) const {
    // Compared against the composition constants; a value other than the four listed shows as an
    // empty item text.
    switch (c) {
        case composition::kBlackWhite:
            return bw;
        case composition::kHalftone:
            return halftone;
        case composition::kGray:
            return gray;
        case composition::kColor:
            return color;
    }
    return kNone;
}

const std::string& QuickSetPageTexts::fileType(uint32_t type) const {
    // Same pattern for the four file types: an unlisted type gives the empty text.
    switch (type) {
        case filetype::kBmp:
            return bmp;
        case filetype::kTiff:
            return tiff;
        case filetype::kPdf:
            return pdf;
        case filetype::kJpeg:
            return jpeg;
    }
    return kNone;
}

QuickSetPageTexts QuickSetPageTexts::load() {
    // Every key read below comes from this one section.
    const char* s = "PreferencePage";
    QuickSetPageTexts t;
    t.scanAreaTitle = ui(s, "ScanAreaTitle", "Scan Area");
    t.imageTypeTitle = ui(s, "ImageTypeTitle", "Image Type");
    t.brightnessTitle = ui(s, "BrightnessTitle", "Brightness");
    t.quickSetsTitle = ui(s, "QuickSetsTitle", "Quick Sets");
    t.userDefineButton = ui(s, "UserDefineButton", "User Define");
    t.saveButton = ui(s, "SaveButton", "Save");
    t.deleteButton = ui(s, "DeleteButton", "Delete");
    t.resolutionName = ui(s, "ResolutionText", "Resolution");
    t.fileTypeName = ui(s, "FileTypeText", "File Type");
    t.brightnessLess = ui(s, "BrightnessLess", "-");
    t.brightnessMore = ui(s, "BrightnessMore", "+");
    // The PaperItem key numbers (1 at scanner, 2 auto detect, 3 manual) do not follow the field
    // order, so changing a key changes which text a field gets.
    t.paperAtScanner = ui(s, "PaperItem1", "Select paper type at MFP.");
    t.paperAuto = ui(s, "PaperItem2", "Auto detect paper type.");
    t.paperManual = ui(s, "PaperItem3", "Select paper type manually.");
    t.letter = ui(s, "LetterItem", "Letter (8.5 X 11 in.)");
    t.ledger = ui(s, "LedgerItem", "Ledger (11 X 17 in.)");
    t.legal = ui(s, "LegalItem", "Legal (8.5 X 14 in.)");
    t.statement = ui(s, "StatementItem", "Statement (5.5 X 8.5 in.)");
    t.a3 = ui(s, "A3Item", "A3 (297 X 420 mm)");
    t.a4 = ui(s, "A4Item", "A4 (210 X 297 mm)");
    t.a5 = ui(s, "A5Item", "A5 (148 X 210 mm)");
    t.b4 = ui(s, "B4Item", "B4 (257 X 364 mm)");
    t.b5 = ui(s, "B5Item", "B5 (182 X 257 mm)");
    t.userDefined = ui(s, "UserDefineItem", "User Defined Size");
    t.bw = ui(s, "BWItem", "Black and White Scan");
    t.halftone = ui(s, "HalftoneItem", "Halftone B/W Scan");
    t.gray = ui(s, "GrayItem", "Grayscale Scan");
    t.color = ui(s, "ColorItem", "Color Scan");
    t.dpi = ui(s, "DPIText", "dpi");
    t.bmp = ui(s, "BMPItem", "Bitmap File");
    t.tiff = ui(s, "TIFFItem", "Multi-page TIFF File");
    t.pdf = ui(s, "PDFItem", "Multi-page PDF File");
    t.jpeg = ui(s, "JPEGItem", "JPEG File");
    t.untitled = ui(s, "UntitleItem", "Untitled");
    // The full-slots message is stored under two keys, Message1_1 and Message1_2, and kept as two
    // separate fields.
    t.slotsFull1 = ui(s, "Message1_1", "The preference slot is already full (10 slots)");
    t.slotsFull2 = ui(s, "Message1_2", "First, you should delete any one.");
    t.nameEmpty = ui(s, "Message2", "Preference name is empty. Please input new name.");
    t.nameTaken = ui(s, "Message3", "There is same preference name. Please change new name.");
    return t;
}

PaperSizeTexts PaperSizeTexts::load() {
    // The dialog's texts come from their own section, UserDefineDlg, read the same way.
    const char* s = "UserDefineDlg";
    PaperSizeTexts t;
    t.title = ui(s, "Title", "Set paper size");
    t.width = ui(s, "WidthText", "Width");
    t.height = ui(s, "HeightText", "Height");
    t.unit = ui(s, "UnitText", "mm");
    t.ok = ui(s, "OKButton", "OK");
    t.cancel = ui(s, "CancelButton", "Cancel");
    return t;
}

}  // namespace pellux
