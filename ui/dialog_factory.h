#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/dialog_interfaces.h"
#include "ui/ui_commands.h"

class QWidget;

namespace pellux {

class CPXClientUIDoc;

// What a dialog needs from its surroundings: the document (device list, message title), the
// parent window, and the way to send a window command to the main frame.
struct DialogContext {
    CPXClientUIDoc* document = nullptr;
    QWidget* parent = nullptr;
    std::function<void(UICommand)> sendCommand;
};

// Creates the modal dialogs the device list opens. The wizard and the property sheet plug in
// here; tests install fakes. A factory may return null for a dialog it does not offer.
class DialogFactory {
public:
    virtual ~DialogFactory() = default;
    virtual std::unique_ptr<IAddDeviceWizard> createWizard(const DialogContext& context,
                                                           const std::string& title) = 0;
    virtual std::unique_ptr<IDevicePropSheet> createPropertySheet(const DialogContext& context,
                                                                  const std::string& title) = 0;
    virtual std::unique_ptr<IAboutBox> createAboutBox(const DialogContext& context) = 0;
};

// The factory in force; setDialogFactory(nullptr) restores the built-in one.
DialogFactory& dialogFactory();
void setDialogFactory(DialogFactory* factory);

}  // namespace pellux
