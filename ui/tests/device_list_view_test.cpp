/*
 * Drives the main window's device list through the document's dispatch entry, using the same
 * request ids an outside controller would send. It checks the list entries, button states,
 * information text, context menu, layout and the events fired to a recording sink. SetUp installs
 * a fake dialog factory and a message-box answerer that logs each request and returns the
 * adjustable answer, then builds the frame on the document and links the two both ways. TearDown
 * undoes these steps in reverse so no hook outlives a test. A derived fixture points the program's
 * data directory at a private temporary folder, so tests can write text files before the frame is
 * built.
 */
#include "ui/device_list_view.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>

#include "common/requests.h"
#include "platform/launcher.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "ui/about_box.h"
#include "ui/balloon_tip.h"
#include "ui/device_window.h"
#include "ui/tests/ui_test_support.h"

namespace pellux {
namespace {

using testing::makeDevice;
using testing::RecordingSink;

// Three distinct device addresses; setState finds a device by its address, so each must be unique.
constexpr uint32_t kAddrA = 0xC0A80A0B;
constexpr uint32_t kAddrB = 0xC0A80A0C;
constexpr uint32_t kAddrC = 0xC0A80A0D;

// Records each program and argument list instead of starting anything, and reports success.
struct RecordingLauncher : platform::Launcher {
    std::vector<std::pair<std::string, std::vector<std::string>>> started;
    bool start(const std::string& program, const std::vector<std::string>& args) override {
        started.emplace_back(program, args);
        return true;
    }
};

class ListViewTest : public ::testing::Test {
protected:
    // The document gets the frame as its host and the recording sink for the events it fires.
    void SetUp() override {
        setDialogFactory(&factory);
        platform::setMessageBoxAnswerer([this](const platform::MessageBoxRequest& r) {
            boxes.push_back(r);
            return answer;
        });
        frame = std::make_unique<CUIMainFrame>(doc);
        doc.setHost(frame.get());
        doc.setEventSink(&sink);
    }
    // The document is unhooked before the frame is destroyed, because the document member outlives
    // the frame.
    void TearDown() override {
        doc.setHost(nullptr);
        frame.reset();
        platform::setMessageBoxAnswerer(nullptr);
        setDialogFactory(nullptr);
    }

    CTarnListView& view() { return *frame->view(); }

    void append(const DeviceRecord& d) {
        // The device record travels by address in the integer argument; the pointer argument is
        // unused.
        doc.dispatch(id(UIRequest::AppendDevice), nullptr, uintptr_t(&d));
    }
    void loadThree() {
        append(makeDevice(0, "Front desk", kAddrA, DeviceState::Online));
        // The three devices take list positions 1 to 3, after the fixed "Add Device" entry at
        // position 0, each in a different state.
        append(makeDevice(1, "Copy room", kAddrB, DeviceState::Scanning));
        append(makeDevice(2, "Archive", kAddrC, DeviceState::PaperJam));
    }
    void setState(uint32_t address, DeviceState state) {
        int32_t a = int32_t(address);
        int32_t s = int32_t(state);
        // The address goes in the pointer argument and the new state in the integer argument.
        doc.dispatch(id(UIRequest::SetDeviceStatus), &a, uintptr_t(&s));
    }
    void setProgress(int32_t index, int32_t value) {
        doc.dispatch(id(UIRequest::SetProgress), &index, uintptr_t(&value));
    }
    bool enabled(ViewControl c) { return view().button(c)->isEnabled(); }

    testing::FakeDialogFactory factory;
    std::vector<platform::MessageBoxRequest> boxes;
    // Default answer for every box; tests change it to steer confirmations.
    int answer = platform::IDYES;
    RecordingSink sink;
    // Declared before frame, so frame is destroyed first.
    CPXClientUIDoc doc;
    std::unique_ptr<CUIMainFrame> frame;
};

TEST_F(ListViewTest, EmptyListShowsOnlyTheAddDeviceEntry) {
    ASSERT_EQ(view().list()->count(), 1);
    EXPECT_EQ(view().list()->item(0)->text(), "Add Device");
    // -1 means nothing is selected.
    EXPECT_EQ(view().selectedPosition(), -1);
    EXPECT_TRUE(view().informationText().empty());
    for (ViewControl c : {ViewControl::Remove, ViewControl::Property, ViewControl::Preference})
        EXPECT_FALSE(enabled(c));
    EXPECT_TRUE(enabled(ViewControl::AddDevice));
    EXPECT_TRUE(enabled(ViewControl::Refresh));
}

TEST_F(ListViewTest, ButtonsFollowTheSelection) {
    loadThree();
    ASSERT_EQ(view().list()->count(), 4);
    EXPECT_EQ(view().list()->item(2)->text(), "Copy room");
    const struct {
        int position;
        bool deviceButtons;
    } cases[] = {{1, true}, {0, false}, {3, true}, {-1, false}};
    for (const auto& c : cases) {
        view().selectPosition(c.position);
        EXPECT_EQ(view().selectedPosition(), c.position);
        for (ViewControl b : {ViewControl::Remove, ViewControl::Property, ViewControl::Preference})
            EXPECT_EQ(enabled(b), c.deviceButtons) << "position " << c.position;
        EXPECT_EQ(view().informationText().empty(), !c.deviceButtons);
    }
}

TEST_F(ListViewTest, InformationTextShowsProgressOnlyWhenNotZero) {
    DeviceRecord d = makeDevice(0, "Copy room", kAddrB, DeviceState::Scanning);
    testing::setLocation(d, u"2nd floor, r\u00f6om 12");
    append(d);
    view().selectPosition(1);
    const std::string rest =
        "\r\n\r\nModel Name: KV-MF 4200, v2.03\r\n\r\nDevice Location: 2nd floor, r\xc3\xb6om 12";
    EXPECT_EQ(view().informationText(), "Status: Scanning..." + rest);

    // Once progress is non-zero it is appended as a percentage after the status.
    setProgress(0, 37);
    EXPECT_EQ(view().informationText(), "Status: Scanning... 37%" + rest);
    auto* edit = static_cast<QTextEdit*>(view().control(ViewControl::InfoEdit));
    // The edit widget shows the same text; splitting on '\n' with empty parts skipped leaves three
    // lines.
    EXPECT_EQ(edit->toPlainText().split('\n', Qt::SkipEmptyParts),
              (QStringList{"Status: Scanning... 37%", "Model Name: KV-MF 4200, v2.03",
                           QString::fromUtf8("Device Location: 2nd floor, r\xc3\xb6om 12")}));

    // Progress only counts while scanning.
    setState(kAddrB, DeviceState::Online);
    // Progress is still set, but it is shown only in the Scanning state.
    EXPECT_EQ(view().informationText(), "Status: Online" + rest);
}

TEST_F(ListViewTest, RebuildKeepsTheSelection) {
    loadThree();
    view().selectPosition(3);
    QListWidgetItem* entry = view().list()->item(3);
    const qint64 picture = entry->icon().cacheKey();
    setState(kAddrC, DeviceState::Error);
    // The entry changes where it stands: its picture follows the state.
    ASSERT_EQ(view().list()->count(), 4);
    // A state change updates the existing item in place, so the pointer, text and selection
    // survive and only the icon changes.
    EXPECT_EQ(view().list()->item(3), entry);
    EXPECT_NE(entry->icon().cacheKey(), picture);
    EXPECT_EQ(entry->text(), "Archive");
    EXPECT_EQ(view().selectedPosition(), 3);
    EXPECT_TRUE(view().list()->item(3)->isSelected());
    EXPECT_TRUE(view().informationText().starts_with("Status: Error\r\n"));
    EXPECT_TRUE(enabled(ViewControl::Remove));

    // A selection past the end of a shorter list is dropped.
    DeviceRecord last = makeDevice(2, "Archive", kAddrC);
    // Dropping the device at index 2 leaves three rows, so the selected position 3 no longer
    // exists and the selection is cleared.
    doc.dispatch(id(UIRequest::DropDeviceEntry), nullptr, uintptr_t(&last));
    EXPECT_EQ(view().selectedPosition(), -1);
    EXPECT_FALSE(enabled(ViewControl::Remove));
    EXPECT_TRUE(view().informationText().empty());
}

TEST_F(ListViewTest, ContextMenuEntriesPerState) {
    const struct {
        DeviceState state;
        bool terminate;
    } cases[] = {{DeviceState::Online, false},  {DeviceState::Scanning, true},
                 {DeviceState::PaperJam, true}, {DeviceState::LogIn, false},
                 {DeviceState::Error, false},   {DeviceState::Disconnected, false}};
    append(makeDevice(0, "Dev", kAddrA));
    view().selectPosition(1);
    for (const auto& c : cases) {
        setState(kAddrA, c.state);
        auto menu = view().buildContextMenu();
        const auto actions = menu->actions();
        QStringList texts;
        for (QAction* a : actions)
            texts << (a->isSeparator() ? "-" : a->text());
        QStringList expected{"Add Device...", "Remove Device", "Property...", "Preference..."};
        // Only Scanning and PaperJam add a separator and the terminate entry.
        if (c.terminate)
            expected << "-"
                     << "Terminate scanning";
        EXPECT_EQ(texts, expected) << int(c.state);
        for (QAction* a : actions)
            EXPECT_TRUE(a->isEnabled() || a->isSeparator());
    }

    view().selectPosition(0);
    auto menu = view().buildContextMenu();
    // On the "Add Device" entry the menu keeps its four entries, but only the first one is
    // enabled.
    ASSERT_EQ(menu->actions().size(), 4);
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    for (int i = 1; i < 4; ++i)
        EXPECT_FALSE(menu->actions()[i]->isEnabled()) << i;
}

TEST_F(ListViewTest, LayoutFollowsTheTableAfterAResize) {
    frame->show();
    // Each rectangle is a fixed offset from the view size. For a view 800 wide, the list spans 20
    // to 600 and the button column starts at 610 and is 170 wide.
    for (QSize size : {QSize(800, 600), QSize(560, 470), QSize(1000, 700)}) {
        frame->resize(size);
        QApplication::processEvents();
        const int w = view().width();
        const int h = view().height();
        const struct {
            ViewControl id;
            QRect expected;
        } rects[] = {
            {ViewControl::Frame, QRect(10, 10, w - 20, h - 57)},
            {ViewControl::List, QRect(20, 20, w - 220, h - 197)},
            {ViewControl::Refresh, QRect(w - 190, 20, 170, 25)},
            {ViewControl::Remove, QRect(w - 190, 86, 170, 25)},
            {ViewControl::Property, QRect(w - 190, 129, 170, 25)},
            {ViewControl::Help, QRect(w - 190, 238, 170, 25)},
            {ViewControl::InfoGroup, QRect(20, h - 167, w - 40, 110)},
            {ViewControl::InfoEdit, QRect(60, h - 137, w - 120, 70)},
            {ViewControl::Logo, QRect(20, h - 37, 116, 32)},
            {ViewControl::Exit, QRect(w - 120, h - 37, 100, 25)},
        };
        for (const auto& r : rects)
            EXPECT_EQ(view().control(r.id)->geometry(), r.expected)
                << int(r.id) << " at " << w << "x" << h;
    }
}

TEST_F(ListViewTest, WindowCannotShrinkBelowMinimum) {
    frame->show();
    // Each dimension is clamped on its own, so 559 by 900 still ends at least 560 wide.
    for (QSize size : {QSize(300, 200), QSize(559, 900), QSize(900, 100)}) {
        frame->resize(size);
        QApplication::processEvents();
        EXPECT_GE(frame->width(), 560);
        EXPECT_GE(frame->height(), 470);
    }
}

TEST_F(ListViewTest, CloseHidesAndShowBringsBackListAndSelection) {
    loadThree();
    doc.dispatch(id(UIRequest::ShowMainWindow), nullptr, 0);
    EXPECT_TRUE(frame->isVisible());
    view().selectPosition(2);
    // Closing only hides the frame, so the list and selection are still there when it is shown
    // again.
    frame->close();
    EXPECT_FALSE(frame->isVisible());
    doc.dispatch(id(UIRequest::ShowMainWindow), nullptr, 0);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(view().list()->count(), 4);
    EXPECT_EQ(view().selectedPosition(), 2);

    view().button(ViewControl::Exit)->click();
    EXPECT_FALSE(frame->isVisible());
    doc.dispatch(id(UIRequest::ShowMainWindow), nullptr, 0);
    // The Exit button and the CloseFrame command also only hide the frame.
    frame->sendCommand(UICommand::CloseFrame);
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(ListViewTest, RemoveAsksAndRefusesWhileScanningOrLoggedIn) {
    const struct {
        DeviceState state;
        int answer;
        const char* warning;
        bool queued;
    } cases[] = {
        {DeviceState::Online, platform::IDYES, nullptr, true},
        {DeviceState::Online, platform::IDNO, nullptr, false},
        {DeviceState::Scanning, platform::IDYES, "Cannot remove device during scanning.", false},
        {DeviceState::LogIn, platform::IDYES, "Cannot remove device during log in.", false},
        {DeviceState::PaperJam, platform::IDYES, nullptr, true},
    };
    append(makeDevice(0, "Dev", kAddrA));
    view().selectPosition(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.state));
        setState(kAddrA, c.state);
        boxes.clear();
        sink.events.clear();
        answer = c.answer;
        const size_t before = doc.removedQueueSize();
        view().button(ViewControl::Remove)->click();
        ASSERT_GE(boxes.size(), 1u);
        // The confirmation box always comes first. For Scanning and LogIn a warning follows even
        // after Yes, and nothing is queued.
        EXPECT_EQ(boxes[0].text, "Do you really delete this device?");
        EXPECT_EQ(boxes[0].caption, "Pellux");
        EXPECT_EQ(boxes[0].flags, platform::MB_YESNO | platform::MB_ICONQUESTION);
        if (c.warning) {
            ASSERT_EQ(boxes.size(), 2u);
            EXPECT_EQ(boxes[1].text, c.warning);
            EXPECT_EQ(boxes[1].flags, platform::MB_ICONWARNING);
        } else {
            EXPECT_EQ(boxes.size(), 1u);
        }
        EXPECT_EQ(doc.removedQueueSize(), before + (c.queued ? 1 : 0));
        EXPECT_EQ(sink.count(UIEvent::DeviceRemoved), c.queued ? 1 : 0);
        int32_t left = 0;
        DeviceRecord popped;
        // Pops until the count comes back negative (an empty queue gives -1), so each case starts
        // from an empty removal queue.
        while (left >= 0)
            doc.dispatch(id(UIRequest::PopRemovedDevice), &left, uintptr_t(&popped));
    }
    EXPECT_EQ(doc.deviceCount(), 1) << "the device stays until the main control drops it";
}

TEST_F(ListViewTest, TerminateScanningFiresWithTheDeviceAddress) {
    loadThree();
    view().selectPosition(2);
    answer = platform::IDNO;
    frame->sendCommand(UICommand::TerminateScanning);
    EXPECT_EQ(sink.count(UIEvent::TerminateScan), 0);
    answer = platform::IDYES;
    frame->sendCommand(UICommand::TerminateScanning);
    ASSERT_EQ(sink.events.size(), 1u);
    // Position 2 is "Copy room", so the event carries kAddrB; the earlier No answer fired nothing.
    EXPECT_EQ(sink.events[0], std::make_pair(int32_t(UIEvent::TerminateScan), kAddrB));
    EXPECT_EQ(boxes.back().text, "Do you want to terminate scanning?");
}

TEST_F(ListViewTest, AddDeviceRunsTheWizardWithThePendingAddress) {
    loadThree();
    factory.wizard->finish = true;
    factory.wizard->duringRun = [this] {
        // The document exposes the wizard while it runs and clears it once it returns.
        EXPECT_NE(doc.openWizard(), nullptr) << "registered while it runs";
    };
    const char address[] = "10.1.2.3";
    doc.dispatch(id(UIRequest::AddDeviceAtAddress), nullptr, uintptr_t(address));
    EXPECT_EQ(factory.lastTitle, "Add Device Wizard");
    EXPECT_EQ(factory.wizard->preset, "10.1.2.3");
    EXPECT_EQ(factory.wizard->messageTitle, "Pellux");
    EXPECT_EQ(doc.openWizard(), nullptr);
    // Finishing the wizard queues one added device and fires one DeviceAdded event.
    EXPECT_EQ(doc.addedQueueSize(), 1u);
    EXPECT_EQ(sink.count(UIEvent::DeviceAdded), 1);

    // Cancel queues nothing; the address was used up by the first wizard.
    factory.wizard->finish = false;
    view().button(ViewControl::AddDevice)->click();
    // The button opens a second wizard; its cancel leaves the queue at one.
    EXPECT_EQ(factory.wizardRequests, 2);
    EXPECT_EQ(factory.wizard->preset, "10.1.2.3");
    EXPECT_EQ(doc.addedQueueSize(), 1u);
}

TEST_F(ListViewTest, ThirtyTwoDevicesRefuseTheWizard) {
    // Filling every slot up to kMaxDevices makes the next add request refused with a warning and
    // no wizard.
    for (int i = 0; i < kMaxDevices; ++i)
        append(makeDevice(i, "d", 0x0A000000u + uint32_t(i)));
    doc.dispatch(id(UIRequest::ShowAddDevice), nullptr, 0);
    EXPECT_EQ(factory.wizardRequests, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "You cannot add more devices.\nToo many devices already registered.");
    EXPECT_EQ(boxes[0].flags, platform::MB_ICONWARNING);
    EXPECT_EQ(boxes[0].caption, "Pellux");
}

TEST_F(ListViewTest, PropertySheetChangesAreQueuedOnOk) {
    loadThree();
    view().selectPosition(2);
    factory.sheet->ok = true;
    factory.sheet->deviceChanged = true;
    factory.sheet->preferenceChanged = true;
    view().button(ViewControl::Preference)->click();
    EXPECT_EQ(factory.lastTitle, "Pellux Property");
    EXPECT_EQ(factory.sheet->startMode, IDevicePropSheet::kStartPreference);
    // The sheet gets the device record at index 1 for list position 2, because position 0 is the
    // "Add Device" entry.
    EXPECT_EQ(factory.sheet->device.index, 1);
    EXPECT_EQ(doc.changedDeviceQueueSize(), 1u);
    EXPECT_EQ(doc.changedPreferenceQueueSize(), 1u);
    EXPECT_EQ(doc.openPropertySheet(), nullptr);

    factory.sheet->ok = false;  // Cancel
    factory.sheet->deviceChanged = true;
    // Double-clicking opens the sheet on its property page; Cancel queues nothing even though the
    // sheet reports a change.
    view().list()->itemDoubleClicked(view().list()->item(2));
    EXPECT_EQ(factory.sheet->startMode, IDevicePropSheet::kStartProperty);
    EXPECT_EQ(doc.changedDeviceQueueSize(), 1u);

    // Nothing selected: the command does nothing.
    view().selectPosition(0);
    frame->sendCommand(UICommand::Property);
    // The count stays 2 because Property with the "Add Device" entry selected opens no sheet.
    EXPECT_EQ(factory.sheetRequests, 2);
}

TEST_F(ListViewTest, RefreshAboutAndHelp) {
    view().button(ViewControl::Refresh)->click();
    EXPECT_EQ(sink.count(UIEvent::RefreshRequested), 1);

    factory.about->duringRun = [this] {
        // A second request while the box is open brings it to the front instead of running it
        // again, which gives one run and one front.
        doc.dispatch(id(UIRequest::ShowAbout), nullptr, 0);  // focuses the open box
    };
    doc.dispatch(id(UIRequest::ShowAbout), nullptr, 0);
    EXPECT_EQ(factory.about->runs, 1);
    EXPECT_EQ(factory.about->fronts, 1);
    EXPECT_EQ(doc.openAboutBox(), nullptr);

    RecordingLauncher launcher;
    platform::setLauncher(&launcher);
    view().button(ViewControl::Help)->click();
    platform::setLauncher(nullptr);
    ASSERT_EQ(launcher.started.size(), 1u);
    // Help opens the welcome page beside the executable through xdg-open; the test also needs that
    // file to exist.
    EXPECT_EQ(launcher.started[0].first, "xdg-open");
    const std::string page = platform::executableDir() + "/help/welcome.htm";
    EXPECT_EQ(launcher.started[0].second, std::vector<std::string>{page});
    EXPECT_TRUE(std::filesystem::exists(page)) << "the help pages ship beside the program";
}

TEST_F(ListViewTest, HoverShowsTheStatusBalloon) {
    // A virtual clock drives the timers, so the hover delay and balloon lifetime are stepped
    // exactly.
    platform::ScopedVirtualClock clock;
    loadThree();
    frame->show();
    QApplication::processEvents();
    QListWidget* list = view().list();
    const QPoint over = list->visualItemRect(list->item(3)).center();
    QMouseEvent move(QEvent::MouseMove, over, list->viewport()->mapToGlobal(over), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);

    // The balloon appears exactly at kHoverDelayMs, takes its title from the hovered device's
    // state (PaperJam here) and hides after kShowMs.
    clock.clock.advance(CTarnListView::kHoverDelayMs - 1);
    EXPECT_FALSE(view().balloon()->isVisible());
    clock.clock.advance(1);
    ASSERT_TRUE(view().balloon()->isVisible());
    EXPECT_EQ(view().balloon()->title(), "Paper Jam");
    clock.clock.advance(BalloonTip::kShowMs);
    EXPECT_FALSE(view().balloon()->isVisible());

    // The Add Device entry has no balloon.
    const QPoint add = list->visualItemRect(list->item(0)).center();
    QMouseEvent moveAdd(QEvent::MouseMove, add, list->viewport()->mapToGlobal(add), Qt::NoButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &moveAdd);
    clock.clock.advance(1000);
    EXPECT_FALSE(view().balloon()->isVisible());
}

// Data files written into a folder of their own stand in for the shipped ones.
class TextFilesTest : public ListViewTest {
protected:
    // ListViewTest::SetUp is not called here, so each test can write its data files first and then
    // call it itself. The folder name joins the process id and the test name, so each test gets
    // its own folder.
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("pellux-ui-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        platform::setExecutableDirForTesting(m_dir.string());
    }
    void TearDown() override {
        ListViewTest::TearDown();
        // Restores the build directory as the executable directory before deleting the temporary
        // folder.
        platform::setExecutableDirForTesting(PELLUX_BIN_DIR);
        std::filesystem::remove_all(m_dir);
    }
    void write(const char* name, const std::string& content) {
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before the next line runs.
        std::ofstream(m_dir / name) << content;
    }
    std::filesystem::path m_dir;
};

TEST_F(TextFilesTest, RightToLeftMirrorsTheLayoutAndMessageBoxes) {
    write("PXCUI.dat",
          "[MainView]\nRTLUI=rtlui\nRefreshButton=Aktualisieren\n"
          "[MainWindow]\nApplicationTitle=Pellux RTL\n[MainUIDoc]\nMessageTitle=Titel\n");
    ListViewTest::SetUp();
    EXPECT_EQ(frame->windowTitle(), "Pellux RTL");
    EXPECT_EQ(view().layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(view().button(ViewControl::Refresh)->text(), "Aktualisieren");
    frame->show();
    frame->resize(700, 500);
    QApplication::processEvents();
    const int w = view().width();
    // Right-to-left mirrors each x as w - x - width. Refresh at w - 190 with width 170 moves to x
    // = 20, and the list at 20 with width w - 220 moves to x = 200.
    EXPECT_EQ(view().control(ViewControl::Refresh)->geometry().x(), w - (w - 190) - 170);
    EXPECT_EQ(view().control(ViewControl::List)->geometry().x(), w - 20 - (w - 220));

    append(makeDevice(0, "Dev", kAddrA));
    view().selectPosition(1);
    answer = platform::IDNO;
    view().button(ViewControl::Remove)->click();
    ASSERT_EQ(boxes.size(), 1u);
    // Message boxes take their caption from the MessageTitle key and gain MB_RTLREADING.
    EXPECT_EQ(boxes[0].caption, "Titel");
    EXPECT_EQ(boxes[0].flags,
              platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_RTLREADING);
}

TEST_F(TextFilesTest, MissingFilesGiveTheBuiltInTexts) {
    ListViewTest::SetUp();
    EXPECT_EQ(frame->windowTitle(), "Korvane Pellux Manager");
    EXPECT_EQ(view().layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(view().list()->item(0)->text(), "Add Device");
    EXPECT_EQ(CAboutBox::versionNumber(), "0.11");
    // With no data files the help path still points into the test folder, because it is built from
    // the executable directory.
    EXPECT_EQ(CUIMainFrame::helpPath(), m_dir.string() + "/help/welcome.htm");
}

TEST_F(TextFilesTest, AboutBoxOpensOnlyWebAddresses) {
    const struct {
        const char* value;
        const char* opened;
    } cases[] = {
        {"https://example.org/pellux", "https://example.org/pellux"},
        {"HTTP://example.org/", "HTTP://example.org/"},
        {"file:///etc/passwd", ""},
        {"/usr/bin/xterm", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The file is rewritten on every pass, and webAddress must return the new value each time.
        write("PXClient.dat", std::string("[Common]\nVersionNo=3.1\nWebURL_S=") + c.value + "\n");
        EXPECT_EQ(CAboutBox::webAddress(), c.opened) << c.value;
        CAboutBox box(nullptr);
        // Only an http or https address, matched without regard to case, is kept. Any other value
        // gives an empty string, which leaves the web button disabled.
        EXPECT_EQ(box.webButton()->isEnabled(), *c.opened != '\0') << c.value;
        EXPECT_TRUE(box.versionLabel()->text().endsWith("3.1"));
        if (*c.opened) {
            RecordingLauncher launcher;
            platform::setLauncher(&launcher);
            box.webButton()->click();
            platform::setLauncher(nullptr);
            ASSERT_EQ(launcher.started.size(), 1u);
            EXPECT_EQ(launcher.started[0].second, std::vector<std::string>{c.opened});
        }
    }
}

}  // namespace
}  // namespace pellux
