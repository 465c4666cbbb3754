/*
 * Builds the Set paper size dialog from two PaperSizeSpin fields, width and height, each bounded
 * by the matching side of the maximum area, plus OK and Cancel. A spin box lets typing run up to
 * kTypingLimit. Its size() clamps the typed text through clampTypedSize. Because of that, values()
 * returns clamped millimetres even before a field has been left.
 */
#include "paper_size_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace pellux {

namespace {

QString local(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Wider than any size a scanner offers, so that a typed value beyond the maximum reaches
// the field and is corrected when the field is left, as a person expects.
constexpr int kTypingLimit = 99999;

}  // namespace

PaperSizeSpin::PaperSizeSpin(uint32_t maximum, QWidget* parent)
    : QSpinBox(parent), m_maximum(maximum) {
    // The Qt range is wider than the field's real bounds. Those bounds come from m_maximum and
    // kMinPaperMm, applied by size(), stepBy and stepEnabled.
    setRange(0, kTypingLimit);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // Digits only: the validator of a spin box with a minimum of 0 already refuses a sign.
    connect(this, &QSpinBox::editingFinished, this, [this] { setValue(int(size())); });
}

uint32_t PaperSizeSpin::size() const {
    return clampTypedSize(lineEdit()->text().toStdString(), m_maximum);
}

// Steps from the clamped value rather than the spin box's own, so a field holding an over-large
// typed number steps from the maximum. The text is then reselected so that the next keystroke
// replaces it.
void PaperSizeSpin::stepBy(int steps) {
    setValue(int(stepSize(size(), steps, m_maximum)));
    selectAll();
}

// Up is offered only below the maximum and down only above kMinPaperMm. For example, with a
// maximum of 216, a value of 216 enables only the down arrow.
QAbstractSpinBox::StepEnabled PaperSizeSpin::stepEnabled() const {
    const uint32_t v = uint32_t(value());
    StepEnabled e = StepNone;
    if (v < m_maximum)
        e |= StepUpEnabled;
    if (v > kMinPaperMm)
        e |= StepDownEnabled;
    return e;
}

CUserDefineDlg::CUserDefineDlg(PaperSizeValues size, MaxArea maximum, bool rightToLeft,
                               QWidget* parent)
    : QDialog(parent), m_texts(PaperSizeTexts::load()) {
    setObjectName("userDefineDialog");
    setWindowTitle(local(m_texts.title));
    if (rightToLeft)
        setLayoutDirection(Qt::RightToLeft);
    m_width = new PaperSizeSpin(maximum.width, this);
    m_width->setObjectName("paperWidth");
    m_width->setValue(int(size.width));
    m_width->setAccessibleName(local(m_texts.width));
    m_height = new PaperSizeSpin(maximum.height, this);
    m_height->setObjectName("paperHeight");
    m_height->setValue(int(size.height));
    m_height->setAccessibleName(local(m_texts.height));

    auto* grid = new QGridLayout;
    int row = 0;
    // Both rows are built the same way: a label with a trailing colon that is buddy to its field,
    // then the field, then the unit label in column 2.
    const std::pair<PaperSizeSpin*, const std::string*> fields[] = {{m_width, &m_texts.width},
                                                                    {m_height, &m_texts.height}};
    for (auto [field, label] : fields) {
        auto* name = new QLabel(local(*label) + " :", this);
        name->setBuddy(field);
        grid->addWidget(name, row, 0);
        grid->addWidget(field, row, 1);
        grid->addWidget(new QLabel(local(m_texts.unit), this), row, 2);
        ++row;
    }
    m_ok = new QPushButton(local(m_texts.ok), this);
    m_cancel = new QPushButton(local(m_texts.cancel), this);
    // The accessible names repeat the translated captions, so assistive tools read the same text
    // that is shown.
    for (QPushButton* b : {m_ok, m_cancel})
        b->setAccessibleName(b->text());
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

// Reads size() rather than value(), so a number typed but not yet committed by editingFinished is
// still clamped and returned.
PaperSizeValues CUserDefineDlg::values() const {
    return {m_width->size(), m_height->size()};
}

}  // namespace pellux
