/*
 * Exercises the destination preference page through its widgets alone. A fake host supplies a
 * device whose discovery flags allow a set of choices, plus a preference record seeded with one
 * front-panel destination and two available ones. The tests select list items, click buttons and
 * answer modal dialogs through zero-delay timers that fire once the dialog's own event loop is
 * running. Results are read back by calling collect into a fresh record, so each check covers what
 * the page hands back and not only what it shows. Every message box is logged and answered OK.
 */
#include "ui/destination_page.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "platform/message_box.h"
#include "ui/add_destination_dialog.h"
#include "ui/paper_size_dialog.h"
#include "ui/tests/ui_test_support.h"

namespace pellux {
namespace {

namespace fs = std::filesystem;

// Host stub for the page: it counts setModified calls so tests can see that an edit was reported,
// and it returns a null dialog parent so dialogs open without an owner.
struct FakeHost : PreferencePageHost {
    DeviceRecord dev{};
    // Held through a pointer so put can fill its slots in SetUp before the page is built over it.
    std::unique_ptr<PreferenceRecord> pref = testing::makePreference(0);
    std::string title = "Pellux";
    int modified = 0;
    const DeviceRecord& device() const override { return dev; }
    const PreferenceRecord& preference() const override { return *pref; }
    const std::string& messageTitle() const override { return title; }
    uint32_t messageFlags() const override { return 0; }
    void setModified() override { ++modified; }
    QWidget* dialogParent() const override { return nullptr; }
};

// Fills one destination slot. The first byte of name holds the type character and the display name
// follows it, so put(e, 0, '1', "Shell", ...) stores "1Shell", the form the tests expect back from
// collect. Position is one-based (slot 0 gives 1), and at most sizeof name - 2 bytes are copied
// after the type byte, so the last byte is never written.
void put(DestinationEntry& e, int slot, char type, const char* name, const char* path) {
    e.inUse = 1;
    e.position = slot + 1;
    e.name[0] = type;
    std::strncpy(e.name + 1, name, sizeof e.name - 2);
    std::strncpy(e.applicationPath, path, sizeof e.applicationPath - 1);
    e.composition = 64;
    e.compression = 32;
    e.fileType = 8;
    e.xResolution = e.yResolution = 200;
}

class DestinationPageTest : public ::testing::Test {
protected:
    // The discovery flags and destinations are set before the page is constructed, so the page
    // sees them when it is built.
    void SetUp() override {
        host.dev.discovery.compositions = 0x49;
        host.dev.discovery.compressions = 0x2A;
        host.dev.discovery.fileTypes = 0x0E;
        host.dev.discovery.xResolutionFlags = host.dev.discovery.yResolutionFlags = 0x1F;
        host.dev.discovery.bwXResolutionFlags = host.dev.discovery.bwYResolutionFlags = 0x1F;
        host.dev.discovery.exceptionFlags = 0x40;
        put(host.pref->frontPanel[0], 0, '0', "My Documents", "/tmp/");
        put(host.pref->available[0], 0, '1', "Shell", "/bin/sh");
        // The path does not exist; the first test expects this entry to be left out of the list
        // yet still returned by collect.
        put(host.pref->available[1], 1, '1', "Gone", "/nowhere/app");
        page = std::make_unique<CPropDevicePreferencesApp>(host, nullptr);
        available = page->findChild<QListWidget*>("availableList");
        front = page->findChild<QListWidget*>("frontPanelList");
        // Each box text is recorded, and IDOK closes the box at once so a click never blocks;
        // TearDown removes the hook.
        platform::setMessageBoxAnswerer([this](const platform::MessageBoxRequest& r) {
            messages.push_back(r.text);
            return platform::IDOK;
        });
    }
    void TearDown() override { platform::setMessageBoxAnswerer(nullptr); }

    QStringList texts(QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    QPushButton* button(const char* name) { return page->findChild<QPushButton*>(name); }

    // Answers the next Add dialog with these values, or cancels it.
    void answerDialog(const QString& name, const QString& location) {
        // The button click blocks inside the dialog's modal loop, so this zero-delay timer fires
        // only once that loop runs, which is why activeModalWidget finds the dialog. If accept is
        // refused the dialog stays visible, and reject lets the click return so the test can
        // inspect the recorded message.
        QTimer::singleShot(0, [=] {
            auto* dialog = dynamic_cast<CAddApplicationDlg*>(QApplication::activeModalWidget());
            // A failing ASSERT here returns only from the lambda, not from the test.
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QLineEdit*>("name")->setText(name);
            dialog->findChild<QLineEdit*>("location")->setText(location);
            dialog->accept();
            if (dialog->isVisible())
                dialog->reject();  // refused: the test sees the message
        });
    }

    FakeHost host;
    std::unique_ptr<CPropDevicePreferencesApp> page;
    QListWidget* available = nullptr;
    QListWidget* front = nullptr;
    std::vector<std::string> messages;
};

TEST_F(DestinationPageTest, ListsShowWhatExistsAndMovesReachTheHandedBackRecord) {
    // Index 0 of the available list is the fixed "Add User Folder" entry; "Gone" is not shown.
    EXPECT_EQ(texts(available), (QStringList{"Add User Folder", "Shell"}));
    EXPECT_EQ(texts(front), (QStringList{"My Documents"}));
    EXPECT_FALSE(button("toFrontPanel")->isEnabled());

    available->item(1)->setSelected(true);
    EXPECT_TRUE(button("toFrontPanel")->isEnabled());
    EXPECT_TRUE(page->findChild<QComboBox*>("scanColor")->isEnabled());
    // The moved entry is appended to the front panel and selected, and moveDown is off because it
    // is the last row.
    button("toFrontPanel")->click();
    EXPECT_EQ(texts(front), (QStringList{"My Documents", "Shell"}));
    EXPECT_TRUE(front->item(1)->isSelected());
    EXPECT_TRUE(button("moveUp")->isEnabled());
    EXPECT_FALSE(button("moveDown")->isEnabled());
    EXPECT_GT(host.modified, 0);

    // Selecting in one list clears the other; My Documents cannot go back.
    front->item(0)->setSelected(true);
    front->item(1)->setSelected(false);
    EXPECT_FALSE(button("backToAvailable")->isEnabled());
    available->item(0)->setSelected(true);
    EXPECT_TRUE(front->selectedItems().isEmpty());

    PreferenceRecord out{};
    // collect writes the front-panel entries in list order, both into frontPanel and into the
    // first profile's destination names. The unlisted "Gone" stays in available[0] once Shell has
    // left.
    page->collect(out);
    EXPECT_STREQ(out.frontPanel[1].name, "1Shell");
    EXPECT_STREQ(out.profiles[0].settings.destinations[1], "1Shell");
    EXPECT_STREQ(out.available[0].name, "1Gone");  // not listed, still stored
}

TEST_F(DestinationPageTest, ScanColorRewritesTheSelectedDestination) {
    front->item(0)->setSelected(true);
    auto* color = page->findChild<QComboBox*>("scanColor");
    ASSERT_GE(color->count(), 2);
    const int bw = color->findText("Black and White");
    ASSERT_GE(bw, 0);
    color->setCurrentIndex(bw);
    // setCurrentIndex does not emit activated, which Qt sends only on user choice, so the test
    // emits it itself to trigger the page's handler.
    emit color->activated(bw);
    PreferenceRecord out{};
    page->collect(out);
    EXPECT_EQ(out.frontPanel[0].composition, 1);
    EXPECT_EQ(out.frontPanel[0].compression, 8);
    EXPECT_EQ(out.frontPanel[0].fileType, 2);
    EXPECT_EQ(page->findChild<QComboBox*>("fileType")->currentText(), "Save to TIFF");
}

TEST_F(DestinationPageTest, AddUserFolderChecksTheFolderAndGoesToTheFrontPanel) {
    // The folder name includes the process id so parallel runs do not share it.
    const fs::path dir = fs::temp_directory_path() / ("pellux-dest-" + std::to_string(getpid()));
    fs::create_directories(dir);
    available->item(0)->setSelected(true);

    // First attempt: a folder that does not exist is refused with a message and the front panel
    // keeps its one entry.
    answerDialog("Scans", QString::fromStdString((dir / "missing").string()));
    button("toFrontPanel")->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Cannot use the following path: "), std::string::npos);
    EXPECT_EQ(texts(front).size(), 1);

    // The name matches "My Documents" only when case is ignored, yet it is still refused as a
    // duplicate.
    answerDialog("my documents", QString::fromStdString(dir.string()));
    available->item(0)->setSelected(true);
    button("toFrontPanel")->click();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], "Your Name already exists in destination list.");

    answerDialog("Scans", QString::fromStdString(dir.string()));
    available->item(0)->setSelected(true);
    button("toFrontPanel")->click();
    EXPECT_EQ(texts(front), (QStringList{"My Documents", "Scans"}));
    PreferenceRecord out{};
    page->collect(out);
    // The stored folder path gains a trailing slash and the new entry is stored with inUse 0.
    EXPECT_EQ(std::string(out.frontPanel[1].applicationPath), dir.string() + "/");
    EXPECT_EQ(out.frontPanel[1].inUse, 0);
    fs::remove_all(dir);
}

TEST_F(DestinationPageTest, AddApplicationNeedsAProgramAndANewName) {
    const fs::path plain = fs::temp_directory_path() / ("pellux-plain-" + std::to_string(getpid()));
    std::FILE* f = std::fopen(plain.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // The file is made readable and writable only, so the page must reject it as a program.
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    answerDialog("Notes", QString::fromStdString(plain.string()));  // no execute bit
    button("addApplication")->click();
    fs::remove(plain);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "This file is not a program you may run.");

    answerDialog("", "/bin/sh");
    button("addApplication")->click();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], "Enter a new name in the 'Name' field.");

    // A bare program name is resolved through PATH, so the stored path ends in "/sh". The new
    // entry takes position 3, after Shell and Gone.
    answerDialog("Notes", "sh");  // found on PATH
    button("addApplication")->click();
    EXPECT_EQ(texts(available), (QStringList{"Add User Folder", "Shell", "Notes"}));
    PreferenceRecord out{};
    page->collect(out);
    EXPECT_EQ(out.available[2].inUse, 0);
    EXPECT_EQ(out.available[2].position, 3);
    EXPECT_NE(std::string(out.available[2].applicationPath).find("/sh"), std::string::npos);

    available->item(2)->setSelected(true);
    EXPECT_TRUE(button("removeApplication")->isEnabled());
    button("removeApplication")->click();
    EXPECT_EQ(texts(available), (QStringList{"Add User Folder", "Shell"}));
}

// Edit opens the Set paper size dialog on the record's user-defined area; OK with a new size
// rewrites the area and the selected destination's, Cancel changes nothing.
TEST_F(DestinationPageTest, EditOpensTheSetPaperSizeDialogForTheUserDefinedSize) {
    // These limits make the dialog clamp the width; the user area below spans 100 by 150, which
    // the dialog must show.
    host.dev.discovery.paperDetectModes = 4;
    host.dev.discovery.maxWidth = 10200;   // 215 mm + 5
    host.dev.discovery.maxHeight = 16800;  // 355 mm + 5
    host.pref->maxX1 = host.pref->maxY1 = 3.3f;
    host.pref->maxX2 = 103.3f;
    host.pref->maxY2 = 153.3f;
    host.pref->frontPanel[0].paperCode = int32_t(PaperCode::UserDefined);
    // The page is rebuilt so that it reads the changed discovery values and the user-defined paper
    // code.
    page = std::make_unique<CPropDevicePreferencesApp>(host, nullptr);
    front = page->findChild<QListWidget*>("frontPanelList");
    front->item(0)->setSelected(true);
    ASSERT_TRUE(button("editSize")->isEnabled());

    const int before = host.modified;
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<CUserDefineDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Set paper size");
        EXPECT_EQ(dialog->widthField()->value(), 100);
        EXPECT_EQ(dialog->heightField()->value(), 150);
        dialog->widthField()->editor()->setText("999");
        emit dialog->widthField()->editingFinished();
        // 999 is clamped to 220 on editingFinished, so the new right edge is 3.3 + 220 = 223.3,
        // while the bottom edge stays 153.3.
        EXPECT_EQ(dialog->widthField()->value(), 220);  // the scanner's maximum
        dialog->okButton()->click();
    });
    button("editSize")->click();
    PreferenceRecord out{};
    page->collect(out);
    EXPECT_FLOAT_EQ(out.maxX2, 223.3f);
    EXPECT_FLOAT_EQ(out.frontPanel[0].x2, 223.3f);
    EXPECT_FLOAT_EQ(out.frontPanel[0].y2, 153.3f);
    EXPECT_GT(host.modified, before);

    const int after = host.modified;
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<CUserDefineDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Cancel must discard the changed width, leave maxX2 at 223.3 and report no modification.
        dialog->widthField()->setValue(50);
        dialog->cancelButton()->click();
    });
    button("editSize")->click();
    page->collect(out);
    EXPECT_FLOAT_EQ(out.maxX2, 223.3f);
    EXPECT_EQ(host.modified, after);
}

}  // namespace
}  // namespace pellux
