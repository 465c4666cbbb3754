#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/event_loop.h"
#include "platform/socket_notifier.h"

namespace {

struct Pipe {
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe() {
        close(fds[0]);
        close(fds[1]);
    }
    void write() { ASSERT_EQ(::write(fds[1], "x", 1), 1); }
    void drain() {
        char c;
        ASSERT_EQ(::read(fds[0], &c, 1), 1);
    }
    int fds[2] = {-1, -1};
};

// What a read handler posts runs as soon as the handler has returned, after the tasks posted
// before it and before the next notification: the scan path answers a block without a further
// pass of the loop.
TEST(SocketNotifier, WhatTheHandlerPostsRunsRightAfterItInPostingOrder) {
    Pipe a, b;
    std::vector<std::string> log;
    platform::SocketNotifier first(a.fds[0], platform::SocketNotifier::Kind::Read, [&] {
        a.drain();
        log.push_back("a");
        platform::postTask([&] { log.push_back("posted by a"); });
    });
    platform::SocketNotifier second(b.fds[0], platform::SocketNotifier::Kind::Read, [&] {
        b.drain();
        log.push_back("b");
        platform::postTask([&] { log.push_back("posted by b"); });
    });
    platform::processEvents();  // nothing ready yet
    platform::postTask([&] { log.push_back("posted before"); });
    a.write();
    b.write();
    ASSERT_TRUE(platform::runUntil([&] { return log.size() == 5; }, 2000));
    // The loop may deliver either notification first; the task posted earlier runs before
    // those the handlers post.
    const auto before = std::find(log.begin(), log.end(), "posted before");
    ASSERT_NE(before, log.end());
    EXPECT_TRUE(before < log.begin() + 3) << ::testing::PrintToString(log);
    log.erase(before);
    const std::vector<std::string> aFirst{"a", "posted by a", "b", "posted by b"},
        bFirst{"b", "posted by b", "a", "posted by a"};
    EXPECT_TRUE(log == aFirst || log == bFirst) << ::testing::PrintToString(log);
}

// A notification delivered inside a nested loop (a task showing a modal box) runs what is
// queued in order too; the task that runs the nested loop is not run again.
TEST(SocketNotifier, InsideANestedLoopQueuedTasksKeepTheirOrder) {
    Pipe p;
    std::vector<std::string> log;
    platform::SocketNotifier notifier(p.fds[0], platform::SocketNotifier::Kind::Read, [&] {
        p.drain();
        log.push_back("handler");
        platform::postTask([&] { log.push_back("posted by the handler"); });
    });
    bool nestedDone = false;
    platform::postTask([&] {
        log.push_back("nested loop");
        p.write();
        nestedDone = platform::runUntil([&] { return log.size() >= 4; }, 2000);
        log.push_back("nested loop ended");
    });
    platform::postTask([&] { log.push_back("queued before"); });
    ASSERT_TRUE(platform::runUntil([&] { return log.size() == 5; }, 2000));
    EXPECT_TRUE(nestedDone);
    const std::vector<std::string> both[] = {
        {"nested loop", "queued before", "handler", "posted by the handler", "nested loop ended"},
        {"nested loop", "handler", "queued before", "posted by the handler", "nested loop ended"},
    };
    // The queued task and the notification are ready together: the loop may take either first.
    EXPECT_TRUE(log == both[0] || log == both[1]) << ::testing::PrintToString(log);
}

}  // namespace
