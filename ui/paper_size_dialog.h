#pragma once

#include <QDialog>
#include <QSpinBox>

#include "ui/quickset_page_texts.h"
#include "ui/quickset_rules.h"

class QPushButton;

namespace pellux {

// A whole-millimetre field: only digits, a typed value above the maximum becomes the maximum
// when the field is left, the arrows step within 10 and the maximum.
class PaperSizeSpin : public QSpinBox {
public:
    PaperSizeSpin(uint32_t maximum, QWidget* parent);
    void stepBy(int steps) override;
    // The value as the field holds it, clamped as on leaving.
    uint32_t size() const;
    QLineEdit* editor() const { return lineEdit(); }

protected:
    StepEnabled stepEnabled() const override;

private:
    uint32_t m_maximum;
};

// The Set paper size dialog (dialog 209) on the record's user-defined area.
class CUserDefineDlg : public QDialog {
public:
    CUserDefineDlg(PaperSizeValues size, MaxArea maximum, bool rightToLeft, QWidget* parent);

    PaperSizeValues values() const;

    PaperSizeSpin* widthField() const { return m_width; }
    PaperSizeSpin* heightField() const { return m_height; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    PaperSizeTexts m_texts;
    PaperSizeSpin* m_width = nullptr;
    PaperSizeSpin* m_height = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace pellux
