#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace pellux {

// The option dialog: one check box bound to the autostart flag, with a fixed pixel layout.
class OptionDialog : public QDialog {
public:
    OptionDialog(bool autostart, bool rightToLeft, QWidget* parent = nullptr);

    bool autostart() const;

    QCheckBox* checkBox() const { return m_checkBox; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void place(QWidget* widget, const QRect& area);

    QCheckBox* m_checkBox;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    bool m_rightToLeft;
};

}  // namespace pellux
