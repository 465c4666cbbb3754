/*
 * Tests the autostart entry and the option dialog. It covers how Autostart reads, writes and
 * refreshes entry files in the test folder, and how the Exec path is quoted and read back. It also
 * checks what the main frame does with the entry at start and at close. The option dialog is
 * tested for its texts, its pixel layout and its effects on the autostart flag and the
 * notification setting. runOptionDialog queues the answer on a zero timer before sending the
 * Option command, so the answer runs inside the dialog's nested loop once it is open.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include "platform/event_loop.h"
#include "platform/message_window.h"
#include "platform/notifications.h"
#include "tray/autostart.h"
#include "tray/option_dialog.h"
#include "tray_fixture.h"

namespace pellux::testing {
namespace {

TEST_F(TrayFixture, AutostartEntryRoundTrip) {
    Autostart entry(entryPath(), kExecutable);
    EXPECT_FALSE(entry.read());
    ASSERT_TRUE(entry.write(true));
    EXPECT_TRUE(entry.read());
    // write(true) must produce exactly this text, with the executable path quoted and followed by
    // /HIDEUI.
    EXPECT_EQ(readFile(entryPath()),
              "[Desktop Entry]\nType=Application\nName=Pellux\n"
              "Exec=\"/opt/pellux/pxcsysui\" /HIDEUI\nTerminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
    ASSERT_TRUE(entry.write(false));
    EXPECT_FALSE(entry.read());
    // Deleting what is not there is no failure.
    EXPECT_TRUE(entry.write(false));
}

// An empty file and another program's entry both read as on, because read() checks only whether
// the file exists and its switch-off keys, not whose entry it is.
TEST_F(TrayFixture, AnyEntryReadsAsOn) {
    for (const char* content : {"", "[Desktop Entry]\nExec=/usr/bin/other-program --flag\n"}) {
        writeFile(entryPath(), content);
        EXPECT_TRUE(Autostart(entryPath(), kExecutable).read()) << content;
    }
}

// A user who switched autostart off in the desktop's own settings sees "off".
TEST_F(TrayFixture, EntrySwitchedOffByTheDesktopReadsAsOff) {
    const std::string ours =
        "[Desktop Entry]\nType=Application\nExec=\"/opt/pellux/pxcsysui\" /HIDEUI\n";
    struct Case {
        const char* keys;
        bool on;
    };
    // A key set to false switches the entry off. Hidden=true wins even when
    // X-GNOME-Autostart-enabled=true comes before it, and true values or no keys leave it on.
    const Case cases[] = {
        {"", true},
        {"Hidden=true\n", false},
        {"Hidden=false\n", true},
        {"X-GNOME-Autostart-enabled=false\n", false},
        {"X-GNOME-Autostart-enabled=true\n", true},
        {"X-GNOME-Autostart-enabled=true\nHidden=true\n", false},
    };
    for (const Case& c : cases) {
        writeFile(entryPath(), ours + c.keys);
        EXPECT_EQ(Autostart(entryPath(), kExecutable).read(), c.on) << c.keys;
    }
    // Switched on again in the option dialog, the entry is ours to rewrite.
    ASSERT_TRUE(Autostart(entryPath(), kExecutable).write(true));
    // read() is on again, so the write replaced the whole file, including the Hidden=true left by
    // the last case.
    EXPECT_TRUE(Autostart(entryPath(), kExecutable).read());
}

// write(true) must fail and keep the file byte for byte. The frame must then read the entry as on
// and leave it as it was when it closes.
TEST_F(TrayFixture, EntryOfAnotherProgramIsNeverOverwritten) {
    const std::string other = "[Desktop Entry]\nExec=/usr/bin/other-program --flag\n";
    writeFile(entryPath(), other);
    Autostart entry(entryPath(), kExecutable);
    EXPECT_FALSE(entry.write(true));
    EXPECT_EQ(readFile(entryPath()), other);

    // Through the frame: read as on, and the exit leaves it as it was.
    auto frame = createdFrame();
    EXPECT_TRUE(frame->autostart());
    frame->window().send(platform::WM_CLOSE, 0, 0);
    EXPECT_EQ(readFile(entryPath()), other);
}

TEST_F(TrayFixture, UnwritableFolderIsNoCrash) {
    // A plain file sits where a folder is expected, so write(true) must fail without crashing, and
    // read() then finds no entry.
    writeFile(m_dir.path().toStdString() + "/config", "a file where the folder should be");
    Autostart entry(entryPath(), kExecutable);
    EXPECT_FALSE(entry.write(true));
    EXPECT_FALSE(entry.read());
}

// The expected values are C++ literals. In the Exec text, $, ` and a double quote each get two
// backslashes in front, a backslash becomes four, and % becomes %%. For example "/x/100%/p"
// becomes "\"/x/100%%/p\"". Each case must also read back to the same path.
TEST(AutostartTest, ExecQuotesReservedCharacters) {
    struct Case {
        const char* path;
        const char* exec;
    };
    const Case cases[] = {
        {"/opt/pellux/pxcsysui", "\"/opt/pellux/pxcsysui\""},
        {"/home/a b/pxcsysui", "\"/home/a b/pxcsysui\""},
        {"/x/$HOME`id`/p", "\"/x/\\\\$HOME\\\\`id\\\\`/p\""},
        {"/x/\"q\"/p", "\"/x/\\\\\"q\\\\\"/p\""},
        {"/x/back\\slash", "\"/x/back\\\\\\\\slash\""},
        {"/x/100%/p", "\"/x/100%%/p\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quoteExecArgument(c.path), c.exec) << c.path;
        EXPECT_EQ(unquoteExecArgument(c.exec), c.path) << c.exec;
    }
    // Only the exact form we write is read back.
    for (const char* other : {"", "\"", "/opt/pellux/pxcsysui", "\"/a\"b\"", "\"/a$b\"", "\"/a%b\"",
                              "\"/a\\b\"", "\"/a\" \"/b\""})
        EXPECT_EQ(unquoteExecArgument(other), "") << other;
}

TEST_F(TrayFixture, RefreshPointsOurStaleEntryAtThisCopyOnly) {
    const std::string ours = "Exec=\"/opt/pellux/pxcsysui\" /HIDEUI\n";
    struct Case {
        const char* entry;
        bool rewritten;
    };
    // Rewritten cases: a quoted path of another copy followed by /HIDEUI, including one with
    // escaped characters, and an entry with no Exec key at all.
    const Case cases[] = {
        // Ours, written by a copy in a build folder or an older or moved install.
        {"[Desktop Entry]\nExec=\"/home/u/pellux/build/bin/pxcsysui\" /HIDEUI\n", true},
        {"[Desktop Entry]\nExec=\"/home/a b/\\\\$x/100%%/pxcsysui\" /HIDEUI\n", true},
        {"[Desktop Entry]\nName=Pellux\n", true},
        // Already this copy.
        {"[Desktop Entry]\nType=Application\nExec=\"/opt/pellux/pxcsysui\" /HIDEUI\n", false},
        // Someone else's: another program, other arguments, a hand-written line.
        {"[Desktop Entry]\nExec=/usr/bin/other-program --flag\n", false},
        {"[Desktop Entry]\nExec=\"/opt/other/scanner-tool\" /HIDEUI\n", false},
        {"[Desktop Entry]\nExec=\"/opt/old/pxcsysui\" /HIDEUI --debug\n", false},
        {"[Desktop Entry]\nExec=/opt/old/pxcsysui /HIDEUI\n", false},
        {"[Desktop Entry]\nExec=sh -c \"/opt/old/pxcsysui\" /HIDEUI\n", false},
    };
    for (const Case& c : cases) {
        writeFile(entryPath(), c.entry);
        EXPECT_EQ(Autostart(entryPath(), kExecutable).refresh(), c.rewritten) << c.entry;
        // A rewritten entry must contain this copy's Exec line, and any other entry must stay
        // exactly as written.
        const std::string after = readFile(entryPath());
        if (c.rewritten)
            EXPECT_NE(after.find(ours), std::string::npos) << c.entry;
        else
            EXPECT_EQ(after, c.entry);
    }
    // No entry: autostart is off, and stays off.
    ASSERT_TRUE(Autostart(entryPath(), kExecutable).write(false));
    // With no file, refresh() reports no rewrite and creates nothing, so autostart stays off.
    EXPECT_FALSE(Autostart(entryPath(), kExecutable).refresh());
    EXPECT_FALSE(Autostart(entryPath(), kExecutable).read());
}

// At start, the frame points our stale entry at this executable and reads the flag as on.
TEST_F(TrayFixture, StartRewritesOurStaleEntry) {
    writeFile(entryPath(), "[Desktop Entry]\nExec=\"/tmp/old/build/bin/pxcsysui\" /HIDEUI\n");
    auto frame = createdFrame();
    EXPECT_TRUE(frame->autostart());
    EXPECT_NE(readFile(entryPath()).find("Exec=\"/opt/pellux/pxcsysui\" /HIDEUI\n"),
              std::string::npos);
}

// The frame read the flag as off at start. The test then writes an entry by hand while it runs,
// and that entry must be gone after the close.
TEST_F(TrayFixture, HandMadeEntryIsRemovedAtTheEndWhenTheFlagWasOff) {
    auto frame = createdFrame();
    ASSERT_FALSE(frame->autostart());
    writeFile(entryPath(), "[Desktop Entry]\nExec=by hand\n");
    frame->window().send(platform::WM_CLOSE, 0, 0);
    struct stat st {};
    EXPECT_NE(stat(entryPath().c_str(), &st), 0);
}

// Runs the option dialog from the frame and answers it with `answer` once it is open.
void runOptionDialog(CSTMainFrame& frame, std::function<void(OptionDialog&)> answer) {
    // The zero timer fires only once the event loop runs, which is inside the dialog's nested loop
    // after send() has opened it. An ASSERT failure here returns only from this lambda.
    QTimer::singleShot(0, [&frame, answer] {
        ASSERT_NE(frame.optionDialog(), nullptr);
        answer(*frame.optionDialog());
    });
    // The checks after each call rely on send() returning only once the dialog has ended.
    frame.window().send(WM_COMMAND, uint32_t(FrameCommand::Option), 0);
}

// OK with a changed box must write or delete the entry at once. Cancel, or OK with no change, must
// leave even a hand-edited file untouched. optionDialog() must be null once the dialog is closed.
TEST_F(TrayFixture, OptionDialogWritesAtOnceOnlyWhenOkChangesTheFlag) {
    auto frame = createdFrame();
    runOptionDialog(*frame, [](OptionDialog& dialog) {
        EXPECT_FALSE(dialog.checkBox()->isChecked());
        dialog.checkBox()->setChecked(true);
        dialog.okButton()->click();
    });
    EXPECT_TRUE(frame->autostart());
    EXPECT_NE(readFile(entryPath()).find("Exec=\"/opt/pellux/pxcsysui\" /HIDEUI\n"),
              std::string::npos);
    EXPECT_EQ(frame->optionDialog(), nullptr);

    // Cancel, or OK without a change, leaves even a changed entry alone.
    writeFile(entryPath(), "by hand");
    runOptionDialog(*frame, [](OptionDialog& dialog) {
        dialog.checkBox()->setChecked(false);
        dialog.cancelButton()->click();
    });
    // The box is still checked and the flag is on, so this OK changes nothing and must not rewrite
    // the "by hand" text.
    runOptionDialog(*frame, [](OptionDialog& dialog) { dialog.okButton()->click(); });
    EXPECT_EQ(readFile(entryPath()), "by hand");

    // Turning it off deletes the entry at once, not only at the end.
    runOptionDialog(*frame, [](OptionDialog& dialog) {
        // The box starts checked because the frame's flag is on from the first OK, whatever the
        // file now holds.
        EXPECT_TRUE(dialog.checkBox()->isChecked());
        dialog.checkBox()->setChecked(false);
        dialog.okButton()->click();
    });
    EXPECT_FALSE(frame->autostart());
    EXPECT_FALSE(Autostart(entryPath(), kExecutable).read());
}

// A second Option command while the dialog is open must not open another one: the pointer stays
// the same, and only one visible top-level widget carries the constructor's object name.
TEST_F(TrayFixture, OptionTwiceKeepsOneDialog) {
    auto frame = createdFrame();
    runOptionDialog(*frame, [&frame](OptionDialog& first) {
        frame->window().send(WM_COMMAND, uint32_t(FrameCommand::Option), 0);
        EXPECT_EQ(frame->optionDialog(), &first);
        int dialogs = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            dialogs += widget->objectName() == "OptionDialog" && widget->isVisible();
        EXPECT_EQ(dialogs, 1);
        first.cancelButton()->click();
    });
    EXPECT_EQ(frame->optionDialog(), nullptr);
}

// Exit is posted from inside the dialog, so the dialog ends as if cancelled and the checked box is
// not applied. The flag must stay off and no entry may appear.
TEST_F(TrayFixture, ExitWhileOptionDialogIsOpenClosesIt) {
    auto frame = createdFrame();
    runOptionDialog(*frame, [&frame](OptionDialog& dialog) {
        dialog.checkBox()->setChecked(true);
        frame->window().post(WM_COMMAND, uint32_t(FrameCommand::Exit), 0);
    });
    EXPECT_TRUE(frame->closed());
    EXPECT_EQ(m_main->ids(), (std::vector<int32_t>{7}));
    EXPECT_FALSE(Autostart(entryPath(), kExecutable).read());
}

TEST_F(TrayFixture, OptionDialogTextsAndPixelLayout) {
    // Title and AutoLaunch come from the data file. The empty OKButton and the missing
    // CancelButton keep their built-in texts.
    writeDataFile("[OptionDlg]\nTitle=Optionen\nOKButton=\nAutoLaunch=Beim Start laden\n");
    OptionDialog dialog(true, true, false);
    EXPECT_EQ(dialog.windowTitle(), "Optionen");
    EXPECT_EQ(dialog.okButton()->text(), "OK");
    EXPECT_EQ(dialog.cancelButton()->text(), "Cancel");
    EXPECT_EQ(dialog.checkBox()->text(), "Beim Start laden");
    EXPECT_TRUE(dialog.checkBox()->isChecked());
    EXPECT_TRUE(dialog.okButton()->isDefault());
    EXPECT_EQ(dialog.size(), QSize(417, 184));
    EXPECT_EQ(dialog.checkBox()->geometry(), QRect(20, 30, 380, 50));
    EXPECT_EQ(dialog.notificationBox()->geometry(), QRect(20, 80, 380, 30));
    EXPECT_EQ(dialog.okButton()->geometry(), QRect(200, 125, 90, 25));
    EXPECT_EQ(dialog.cancelButton()->geometry(), QRect(300, 125, 90, 25));

    // The mirrored dialog must keep the same texts. Only the x positions move, to 417 minus the
    // right edge of each rectangle.
    OptionDialog mirrored(false, true, true);
    EXPECT_EQ(mirrored.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(mirrored.checkBox()->text(), "Beim Start laden");
    EXPECT_EQ(mirrored.okButton()->geometry(), QRect(417 - 290, 125, 90, 25));
    EXPECT_EQ(mirrored.cancelButton()->geometry(), QRect(417 - 390, 125, 90, 25));
}

TEST_F(TrayFixture, OptionDialogBuiltInTexts) {
    OptionDialog dialog(false, true, false);
    EXPECT_EQ(dialog.windowTitle(), "Option");
    EXPECT_EQ(dialog.checkBox()->text(), "Launch Pellux when Windows starts.");
    EXPECT_EQ(dialog.notificationBox()->text(), "Show a desktop notification when a scan arrives.");
}

// The switch for all notifications is on until the user turns it off, and OK stores it in
// the user's configuration.
TEST_F(TrayFixture, OptionDialogTurnsNotificationsOffAndOn) {
    auto frame = createdFrame();
    for (bool wanted : {false, true}) {
        runOptionDialog(*frame, [wanted](OptionDialog& dialog) {
            // The box must show the stored setting: checked in the first round, and unchecked in
            // the second after the first round turned it off.
            EXPECT_EQ(dialog.notificationBox()->isChecked(), !wanted);
            dialog.notificationBox()->setChecked(wanted);
            dialog.okButton()->click();
        });
        EXPECT_EQ(platform::notificationsEnabled(), wanted);
        EXPECT_NE(
            readFile(platform::notificationSettingsPath()).find(wanted ? "Enabled=1" : "Enabled=0"),
            std::string::npos);
    }
    // Cancel keeps the stored value.
    runOptionDialog(*frame, [](OptionDialog& dialog) {
        dialog.notificationBox()->setChecked(false);
        dialog.cancelButton()->click();
    });
    // Unchecking and then pressing Cancel must leave notifications enabled, as the last OK stored
    // them.
    EXPECT_TRUE(platform::notificationsEnabled());
}

}  // namespace
}  // namespace pellux::testing
