#pragma once

// The rules of the device list window, kept apart from its widgets: the information text,
// the context menu entries and the control rectangles.

#include <cstdint>
#include <map>
#include <string>

#include "common/records.h"
#include "ui/main_view_texts.h"

namespace pellux {

// The location a device reported: the UTF-16LE text at DeviceRecord +162, at most 26
// characters, in the local 8-bit encoding (UTF-8).
std::string locationText(const DeviceRecord& device);

// The state line: the state's text, and " N%" while scanning with progress N not 0.
std::string stateLine(const DeviceRecord& device, int32_t progress, const MainViewTexts& texts);

// Status, model and firmware, and location, each separated by an empty line ("\r\n\r\n").
std::string informationText(const DeviceRecord& device, int32_t progress,
                            const MainViewTexts& texts);

// What the list's context menu offers for the selected position (-1 none, 0 the Add Device
// entry, p >= 1 the device with index p-1); selected is null when no record exists for it.
struct ContextMenuModel {
    bool deviceItemsEnabled = false;  // Remove, Property, Preference
    bool terminateOffered = false;
};
ContextMenuModel contextMenuFor(int selectedPosition, const DeviceRecord* selected);

// Control identifiers of the device list form.
enum class ViewControl : int {
    List = 1245,
    InfoGroup = 1248,
    InfoEdit = 1249,
    Refresh = 1250,
    AddDevice = 1251,
    Remove = 1252,
    Property = 1253,
    Preference = 1254,
    About = 1255,
    Help = 1256,
    Exit = 1257,
    Logo = 1260,
    Frame = 1268,
};

struct ControlRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ControlRect&) const = default;
};

// Where every control goes for a view client size of width x height.
std::map<ViewControl, ControlRect> viewLayout(int width, int height);

}  // namespace pellux
