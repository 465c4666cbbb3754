#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QWizard>

#include "ui/add_device_rules.h"
#include "ui/dialog_factory.h"
#include "ui/dialog_interfaces.h"

namespace pellux {

class CPropAddInput;
class CPropAddSearch;
class CPropAddEnd;

// The Add Device wizard: welcome, search method, browse and end pages. It never talks to the
// network; the document forwards the main control's requests to it while it runs, and it
// answers with window commands (start a search, register). Its rules live in
// add_device_rules.*; the pages only bind them to widgets.
class CPropAddSheet : public QWizard, public IAddDeviceWizard {
public:
    enum PageId { WelcomePage = 0, InputPage = 1, SearchPage = 2, EndPage = 3 };

    CPropAddSheet(const DialogContext& context, const std::string& title);
    ~CPropAddSheet() override;

    // IAddDeviceWizard
    void setMessageTitle(const std::string& title) override { m_messageTitle = title; }
    void setPresetAddress(const std::string& address) override;
    bool runModal() override;
    void bringToFront() override;
    DeviceRecord deviceRecord() const override { return m_device; }
    void fillDiscoveryRequest(DiscoveryRecord& request) override;
    int searchMode() const override;
    void addDiscoveredDevice(const DiscoveryRecord& reply) override;
    void discoveryFinished() override;
    void fillRegistrationRequest(RegistrationRecord& request) override;
    void registrationResult(int32_t result) override;
    void alreadyRegistered() override;

    // For the pages.
    const WizardTexts& texts() const { return m_texts; }
    // A message box with the wizard's caption and reading direction; "\r\n" becomes a break.
    int message(const std::string& text, uint32_t flags);
    void sendCommand(UICommand command);
    std::vector<std::string> registeredNames() const;
    // The pre-set address once, then nothing; an invalid text gives 0.
    std::optional<uint32_t> takePresetAddress();
    void setSearchTarget(bool byAddress, uint32_t address);
    void setDevice(const DeviceRecord& device) { m_device = device; }
    // While registering the wizard cannot be left: Cancel, Esc and the close button do nothing.
    void setLocked(bool locked);
    bool closedByCommand() const { return m_closedByCommand; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    DialogContext m_context;
    WizardTexts m_texts;
    std::string m_messageTitle;
    std::optional<std::string> m_preset;
    bool m_byAddress = false;
    uint32_t m_target = 0;
    bool m_locked = false;
    bool m_closedByCommand = false;
    DeviceRecord m_device{};
    CPropAddInput* m_input = nullptr;
    CPropAddSearch* m_search = nullptr;
    CPropAddEnd* m_end = nullptr;
};

}  // namespace pellux
