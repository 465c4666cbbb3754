#pragma once

#include <functional>

namespace platform {

// The one event loop of the process (the application object must exist).
int runEventLoop();
void quitEventLoop(int code = 0);
void processEvents();
// Runs the loop until done() holds or timeoutMs of real time passed; returns done().
bool runUntil(const std::function<bool()>& done, int timeoutMs);
// Runs fn on the event loop after the current handler returns.
void postTask(std::function<void()> fn);
// Runs the tasks posted so far now, as the loop's next pass would; called where a handler has
// returned, so that what it posted runs before the loop waits again.
void runPostedTasks();
// Runs fn on a later pass of the event loop, never from runPostedTasks: for news that should
// wait until the messages a scanner sends in a row have all been answered.
void deferTask(std::function<void()> fn);

}  // namespace platform
