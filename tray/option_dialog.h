#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace pellux {

// The option dialog: check boxes for the autostart flag and for the desktop notifications of
// arriving scans, with a fixed pixel layout.
class OptionDialog : public QDialog {
public:
    OptionDialog(bool autostart, bool notifications, bool rightToLeft, QWidget* parent = nullptr);

    bool autostart() const;
    bool notifications() const;

    QCheckBox* checkBox() const { return m_checkBox; }
    QCheckBox* notificationBox() const { return m_notificationBox; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void place(QWidget* widget, const QRect& area);

    QCheckBox* m_checkBox;
    QCheckBox* m_notificationBox;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    bool m_rightToLeft;
};

}  // namespace pellux
