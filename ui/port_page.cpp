/*
 * Builds the Port property page from one DeviceRecord. Three read-only fields show the address,
 * user ID and PIN. Five check boxes, disabled and hidden, are set from the low bits of the
 * record's constant18 field. alarmFlags rebuilds those bits from the boxes when the sheet collects
 * its values.
 */
#include "port_page.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/device_info.h"
#include "ui/property_sheet_rules.h"

namespace pellux {

namespace {

QString local(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QLineEdit* readOnlyEdit(const QString& name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    edit->setAccessibleName(name);
    return edit;
}

}  // namespace

CPropDevicePort::CPropDevicePort(const DeviceRecord& device, QWidget* parent)
    : QWidget(parent), m_texts(PortPageTexts::load()) {
    auto* server = new QGroupBox(local(m_texts.serverTitle), this);
    auto* form = new QFormLayout(server);
    const QString ip = local(m_texts.ipLabel);
    const QString id = local(m_texts.idLabel);
    const QString pin = local(m_texts.pinLabel);
    m_address = readOnlyEdit(ip, server);
    m_address->setObjectName("address");
    m_userId = readOnlyEdit(id, server);
    m_userId->setObjectName("userId");
    m_pin = readOnlyEdit(pin, server);
    m_pin->setObjectName("pin");
    // Password echo masks the PIN even though the field cannot be edited.
    m_pin->setEchoMode(QLineEdit::Password);
    form->addRow(ip + ":", m_address);
    form->addRow(id + ":", m_userId);
    form->addRow(pin + ":", m_pin);
    setAddress(device.discovery.address);
    // fieldText reads the fixed userId field with a length of 8.
    m_userId->setText(local(fieldText(device.userId, 8)));
    m_pin->setText(local(pinText(device.pin)));

    // The boxes only carry the flags: the group is neither shown nor operable.
    m_alarms = new QGroupBox(local(m_texts.alarmTitle), this);
    auto* alarmLayout = new QVBoxLayout(m_alarms);
    const std::string* labels[] = {&m_texts.finishAlarm, &m_texts.freeAlarm, &m_texts.busyAlarm,
                                   &m_texts.disconnectAlarm, &m_texts.errorAlarm};
    // Only the first byte of constant18 in memory is read. Bits 0 to 4 map in order to the finish,
    // free, busy, disconnect and error labels.
    const uint8_t flags = *reinterpret_cast<const uint8_t*>(&device.constant18);
    for (int bit = 0; bit < 5; ++bit) {
        m_boxes[bit] = new QCheckBox(local(*labels[bit]), m_alarms);
        m_boxes[bit]->setChecked(flags & (1u << bit));
        alarmLayout->addWidget(m_boxes[bit]);
    }
    m_alarms->setEnabled(false);
    m_alarms->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(server);
    layout->addWidget(m_alarms);
    layout->addStretch(1);
}

void CPropDevicePort::setAddress(uint32_t address) {
    m_address->setText(QString::fromStdString(addressToText(address)));
}

// Rebuilds the byte from the five boxes, so bits 5 to 7 always come back as 0.
uint8_t CPropDevicePort::alarmFlags() const {
    uint8_t flags = 0;
    for (int bit = 0; bit < 5; ++bit) {
        if (m_boxes[bit]->isChecked())
            flags |= uint8_t(1u << bit);
    }
    return flags;
}

}  // namespace pellux
