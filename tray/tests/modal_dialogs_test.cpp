#include <gtest/gtest.h>

#include <QDialog>

#include "platform/event_loop.h"
#include "tray/modal_dialogs.h"

namespace pellux::testing {
namespace {

// Refuses Cancel, as the Add Device wizard does while it registers.
class LockedDialog : public QDialog {
public:
    using QDialog::QDialog;
    void reject() override {}
};

// A dialog opened from another dialog: both nested loops return, the inner one first, and
// neither waits for a person.
TEST(ModalDialogsTest, NestedDialogsEndEvenWhenTheyRefuseCancel) {
    LockedDialog outer;
    LockedDialog inner(&outer);
    std::vector<std::string> ended;
    int outerResult = -1, innerResult = -1;
    platform::postTask([&] {
        platform::postTask([&] {
            platform::postTask([] { rejectModalDialogs(); });
            innerResult = inner.exec();
            ended.push_back("inner");
        });
        outerResult = outer.exec();
        ended.push_back("outer");
    });
    ASSERT_TRUE(platform::runUntil([&] { return ended.size() == 2; }, 10000));
    EXPECT_EQ(ended, (std::vector<std::string>{"inner", "outer"}));
    EXPECT_EQ(innerResult, QDialog::Rejected);
    EXPECT_EQ(outerResult, QDialog::Rejected);
    EXPECT_FALSE(outer.isVisible());
}

// A window that is not modal is no dialog to end: it stays open.
TEST(ModalDialogsTest, ModelessDialogStaysOpen) {
    QDialog modeless;
    modeless.show();
    rejectModalDialogs();
    EXPECT_TRUE(modeless.isVisible());
}

}  // namespace
}  // namespace pellux::testing
