/*
 * Wraps a line edit with a validator that turns the three verdicts of addressTyping into Qt's
 * Acceptable, Intermediate and Invalid states. As a result, the field takes only text that can
 * still become a dotted address. address() parses the text and gives 0 for anything incomplete.
 */
#include "ip_address_edit.h"

#include <QValidator>

#include "common/records.h"
#include "ui/add_device_rules.h"

namespace pellux {

namespace {

class AddressValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        switch (addressTyping(input.toStdString())) {
            case AddressTyping::Complete:
                return Acceptable;
            case AddressTyping::Partial:
                return Intermediate;
            case AddressTyping::Refused:
                break;
        }
        return Invalid;
    }
};

}  // namespace

IpAddressEdit::IpAddressEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new AddressValidator(this));
    // 15 is the longest dotted text: four three-digit parts and three dots.
    setMaxLength(15);
    setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("000.000.000.000")) + 16);
}

uint32_t IpAddressEdit::address() const {
    return parseDottedAddress(text().toStdString()).value_or(0);
}

void IpAddressEdit::setAddress(uint32_t address) {
    setText(address == 0 ? QString() : QString::fromStdString(addressToText(address)));
}

}  // namespace pellux
