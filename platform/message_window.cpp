#include "message_window.h"

#include <map>
#include <vector>

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include "event_loop.h"
#include "timer_service.h"

namespace platform {

namespace {
std::vector<MessageWindow*>& windows() {
    static std::vector<MessageWindow*> list;
    return list;
}
}  // namespace

struct MessageWindow::Private {
    std::string title;
    Handler handler;
    bool exists = true;
    // Posted messages carry this object as their context so that they die with the window.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    std::map<uintptr_t, TimerService::TimerId> timers;
};

MessageWindow::MessageWindow(std::string title, Handler handler) : d(std::make_unique<Private>()) {
    d->title = std::move(title);
    d->handler = std::move(handler);
    windows().push_back(this);
    send(WM_CREATE, 0, 0);
}

MessageWindow::~MessageWindow() {
    destroy();
    auto& list = windows();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == this) {
            list.erase(it);
            break;
        }
    }
}

const std::string& MessageWindow::title() const {
    return d->title;
}

bool MessageWindow::exists() const {
    return d->exists;
}

intptr_t MessageWindow::send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (!d->exists || !d->handler)
        return 0;
    // The handler may destroy the window; keep it alive for the call.
    Handler handler = d->handler;
    return handler(message, wParam, lParam);
}

void MessageWindow::post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (!d->exists)
        return;
    // Dropped when the window is destroyed before the message is handled.
    postTask([this, context = QPointer<QObject>(d->context.get()), message, wParam, lParam] {
        if (context)
            send(message, wParam, lParam);
    });
}

void MessageWindow::setTimer(uintptr_t id, uint32_t periodMs) {
    if (!d->exists)
        return;
    killTimer(id);
    d->timers[id] = timerService().start(periodMs, [this, id] { send(WM_TIMER, id, 0); });
}

void MessageWindow::killTimer(uintptr_t id) {
    auto it = d->timers.find(id);
    if (it == d->timers.end())
        return;
    timerService().stop(it->second);
    d->timers.erase(it);
}

bool MessageWindow::timerActive(uintptr_t id) const {
    return d->timers.count(id) != 0;
}

void MessageWindow::destroy() {
    if (!d->exists)
        return;
    send(WM_DESTROY, 0, 0);
    d->exists = false;
    for (auto& [id, timer] : d->timers)
        timerService().stop(timer);
    d->timers.clear();
    d->context = std::make_unique<QObject>();
}

MessageWindow* MessageWindow::find(const std::string& title) {
    for (MessageWindow* window : windows()) {
        if (window->exists() && window->title() == title)
            return window;
    }
    return nullptr;
}

}  // namespace platform
