#include "dialog_factory.h"

#include "platform/log.h"
#include "ui/about_box.h"
#include "ui/property_sheet.h"

namespace pellux {

namespace {

// The built-in factory: the About box and the property sheet; the wizard is offered by its own
// unit once it registers a factory.
class BuiltInDialogFactory : public DialogFactory {
public:
    std::unique_ptr<IAddDeviceWizard> createWizard(const DialogContext&,
                                                   const std::string&) override {
        platform::debugf(platform::LogCategory::UI, "no Add Device wizard available");
        return nullptr;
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
