#pragma once

#include <functional>
#include <string>

namespace platform {

// Debug output, one logging category per component (pellux.tray, pellux.mainctrl, ...), off
// by default; QT_LOGGING_RULES="pellux.*=true" switches it on. ProtocolTrace
// (pellux.protocol.trace) is the wire trace: every message in and out, and device state changes.
enum class LogCategory { Tray, MainCtrl, Protocol, Entity, UI, Tools, ProtocolTrace };

// Whether the category's debug output is switched on. Callers that build costly text (a hex
// dump) ask first, so that nothing is formatted while it is off.
bool debugEnabled(LogCategory category);

void debugOut(LogCategory category, const std::string& line);
void debugf(LogCategory category, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Tests capture every line, whether or not the category is switched on.
using DebugCapture = std::function<void(LogCategory, const std::string&)>;
void setDebugCapture(DebugCapture capture);
// Replaces the logging rules ("pellux.protocol.trace.debug=true"); "" restores the defaults.
void setDebugRulesForTesting(const std::string& rules);

}  // namespace platform
