#pragma once

#include <cstdint>

#include <QLineEdit>

namespace pellux {

// The IP address control: a line edit that takes only what can become a dotted IPv4 address.
// Its value is the address as a number (first part in the top byte), 0 while the text is not
// a complete address.
class IpAddressEdit : public QLineEdit {
public:
    explicit IpAddressEdit(QWidget* parent = nullptr);

    uint32_t address() const;
    // 0 empties the field.
    void setAddress(uint32_t address);
};

}  // namespace pellux
