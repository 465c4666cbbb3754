#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// Window messages the components use by their Windows numbers.
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUERYENDSESSION = 0x0011;
constexpr uint32_t WM_ENDSESSION = 0x0016;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_POWERBROADCAST = 0x0218;
constexpr uint32_t WM_WTSSESSION_CHANGE = 0x02B1;
constexpr uint32_t WM_USER = 0x0400;

// A hidden message target with a title, in place of an invisible window. The handler gets
// (message, wParam, lParam) and returns the message result.
class MessageWindow {
public:
    using Handler = std::function<intptr_t(uint32_t message, uintptr_t wParam, intptr_t lParam)>;

    // The handler receives WM_CREATE before the constructor returns.
    MessageWindow(std::string title, Handler handler);
    // Destroys the window if it still exists (the handler receives WM_DESTROY).
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    const std::string& title() const;
    bool exists() const;

    // Calls the handler at once and returns its result (0 when the window no longer exists).
    intptr_t send(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // Queues the message on the event loop; it runs after the current handler returns.
    void post(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // As post, on a later pass of the loop (deferTask).
    void postLater(uint32_t message, uintptr_t wParam, intptr_t lParam);

    // Window timers with caller-chosen ids: each period delivers WM_TIMER with wParam = id.
    // Starting a running id restarts it.
    void setTimer(uintptr_t id, uint32_t periodMs);
    void killTimer(uintptr_t id);
    bool timerActive(uintptr_t id) const;

    // Sends WM_DESTROY, stops every timer and drops queued messages; later sends do nothing.
    void destroy();

    // The first existing window with that title, or null (FindWindow).
    static MessageWindow* find(const std::string& title);

private:
    // Hands the message to `run` (postTask or deferTask) to be sent while the window exists.
    void queue(void (*run)(std::function<void()>), uint32_t message, uintptr_t wParam,
               intptr_t lParam);
    // Starts the event-loop timer behind window timer `id`; its id in the timer service.
    uint64_t arm(uintptr_t id, uint32_t ms);
    void onTimer(uintptr_t id);

    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace platform
