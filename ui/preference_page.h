#pragma once

// The slot of the property sheet for its preference page. A device gets one of two pages,
// chosen by the destination-page bit (0x40) of its exception flags: the quick-set page
// (dialog 137) without it, the destination page (dialog 210) with it. Each page lives in its
// own files and is created through createPreferencePage below.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/records.h"

class QWidget;

namespace pellux {

enum class PreferencePageKind {
    QuickSets = 137,     // CPropDeviceSetting
    Destinations = 210,  // CPropDevicePreferencesApp
};

// What the sheet offers the page it hosts.
class PreferencePageHost {
public:
    virtual ~PreferencePageHost() = default;
    // The sheet's private copies as last collected; the capabilities are in device().discovery.
    virtual const DeviceRecord& device() const = 0;
    virtual const PreferenceRecord& preference() const = 0;
    // Caption and right-to-left reading flag for the page's message boxes.
    virtual const std::string& messageTitle() const = 0;
    virtual uint32_t messageFlags() const = 0;
    // The user changed something: the sheet's Apply button becomes active.
    virtual void setModified() = 0;
    // The sheet, as parent of the page's own dialogs.
    virtual QWidget* dialogParent() const = 0;
};

// A hosted preference page. It keeps its own copy of the preference record, taken from the
// host when it is created. The sheet deletes the page object before its own widgets, so a
// page may be its own widget.
class IPreferencePage {
public:
    virtual ~IPreferencePage() = default;
    // The page's widget; the sheet puts it into its tab and owns it from then on.
    virtual QWidget* widget() = 0;
    // Hands back the page's edited copy; the sheet compares it with its own byte for byte.
    virtual void collect(PreferenceRecord& out) = 0;
    // Apply was pressed and the records collected (the host's copies are current again).
    virtual void applied() {}
};

using PreferencePageFactory =
    std::function<std::unique_ptr<IPreferencePage>(PreferencePageHost& host, QWidget* parent)>;

// The page of that kind, or null while none is built.
std::unique_ptr<IPreferencePage> createPreferencePage(PreferencePageKind kind,
                                                      PreferencePageHost& host, QWidget* parent);

// Tests put a page of their own into the slot; null restores the built-in one.
void setPreferencePageFactory(PreferencePageKind kind, PreferencePageFactory factory);

}  // namespace pellux
