/*
 * Builds the General page: the device name beside the online picture, read-only boxes for
 * location, description and model, and three feature lines from the scanner's discovery data. Each
 * edit of the name goes through filterDeviceName against the last accepted text. A refused edit
 * puts the previous text back, a corrected edit replaces what was typed, and only a real change
 * calls the modified callback. m_previous holds the accepted text and also keeps the page's own
 * setText calls from being filtered again.
 */
#include "general_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "ui/device_info.h"
#include "ui/icons.h"
#include "ui/property_sheet_rules.h"

namespace pellux {

namespace {

QString local(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The rules write Windows line ends; the edits want plain ones.
QString lines(const std::string& s) {
    QString text = local(s);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Only one trailing line end is dropped, so "a\r\nb\r\n" shows as two lines with no empty
    // third.
    if (text.endsWith('\n'))
        text.chop(1);
    return text;
}

QPlainTextEdit* readOnlyBox(const QString& name, int visibleLines, QWidget* parent) {
    auto* box = new QPlainTextEdit(parent);
    box->setReadOnly(true);
    box->setAccessibleName(name);
    box->setTabChangesFocus(true);
    // Tall enough for its lines, so that no scroll bar appears for what the scanner reports.
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int lineHeight = box->fontMetrics().lineSpacing();
    // The height is the lines times the line spacing, plus both frame edges, both document margins
    // and 4 pixels; at 16-pixel spacing a five-line box starts from 80.
    box->setFixedHeight(lineHeight * visibleLines + 2 * box->frameWidth() +
                        int(box->document()->documentMargin() * 2) + 4);
    return box;
}

}  // namespace

CPropDeviceGeneral::CPropDeviceGeneral(const DeviceRecord& device,
                                       std::function<void()> setModified, QWidget* parent)
    : QWidget(parent), m_texts(GeneralPageTexts::load()), m_setModified(std::move(setModified)) {
    auto* picture = new QLabel(this);
    picture->setPixmap(devicePicture(int(DeviceState::Online)));
    m_name = new QLineEdit(this);
    m_name->setObjectName("deviceName");
    m_name->setAccessibleName(local(m_texts.nameLabel));
    // The starting name is also the first accepted text, so the filter compares later edits with
    // it.
    m_previous = fieldText(device.name, sizeof device.name);
    m_name->setText(local(m_previous));
    // Every change is filtered, also one made through the accessibility interface.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& t) { nameEdited(t); });

    const QString location = local(m_texts.locationLabel);
    const QString description = local(m_texts.descriptionLabel);
    const QString model = local(m_texts.modelNameLabel);
    m_location = readOnlyBox(location, 1, this);
    m_location->setPlainText(local(locationText(device)));
    m_description = readOnlyBox(description, 5, this);
    m_description->setPlainText(lines(descriptionText(device.discovery, m_texts)));
    m_model = readOnlyBox(model, 2, this);
    m_model->setPlainText(lines(modelText(device.discovery, m_texts)));

    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addSpacing(12);
    top->addWidget(m_name, 1);

    auto* grid = new QGridLayout;
    const struct {
        QString label;
        QPlainTextEdit* box;
    } rows[] = {{location, m_location}, {description, m_description}, {model, m_model}};
    int row = 0;
    for (const auto& r : rows) {
        auto* label = new QLabel(r.label + ":", this);
        label->setBuddy(r.box);
        grid->addWidget(label, row, 0, Qt::AlignTop);
        grid->addWidget(r.box, row++, 1);
    }
    grid->setColumnStretch(1, 1);

    auto* features = new QGroupBox(local(m_texts.featuresTitle), this);
    auto* featureLayout = new QVBoxLayout(features);
    const auto featureTexts = featureLines(device.discovery, m_texts);
    // Exactly three feature labels are made, one per entry that featureLines returns.
    for (int i = 0; i < 3; ++i) {
        m_features[i] = new QLabel(local(featureTexts[size_t(i)]), features);
        featureLayout->addWidget(m_features[i]);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(6);
    layout->addLayout(grid);
    layout->addWidget(features);
    layout->addStretch(1);
}

std::string CPropDeviceGeneral::name() const {
    return m_name->text().toUtf8().toStdString();
}

void CPropDeviceGeneral::setName(const std::string& name) {
    m_previous = name;  // set first, so that the filter sees no change
    m_name->setText(local(name));
}

void CPropDeviceGeneral::nameEdited(const QString& text) {
    const std::string proposed = text.toUtf8().toStdString();
    if (proposed == m_previous)
        return;  // the filter's own correction, or a text put back
    const EditResult result = filterDeviceName(m_previous, proposed);
    const int cursor = m_name->cursorPosition();
    if (result.refused) {
        // The cursor steps back one place, where a single typed character would have been.
        m_name->setText(local(m_previous));
        m_name->setCursorPosition(std::max(0, cursor - 1));
        return;
    }
    // This is computed before m_previous is overwritten; after that, the comparison could not see
    // a change.
    const bool changed = result.text != m_previous;
    m_previous = result.text;
    if (result.text != proposed) {
        // The cursor moves back by the number of characters the filter removed: a typed text of 11
        // filtered to 9 moves a cursor at 11 to 9.
        const qsizetype removed = text.size() - local(result.text).size();
        m_name->setText(local(result.text));
        m_name->setCursorPosition(std::max<int>(0, cursor - int(removed)));
    }
    if (changed)
        m_setModified();
}

}  // namespace pellux
