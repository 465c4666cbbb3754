/*
 * Builds the destination page's texts in one pass: load() fills every field of a
 * DestinationPageTexts by calling text() with module UI, section PreferenceAppPage, a key and the
 * English text written beside it. It returns the filled struct by value. Nothing is cached here,
 * so each call repeats every lookup.
 */
#include "destination_page_texts.h"

#include "common/text.h"

namespace pellux {

DestinationPageTexts DestinationPageTexts::load() {
    // The lambda fixes the module and the section, so each line below differs only in key and
    // English text.
    auto ui = [](const char* key, const char* builtIn) {
        return text(TextModule::UI, "PreferenceAppPage", key, builtIn);
    };
    DestinationPageTexts t;
    // Keys are passed exactly as spelled and often differ from the field names. For example,
    // scanSize reads ScanAreaTitle, availableList reads Availablelist and frontPanelList reads
    // FrontPanel. Match a translation to its field by the key string, not by the field name.
    t.scanDestinationTitle = ui("ScanDestinationTitle", "Scan Destination");
    t.availableList = ui("Availablelist", "Available Destination list");
    t.frontPanelList = ui("FrontPanel", "Front Panel Destination list");
    t.addFolder = ui("AddFolder", "Add User Folder");
    t.toFrontPanel = ui("ToFrontPanelButton", "Move to the front panel");
    t.back = ui("BackButton", "Move back to the available list");
    t.up = ui("UpButton", "Move up");
    t.down = ui("DownButton", "Move down");
    t.addApplication = ui("AddApplication", "Add Application");
    t.removeApplication = ui("RemoveApplication", "Remove Application");
    t.scanPropertyTitle = ui("ScanPropertyTitle", "Scan Property");
    t.saveLocation = ui("SaveLocation", "Save Location");
    t.browse = ui("BrowseButton", "Browse...");
    t.scanSize = ui("ScanAreaTitle", "Scan Size");
    t.edit = ui("EditButton", "Edit");
    t.scanColor = ui("ScanColor", "Scan Color");
    t.resolution = ui("Resolution", "Resolution");
    t.fileType = ui("FileType", "File Type");
    t.defaultButton = ui("DefaultButton", "Default");
    t.bwItem = ui("BWItem", "Black and White");
    t.halftoneItem = ui("HalftoneItem", "Halftone B/W");
    t.grayItem = ui("GrayItem", "Grayscale");
    t.colorItem = ui("ColorItem", "True Color");
    t.dpi = ui("DPIText", "dpi");
    t.bmpItem = ui("BMPItem", "Save to Bitmap");
    t.tiffItem = ui("TIFFItem", "Save to TIFF");
    t.pdfItem = ui("PDFItem", "Save to PDF");
    t.jpegItem = ui("JPEGItem", "Save to JPEG");
    // The array index is the paper code, 0 to 12, and all 13 slots are filled here; the index, not
    // the key's spelling, decides which size a code shows.
    t.paperItems[0] = ui("A4Item", "A4 (210 X 297 mm)");
    t.paperItems[1] = ui("LetterItem", "Letter (8.5 X 11 in.)");
    t.paperItems[2] = ui("LegalItem", "Legal (8.5 X 14 in.)");
    t.paperItems[3] = ui("A3Item", "A3 (297 X 420 mm)");
    t.paperItems[4] = ui("A5Item", "A5 (148 X 210 mm)");
    t.paperItems[5] = ui("B4Item", "B4 (257 X 364 mm)");
    t.paperItems[6] = ui("B5Item", "B5 (182 X 257 mm)");
    t.paperItems[7] = ui("LedgerItem", "Ledger (11 X 17 in.)");
    t.paperItems[8] = ui("StatementItem", "Statement (5.5 X 8.5 in.)");
    t.paperItems[9] = ui("UserDefineItem", "User Define");
    // The PaperItem keys run out of order: code 10 reads PaperItem2, code 11 reads PaperItem3 and
    // code 12 reads PaperItem1, so renumbering the keys to match would change which text each code
    // shows.
    t.paperItems[10] = ui("PaperItem2", "Auto detect paper type.");
    t.paperItems[11] = ui("PaperItem3", "Select paper type manually.");
    t.paperItems[12] = ui("PaperItem1", "Select paper type at MFP.");
    t.nameTaken = ui("NameConfirmMessage1", "Your Name already exists in destination list.");
    t.listFull = ui("ListFullMessage", "The destination list is full (30 destinations).");
    t.okButton = ui("OKButton", "OK");
    t.cancelButton = ui("CancelButton", "Cancel");
    t.addApplicationTitle = ui("AddApplicationDlgTitle", "Add Application");
    t.applicationName = ui("ApplicationName", "Application Name");
    t.applicationLocation = ui("ApplicationLocation", "Application Location");
    t.addUserFolderTitle = ui("AddUserFolderTitle", "Add User Folder");
    t.folderName = ui("FolderName", "Folder Name");
    t.folderLocation = ui("FolderLocation", "Folder Location");
    t.installedApplications = ui("InstalledApplications", "Installed applications");
    t.browseProgram = ui("BrowseProgram", "Other program...");
    t.programFilter = ui("ProgramFilter", "Programs (*)");
    t.folderDialogTitle = ui("FolderDlgTitle", "Select Folder for Scan Image.");
    // The two halves are kept as separate texts; the English text of the first ends in a colon and
    // a space.
    t.unusableFolder1 = ui("Message1_1", "Cannot use the following path: ");
    t.unusableFolder2 = ui("Message1_2", "Please, choose another folder.");
    t.invalidPath = ui("Message2", "The path entered is not valid! Continue?");
    t.nameEmpty = ui("NameConfirmMessage2", "Enter a new name in the 'Name' field.");
    t.locationEmpty = ui("LocationConfirmMessage", "Enter a new location in the 'Location' field.");
    t.notExecutable = ui("NotExecutableMessage", "This file is not a program you may run.");
    return t;
}

}  // namespace pellux
