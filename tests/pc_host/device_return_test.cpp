// A serial device that goes away and comes back: the names it is looked for under, and a pty
// reached through a link that is closed and comes back behind the same link.
#include "pc/host/device_return.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include "pc/host/poll_wait.h"
#include "pc/host/posix_serial.h"
#include "pty_helpers.h"

namespace pc::host {
namespace {

namespace fs = std::filesystem;
using test::idle_until;
using test::read_bytes;
using test::RecordingSink;
using test::write_all;

class TempTree {
public:
    TempTree() {
        std::random_device seed;
        root = fs::temp_directory_path() / ("device-return-" + std::to_string(seed()) + std::to_string(seed()));
        fs::create_directories(root);
    }
    ~TempTree() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
};

TEST(ReturnNames, TheByIdLinkOfTheDeviceThenItsPath) {
    TempTree t;
    fs::create_directories(t.root / "dev");
    fs::create_directories(t.root / "by-id");
    for (const char* dev : {"ttyUSB0", "ttyUSB1", "ttyUSB2"}) std::ofstream(t.root / "dev" / dev) << "";
    fs::create_symlink("../dev/ttyUSB0", t.root / "by-id" / "usb-Maker_Adapter_A1-if00-port0");
    fs::create_symlink("../dev/ttyUSB1", t.root / "by-id" / "usb-Maker_Adapter_B2-if00-port0");
    const std::string by_id = (t.root / "by-id").string();
    const std::string usb0 = (t.root / "dev" / "ttyUSB0").string();
    const std::string link_a = (t.root / "by-id" / "usb-Maker_Adapter_A1-if00-port0").string();
    struct Case {
        std::string path;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {usb0, {link_a, usb0}},  // the adapter's own link first
        {link_a, {link_a}},      // given as its link
        {(t.root / "dev" / "ttyUSB2").string(), {(t.root / "dev" / "ttyUSB2").string()}},  // no link
        {(t.root / "dev" / "ttyUSB9").string(), {(t.root / "dev" / "ttyUSB9").string()}},  // not there now
        {"/dev/pts/7", {}},  // a pty's number is the next terminal's, maybe the user's own
        {"/dev/./pts/7", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(return_names(c.path, by_id), c.names) << c.path;
    EXPECT_EQ(return_names(usb0, (t.root / "no-such-folder").string()), std::vector<std::string>{usb0});
}

// Makes `link` point at `target`, replacing what it pointed at in one step.
void point_link(const fs::path& link, const std::string& target) {
    const fs::path fresh = link.string() + ".new";
    fs::remove(fresh);
    fs::create_symlink(target, fresh);
    fs::rename(fresh, link);
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(DeviceReturn, APtyClosedAndBackBehindItsLinkIsOpenedAgainAsItWasSet) {
    TempTree t;
    Machine machine{std::make_unique<HostClock>(), std::make_unique<PollWait>()};
    machine.console().capture(true);
    std::string error;
    auto first = open_pty(error);
    ASSERT_TRUE(first) << error;
    const fs::path link = t.root / "receiver";
    point_link(link, first->slave_name);

    auto serial = PosixSerial::open(machine, link.string(), error);
    ASSERT_TRUE(serial) << error;
    RecordingSink sink(machine);
    serial->attach(&sink);
    serial->set_format(LineFormat{19200, 8, 'N', 1});
    serial->set_modem_outputs(true, true);
    write_all(first->master_fd, "a");
    ASSERT_TRUE(idle_until(machine, [&] { return sink.bytes == "a"; })) << sink.bytes;

    // The far end closes, and its link goes (a pty's number is soon another pty's): said
    // once, the modem inputs fall, what is sent goes nowhere.
    fs::remove(link);
    ::close(first->master_fd);
    ASSERT_TRUE(idle_until(machine, [&] { return serial->gone(); }));
    EXPECT_EQ(count_of(machine.console().output(), "has gone away"), 1u) << machine.console().output();
    EXPECT_NE(machine.console().output().find(link.string()), std::string::npos);
    EXPECT_FALSE(serial->modem_inputs().cts);
    ASSERT_FALSE(sink.inputs.empty());
    EXPECT_FALSE(sink.inputs.back().cts);
    serial->transmit('x');
    // Looked for once a second, not in a busy loop: the idle waits sleep.
    int wakes = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until) {
        machine.idle();
        ++wakes;
    }
    EXPECT_LT(wakes, 300) << "the wait while the device is gone spins";
    EXPECT_TRUE(serial->gone());

    // Back, as another pty behind the same link: the line as the program had set it.
    auto second = open_pty(error);
    ASSERT_TRUE(second) << error;
    point_link(link, second->slave_name);
    ASSERT_TRUE(idle_until(machine, [&] { return !serial->gone(); }));
    EXPECT_EQ(count_of(machine.console().output(), "is back"), 1u) << machine.console().output();
    termios seen{};
    ASSERT_EQ(tcgetattr(second->master_fd, &seen), 0);
    EXPECT_EQ(cfgetospeed(&seen), B19200);
    EXPECT_TRUE(sink.inputs.back().cts) << "a pty's inputs read asserted again";
    write_all(second->master_fd, "b");
    EXPECT_TRUE(idle_until(machine, [&] { return sink.bytes == "ab"; })) << sink.bytes;
    serial->transmit('y');
    machine.idle();
    EXPECT_EQ(read_bytes(second->master_fd, 1), "y") << "the byte sent while it was gone is not";
    EXPECT_EQ(count_of(machine.console().output(), "has gone away"), 1u);
    serial.reset();
    ::close(second->master_fd);
}

// A pty named directly is never opened again: its number may next be another terminal's.
TEST(DeviceReturn, APtyNamedDirectlyIsToldGoneAndLeftAlone) {
    Machine machine{std::make_unique<HostClock>(), std::make_unique<PollWait>()};
    machine.console().capture(true);
    std::string error;
    auto pty = open_pty(error);
    ASSERT_TRUE(pty) << error;
    auto serial = PosixSerial::open(machine, pty->slave_name, error);
    ASSERT_TRUE(serial) << error;
    RecordingSink sink(machine);
    serial->attach(&sink);
    ::close(pty->master_fd);
    ASSERT_TRUE(idle_until(machine, [&] { return serial->gone(); }));
    auto other = open_pty(error);  // may well get the same number
    ASSERT_TRUE(other) << error;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until) machine.idle();
    EXPECT_TRUE(serial->gone());
    const std::string said = machine.console().output();
    EXPECT_EQ(count_of(said, "has gone away"), 1u) << said;
    EXPECT_NE(said.find("not opened again"), std::string::npos) << said;
    EXPECT_EQ(said.find("is back"), std::string::npos) << said;
    serial.reset();
    ::close(other->master_fd);
}

}  // namespace
}  // namespace pc::host
