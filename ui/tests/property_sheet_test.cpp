/*
 * Drives a real `CDevicePropSheet` widget against a `CPXClientUIDoc` that holds three devices and
 * three preference records. Message boxes, the folder dialog and the preference page factories are
 * all replaced by test hooks that record requests and return set answers. Requests reach the
 * document through `dispatch` with a request id and pointer arguments. Changes come back out of
 * the document's changed device and preference queues and as events on the recording sink. The
 * fixture's `TearDown` unregisters the sheet before destroying it, and resets every hook so later
 * tests get the defaults.
 */
#include "ui/property_sheet.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

#include "common/requests.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "ui/advanced_page.h"
#include "ui/device_list_view.h"
#include "ui/device_window.h"
#include "ui/folder_chooser.h"
#include "ui/general_page.h"
#include "ui/port_page.h"
#include "ui/tests/ui_test_support.h"

namespace pellux {
namespace {

namespace fs = std::filesystem;
using testing::makeDevice;
using testing::makePreference;

// Three distinct addresses for the fixture's three devices. The drop requests use the same values
// to name which device leaves.
constexpr uint32_t kAddrA = 0xC0A80A0B;
constexpr uint32_t kAddrB = 0xC0A80A0C;
constexpr uint32_t kAddrC = 0xC0A80A0D;

// A preference page that changes one byte of its copy when told to.
struct FakePreferencePage : IPreferencePage {
    // Copies the host's preference record when built, records which device the host shows, and
    // keeps the host so a test can mark the page modified. It also counts constructions in a
    // static shared by all instances.
    explicit FakePreferencePage(PreferencePageHost& host, QWidget* parent)
        : page(new QWidget(parent)), copy(std::make_unique<PreferenceRecord>(host.preference())) {
        ++created;
        lastHostDevice = host.device().index;
        hostForEdits = &host;
    }
    // The bare widget has no controls, which is why the accessible name test skips its children.
    QWidget* widget() override { return page; }
    // Hands out its own copy, so editing `copy` makes the collected record differ from the stored
    // one.
    void collect(PreferenceRecord& out) override { out = *copy; }
    // Counts how often the sheet reports a successful apply to the page.
    void applied() override { ++appliedCalls; }

    QWidget* page;
    std::unique_ptr<PreferenceRecord> copy;
    // These statics are shared by every instance. `SetUp` resets only `created` and
    // `appliedCalls`.
    static inline int created = 0;
    static inline int appliedCalls = 0;
    // -2 is the starting value, so a test can see whether a page was ever built.
    static inline int32_t lastHostDevice = -2;
    static inline PreferencePageHost* hostForEdits = nullptr;
    // Set by the factories below. The accessible name test reads it, so that test must install a
    // factory before opening the sheet.
    static inline FakePreferencePage* last = nullptr;
};

// Holds the document, the recording host and sink, the open sheet, every message box request, and
// the answer the next box returns.
class PropertySheetTest : public ::testing::Test {
protected:
    // The hooks and host must be in place before the devices are appended, since appending goes
    // through the document's dispatch.
    void SetUp() override {
        // Each message box is recorded and answered with `answer`, which a test can change between
        // steps.
        platform::setMessageBoxAnswerer([this](const platform::MessageBoxRequest& r) {
            boxes.push_back(r);
            return answer;
        });
        // Commands the sheet sends to the host are fed back into the document, closing the loop a
        // real host would form.
        host.onCommand = [this](UICommand c) { doc.onCommand(c); };
        doc.setHost(&host);
        doc.setEventSink(&sink);
        // A folder named after the process id, so parallel test runs do not share a directory.
        temp = fs::temp_directory_path() / ("pellux-sheet-" + std::to_string(::getpid()));
        // The "new" subfolder is the writable folder the set path test later picks.
        fs::create_directories(temp / "new");
        DeviceRecord a = makeDevice(0, "Front desk", kAddrA);
        std::strcpy(a.filePrefix, "Desk");
        // The stored folder ends in a slash, which is the form the sheet shows and compares
        // against.
        std::strcpy(a.saveFolder, (temp.string() + "/").c_str());
        a.openAfterScan = 1;
        a.pin = 42;
        std::strcpy(a.userId, "USER1");
        append(a);
        append(makeDevice(1, "Copy room", kAddrB));
        append(makeDevice(2, "Archive", kAddrC));
        // One preference record per device index 0 to 2. The destination test adds index 3 itself.
        for (int i = 0; i < 3; ++i) {
            auto p = makePreference(i);
            doc.dispatch(id(UIRequest::AppendPreference), nullptr, uintptr_t(p.get()));
        }
        // These counters are static and would otherwise carry over from earlier tests.
        FakePreferencePage::created = 0;
        FakePreferencePage::appliedCalls = 0;
    }
    // The sheet is unregistered before it is destroyed, so the document is left with no pointer to
    // it.
    void TearDown() override {
        if (sheet)
            doc.unregisterPropertySheet(sheet.get());
        sheet.reset();
        // Null restores each hook to its default, so later tests get the normal dialogs and pages.
        setFolderDialogAnswerer(nullptr);
        setPreferencePageFactory(PreferencePageKind::QuickSets, nullptr);
        setPreferencePageFactory(PreferencePageKind::Destinations, nullptr);
        platform::setMessageBoxAnswerer(nullptr);
        doc.setHost(nullptr);
        fs::remove_all(temp);
    }
    // Sends the record's address through `dispatch` as the request's pointer argument.
    void append(const DeviceRecord& d) {
        doc.dispatch(id(UIRequest::AppendDevice), nullptr, uintptr_t(&d));
    }
    // Builds a sheet and registers it for the device at `index`, starting on the property tab
    // unless a mode is given. The fixture owns the sheet and the test gets a reference to it.
    CDevicePropSheet& open(int index, int mode = IDevicePropSheet::kStartProperty) {
        // The sheet's commands go through the recording host, whose `onCommand` passes them back
        // to the document.
        DialogContext context{&doc, nullptr, [this](UICommand c) { host.sendCommand(c); }};
        sheet = std::make_unique<CDevicePropSheet>(context, "Pellux Property");
        sheet->setMessageTitle("Pellux");
        // Registration failing would make the rest of the test meaningless, so it is checked here.
        EXPECT_TRUE(doc.registerPropertySheet(sheet.get(), index, mode));
        return *sheet;
    }
    // Types character by character at the caret, as the keyboard would.
    static void type(QLineEdit* edit, const QString& text) {
        // Inserting one character at a time runs the edit's filter on each keystroke. For example,
        // "/" or ":" is then dropped alone rather than the whole pasted text being refused.
        for (QChar c : text)
            edit->insert(QString(c));
    }
    // Pops one record from the changed device queue. `left` receives the count the document
    // reports, and the test fails if it is negative.
    DeviceRecord popChanged() {
        DeviceRecord d{};
        int32_t left = 0;
        doc.dispatch(id(UIRequest::PopChangedDevice), &left, uintptr_t(&d));
        EXPECT_GE(left, 0);
        return d;
    }
    // The factory records each page it builds in `FakePreferencePage::last` so the test can reach
    // the page's copy.
    void usePreferencePage(PreferencePageKind kind) {
        setPreferencePageFactory(kind, [](PreferencePageHost& h, QWidget* parent) {
            auto page = std::make_unique<FakePreferencePage>(h, parent);
            FakePreferencePage::last = page.get();
            return page;
        });
    }

    // Receives commands from the sheet and forwards them to `doc` through `onCommand`.
    testing::RecordingHost host;
    // Counts the events the document raises, such as `DeviceChanged` and `PreferenceChanged`.
    testing::RecordingSink sink;
    CPXClientUIDoc doc;
    std::unique_ptr<CDevicePropSheet> sheet;
    // Every message box request, in the order the sheet raised them.
    std::vector<platform::MessageBoxRequest> boxes;
    // The reply given to every message box until a test changes it.
    int answer = platform::IDOK;
    fs::path temp;
};

// Opens the sheet on a device with known capabilities and checks the tabs, sizes and texts of each
// page. The sizes match `sheetGeometry(false)`, since this device has no destination bit.
TEST_F(PropertySheetTest, PagesShowTheDevice) {
    DeviceRecord d = makeDevice(3, "Lobby", 0x0A000005);
    d.discovery.xResolutionFlags = d.discovery.yResolutionFlags = 0x7F;
    d.discovery.compositions = composition::kGray | composition::kColor;
    d.discovery.scannerType = 0x02;
    d.discovery.paperDetectModes = 0x01;
    d.pin = -1;
    // A location with a comma and non-ASCII text, stored as UTF-16.
    testing::setLocation(d, u"Hall, 1st floor");
    append(d);
    auto& s = open(3);
    EXPECT_EQ(s.windowTitle(), "Pellux Property");
    // Without a factory installed the quick-set page is still the fourth tab, because the device
    // lacks the destination bit.
    ASSERT_EQ(s.tabs()->count(), 4);  // the quick-set page without the destination bit
    EXPECT_EQ(s.tabs()->tabText(0), "General");
    EXPECT_EQ(s.tabs()->tabText(1), "Port");
    EXPECT_EQ(s.tabs()->tabText(2), "Advanced");
    EXPECT_EQ(s.tabs()->tabText(3), "Preference");
    // The plain geometry from the rules test: 432 by 480, with the buttons at y 421.
    EXPECT_EQ(s.size(), QSize(432, 480));
    EXPECT_EQ(s.okButton()->geometry(), QRect(143, 421, 88, 24));
    EXPECT_EQ(s.cancelButton()->geometry(), QRect(238, 421, 88, 24));
    EXPECT_EQ(s.applyButton()->geometry(), QRect(332, 421, 88, 24));
    // Nothing is edited yet, so Apply starts disabled.
    EXPECT_FALSE(s.applyButton()->isEnabled());

    auto* g = s.generalPage();
    EXPECT_EQ(g->nameEdit()->text(), "Lobby");
    EXPECT_EQ(g->locationEdit()->toPlainText(), "Hall, 1st floor");
    // The page shows the description with plain newlines and no trailing newline, unlike the CRLF
    // text from `descriptionText`.
    EXPECT_EQ(g->descriptionEdit()->toPlainText(),
              " Maximum Resolution: 600dpi\n Grayscale Scan Available\n Color Scan Available");
    EXPECT_EQ(g->modelEdit()->toPlainText(), "KV-MF 4200\nFirmware Version: 2.03");
    EXPECT_EQ(g->featureLine(0)->text(), "Duplex Scan Not Available");
    EXPECT_EQ(g->featureLine(1)->text(), "ADF Available");
    EXPECT_EQ(g->featureLine(2)->text(), "Auto Detect Paper Available");

    auto* p = s.portPage();
    EXPECT_EQ(p->addressEdit()->text(), "10.0.0.5");
    EXPECT_TRUE(p->addressEdit()->isReadOnly());
    // PIN -1 means none is stored, so the edit is empty. It still masks whatever is typed.
    EXPECT_EQ(p->pinEdit()->text(), "");  // no PIN stored
    EXPECT_EQ(p->pinEdit()->echoMode(), QLineEdit::Password);
    // In this setup the alarm group is both hidden and disabled.
    EXPECT_TRUE(p->alarmGroup()->isHidden());
    EXPECT_FALSE(p->alarmGroup()->isEnabled());

    auto* a = s.advancedPage();
    EXPECT_EQ(a->schemeRadio(0)->text(), "Filename+Date+Time+Page.ext");
    EXPECT_EQ(a->schemeRadio(1)->text(), "/Filename/Date+Time+Page.ext");
    EXPECT_EQ(a->sendImmediatelyBox()->text(), "Send immediately to the default application.");
}

// Every visible, enabled edit, button and text box must carry an accessible name. Controls inside
// the fake preference page are skipped, since that page is a bare widget.
TEST_F(PropertySheetTest, EveryOperableControlHasAnAccessibleName) {
    // The factory must be installed before `open` so `FakePreferencePage::last` is set when the
    // loop reads it.
    usePreferencePage(PreferencePageKind::QuickSets);
    auto& s = open(0);
    for (QWidget* w : s.findChildren<QWidget*>()) {
        // Hidden and disabled controls are not operable, so they need no name.
        if (w->isHidden() || !w->isEnabled() || FakePreferencePage::last->page->isAncestorOf(w))
            continue;
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w) ||
            qobject_cast<QPlainTextEdit*>(w)) {
            EXPECT_FALSE(w->accessibleName().isEmpty())
                << w->metaObject()->className() << " " << w->objectName().toStdString();
        }
    }
}

// The stored PIN 42 shows as "0042". A replace request with a new address updates the open sheet.
// A later apply then carries the replaced address and the newer state.
TEST_F(PropertySheetTest, PortPageShowsThePinAndFollowsANewAddress) {
    auto& s = open(0);
    EXPECT_EQ(s.portPage()->pinEdit()->text(), "0042");
    EXPECT_EQ(s.portPage()->userIdEdit()->text(), "USER1");
    // The main control moves the device while the sheet is open.
    DeviceRecord moved = makeDevice(0, "Front desk", 0xC0A80A63);
    // Same index 0 and name, but a new address, as if the main control had found the device
    // elsewhere.
    doc.dispatch(id(UIRequest::ReplaceDeviceEntry), nullptr, uintptr_t(&moved));
    EXPECT_EQ(s.portPage()->addressEdit()->text(), "192.168.10.99");
    EXPECT_EQ(s.deviceAddress(), 0xC0A80A63u);
    // The status request takes the address as its first argument and the state as its second.
    int32_t address = int32_t(0xC0A80A63u), state = int32_t(DeviceState::Busy);
    doc.dispatch(id(UIRequest::SetDeviceStatus), &address, uintptr_t(&state));
    // A rename then carries the new address and state, not the ones the sheet opened with.
    type(s.generalPage()->nameEdit(), "2");
    s.apply();
    const DeviceRecord changed = popChanged();
    EXPECT_EQ(std::string(changed.name), "Front desk2");
    EXPECT_EQ(changed.discovery.address, 0xC0A80A63u);
    EXPECT_EQ(changed.state, int32_t(DeviceState::Busy));
}

// Typing runs each character through the filters. Leading blanks and the refused "/" and ":"
// vanish, the caret stays after the last kept character, and the name stops at 64 bytes.
TEST_F(PropertySheetTest, NameEditFiltersWhatIsTyped) {
    auto& s = open(0);
    QLineEdit* name = s.generalPage()->nameEdit();
    name->clear();
    // "  Da/sk:" loses two leading blanks, "/" and ":", leaving "Dask" with the caret at 4.
    type(name, "  Da/sk:");
    EXPECT_EQ(name->text(), "Dask");
    EXPECT_EQ(name->cursorPosition(), 4);
    // After the 4 kept letters, only 60 of the 70 "x" fit before the 64-byte limit.
    type(name, QString(70, 'x'));
    EXPECT_EQ(name->text().size(), 64);
    EXPECT_TRUE(s.applyButton()->isEnabled());

    QLineEdit* file = s.advancedPage()->fileNameEdit();
    file->clear();
    // The file name keeps its leading blank but drops the backslash.
    type(file, " a\\b");
    EXPECT_EQ(file->text(), " ab");
}

// Apply queues exactly one changed record and raises one event. A second Apply with no edits
// queues nothing. Cancel after a further Apply leaves that queued record in place.
TEST_F(PropertySheetTest, ApplySendsWhatChangedOnceAndCancelKeepsIt) {
    auto& s = open(0);
    QLineEdit* name = s.generalPage()->nameEdit();
    name->selectAll();
    type(name, "FRONT DESK");  // a change of case only
    s.advancedPage()->schemeRadio(1)->click();
    ASSERT_TRUE(s.applyButton()->isEnabled());
    // A change of case only raises no message box, unlike another device's name.
    s.applyButton()->click();
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(s.applyButton()->isEnabled());
    EXPECT_EQ(sink.count(UIEvent::DeviceChanged), 1);
    EXPECT_EQ(sink.count(UIEvent::PreferenceChanged), 0);
    ASSERT_EQ(doc.changedDeviceQueueSize(), 1u);
    const DeviceRecord changed = popChanged();
    EXPECT_EQ(std::string(changed.name), "FRONT DESK");
    EXPECT_EQ(changed.namingScheme, 1);
    EXPECT_EQ(changed.index, 0);

    // Apply with no edit since the last one must not queue the record again.
    s.apply();  // nothing changed since
    EXPECT_EQ(doc.changedDeviceQueueSize(), 0u);
    EXPECT_EQ(sink.count(UIEvent::DeviceChanged), 1);

    // Cancel after Apply: what Apply queued stays, nothing more is queued.
    s.advancedPage()->sendImmediatelyBox()->click();
    s.apply();
    // The click is queued to run once `runModal`'s event loop has started. Cancel then makes
    // `runModal` return false.
    QTimer::singleShot(0, [&s] { s.cancelButton()->click(); });
    EXPECT_FALSE(s.runModal());
    EXPECT_EQ(doc.changedDeviceQueueSize(), 1u);
}

// A taken name shows one warning and restores the stored name. Empty name and file name fields
// silently get their stored values back. OK's collect then refuses another taken name with its own
// message.
TEST_F(PropertySheetTest, TakenOrEmptyNameIsRefusedAndTheStoredNameComesBack) {
    auto& s = open(0);
    QLineEdit* name = s.generalPage()->nameEdit();
    name->selectAll();
    type(name, "copy ROOM");
    s.apply();
    // Apply and the collect both check the name, but only one box may appear.
    ASSERT_EQ(boxes.size(), 1u);  // once, though Apply and the collect both check
    EXPECT_EQ(boxes[0].text, "Your Network Scanner Name already exists in Device List.");
    EXPECT_EQ(boxes[0].caption, "Pellux");
    EXPECT_EQ(boxes[0].flags, platform::MB_ICONWARNING);
    EXPECT_EQ(name->text(), "Front desk");
    EXPECT_EQ(doc.changedDeviceQueueSize(), 0u);

    name->clear();
    s.advancedPage()->fileNameEdit()->clear();
    s.apply();
    EXPECT_EQ(boxes.size(), 1u);  // empty fields keep their values without a message
    EXPECT_EQ(name->text(), "Front desk");
    EXPECT_EQ(s.advancedPage()->fileNameEdit()->text(), "Desk");
    EXPECT_EQ(doc.changedDeviceQueueSize(), 0u);

    // On OK the view's collect shows the message and keeps the stored name.
    name->selectAll();
    type(name, "ARCHIVE");
    DeviceRecord out{};
    // "ARCHIVE" is device 2's name in other case, so the collect fails and shows a second message.
    EXPECT_FALSE(s.collectDeviceRecord(out));
    EXPECT_EQ(boxes.size(), 2u);
}

// The set path button opens the folder dialog at the stored folder. Cancel changes nothing. A
// folder where no file can be created is refused with a warning. A path that is not a folder
// prompts a question, where Yes asks again and No keeps the current folder.
TEST_F(PropertySheetTest, SetPathTakesAWritableFolderOnly) {
    auto& s = open(0);
    CPropDeviceAdvanced* a = s.advancedPage();
    std::vector<FolderRequest> asked;
    std::vector<std::optional<std::string>> answers;
    // Each dialog request is recorded and answered with the next queued answer, so `answers` must
    // hold one entry per expected request.
    setFolderDialogAnswerer([&](const FolderRequest& r) {
        asked.push_back(r);
        auto next = answers.front();
        answers.erase(answers.begin());
        return next;
    });
    const std::string stored = temp.string() + "/";

    // `nullopt` stands for the user cancelling the dialog.
    answers = {std::nullopt};  // cancelled
    a->setPathButton()->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Select Folder for Scan Image.");
    EXPECT_EQ(asked[0].startFolder, stored);
    EXPECT_EQ(a->savePath(), stored);

    // /proc/self is a folder in which nobody, root included, can create a file.
    answers = {std::string("/proc/self")};
    // The chosen path gains a trailing slash before the message quotes it.
    a->setPathButton()->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Cannot use the following path: \"/proc/self/\".\nPlease, choose another folder.");
    EXPECT_EQ(boxes[0].flags, platform::MB_ICONWARNING);
    EXPECT_EQ(a->savePath(), stored);
    // A refused folder is no edit, so Apply stays disabled.
    EXPECT_FALSE(s.applyButton()->isEnabled());

    // A path that is no folder: asked whether to go on (No by default); Yes asks again.
    answer = platform::IDYES;
    // Yes to the question reopens the dialog, which takes the second answer. That makes four
    // dialog requests so far.
    answers = {(temp / "missing").string(), (temp / "new").string()};
    a->setPathButton()->click();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "The path entered is not valid! Continue?");
    EXPECT_EQ(boxes[1].flags,
              platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2);
    EXPECT_EQ(a->savePath(), (temp / "new").string() + "/");
    EXPECT_EQ(a->pathEdit()->text().toStdString(), (temp / "new").string() + "/");
    EXPECT_TRUE(s.applyButton()->isEnabled());
    // The writability check on the new folder leaves nothing behind in it.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp / "new"), fs::directory_iterator()), 0);

    answer = platform::IDNO;
    answers = {(temp / "missing").string()};
    a->setPathButton()->click();
    // With No, the one missing path ends the attempt after one more dialog, making five in all.
    EXPECT_EQ(asked.size(), 5u);
    EXPECT_EQ(a->savePath(), (temp / "new").string() + "/");

    s.apply();
    EXPECT_EQ(std::string(popChanged().saveFolder), (temp / "new").string() + "/");
}

// A device with the destination flag gets the destination preference page and the larger geometry,
// and with `kStartPreference` it opens on that tab. The page's copy is sent once when it differs
// from the stored record.
TEST_F(PropertySheetTest, PreferencePageByTheDestinationBit) {
    usePreferencePage(PreferencePageKind::QuickSets);
    usePreferencePage(PreferencePageKind::Destinations);
    DeviceRecord d = makeDevice(3, "Lobby", 0x0A000005);
    d.discovery.exceptionFlags = exception_flags::kPropertySheetFlag;
    append(d);
    auto p = makePreference(3);
    doc.dispatch(id(UIRequest::AppendPreference), nullptr, uintptr_t(p.get()));

    bool destinations = false;
    // Replaces the destination factory installed above so the test can see it was the one called.
    setPreferencePageFactory(PreferencePageKind::Destinations,
                             [&](PreferencePageHost& h, QWidget* parent) {
                                 destinations = true;
                                 auto page = std::make_unique<FakePreferencePage>(h, parent);
                                 FakePreferencePage::last = page.get();
                                 return page;
                             });
    // Device 3 is the flagged one appended above, with its own preference record.
    auto& s = open(3, IDevicePropSheet::kStartPreference);
    EXPECT_TRUE(destinations);
    EXPECT_EQ(FakePreferencePage::created, 1);
    EXPECT_EQ(FakePreferencePage::lastHostDevice, 3);
    ASSERT_EQ(s.tabs()->count(), 4);
    EXPECT_EQ(s.tabs()->tabText(3), "Preference");
    EXPECT_EQ(s.size(), QSize(502, 550));
    EXPECT_EQ(s.okButton()->geometry(), QRect(213, 491, 88, 24));
    EXPECT_EQ(s.advancedPage()->sendImmediatelyBox()->text(),
              "Send image immediately to the specified folder using an associated default "
              "application");
    // Runs inside the modal loop, checks the starting tab, then cancels. The same sheet stays open
    // for the apply steps that follow.
    QTimer::singleShot(0, [&s] {
        EXPECT_EQ(s.tabs()->currentIndex(), 3);  // started on the preference page
        s.cancelButton()->click();
    });
    s.runModal();

    // The page's copy goes out when it differs in any byte, once.
    FakePreferencePage::hostForEdits->setModified();
    // The host's `setModified` is what enables Apply for a preference page.
    EXPECT_TRUE(s.applyButton()->isEnabled());
    // Changing one byte of the copy makes the collected record differ from the stored one.
    FakePreferencePage::last->copy->profiles[5].settings.brightness = 9;
    s.apply();
    EXPECT_EQ(FakePreferencePage::appliedCalls, 1);
    EXPECT_EQ(doc.changedPreferenceQueueSize(), 1u);
    EXPECT_EQ(sink.count(UIEvent::PreferenceChanged), 1);
    EXPECT_EQ(doc.changedDeviceQueueSize(), 0u);
    // The second apply finds no difference, so the queue still holds one record.
    s.apply();
    EXPECT_EQ(doc.changedPreferenceQueueSize(), 1u);
}

// Device 1 lacks the flag, so the quick-set page and plain size are used. With nothing edited, no
// preference record is collected.
TEST_F(PropertySheetTest, QuickSetPageWithoutTheBitAndPreferenceStart) {
    usePreferencePage(PreferencePageKind::QuickSets);
    auto& s = open(1, IDevicePropSheet::kStartPreference);
    ASSERT_EQ(s.tabs()->count(), 4);
    EXPECT_EQ(s.size(), QSize(432, 480));
    PreferenceRecord out{};
    EXPECT_FALSE(s.collectPreferenceRecord(out));
}

// When an earlier device is removed, the sheet's index moves down with the list. When the sheet's
// own device is removed, apply sends nothing and tells the user once, and the collect fails.
TEST_F(PropertySheetTest, RemovedDevicesWhileTheSheetIsOpen) {
    auto& s = open(2);
    type(s.generalPage()->nameEdit(), "2");
    // A device before it goes: the sheet's record follows the new numbering.
    DeviceRecord first = makeDevice(0, "Front desk", kAddrA);
    doc.dispatch(id(UIRequest::DropDeviceEntry), nullptr, uintptr_t(&first));
    // Device 2 becomes index 1 after device 0 is dropped.
    EXPECT_EQ(s.deviceIndex(), 1);
    s.apply();
    const DeviceRecord changed = popChanged();
    EXPECT_EQ(changed.index, 1);
    EXPECT_EQ(std::string(changed.name), "Archive2");

    // The device itself goes: nothing is sent, the user is told once.
    DeviceRecord self = makeDevice(1, "Archive", kAddrC);
    // The record names the device at its new index 1 with its original address.
    doc.dispatch(id(UIRequest::DropDeviceEntry), nullptr, uintptr_t(&self));
    type(s.generalPage()->nameEdit(), "3");
    s.apply();
    EXPECT_EQ(doc.changedDeviceQueueSize(), 0u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "This device is no longer in the Device List. The changes are not saved.");
    DeviceRecord out{};
    EXPECT_FALSE(s.collectDeviceRecord(out));
}

// The full path through the main window: selecting a row and clicking Property opens the sheet
// modally. OK then queues the edits and leaves the document with no open sheet.
TEST_F(PropertySheetTest, OkFromTheDeviceWindowQueuesTheChanges) {
    CUIMainFrame frame(doc);
    doc.setHost(&frame);
    // The selected row's device is the one renamed below, which here is "Front desk".
    frame.view()->selectPosition(1);
    // This runs inside the modal loop the Property click starts, while that click is still
    // blocking.
    QTimer::singleShot(0, [] {
        auto* s = dynamic_cast<CDevicePropSheet*>(QApplication::activeModalWidget());
        ASSERT_NE(s, nullptr);
        type(s->generalPage()->nameEdit(), " 2");
        s->advancedPage()->fileNameEdit()->selectAll();
        type(s->advancedPage()->fileNameEdit(), "Scan");
        s->okButton()->click();
    });
    // Returns only after the queued OK has closed the sheet.
    frame.view()->button(ViewControl::Property)->click();
    doc.setHost(&host);
    // After OK, the document holds no open sheet.
    EXPECT_EQ(doc.openPropertySheet(), nullptr);
    ASSERT_EQ(doc.changedDeviceQueueSize(), 1u);
    const DeviceRecord changed = popChanged();
    EXPECT_EQ(std::string(changed.name), "Front desk 2");
    EXPECT_EQ(std::string(changed.filePrefix), "Scan");
    EXPECT_EQ(sink.count(UIEvent::DeviceChanged), 1);
}

// A texts file with the RTL key mirrors the sheet, and it replaces only the keys it names.
// Messages raised then carry the RTL reading flag.
TEST_F(PropertySheetTest, RightToLeftMirrorsTheSheet) {
    const fs::path dir = temp / "bin";
    fs::create_directories(dir);
    // Only the General tab text is replaced, so the other tabs must fall back to the built-in
    // texts.
    std::ofstream(dir / "PXCUI.dat") << "[PropertySheet]\nRTLUI=RTLUI\nGeneralTab=Allgemein\n";
    // The sheet reads the texts while `open` builds it, so the directory is restored right after.
    platform::setExecutableDirForTesting(dir.string());
    auto& s = open(0);
    platform::setExecutableDirForTesting(PELLUX_BIN_DIR);
    EXPECT_EQ(s.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(s.tabs()->tabText(0), "Allgemein");
    EXPECT_EQ(s.tabs()->tabText(1), "Port");  // missing keys give the built-in texts
    // Mirrored x is the width minus the left edge minus the button width: 432 - 143 - 88 = 201.
    EXPECT_EQ(s.okButton()->geometry(), QRect(432 - 143 - 88, 421, 88, 24));
    // "?" is refused, so the name stays unchanged and raises no clash message.
    type(s.generalPage()->nameEdit(), "?");
    s.advancedPage()->fileNameEdit()->clear();
    DeviceRecord gone = makeDevice(0, "Front desk", kAddrA);
    doc.dispatch(id(UIRequest::DropDeviceEntry), nullptr, uintptr_t(&gone));
    // The device was dropped, so the one message is the no-longer-listed warning.
    s.apply();
    ASSERT_EQ(boxes.size(), 1u);
    // RTL mode adds `MB_RTLREADING` to the warning's flags.
    EXPECT_EQ(boxes[0].flags, platform::MB_ICONWARNING | platform::MB_RTLREADING);
}

}  // namespace
}  // namespace pellux
