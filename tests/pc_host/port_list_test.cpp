// --list-ports over a temporary tree: a by-id link and a ttyUSB node that are a pty, a fake
// sysfs entry for the driver and USB id, and the lock probe with the holder's PID.
#include "pc/host/port_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "pc/host/posix_serial.h"
#include "pc/host/serial_device.h"

namespace pc::host {
namespace {

namespace fs = std::filesystem;

// Builds a small dev and sys tree per test and hands its paths to list_ports through roots(). Only
// /proc is the real one, since the holder that a test looks for is the running test process
// itself.
class PortListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the path, so tests of this fixture running side by side don't
        // delete each other's tree. What an earlier run left is cleared first, because
        // create_symlink fails on an existing name.
        root = fs::path(BINARY_ROOT) / "pc_host_tmp" /
               ("ports_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        fs::create_directories(root / "dev" / "serial" / "by-id");
        std::string error;
        auto pty = open_pty(error);
        ASSERT_TRUE(pty) << error;
        master = pty->master_fd;
        slave = pty->slave_name;
        // dev/ttyUSB7 is the pty; the by-id link points at it as udev's links do (relative).
        fs::create_symlink(slave, root / "dev" / "ttyUSB7");
        // Resolved from by-id, ../../ttyUSB7 is dev/ttyUSB7. That node is itself a link to the
        // pty, yet the listing is expected to give the node as the target, not the pty's own name.
        fs::create_symlink("../../ttyUSB7", root / "dev" / "serial" / "by-id" / "usb-Test_Adapter_0001-if00-port0");
        // Not port names: skipped.
        fs::create_symlink("/nonexistent/ttyS0", root / "dev" / "ttyS0x");
        // The prefix is right but the number has 30 digits, more than a 64-bit integer can hold.
        fs::create_symlink("/nonexistent/ttyS0", root / "dev" / "ttyUSB123456789012345678901234567890");
        // sysfs: tty/ttyUSB7/device -> the interface's port; driver on it, USB ids two levels up.
        const fs::path usb = root / "sys" / "devices" / "usb1" / "1-1";
        // From ttyUSB7 one level up is 1-1:1.0 and two levels up is 1-1, where the id files are
        // written.
        const fs::path port = usb / "1-1:1.0" / "ttyUSB7";
        fs::create_directories(port);
        fs::create_directories(root / "sys" / "bus" / "usb-serial" / "drivers" / "test_serial");
        // The driver's name exists only as the last component of this link's target, test_serial.
        fs::create_symlink(root / "sys" / "bus" / "usb-serial" / "drivers" / "test_serial", port / "driver");
        // The id files end in a newline as sysfs attributes do; the expected "1a2b:3c4d" has none,
        // so the reader must strip it.
        std::ofstream(usb / "idVendor") << "1a2b\n";
        std::ofstream(usb / "idProduct") << "3c4d\n";
        fs::create_directories(root / "sys" / "class" / "tty" / "ttyUSB7");
        fs::create_symlink(port, root / "sys" / "class" / "tty" / "ttyUSB7" / "device");
    }
    void TearDown() override {
        if (master >= 0) ::close(master);
        fs::remove_all(root);
    }
    PortScanRoots roots() const {
        return {(root / "dev" / "serial" / "by-id").string(), (root / "dev").string(),
                (root / "sys" / "class" / "tty").string(), "/proc"};
    }

    fs::path root;
    // Stays -1 if open_pty fails in SetUp, so TearDown knows there is nothing to close.
    int master = -1;
    std::string slave;
};

TEST_F(PortListTest, ListsTheByIdLinkWithItsTargetThenTheDevicesWithDriverAndUsbId) {
    // ttyS10 has a UART, ttyS2 none (sysfs type 0): only the first is a port.
    for (const char* name : {"ttyS10", "ttyS2"}) {
        fs::create_symlink(slave, root / "dev" / name);
        fs::create_directories(root / "sys" / "class" / "tty" / name);
        // The character at index 4 is '1' in ttyS10 and '2' in ttyS2, so the first gets type 4 and
        // the second type 0.
        std::ofstream(root / "sys" / "class" / "tty" / name / "type") << (name[4] == '1' ? "4\n" : "0\n");
    }
    const std::vector<PortInfo> ports = list_ports(roots());
    // The by-id link, ttyS10 and ttyUSB7. ttyS2 and the two misnamed links from SetUp must not add
    // to the count.
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].path, (root / "dev" / "serial" / "by-id" / "usb-Test_Adapter_0001-if00-port0").string());
    EXPECT_EQ(ports[0].target, (root / "dev" / "ttyUSB7").string());
    EXPECT_EQ(ports[1].path, (root / "dev" / "ttyS10").string());
    // Its sysfs entry has a type file but no device link, so there is nowhere to find a driver or
    // USB id.
    EXPECT_TRUE(ports[1].driver.empty());
    EXPECT_TRUE(ports[1].usb_id.empty());
    EXPECT_EQ(ports[2].path, (root / "dev" / "ttyUSB7").string());
    EXPECT_TRUE(ports[2].target.empty());
    // The link and the node are one adapter, so the details found through ttyUSB7 must show on
    // both entries.
    for (const PortInfo& p : {ports[0], ports[2]}) {
        EXPECT_EQ(p.driver, "test_serial") << p.path;
        EXPECT_EQ(p.usb_id, "1a2b:3c4d") << p.path;
        EXPECT_TRUE(p.can_open) << p.path;
        EXPECT_FALSE(p.held) << p.path;
    }
    const std::string text = format_port_list(ports);
    EXPECT_NE(text.find("usb-Test_Adapter_0001-if00-port0 -> " + (root / "dev" / "ttyUSB7").string()),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("driver test_serial, USB 1a2b:3c4d, free"), std::string::npos) << text;
}

TEST_F(PortListTest, AHeldPortNamesTheHolderAndTheOpenErrorDoesToo) {
    // Another open file holds the lock, as a running quendal or ostrxfr does.
    const int holder = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // A flock lock belongs to the open file, not to the process, so further opens in this same
    // process still meet it. That lets the test be its own holder and expect its own PID.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const std::string pid = std::to_string(::getpid());

    const std::vector<PortInfo> ports = list_ports(roots());
    // Both names lead to the one locked pty, so each entry must report the same holder.
    ASSERT_EQ(ports.size(), 2u);
    for (const PortInfo& p : ports) {
        EXPECT_TRUE(p.held) << p.path;
        EXPECT_EQ(p.holder.pid, ::getpid()) << p.path;
    }
    const std::string text = format_port_list(ports);
    EXPECT_NE(text.find("in use by PID " + pid), std::string::npos) << text;

    std::string error;
    EXPECT_FALSE(SerialDevice::open((root / "dev" / "ttyUSB7").string(), error));
    EXPECT_NE(error.find("in use by PID " + pid), std::string::npos) << error;
    ::close(holder);
    // Closing the holder's only descriptor frees the lock. This also shows that the refused open
    // above kept no lock of its own.
    EXPECT_TRUE(SerialDevice::open((root / "dev" / "ttyUSB7").string(), error)) << error;
}

TEST(PortListEmpty, NoPortsSaysSo) {
    const fs::path none = fs::path(BINARY_ROOT) / "pc_host_tmp" / "ports_none";
    fs::create_directories(none);
    // Neither by-id nor sys is created under this directory, so missing directories must give an
    // empty list and not an error.
    const PortScanRoots r{(none / "by-id").string(), none.string(), (none / "sys").string(), "/proc"};
    EXPECT_TRUE(list_ports(r).empty());
    EXPECT_NE(format_port_list({}).find("No serial ports"), std::string::npos);
}

}  // namespace
}  // namespace pc::host
