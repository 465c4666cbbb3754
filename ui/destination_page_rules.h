#pragma once

// The rules of the destination page (dialog 210) and its Add Application / Add User Folder
// dialog, apart from the widgets: what the two lists show, which buttons are enabled, how
// destinations move between the lists, and which scan settings a destination can take. They
// work on the page's private copy of the preference record.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/destination_rules.h"
#include "common/records.h"

namespace pellux {

// ---- Settings-file templates ----------------------------------------------------------------

// What a key of pellux.ini reads as when it is missing. The page's own lists read "Default";
// the Default button reads "Defualt", as it always has (any text that is no number gives 0).
inline constexpr const char* kChoicesMissingValue = "Default";
inline constexpr const char* kResetMissingValue = "Defualt";
inline constexpr const char* kUserAppSection = "UserApp";
inline constexpr const char* kUserFolderSection = "UserFolder";
inline constexpr const char* kMyDocumentsName = "My Documents";

// The four keys of a destination section, as read.
struct DestinationTemplate {
    std::string appType;
    std::string imageComp;
    std::string compression;
    std::string fileType;

    bool isApplication() const { return appType == "App"; }
    uint32_t imageCompMask() const;
    uint32_t compressionMask() const;
    uint32_t fileTypeMask() const;
};

// Reads a section of the settings file; missing keys read as the given text.
using TemplateReader =
    std::function<DestinationTemplate(const std::string& section, const char* missingValue)>;
TemplateReader settingsFileReader(const std::string& settingsPath);

// The template the Scan Property choices come from: the display name for an application,
// UserFolder for a folder; UserApp when the section has no ImageComp.
DestinationTemplate choicesTemplate(const DestinationEntry& entry, const TemplateReader& read);
// The section the Default button resets a destination from.
std::string resetSection(const DestinationEntry& entry);

// ---- The two lists --------------------------------------------------------------------------

enum class DestinationList { Available, FrontPanel };

struct ListRow {
    int slot = -1;  // -1: the Add User Folder row
    bool folder = false;
    std::string name;
    std::string path;  // the application or the folder
};

// True when something exists at the path; tests answer it themselves.
using PathExists = std::function<bool(const std::string& path)>;
bool pathExists(const std::string& path);

// Add User Folder, then the available destinations whose application or folder exists.
std::vector<ListRow> availableRows(const PreferenceRecord& record, const PathExists& exists);
// The front-panel destinations: applications that exist and every folder.
std::vector<ListRow> frontPanelRows(const PreferenceRecord& record, const PathExists& exists);

// What is selected: in one list only; addFolderRow for the Add User Folder row.
struct Selection {
    DestinationList list = DestinationList::Available;
    std::vector<int> picked;
    bool addFolderRow = false;
};

struct ButtonStates {
    bool toFrontPanel = false;
    bool back = false;
    bool up = false;
    bool down = false;
    bool removeApplication = false;
    bool defaultButton = false;
    bool scanProperties = false;  // exactly one destination selected
};

ButtonStates buttonStates(const PreferenceRecord& record, const Selection& selection);

// True for a user-added destination (its first field is 0).
bool isUserAdded(const DestinationEntry& entry);
// "My Documents" and the other folders from the settings file never leave the front panel.
bool staysOnFrontPanel(const DestinationEntry& entry);

// ---- Moves ----------------------------------------------------------------------------------

enum class MoveOutcome {
    Done,
    NameTaken,  // "Your Name already exists in destination list."
    ListFull,   // the target list has no room for all of them
    Nothing,
};

// Moves the available destinations in these slots to the end of the front panel, in slot
// order. All or none: when the front panel has no room for all, nothing moves.
MoveOutcome moveToFrontPanel(PreferenceRecord& record, std::vector<int> picked);
// Takes the front-panel destinations in these slots off the panel: applications go to the
// end of the available list, user folders are deleted, settings-file folders stay. When the
// available list cannot take all the applications, nothing moves.
MoveOutcome moveBack(PreferenceRecord& record, std::vector<int> picked);
// Swaps a front-panel destination with its neighbour; returns its new slot, or -1.
int moveUp(PreferenceRecord& record, int slot);
int moveDown(PreferenceRecord& record, int slot);
// Deletes the user-added destinations in these slots of the available list.
MoveOutcome removeApplications(PreferenceRecord& record, std::vector<int> picked);

// ---- Adding ---------------------------------------------------------------------------------

// What a new destination needs besides its name and path.
struct NewDestination {
    std::string name;
    std::string path;          // the program, or the folder ending in '/'
    std::string documentsDir;  // save folder of an application
};

// Adds a user application to the end of the available list; the slot it took, or an outcome.
struct AddResult {
    MoveOutcome outcome = MoveOutcome::Nothing;
    int slot = -1;
};
AddResult addApplication(PreferenceRecord& record, const NewDestination& app,
                         const DiscoveryRecord& caps, const TemplateReader& read);
// Adds a user folder to the available list and moves it to the front panel; the front-panel
// slot it took. Refused beforehand when the front panel is full, so that no folder is left
// behind in the available list.
AddResult addUserFolder(PreferenceRecord& record, const NewDestination& folder,
                        const DiscoveryRecord& caps, const TemplateReader& read);

// ---- Scan settings of one destination -------------------------------------------------------

// Paper codes of the scan size list (the paper table itself is common/scan_settings.h).
namespace paper {
constexpr int32_t kA4 = int32_t(PaperCode::A4), kLetter = int32_t(PaperCode::Letter),
                  kLegal = int32_t(PaperCode::Legal), kA3 = int32_t(PaperCode::A3),
                  kA5 = int32_t(PaperCode::A5), kB4 = int32_t(PaperCode::B4),
                  kB5 = int32_t(PaperCode::B5), kLedger = int32_t(PaperCode::Ledger),
                  kStatement = int32_t(PaperCode::Statement),
                  kUserDefined = int32_t(PaperCode::UserDefined),
                  kAutoDetect = int32_t(PaperCode::AutoDetect),
                  kManual = int32_t(PaperCode::Manual), kAtScanner = int32_t(PaperCode::AtScanner);
}  // namespace paper

// The fixed sizes in list order: Letter, Ledger, Legal, Statement, A3, A4, A5, B4, B5.
const std::vector<int32_t>& fixedPaperOrder();

struct ScanSizeList {
    std::vector<int32_t> codes;
    bool enabled = false;
    // The exception-bit rule that locks the size: the code the destination must take, or -1.
    int32_t forcedCode = -1;
};
// The scan sizes a scanner offers for a compression, without the user-defined size.
ScanSizeList scanSizeList(const DiscoveryRecord& caps, uint32_t compression);

// Paper-size-detect mode and area for a paper code (user-defined: the record's area).
void applyPaper(DestinationEntry& entry, int32_t code, const PreferenceRecord& record);

enum class Tie { Lower, Higher };
// The offered resolution nearest to dpi, or -1 when none is offered.
int nearestResolution(const std::vector<uint16_t>& offered, int dpi, Tie tie);
// The resolutions offered for a composition, ascending.
std::vector<uint16_t> resolutionList(uint32_t composition, const DiscoveryRecord& caps);
// The file types for a compression and a FileType mask, in list order.
std::vector<uint32_t> fileTypeList(uint32_t compression, uint32_t fileTypeMask);
// The compositions for Scan Color: the template's mask for an application, the scanner's
// bits for a folder.
std::vector<uint32_t> colorList(const DestinationEntry& entry, const DestinationTemplate& t,
                                const DiscoveryRecord& caps);

// What the Scan Property controls show for one destination; -1 where nothing is selected.
struct ScanProperties {
    std::string saveFolder;
    std::vector<uint32_t> colors;
    int color = -1;
    bool colorEnabled = false;
    std::vector<uint16_t> resolutions;
    int resolution = -1;
    bool resolutionEnabled = false;
    std::vector<uint32_t> fileTypes;
    int fileType = -1;
    bool fileTypeEnabled = false;
    std::vector<int32_t> sizes;  // a stored user-defined size (code 9) is an item of its own
    int size = -1;
    bool sizeEnabled = false;
    bool editEnabled = false;
};

// Fills the controls for a destination and brings the destination in line with what they
// show (nearest resolution, a listed file type, the paper mode and area of its code).
ScanProperties scanProperties(DestinationEntry& entry, const PreferenceRecord& record,
                              const DiscoveryRecord& caps, const DestinationTemplate& t);

// A new composition: the compression follows it, and the controls are filled again.
void setComposition(DestinationEntry& entry, uint32_t composition, const DiscoveryRecord& caps,
                    const DestinationTemplate& t);

// The Default button: the destination's settings from its settings-file section.
void resetDestination(DestinationEntry& entry, const PreferenceRecord& record,
                      const DiscoveryRecord& caps, const std::string& documentsDir,
                      const TemplateReader& read);

// ---- Hand-back ------------------------------------------------------------------------------

// The front panel's names become the current application list the scanner receives.
void handBack(PreferenceRecord& record);

// ---- Add Application / Add User Folder dialog -----------------------------------------------

struct NameEdit {
    std::string text;
    bool refused = false;  // the previous text was put back
};
// The name edit: at most 30 characters of letters, digits, blank and + - , . ' / * # & _;
// anything else is refused; leading blanks are removed.
NameEdit filterDestinationName(const std::string& previous, const std::string& proposed);

enum class AddDialogCheck { Ok, NameEmpty, LocationEmpty };
AddDialogCheck checkAddDialog(const std::string& name, const std::string& location);

// True for a regular file the user may execute.
bool isExecutableProgram(const std::string& path);

}  // namespace pellux
