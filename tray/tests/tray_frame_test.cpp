/*
 * Tests for the tray frame against the fake main control. They cover how events from the main
 * control set the icon and tooltip, and how the device count picks the first state. They check
 * that texts and the right-to-left switch come from the data file, and that menu commands, double
 * clicks and desktop activations turn into requests. They also check the order of the exit steps
 * and how each failure of the main control ends the start. Each test either builds a frame with
 * `createdFrame`, which leaves the recorded calls empty, or with `makeFrame` when it must watch
 * the start itself. Events are injected by calling the sink the frame advised.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include "platform/event_loop.h"
#include "platform/loader.h"
#include "platform/message_window.h"
#include "tray/tray_state.h"
#include "tray_fixture.h"

namespace pellux::testing {
namespace {

// Every valid state from 1 to 10 is sent in turn through the advised sink. The `<< row.state` tag
// names the failing state in the test output.
TEST_F(TrayFixture, EveryTrayStateShowsItsIconAndTooltip) {
    struct Row {
        int32_t state;
        TrayIcon icon;
        const char* tooltip;
    };
    const Row rows[] = {
        {1, TrayIcon::Printer, "There is no device."},
        {2, TrayIcon::Disconnected, "Disconnected"},
        {3, TrayIcon::Warning, "Unknown"},
        {4, TrayIcon::Printer, "Online"},
        {5, TrayIcon::Printer, "Busy"},
        {6, TrayIcon::Printer, "Log in"},
        {7, TrayIcon::Scanning, "Scanning"},
        {8, TrayIcon::Warning, "Paper Jam"},
        {9, TrayIcon::Warning, "Device error"},
        {10, TrayIcon::Printer, "Pellux"},
    };
    auto frame = createdFrame();
    ASSERT_NE(m_main->sink, nullptr);
    for (const Row& row : rows) {
        EXPECT_EQ(m_main->sink->CtrlEventService(row.state), S_OK);
        EXPECT_EQ(frame->tray().icon(), row.icon) << row.state;
        EXPECT_EQ(frame->tray().tooltip().toStdString(), row.tooltip) << row.state;
    }
}

// State 7 first sets a known icon and tooltip. The three invalid values, one above the range, zero
// and a negative, must then leave both unchanged and each log its own message.
TEST_F(TrayFixture, UnknownTrayStateChangesNothingAndSaysSo) {
    auto frame = createdFrame();
    m_main->sink->CtrlEventService(7);
    for (int32_t state : {11, 0, -1}) {
        m_main->sink->CtrlEventService(state);
        EXPECT_EQ(frame->tray().icon(), TrayIcon::Scanning);
        EXPECT_EQ(frame->tray().tooltip(), "Scanning");
        EXPECT_TRUE(
            debugSaw("Not support ID NO." + std::to_string(state) + " in OnMainCtrlEvent()."))
            << state;
    }
}

// Each case builds a fresh frame, because the device count is asked for only once, during
// `create`. A count of 1 shows Disconnected, 0 shows no device, and any other count shows the
// project name.
TEST_F(TrayFixture, InitialStateFollowsTheDeviceCount) {
    struct Case {
        int32_t count;
        TrayIcon icon;
        const char* tooltip;
    };
    for (const Case& c :
         {Case{0, TrayIcon::Printer, "There is no device."},
          Case{1, TrayIcon::Disconnected, "Disconnected"}, Case{2, TrayIcon::Printer, "Pellux"},
          Case{32, TrayIcon::Printer, "Pellux"}}) {
        m_main->deviceCount = c.count;
        auto frame = makeFrame();
        ASSERT_TRUE(frame->create());
        EXPECT_EQ(frame->tray().icon(), c.icon) << c.count;
        EXPECT_EQ(frame->tray().tooltip().toStdString(), c.tooltip) << c.count;
    }
}

// Open and Option are overridden by the data file. AddDevice, About, Exit and ProjectName are
// present but empty, so they must fall back to the built-in texts.
TEST_F(TrayFixture, TextsComeFromTheDataFileAndEmptyValuesKeepBuiltInOnes) {
    writeDataFile(
        "[PopupMenu]\nOpen=Ouvrir...\nAddDevice=\nAbout=\nOption=Options...\nExit=\n"
        "[Tooltip]\nNoDevice=Aucun appareil\nProjectName=\n");
    m_main->deviceCount = 0;
    auto frame = createdFrame();
    EXPECT_EQ(frame->tray().tooltip(), "Aucun appareil");
    // State 10 shows the `ProjectName` tooltip, which here falls back to the built-in name.
    m_main->sink->CtrlEventService(10);
    EXPECT_EQ(frame->tray().tooltip(), "Pellux");

    // Separators are turned into "-" so the whole menu layout, five texts plus one separator, is
    // compared in one assertion.
    QStringList texts;
    for (QAction* action : frame->tray().menu()->actions())
        texts << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(texts,
              QStringList({"Ouvrir...", "Add Device...", "About...", "Options...", "-", "Exit"}));
}

TEST_F(TrayFixture, WithoutDataFileEverythingHasItsBuiltInText) {
    auto frame = createdFrame();
    const QList<QAction*> actions = frame->tray().menu()->actions();
    ASSERT_EQ(actions.size(), 6);
    EXPECT_EQ(actions[0]->text(), "Open...");
    EXPECT_EQ(actions[5]->text(), "Exit");
    EXPECT_EQ(frame->tray().tooltip(), "Pellux");
    EXPECT_FALSE(frame->rightToLeft());
}

// The default item is the one `create` marks with `setDefaultMenuItem(0, true)`. Only that item
// may be bold.
TEST_F(TrayFixture, FirstItemIsTheBoldDefault) {
    auto frame = createdFrame();
    QMenu* menu = frame->tray().menu();
    ASSERT_NE(menu->defaultAction(), nullptr);
    EXPECT_EQ(menu->defaultAction(), menu->actions().first());
    EXPECT_TRUE(menu->defaultAction()->font().bold());
    for (QAction* action : menu->actions().mid(1))
        EXPECT_FALSE(action->font().bold()) << action->text().toStdString();
}

// The mixed-case spelling and the one with a trailing space must both switch the layout. "RTL",
// the key's own name, must not.
TEST_F(TrayFixture, RightToLeftSwitchIgnoresCase) {
    for (const char* value : {"rtlui", "RtlUi", "RTLUI "}) {
        writeDataFile(std::string("[RTL]\nRTL=") + value + "\n");
        auto frame = createdFrame();
        EXPECT_TRUE(frame->rightToLeft()) << value;
        EXPECT_EQ(frame->tray().menu()->layoutDirection(), Qt::RightToLeft);
    }
    writeDataFile("[RTL]\nRTL=RTL\n");
    EXPECT_FALSE(createdFrame()->rightToLeft());
}

TEST_F(TrayFixture, MenuCommandsReachTheMainControl) {
    auto frame = createdFrame();
    // Open, Add Device, About by menu position; each arrives once the menu has closed.
    const QList<QAction*> actions = frame->tray().menu()->actions();
    // Positions 0, 1 and 2 are Open, Add Device and About. They map to request IDs 1, 4 and 3, but
    // only after `processEvents` runs the queued work.
    for (int position : {0, 1, 2})
        actions[position]->trigger();
    EXPECT_TRUE(m_main->calls.empty());
    platform::processEvents();
    EXPECT_EQ(m_main->ids(), (std::vector<int32_t>{1, 4, 3}));

    // Position 5 is Exit. Position 4 is the separator.
    actions[5]->trigger();
    platform::processEvents();
    EXPECT_TRUE(frame->closed());
    EXPECT_EQ(m_quits, 1);
}

TEST_F(TrayFixture, DoubleClickOpensLikeTheOpenCommand) {
    auto frame = createdFrame();
    // Only the pair of this icon's ID and the left double-click message opens the device window.
    frame->tray().notification(kTrayIconId, kMouseLeftDoubleClick);
    EXPECT_EQ(m_main->ids(), (std::vector<int32_t>{1}));
    // Another icon's notification, or another mouse message, does nothing.
    frame->tray().notification(kTrayIconId + 1, kMouseLeftDoubleClick);
    frame->tray().notification(kTrayIconId, 0x0202);
    EXPECT_EQ(m_main->ids(), (std::vector<int32_t>{1}));

    // A command sent straight to the frame window takes the same path as the menu item.
    frame->window().send(WM_COMMAND, uint32_t(FrameCommand::Open), 0);
    EXPECT_EQ(m_main->ids(), (std::vector<int32_t>{1, 1}));
}

// What the desktop reports for a click depends on its tray: a StatusNotifierItem host says
// "activated", an XEmbed tray says "double click"; both open the default item.
TEST_F(TrayFixture, ActivationOpensTheDefaultItem) {
    // Each activation reason is paired with the requests it must produce. An empty list means no
    // request at all.
    const std::pair<QSystemTrayIcon::ActivationReason, std::vector<int32_t>> cases[] = {
        {QSystemTrayIcon::Trigger, {1}},
        {QSystemTrayIcon::DoubleClick, {1}},
        {QSystemTrayIcon::MiddleClick, {}},
        {QSystemTrayIcon::Unknown, {}},
    };
    for (const auto& [reason, ids] : cases) {
        // `SCOPED_TRACE` labels any failure with the numeric reason, because one loop covers all
        // four cases.
        SCOPED_TRACE(int(reason));
        auto frame = createdFrame();
        ASSERT_NE(frame->tray().desktopIcon(), nullptr);
        emit frame->tray().desktopIcon()->activated(reason);
        EXPECT_EQ(m_main->ids(), ids);
        m_main->calls.clear();
    }
}

TEST_F(TrayFixture, LongTooltipIsCutTo127Characters) {
    // A 200-character tooltip from the data file must arrive as exactly 127 characters.
    writeDataFile("[Tooltip]\nOnline=" + std::string(200, 'x') + "\n");
    auto frame = createdFrame();
    m_main->sink->CtrlEventService(4);
    EXPECT_EQ(frame->tray().tooltip(), QString(127, 'x'));
}

TEST_F(TrayFixture, ExitSavesAutostartThenShutsDownThenDisconnects) {
    // An older entry of ours; one of another program is never overwritten.
    writeFile(entryPath(), "[Desktop Entry]\nName=Old\nExec=\"/opt/pellux/pxcsysui\" /HIDEUI\n");
    auto frame = createdFrame();
    ASSERT_TRUE(frame->autostart());
    std::string entryAtShutdown;
    // The hook runs inside the shutdown request. The entry it reads shows the autostart flag was
    // saved before shutdown, and the unadvised check shows `Unadvise` had not yet been called.
    m_main->onShutdown = [&] {
        entryAtShutdown = readFile(entryPath());
        EXPECT_FALSE(m_main->unadvised);
    };
    frame->window().send(WM_COMMAND, uint32_t(FrameCommand::Exit), 0);
    // The existing Exec line must be kept while Name is rewritten.
    EXPECT_NE(entryAtShutdown.find("Exec=\"/opt/pellux/pxcsysui\" /HIDEUI"), std::string::npos);
    EXPECT_NE(entryAtShutdown.find("Name=Pellux"), std::string::npos) << entryAtShutdown;
    EXPECT_EQ(m_main->ids(), (std::vector<int32_t>{7}));
    EXPECT_TRUE(m_main->unadvised);
    EXPECT_FALSE(frame->tray().enabled());
    // No window with the frame's title remains after close.
    EXPECT_EQ(platform::MessageWindow::find(kFrameTitle), nullptr);

    // A second close, from any source, does nothing more.
    frame.reset();
    EXPECT_EQ(m_main->ids(), (std::vector<int32_t>{7}));
    EXPECT_EQ(m_quits, 1);
}

TEST_F(TrayFixture, MainControlFailureEndsWithoutRequestsAndKeepsAutostart) {
    struct Case {
        const char* name;
        bool creatable;
        HRESULT init;
        HRESULT advise;
        const char* debugLine;
    };
    // Each case fails at a different step: the object is not created, `Initialize` returns
    // `S_FALSE` or `E_FAIL`, or `Advise` is refused. Each must log its own line.
    const Case cases[] = {
        {"not created", false, S_OK, S_OK, "Class not registered"},
        {"init false", true, S_FALSE, S_OK, "Success (false)."},
        {"init failed", true, E_FAIL, S_OK, "Unspecified error"},
        {"no events", true, S_OK, CONNECT_E_ADVISELIMIT, "Cannot recieve events"},
    };
    writeFile(entryPath(), "[Desktop Entry]\n");
    for (const Case& c : cases) {
        m_main->calls.clear();
        m_main->initializeResult = c.init;
        m_main->adviseResult = c.advise;
        auto state = m_main;
        // Replaces the fixture's factory for this case. When the case is not creatable, it yields
        // no object.
        platform::registerFactory(kMainCtrlLibrary, [state, c]() -> IComponent* {
            return c.creatable ? new FakeMainCtrl(state) : nullptr;
        });
        auto frame = makeFrame();
        // `create` sends the close message itself, so the frame is already closed when it returns
        // false.
        EXPECT_FALSE(frame->create()) << c.name;
        EXPECT_TRUE(frame->closed()) << c.name;
        // `m_mainCtrl` is set only after every step succeeds, so no request, not even the
        // shutdown, reaches the fake.
        EXPECT_TRUE(m_main->calls.empty()) << c.name;
        EXPECT_TRUE(debugSaw(c.debugLine)) << c.name;
        // The start never learnt the autostart flag, so it must not overwrite it.
        EXPECT_EQ(readFile(entryPath()), "[Desktop Entry]\n") << c.name;
    }
}

TEST_F(TrayFixture, FailingRequestGoesToTheDebugOutputOnly) {
    auto frame = createdFrame();
    // Any request from now on fails with `E_INVALIDARG`.
    m_main->requestResult = E_INVALIDARG;
    frame->window().send(WM_COMMAND, uint32_t(FrameCommand::About), 0);
    EXPECT_TRUE(debugSaw("The parameter is incorrect."));
    // A failed request is only logged. The frame stays open.
    EXPECT_FALSE(frame->closed());
}

}  // namespace
}  // namespace pellux::testing
