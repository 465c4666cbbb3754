#include "dialog_factory.h"

#include "platform/log.h"
#include "ui/about_box.h"

namespace pellux {

namespace {

// The built-in factory: the About box is ours; the wizard and the property sheet are offered
// by their own units once they register a factory.
class BuiltInDialogFactory : public DialogFactory {
public:
    std::unique_ptr<IAddDeviceWizard> createWizard(const DialogContext&,
                                                   const std::string&) override {
        platform::debugf(platform::LogCategory::UI, "no Add Device wizard available");
        return nullptr;
    }
    std::unique_ptr<IDevicePropSheet> createPropertySheet(const DialogContext&,
                                                          const std::string&) override {
        platform::debugf(platform::LogCategory::UI, "no property sheet available");
        return nullptr;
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
