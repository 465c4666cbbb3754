#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Message box styles and answers by their Windows values.
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr uint32_t MB_RIGHT = 0x80000;
constexpr uint32_t MB_RTLREADING = 0x100000;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    uint32_t flags;
};

// Shows a modal message box and returns the button pressed. The event loop keeps running
// while it is open. Without a widget application it answers IDOK (IDYES for a question).
int messageBox(const std::string& text, const std::string& caption, uint32_t flags);

// Tests answer boxes here instead of a person; null restores the real boxes.
using MessageBoxAnswerer = std::function<int(const MessageBoxRequest&)>;
void setMessageBoxAnswerer(MessageBoxAnswerer answerer);

}  // namespace platform
