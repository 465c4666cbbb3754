#pragma once

#include <cstdint>

#include <QWidget>

#include "common/records.h"
#include "ui/property_sheet_texts.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;

namespace pellux {

// The Port page: how the scanner is reached (address, user ID, PIN), all read-only, and the
// alarm boxes, which stay hidden and pass their flags through.
class CPropDevicePort : public QWidget {
public:
    explicit CPropDevicePort(const DeviceRecord& device, QWidget* parent = nullptr);

    void setAddress(uint32_t address);
    // Bits 0..4 as the boxes hold them.
    uint8_t alarmFlags() const;

    QLineEdit* addressEdit() const { return m_address; }
    QLineEdit* userIdEdit() const { return m_userId; }
    QLineEdit* pinEdit() const { return m_pin; }
    QGroupBox* alarmGroup() const { return m_alarms; }

private:
    PortPageTexts m_texts;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_userId = nullptr;
    QLineEdit* m_pin = nullptr;
    QGroupBox* m_alarms = nullptr;
    QCheckBox* m_boxes[5] = {};
};

}  // namespace pellux
