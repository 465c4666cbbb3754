#include "dialog_factory.h"

#include "platform/log.h"
#include "ui/about_box.h"
#include "ui/add_device_wizard.h"
#include "ui/property_sheet.h"

namespace pellux {

namespace {

// The built-in factory: every dialog the component offers is created here, so a new dialog is
// one line below plus its own unit (a class that is both the QDialog and the dialog's
// interface of dialog_interfaces.h). Tests install a factory of fakes instead.
class BuiltInDialogFactory : public DialogFactory {
public:
    std::unique_ptr<IAddDeviceWizard> createWizard(const DialogContext& context,
                                                   const std::string& title) override {
        return std::make_unique<CPropAddSheet>(context, title);
    }
    std::unique_ptr<IDevicePropSheet> createPropertySheet(const DialogContext& context,
                                                          const std::string& title) override {
        return std::make_unique<CDevicePropSheet>(context, title);
    }
    std::unique_ptr<IAboutBox> createAboutBox(const DialogContext& context) override {
        return std::make_unique<CAboutBox>(context.parent);
    }
};

DialogFactory*& current() {
    static DialogFactory* factory = nullptr;
    return factory;
}

}  // namespace

DialogFactory& dialogFactory() {
    static BuiltInDialogFactory builtIn;
    return current() ? *current() : builtIn;
}

void setDialogFactory(DialogFactory* factory) {
    current() = factory;
}

}  // namespace pellux
