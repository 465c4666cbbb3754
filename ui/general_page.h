#pragma once

#include <functional>
#include <string>

#include <QWidget>

#include "common/records.h"
#include "ui/property_sheet_texts.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace pellux {

// The General page: the device's name (editable) and what the scanner reported about itself.
class CPropDeviceGeneral : public QWidget {
public:
    CPropDeviceGeneral(const DeviceRecord& device, std::function<void()> setModified,
                       QWidget* parent = nullptr);

    // The name as typed (UTF-8); setName puts a text back without marking the page modified.
    std::string name() const;
    void setName(const std::string& name);

    QLineEdit* nameEdit() const { return m_name; }
    QPlainTextEdit* locationEdit() const { return m_location; }
    QPlainTextEdit* descriptionEdit() const { return m_description; }
    QPlainTextEdit* modelEdit() const { return m_model; }
    QLabel* featureLine(int i) const { return m_features[i]; }

private:
    void nameEdited(const QString& text);

    GeneralPageTexts m_texts;
    std::function<void()> m_setModified;
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_location = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QPlainTextEdit* m_model = nullptr;
    QLabel* m_features[3] = {};
    std::string m_previous;
};

}  // namespace pellux
