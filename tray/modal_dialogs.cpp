#include "modal_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace pellux {

void rejectModalDialogs() {
    // Guarded: ending one dialog may delete another that it owns.
    QList<QPointer<QDialog>> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isModal())
            dialogs.append(dialog);
    }
    for (const QPointer<QDialog>& dialog : dialogs) {
        // done() and not reject(): a dialog that refuses Cancel while it works must still end.
        if (dialog && dialog->isVisible())
            dialog->done(QDialog::Rejected);
    }
}

}  // namespace pellux
