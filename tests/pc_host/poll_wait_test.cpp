// The idle wait on the host clock: a ready descriptor wakes it and is served from idle().
#include "pc/host/poll_wait.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>

#include "pc/machine.h"

namespace {

using namespace pc;

TEST(HostIdle, ReadyDescriptorIsServedFromIdle) {
    Machine m(std::make_unique<HostClock>(), std::make_unique<host::PollWait>());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string got;
    // The callback holds references to got and fds, so the waitable is removed before either goes
    // out of scope.
    m.add_waitable({fds[0], POLLIN, [&](short revents) {
                        char buf[8];
                        if (revents & POLLIN) {
                            ssize_t n = read(fds[0], buf, sizeof buf);
                            if (n > 0) got.append(buf, static_cast<std::size_t>(n));
                        }
                    }});
    // Written before the first idle(), so the descriptor is already ready when the wait begins.
    // Both bytes go in with one small write, so a single read takes them together and the loop can
    // stop at the first non-empty got.
    ASSERT_EQ(write(fds[1], "hi", 2), 2);
    while (got.empty()) m.idle();
    EXPECT_EQ(got, "hi");
    m.remove_waitable(fds[0]);
    close(fds[0]);
    close(fds[1]);
}

TEST(HostIdle, AWaitableRemovedByAnEarlierCallbackIsNotServed) {
    Machine m(std::make_unique<HostClock>(), std::make_unique<host::PollWait>());
    int a[2], b[2];
    ASSERT_EQ(pipe(a), 0);
    ASSERT_EQ(pipe(b), 0);
    int served_b = 0;
    bool served_a = false;
    // Both pipes are ready before the first idle(), so one wait can find both. The callback for a
    // then takes b away before b's turn, and any later call would raise served_b.
    m.add_waitable({a[0], POLLIN, [&](short) {
                        served_a = true;
                        m.remove_waitable(b[0]);
                    }});
    m.add_waitable({b[0], POLLIN, [&](short) { ++served_b; }});
    ASSERT_EQ(write(a[1], "x", 1), 1);
    ASSERT_EQ(write(b[1], "y", 1), 1);
    while (!served_a) m.idle();
    EXPECT_EQ(served_b, 0);
    // b was already removed inside a's callback, so only a is left to take out before the
    // descriptors close.
    m.remove_waitable(a[0]);
    for (int fd : {a[0], a[1], b[0], b[1]}) close(fd);
}

}  // namespace
