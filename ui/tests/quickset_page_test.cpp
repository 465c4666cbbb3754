/*
 * Drives the quick-set preference page through its widgets the way a user would, and checks both
 * what the controls show and what ends up in the page's preference record. A FakeHost supplies a
 * device record and a preference record that SetUp zeroes and then fills with one scanner's
 * capabilities and a default set in slot 1, which is copied into slot 0 as the current settings.
 * Tests that need other inputs change those records before calling open(). Message boxes are
 * captured into boxes instead of being shown. Modal dialogs are driven from a zero-delay timer
 * that is queued before the call that opens them.
 */
#include "ui/quickset_page.h"

#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include "platform/message_box.h"
#include "ui/paper_size_dialog.h"

namespace pellux {
namespace {

// Converts millimetres to units of 1/1200 inch, rounding up, because adding 253 before dividing by
// 254 makes a ceiling division. For example, 211 mm gives 2,532,000 / 254 = 9968.5, which is
// stored as 9969.
uint32_t capFromMm(uint32_t mm) {
    return (mm * 12000 + 253) / 254;
}

// Stands in for the page's host. It hands out the records the tests edit and the caption used for
// message boxes, gives no parent widget, and counts each setModified call so tests can tell
// whether a change marked the page modified.
struct FakeHost : PreferencePageHost {
    DeviceRecord dev{};
    std::unique_ptr<PreferenceRecord> pref = std::make_unique<PreferenceRecord>();
    std::string title = "Pellux";
    int modified = 0;
    const DeviceRecord& device() const override { return dev; }
    const PreferenceRecord& preference() const override { return *pref; }
    const std::string& messageTitle() const override { return title; }
    uint32_t messageFlags() const override { return 0; }
    void setModified() override { ++modified; }
    QWidget* dialogParent() const override { return nullptr; }
};

class QuickSetPageTest : public ::testing::Test {
protected:
    // Zeroes both records first, so every field the tests leave unset reads as zero; the flag
    // values below are fixed inputs whose effect the tests observe through the combos. Slot 1 is
    // the saved default set and slot 0 holds the current settings, which start as a copy of slot 1
    // plus one destination entry, so the page opens matching the default set.
    void SetUp() override {
        std::memset(&host.dev, 0, sizeof host.dev);
        std::memset(host.pref.get(), 0, sizeof(PreferenceRecord));
        DiscoveryRecord& d = host.dev.discovery;
        d.compositions = 0x4B;
        d.compressions = 0x2A;
        d.fileTypes = 0x0E;
        d.xResolutionFlags = d.yResolutionFlags = 0x7F;
        d.bwXResolutionFlags = d.bwYResolutionFlags = 0x7F;
        // Device size limits in 1/1200-inch units, from 211 by 351 mm.
        d.maxWidth = capFromMm(211);
        d.maxHeight = capFromMm(351);
        d.paperDetectModes = detect_mode::kFixedSize;
        PreferenceRecord& p = *host.pref;
        // The outer area spans 212.7 - 3.3 = 209.4 by 352.7 - 3.3 = 349.4 mm, which the paper size
        // dialog shows as 209 and 349.
        p.maxX1 = p.maxY1 = 3.3f;
        p.maxX2 = 212.7f;
        p.maxY2 = 352.7f;
        ProfileBlock& def = p.profiles[1];
        std::strcpy(def.name, "Default");
        def.paperCode = int32_t(PaperCode::Letter);
        def.settings.x1 = def.settings.y1 = 3.3f;
        def.settings.x2 = 211.7f;
        def.settings.y2 = 275.7f;
        def.settings.composition = composition::kColor;
        def.settings.compression = compression::kJpeg;
        def.settings.fileType = filetype::kJpeg;
        def.settings.xResolution = def.settings.yResolution = 200;
        def.settings.brightness = 128;
        def.settings.paperDetectMode = detect_mode::kFixedSize;
        p.profiles[0] = def;
        std::strcpy(p.profiles[0].settings.destinations[0], "0My Documents");
        // Every message box request is recorded and answered with OK, so save() never blocks on a
        // dialog and tests can check its text, caption and flags.
        platform::setMessageBoxAnswerer([this](const platform::MessageBoxRequest& r) {
            boxes.push_back(r);
            return platform::IDOK;
        });
    }
    // Removes the answerer, whose lambda captures this fixture, before the fixture goes away.
    void TearDown() override { platform::setMessageBoxAnswerer(nullptr); }

    // Builds a fresh page over the host's current records; calling it again replaces the earlier
    // page.
    CPropDeviceSetting& open() {
        page = std::make_unique<CPropDeviceSetting>(host, nullptr);
        return *page;
    }
    static QStringList items(QComboBox* c) {
        QStringList l;
        for (int i = 0; i < c->count(); ++i)
            l << c->itemText(i);
        return l;
    }
    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so the
    // signal is emitted by hand to reach the page's handler. A missing text fails the ASSERT,
    // which ends only this helper, and the test carries on.
    static void choose(QComboBox* c, const QString& text) {
        const int i = c->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        c->setCurrentIndex(i);
        emit c->activated(i);
    }

    FakeHost host;
    std::unique_ptr<CPropDeviceSetting> page;
    std::vector<platform::MessageBoxRequest> boxes;
};

// With the fixture's device and default set, the page opens showing that set, offers neither save
// nor delete, and leaves the host unmodified.
TEST_F(QuickSetPageTest, ShowsTheCurrentSettingsWithTheDefaultSet) {
    auto& p = open();
    EXPECT_EQ(items(p.scanAreaCombo()),
              QStringList({"Letter (8.5 X 11 in.)", "Legal (8.5 X 14 in.)",
                           "Statement (5.5 X 8.5 in.)", "A4 (210 X 297 mm)", "A5 (148 X 210 mm)",
                           "B5 (182 X 257 mm)", "User Defined Size"}));
    EXPECT_EQ(p.scanAreaCombo()->currentText(), "Letter (8.5 X 11 in.)");
    EXPECT_TRUE(p.userDefineButton()->isEnabled());
    EXPECT_EQ(items(p.imageTypeCombo()), QStringList({"Black and White Scan", "Halftone B/W Scan",
                                                      "Grayscale Scan", "Color Scan"}));
    EXPECT_EQ(p.imageTypeCombo()->currentText(), "Color Scan");
    EXPECT_EQ(p.resolutionCombo()->currentText(), "200 dpi");
    EXPECT_EQ(p.resolutionCombo()->count(), 7);
    EXPECT_EQ(items(p.fileTypeCombo()), QStringList({"JPEG File"}));
    EXPECT_FALSE(p.fileTypeCombo()->isEnabled());
    EXPECT_EQ(p.brightnessSlider()->value(), 128);
    EXPECT_FALSE(p.brightnessSlider()->isEnabled());  // colour
    // Icon 9 is the colour icon at 200 dpi; the next test expects 0 for black and white at 200 dpi
    // and 2 at 600 dpi.
    EXPECT_EQ(p.imageTypeIconShown(), 9);
    EXPECT_EQ(p.quickSetCombo()->currentText(), "Default");
    // Save and delete stay off while the current settings equal the default set, which
    // deleteQuickSet never removes.
    EXPECT_FALSE(p.saveButton()->isEnabled());
    EXPECT_FALSE(p.deleteButton()->isEnabled());
    EXPECT_EQ(host.modified, 0);
}

TEST_F(QuickSetPageTest, EveryOperableControlHasAnAccessibleName) {
    auto& p = open();
    // findChildren walks the whole widget tree, so controls nested inside layouts and groups are
    // checked too; on failure, the object name identifies the widget.
    for (QWidget* w : p.findChildren<QWidget*>()) {
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractButton*>(w) ||
            qobject_cast<QSlider*>(w) || qobject_cast<QLineEdit*>(w)) {
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
        }
    }
}

TEST_F(QuickSetPageTest, ColourToBlackAndWhiteRebuildsTheLists) {
    auto& p = open();
    // Switching to black and white replaces compression and file type with MMR and TIFF, rebuilds
    // the file type list, and enables that list and the brightness slider.
    choose(p.imageTypeCombo(), "Black and White Scan");
    const ClientPrefBlock& s = p.record().profiles[0].settings;
    EXPECT_EQ(s.composition, composition::kBlackWhite);
    EXPECT_EQ(s.compression, compression::kMMR);
    EXPECT_EQ(s.fileType, filetype::kTiff);
    EXPECT_EQ(items(p.fileTypeCombo()),
              QStringList({"Multi-page TIFF File", "Multi-page PDF File"}));
    EXPECT_TRUE(p.fileTypeCombo()->isEnabled());
    EXPECT_TRUE(p.brightnessSlider()->isEnabled());
    EXPECT_EQ(p.imageTypeIconShown(), 0);
    // The whole switch marks the host modified exactly once.
    EXPECT_EQ(host.modified, 1);
    // The settings now differ from every set: an untitled name to save them under.
    EXPECT_EQ(p.quickSetCombo()->currentText(), "Untitled");
    EXPECT_TRUE(p.saveButton()->isEnabled());

    choose(p.fileTypeCombo(), "Multi-page PDF File");
    choose(p.resolutionCombo(), "600 dpi");
    choose(p.scanAreaCombo(), "A5 (148 X 210 mm)");
    p.brightnessSlider()->setValue(90);
    EXPECT_EQ(s.fileType, filetype::kPdf);
    EXPECT_EQ(s.xResolution, 600);
    EXPECT_EQ(s.yResolution, 600);
    EXPECT_EQ(p.record().profiles[0].paperCode, int32_t(PaperCode::A5));
    // The expected 144.7 is the 148 mm A5 width less 3.3.
    EXPECT_FLOAT_EQ(s.x2, 144.7f);
    EXPECT_EQ(s.brightness, 90);
    EXPECT_EQ(p.imageTypeIconShown(), 2);
    // collect copies the page's record out; the byte comparison shows the copy matches exactly,
    // including the slot 0 destination set in SetUp.
    PreferenceRecord out{};
    p.collect(out);
    EXPECT_EQ(std::memcmp(&out, &p.record(), sizeof out), 0);
    EXPECT_STREQ(out.profiles[0].settings.destinations[0], "0My Documents");
}

TEST_F(QuickSetPageTest, SaveChooseAndDeleteQuickSets) {
    auto& p = open();
    choose(p.imageTypeCombo(), "Grayscale Scan");
    // The combo's line edit is the name field, and text typed there is checked on each change.
    QLineEdit* name = p.quickSetCombo()->lineEdit();
    name->setText(" Office");  // a leading blank is put back
    EXPECT_EQ(name->text(), "Untitled");
    name->setText("");
    // An empty name is refused with a warning box captioned with the host's title, and the set
    // list stays as it was.
    p.save();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Preference name is empty. Please input new name.");
    EXPECT_EQ(boxes[0].caption, "Pellux");
    EXPECT_EQ(boxes[0].flags, platform::MB_ICONWARNING);
    // Names are compared without regard to letter case, so DEFAULT clashes with Default.
    name->setText("DEFAULT");
    p.save();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "There is same preference name. Please change new name.");
    name->setText("Office gray");
    // A valid name saves without a box, adds the set after Default and selects it; because the
    // settings now match a set, save turns off and delete turns on.
    p.save();
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(items(p.quickSetCombo()), QStringList({"Default", "Office gray"}));
    EXPECT_EQ(p.quickSetCombo()->currentText(), "Office gray");
    EXPECT_FALSE(p.saveButton()->isEnabled());
    EXPECT_TRUE(p.deleteButton()->isEnabled());
    // While the settings equal a set, typing is refused.
    name->setText("Other");
    EXPECT_EQ(name->text(), "Office gray");

    // Choosing a set copies its settings into slot 0 and refreshes every control from them.
    choose(p.quickSetCombo(), "Default");
    EXPECT_EQ(p.record().profiles[0].settings.composition, composition::kColor);
    EXPECT_EQ(p.imageTypeCombo()->currentText(), "Color Scan");
    EXPECT_FALSE(p.deleteButton()->isEnabled());
    choose(p.quickSetCombo(), "Office gray");
    EXPECT_EQ(p.imageTypeCombo()->currentText(), "Grayscale Scan");
    // Deleting the chosen set removes it from the list, empties its slot and falls back to the
    // default settings.
    p.remove();
    EXPECT_EQ(items(p.quickSetCombo()), QStringList({"Default"}));
    EXPECT_EQ(p.imageTypeCombo()->currentText(), "Color Scan");
    EXPECT_TRUE(slotEmpty(p.record().profiles[2]));
}

// Fills slots 2 to kLastSlot with copies of the default that differ only in brightness, so each is
// a distinct set, and moves slot 0 to 300 dpi so it matches none of them and can be saved.
TEST_F(QuickSetPageTest, TenSavedSetsGiveTheFullSlotsMessage) {
    PreferenceRecord& r = *host.pref;
    for (int k = 2; k <= kLastSlot; ++k) {
        r.profiles[k] = r.profiles[1];
        r.profiles[k].settings.brightness = uint8_t(k);
        std::snprintf(r.profiles[k].name, sizeof r.profiles[k].name, "Set %d", k - 1);
    }
    r.profiles[0].settings.xResolution = r.profiles[0].settings.yResolution = 300;
    auto& p = open();
    // Eleven entries: the default set and ten saved ones.
    EXPECT_EQ(p.quickSetCombo()->count(), 11);
    p.quickSetCombo()->lineEdit()->setText("Eleventh");
    p.save();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "The preference slot is already full (10 slots)\r\nFirst, you should delete any "
              "one.");
}

// The device now offers only grayscale and fewer resolutions, while slot 0 still asks for colour,
// 1200 dpi and A3.
TEST_F(QuickSetPageTest, AStoredRecordTheScannerNoLongerOffersShowsTheNearestChoice) {
    host.dev.discovery.compositions = composition::kGray;
    host.dev.discovery.xResolutionFlags = host.dev.discovery.yResolutionFlags = 0x18;
    host.pref->profiles[0].paperCode = int32_t(PaperCode::A3);
    host.pref->profiles[0].settings.xResolution = 1200;
    auto& p = open();
    EXPECT_EQ(p.imageTypeCombo()->currentText(), "Grayscale Scan");
    // Each control falls back to a choice the device offers, and collect returns those shown
    // choices rather than the stored ones.
    EXPECT_EQ(p.resolutionCombo()->currentText(), "300 dpi");
    EXPECT_EQ(p.scanAreaCombo()->currentText(), "Letter (8.5 X 11 in.)");
    PreferenceRecord out{};
    p.collect(out);
    EXPECT_EQ(out.profiles[0].settings.composition, composition::kGray);
    EXPECT_EQ(out.profiles[0].settings.xResolution, 300);
    EXPECT_EQ(out.profiles[0].paperCode, int32_t(PaperCode::Letter));
}

TEST_F(QuickSetPageTest, PaperAtTheScannerOffersOneItemAndNoUserDefine) {
    // With this exception flag, the area list has a single entry, user-defined sizes are off, and
    // the record is rewritten to AtScanner with detect mode 0.
    host.dev.discovery.exceptionFlags = 0x08;
    auto& p = open();
    EXPECT_EQ(items(p.scanAreaCombo()), QStringList({"Select paper type at MFP."}));
    EXPECT_FALSE(p.userDefineButton()->isEnabled());
    EXPECT_EQ(p.record().profiles[0].paperCode, int32_t(PaperCode::AtScanner));
    EXPECT_EQ(p.record().profiles[0].settings.paperDetectMode, 0u);
}

TEST_F(QuickSetPageTest, SetPaperSizeDialogClampsAndAppliesTheSize) {
    auto& p = open();
    choose(p.scanAreaCombo(), "User Defined Size");
    const int before = host.modified;
    // editUserDefinedSize runs the dialog modally and returns only when it closes. The checks are
    // therefore queued on a zero-delay timer, which fires inside the dialog's event loop and finds
    // the dialog as the active modal widget.
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<CUserDefineDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Set paper size");
        // The dialog opens with the current outer area, 209.4 by 349.4 mm, shown in whole
        // millimetres.
        EXPECT_EQ(dialog->widthField()->value(), 209);
        EXPECT_EQ(dialog->heightField()->value(), 349);
        // Typed text is clamped when editing finishes, here down to the 216 maximum.
        dialog->widthField()->editor()->setText("999");
        emit dialog->widthField()->editingFinished();
        EXPECT_EQ(dialog->widthField()->value(), 216);  // the maximum
        dialog->heightField()->setValue(10);
        // Stepping stops at the minimum of 10, and stepping up by 140 from 10 reaches 150.
        dialog->heightField()->stepBy(-1);
        EXPECT_EQ(dialog->heightField()->value(), 10);
        dialog->heightField()->stepBy(140);
        EXPECT_EQ(dialog->heightField()->value(), 150);
        dialog->okButton()->click();
    });
    p.editUserDefinedSize();
    // OK stores each size 3.3 mm further out, 216 + 3.3 = 219.3 and 150 + 3.3 = 153.3, in both the
    // outer area and slot 0's area, and it marks the host modified.
    EXPECT_FLOAT_EQ(p.record().maxX2, 219.3f);
    EXPECT_FLOAT_EQ(p.record().maxY2, 153.3f);
    EXPECT_FLOAT_EQ(p.record().profiles[0].settings.x2, 219.3f);
    EXPECT_FLOAT_EQ(p.record().profiles[0].settings.y2, 153.3f);
    EXPECT_GT(host.modified, before);

    // Cancel changes nothing.
    const int after = host.modified;
    // The width is changed before cancelling, so the checks below show that the edit is discarded.
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<CUserDefineDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->widthField()->setValue(50);
        dialog->cancelButton()->click();
    });
    p.editUserDefinedSize();
    EXPECT_FLOAT_EQ(p.record().maxX2, 219.3f);
    EXPECT_EQ(host.modified, after);
}

}  // namespace
}  // namespace pellux
