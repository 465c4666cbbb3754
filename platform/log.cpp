/*
 * Routes debug lines to Qt logging categories, one per LogCategory, each showing only warnings and
 * above by default. A capture function installed by tests sees every line before the category is
 * checked. debugf formats only when a capture exists or the category is switched on.
 */
#include "log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTray, "pellux.tray", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMainCtrl, "pellux.mainctrl", QtWarningMsg)
Q_LOGGING_CATEGORY(lcProtocol, "pellux.protocol", QtWarningMsg)
Q_LOGGING_CATEGORY(lcEntity, "pellux.entity", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUI, "pellux.ui", QtWarningMsg)
Q_LOGGING_CATEGORY(lcTools, "pellux.tools", QtWarningMsg)
Q_LOGGING_CATEGORY(lcProtocolTrace, "pellux.protocol.trace", QtWarningMsg)

namespace platform {

namespace {
DebugCapture& capture() {
    static DebugCapture fn;
    return fn;
}

const QLoggingCategory& category(LogCategory c) {
    switch (c) {
        case LogCategory::Tray:
            return lcTray();
        case LogCategory::MainCtrl:
            return lcMainCtrl();
        case LogCategory::Protocol:
            return lcProtocol();
        case LogCategory::Entity:
            return lcEntity();
        case LogCategory::UI:
            return lcUI();
        case LogCategory::Tools:
            return lcTools();
        case LogCategory::ProtocolTrace:
            return lcProtocolTrace();
    }
    // Reached only for a value outside the enumerators, which then logs under Tools.
    return lcTools();
}
}  // namespace

bool debugEnabled(LogCategory c) {
    return category(c).isDebugEnabled();
}

void debugOut(LogCategory c, const std::string& line) {
    // The capture runs before the category check, so tests see lines that the logging rules drop.
    if (capture())
        capture()(c, line);
    const QLoggingCategory& cat = category(c);
    if (cat.isDebugEnabled())
        qCDebug(cat).noquote() << QString::fromStdString(line);
}

void debugf(LogCategory c, const char* format, ...) {
    // Nothing is formatted while the line would go nowhere: some lines are on per-block paths.
    if (!capture() && !category(c).isDebugEnabled())
        return;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // With a null buffer, vsnprintf only measures the text, and it uses up a copy because a
    // va_list cannot be read twice. For "%d blocks" with 12, n is 9 and the buffer holds 10 bytes
    // with the terminator.
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line;
    // On an encoding error n is negative; the line then stays empty and is still passed on.
    if (n > 0) {
        std::vector<char> buffer(size_t(n) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        line.assign(buffer.data(), size_t(n));
    }
    va_end(args);
    debugOut(c, line);
}

void setDebugRulesForTesting(const std::string& rules) {
    QLoggingCategory::setFilterRules(QString::fromStdString(rules));
}

void setDebugCapture(DebugCapture fn) {
    capture() = std::move(fn);
}

}  // namespace platform
