/*
 * Shows a Windows-style message box through QMessageBox. It maps the style bits to buttons, icon,
 * default button and reading direction, and maps the button pressed back to a Windows ID. A test
 * answerer takes precedence. Without a widget application the box is only logged.
 */
#include "message_box.h"

#include <QApplication>
#include <QMessageBox>

#include "log.h"

namespace platform {

namespace {
MessageBoxAnswerer& answerer() {
    static MessageBoxAnswerer fn;
    return fn;
}
}  // namespace

void setMessageBoxAnswerer(MessageBoxAnswerer fn) {
    answerer() = std::move(fn);
}

int messageBox(const std::string& text, const std::string& caption, uint32_t flags) {
    MessageBoxRequest request{text, caption, flags};
    if (answerer())
        return answerer()(request);
    // The low four bits choose the button set. MB_YESNO | MB_ICONQUESTION is 0x24, and 0x24 & 0xF
    // is 4, so the box is yes/no.
    const bool yesNo = (flags & 0xF) == MB_YESNO;
    const bool okCancel = (flags & 0xF) == MB_OKCANCEL;
    // A plain QCoreApplication cannot show widgets. The answer is then IDYES for a yes/no box and
    // IDOK otherwise, OK/Cancel boxes included.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        debugf(LogCategory::UI, "message box without a display: %s: %s", caption.c_str(),
               text.c_str());
        return yesNo ? IDYES : IDOK;
    }
    QMessageBox box;
    box.setWindowTitle(QString::fromLocal8Bit(caption.c_str()));
    box.setText(QString::fromLocal8Bit(text.c_str()));
    // The icon is the second nibble; any value other than the four listed leaves the box without
    // an icon.
    switch (flags & 0xF0) {
        case MB_ICONERROR:
            box.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONWARNING:
            box.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONINFORMATION:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
    }
    if (flags & MB_RTLREADING)
        box.setLayoutDirection(Qt::RightToLeft);
    // MB_DEFBUTTON2 moves the default to No or Cancel. An OK-only box has no second button, so the
    // flag has no effect there.
    const bool second = (flags & MB_DEFBUTTON2) != 0;
    if (yesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(second ? QMessageBox::No : QMessageBox::Yes);
    } else if (okCancel) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(second ? QMessageBox::Cancel : QMessageBox::Ok);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    switch (box.exec()) {
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        case QMessageBox::Cancel:
            return IDCANCEL;
        // Ok, and any result not listed above, maps to IDOK.
        default:
            return IDOK;
    }
}

}  // namespace platform
