/*
 * Builds the option dialog with a fixed pixel layout. The constructor creates both check boxes and
 * the OK and Cancel buttons as children, sets their starting states and localized texts, and wires
 * OK to accept() and Cancel to reject(). Every control is then positioned by place(), which
 * mirrors its rectangle when the dialog runs right to left. The caller reads autostart() and
 * notifications() after the dialog has ended.
 */
#include "option_dialog.h"

#include <QCheckBox>
#include <QPushButton>
#include <QStyle>

#include "common/text.h"

namespace pellux {

namespace {

// The dialog's pixel size and each control's rectangle, written for left-to-right; place() derives
// the mirrored positions from these same values.
constexpr QSize kDialogSize(417, 184);
constexpr QRect kCheckBoxRect(20, 30, 380, 50);
constexpr QRect kNotificationRect(20, 80, 380, 30);
constexpr QRect kOkRect(200, 125, 90, 25);
constexpr QRect kCancelRect(300, 125, 90, 25);

// Looks the key up in the OptionDlg section of the Tray texts and falls back to builtIn; the
// dialog's tests expect a missing or empty value to give the built-in text.
QString optionText(const char* key, const char* builtIn) {
    return QString::fromStdString(text(TextModule::Tray, "OptionDlg", key, builtIn));
}

}  // namespace

OptionDialog::OptionDialog(bool autostart, bool notifications, bool rightToLeft, QWidget* parent)
    : QDialog(parent),
      m_checkBox(new QCheckBox(this)),
      m_notificationBox(new QCheckBox(this)),
      m_ok(new QPushButton(this)),
      m_cancel(new QPushButton(this)),
      m_rightToLeft(rightToLeft) {
    setObjectName("OptionDialog");
    setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    m_checkBox->setChecked(autostart);
    m_notificationBox->setChecked(notifications);
    setWindowTitle(optionText("Title", "Option"));
    m_ok->setText(optionText("OKButton", "OK"));
    m_cancel->setText(optionText("CancelButton", "Cancel"));
    m_checkBox->setText(optionText("AutoLaunch", "Launch Pellux when Windows starts."));
    m_notificationBox->setText(
        optionText("Notifications", "Show a desktop notification when a scan arrives."));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    setFixedSize(kDialogSize);
    place(m_checkBox, kCheckBoxRect);
    place(m_notificationBox, kNotificationRect);
    place(m_ok, kOkRect);
    place(m_cancel, kCancelRect);
}

bool OptionDialog::autostart() const {
    return m_checkBox->isChecked();
}

bool OptionDialog::notifications() const {
    return m_notificationBox->isChecked();
}

void OptionDialog::place(QWidget* widget, const QRect& area) {
    // Fixed geometry is not mirrored by Qt; a right-to-left window mirrors its client area.
    const QRect client(QPoint(0, 0), kDialogSize);
    // Example: OK at x 200 with width 90 in the 417-wide client moves to x 417 - 200 - 90 = 127,
    // and Cancel at x 300 moves to 27.
    widget->setGeometry(m_rightToLeft ? QStyle::visualRect(Qt::RightToLeft, client, area) : area);
}

}  // namespace pellux
