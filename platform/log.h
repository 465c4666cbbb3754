#pragma once

#include <functional>
#include <string>

namespace platform {

// Debug output, one logging category per component (pellux.tray, pellux.mainctrl, ...), off
// by default; QT_LOGGING_RULES="pellux.*=true" switches it on.
enum class LogCategory { Tray, MainCtrl, Protocol, Entity, UI, Tools };

void debugOut(LogCategory category, const std::string& line);
void debugf(LogCategory category, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Tests capture every line, whether or not the category is switched on.
using DebugCapture = std::function<void(LogCategory, const std::string&)>;
void setDebugCapture(DebugCapture capture);

}  // namespace platform
