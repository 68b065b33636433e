// The open state of a pty's slave as other programs open and close it: the stand-in for the far
// end's DTR on a line without modem lines.
#include "pc/host/pty_open_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "pc/host/posix_serial.h"

namespace pc::host {
namespace {

TEST(PtyOpenWatch, EveryOpenAndCloseOfTheSlaveInOrder) {
    std::string error;
    auto pty = open_pty(error);
    ASSERT_TRUE(pty) << error;
    const int held = ::open(pty->slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);  // ours, as a peer holds it
    ASSERT_GE(held, 0);
    auto watch = PtyOpenWatch::create(pty->slave_name);
    ASSERT_TRUE(watch);
    EXPECT_FALSE(watch->opened());

    std::vector<bool> seen;
    auto take = [&] { watch->update([&](bool opened) { seen.push_back(opened); }); };
    auto open_slave = [&] { return ::open(pty->slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC); };

    // A program opens the line and closes it: one rise, one fall.
    const int a = open_slave();
    take();
    EXPECT_EQ(seen, std::vector<bool>{true});
    ::close(a);
    take();
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));

    // It ends and starts again before the watch looks: the fall and the rise are both there.
    const int c = open_slave();
    ::close(c);
    const int d = open_slave();
    take();
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false, true}));
    EXPECT_TRUE(watch->opened());
    take();  // nothing new
    EXPECT_EQ(seen.size(), 5u);

    ::close(d);
    ::close(held);
    ::close(pty->master_fd);
}

}  // namespace
}  // namespace pc::host
