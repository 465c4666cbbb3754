/*
 * Creates the sheet's preference page. A factory registered for the kind is used first; otherwise
 * the built-in quick-set page or destination page is made for the two known kinds.
 */
#include "preference_page.h"

#include <map>

#include "ui/destination_page.h"
#include "ui/quickset_page.h"

namespace pellux {

namespace {

// A function-local static, so the map is built on first use, whatever the order of static
// initialisation.
std::map<PreferencePageKind, PreferencePageFactory>& overrides() {
    static std::map<PreferencePageKind, PreferencePageFactory> factories;
    return factories;
}

}  // namespace

std::unique_ptr<IPreferencePage> createPreferencePage(PreferencePageKind kind,
                                                      PreferencePageHost& host, QWidget* parent) {
    // An entry holding an empty function is skipped, as if it were absent.
    if (auto it = overrides().find(kind); it != overrides().end() && it->second)
        return it->second(host, parent);
    switch (kind) {
        case PreferencePageKind::QuickSets:
            return std::make_unique<CPropDeviceSetting>(host, parent);
        case PreferencePageKind::Destinations:
            return createDestinationPage(host, parent);
    }
    // A kind outside the two enum values yields null.
    return nullptr;
}

void setPreferencePageFactory(PreferencePageKind kind, PreferencePageFactory factory) {
    if (factory)
        overrides()[kind] = std::move(factory);
    else
        overrides().erase(kind);
}

}  // namespace pellux
