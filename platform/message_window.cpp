#include "message_window.h"

#include <map>
#include <type_traits>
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

static_assert(std::is_same_v<TimerService::TimerId, uint64_t>);

struct MessageWindow::Private {
    std::string title;
    Handler handler;
    bool exists = true;
    // Posted messages carry this object as their context so that they die with the window.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    struct Timer {
        TimerService::TimerId service;  // the running timer
        uint32_t period;                // the window timer's period
        uint32_t armed;  // the running timer's period (the rest of one, after a restart)
        uint64_t due;    // when WM_TIMER is next delivered
        uint64_t fires;  // when the running timer fires next, at the latest
    };
    std::map<uintptr_t, Timer> timers;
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
    queue(postTask, message, wParam, lParam);
}

void MessageWindow::postLater(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    queue(deferTask, message, wParam, lParam);
}

void MessageWindow::queue(void (*run)(std::function<void()>), uint32_t message, uintptr_t wParam,
                          intptr_t lParam) {
    if (!d->exists)
        return;
    // Dropped when the window is destroyed before the message is handled.
    run([this, context = QPointer<QObject>(d->context.get()), message, wParam, lParam] {
        if (context)
            send(message, wParam, lParam);
    });
}

void MessageWindow::setTimer(uintptr_t id, uint32_t periodMs) {
    if (!d->exists)
        return;
    const uint64_t now = nowMs();
    auto it = d->timers.find(id);
    if (it != d->timers.end() && it->second.fires <= now + periodMs) {
        // A restart that the running timer fires before the end of, as the guard timers get
        // for every scan-data block and page (two periods, in turn): only the period and the
        // due time change; when the running timer fires early it waits out the rest
        // (onTimer). Stopping and starting an event-loop timer each time cost more than the
        // block's own handling.
        it->second.period = periodMs;
        it->second.due = now + periodMs;
        return;
    }
    killTimer(id);
    Private::Timer timer{0, periodMs, periodMs, now + periodMs, now + periodMs};
    timer.service = arm(id, periodMs);
    d->timers[id] = timer;
}

uint64_t MessageWindow::arm(uintptr_t id, uint32_t ms) {
    return timerService().start(ms, [this, id] { onTimer(id); });
}

void MessageWindow::onTimer(uintptr_t id) {
    auto it = d->timers.find(id);
    if (it == d->timers.end())
        return;
    Private::Timer& timer = it->second;
    const uint64_t now = nowMs();
    const auto rearm = [&](uint32_t ms) {
        timerService().stop(timer.service);
        timer.armed = ms;
        timer.fires = now + ms;
        timer.service = arm(id, ms);
    };
    if (now < timer.due) {
        // Restarted since it was armed: the rest of the period, then the period again.
        rearm(uint32_t(timer.due - now));
        return;
    }
    if (timer.armed != timer.period)
        rearm(timer.period);
    else
        timer.fires = now + timer.armed;
    // The next delivery keeps to the running timer's own schedule.
    timer.due += timer.period;
    if (timer.due <= now)
        timer.due = now + timer.period;
    send(WM_TIMER, id, 0);
}

void MessageWindow::killTimer(uintptr_t id) {
    auto it = d->timers.find(id);
    if (it == d->timers.end())
        return;
    timerService().stop(it->second.service);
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
        timerService().stop(timer.service);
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
