// PosixSerial over a real pty pair: we hold the master, PosixSerial opens the slave by name.
#include "pc/host/posix_serial.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "pc/host/poll_wait.h"
#include "pc/host/serial_device.h"
#include "pty_helpers.h"

namespace pc::host {
namespace {

using test::idle_until;
using test::read_bytes;
using test::RecordingSink;
using test::write_all;

class PosixSerialTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        auto pty = open_pty(error);
        ASSERT_TRUE(pty) << error;
        master = pty->master_fd;
        slave = pty->slave_name;
    }
    void TearDown() override {
        if (master >= 0) ::close(master);
    }
    std::unique_ptr<PosixSerial> open_slave() {
        std::string error;
        auto s = PosixSerial::open(machine, slave, error);
        EXPECT_TRUE(s) << error;
        return s;
    }
    termios master_view() {
        termios t{};
        tcgetattr(master, &t);
        return t;
    }

    Machine machine{std::make_unique<HostClock>(), std::make_unique<pc::host::PollWait>()};
    int master = -1;
    std::string slave;
};

TEST_F(PosixSerialTest, BytesBothWaysPacedAtTheLineSpeed) {
    auto serial = open_slave();
    ASSERT_TRUE(serial);
    RecordingSink sink(machine);
    serial->attach(&sink);
    LineFormat format;
    format.baud = 19200;
    serial->set_format(format);

    // The far end sends a burst at once; it reaches the sink in order, at the line's pace: a
    // read's bytes are put on the line's timeline since the device was last looked at (here
    // just before), so a burst faster than the line still comes a character time apart. The
    // host's own delays before the first read give some slack.
    std::string burst;
    for (int i = 0; i < 4; ++i) burst += "$PKVR,TEST," + std::to_string(i) + "*00\r\n";
    write_all(master, burst);
    ASSERT_TRUE(idle_until(machine, [&] { return sink.bytes.size() == burst.size(); }));
    EXPECT_EQ(sink.bytes, burst);
    const auto n = static_cast<Micros>(sink.times.size());
    EXPECT_GE(sink.times.back() - sink.times.front(), (n - 17) * format.char_time());

    // Our side sends: the far end reads exactly that, written once the program waits.
    const std::string reply("hello\x00\xff", 7);
    for (char c : reply) serial->transmit(static_cast<std::uint8_t>(c));
    machine.idle();
    EXPECT_EQ(read_bytes(master, reply.size()), reply);
}

// Stands for a UART: holds one received byte until the test reads it.
class HoldingSink final : public SerialSink {
public:
    void receive_byte(std::uint8_t byte, bool) override {
        if (unread) ++overwritten;
        unread = true;
        last = byte;
    }
    void modem_inputs_changed(ModemInputs) override {}
    bool holds_unread() const override { return unread; }
    void line_dropped(std::uint64_t count) override { dropped += count; }
    // Takes the byte, as the program's read of the receive register does.
    bool take(SerialEndpoint& line, std::string& into) {
        if (!unread) return false;
        unread = false;
        into.push_back(static_cast<char>(last));
        line.receiver_emptied();
        return true;
    }
    bool unread = false;
    std::uint8_t last = 0;
    int overwritten = 0;
    std::uint64_t dropped = 0;
};

// How the kernel is asked to wake a reader: at a line feed (every byte kept as it came, none
// taken as an editing or signal character), or once a count of bytes is in.
TEST_F(PosixSerialTest, TheDeviceWakesAReaderAtALineEndOrACountAndKeepsTheBytes) {
    using Wake = SerialDevice::Wake;
    struct Case {
        const char* what;
        Wake wake;
        int count;
        std::string first, last;
    };
    const Case cases[] = {
        {"line end", Wake::LineEnd, 1, std::string("$A\x00\x7f\x03\x04\x15\x17\x1a\r", 10), "\n"},
        {"count", Wake::Count, 6, "abcde", "f"},
        {"every byte", Wake::EveryByte, 1, "", "g"},
    };
    std::string error;
    auto device = SerialDevice::open(slave, error);
    ASSERT_TRUE(device) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(device->wake_at(c.wake, c.count));
        pollfd p{device->fd(), POLLIN, 0};
        write_all(master, c.first);
        EXPECT_EQ(poll(&p, 1, 100), 0) << "woken before the line end or the count";
        write_all(master, c.last);
        ASSERT_EQ(poll(&p, 1, 2000), 1);
        // Back to every byte, so one read takes all (a line-end device hands over a line a read).
        ASSERT_TRUE(device->wake_at(Wake::EveryByte));
        EXPECT_EQ(read_bytes(device->fd(), c.first.size() + c.last.size()), c.first + c.last);
    }
    // The format is untouched: still raw, nothing echoed back to the far end.
    pollfd echo{master, POLLIN, 0};
    EXPECT_EQ(poll(&echo, 1, 50), 0);
}

TEST_F(PosixSerialTest, AByteWaitsForTheReadOfTheOneBefore) {
    auto serial = open_slave();
    ASSERT_TRUE(serial);
    HoldingSink sink;
    serial->attach(&sink);
    serial->set_format(LineFormat{115200, 8, 'N', 1});
    // A frame in one write, and a host that stalls on every byte and reads only now and then:
    // nothing is overwritten, nothing lost, and the order holds.
    std::string frame;
    for (int i = 0; i < 1028; ++i) frame.push_back(static_cast<char>(i * 7));
    serial->set_delivery_stall(20);
    write_all(master, frame);
    std::string got;
    int turn = 0;
    ASSERT_TRUE(idle_until(machine, [&] {
        if (++turn % 3 == 0) sink.take(*serial, got);
        machine.scheduler().schedule_at(machine.now() + 100, [] {});  // the program's next look
        return got.size() == frame.size();
    })) << got.size();
    EXPECT_EQ(got, frame);
    EXPECT_EQ(sink.overwritten, 0);
    EXPECT_EQ(serial->dropped(), 0u);
}

TEST_F(PosixSerialTest, AFloodKeepsAFewSecondsOfLineTimeAndFreshBytesFollow) {
    auto serial = open_slave();
    ASSERT_TRUE(serial);
    HoldingSink sink;
    serial->attach(&sink);
    const LineFormat format{38400, 8, 'N', 1};
    serial->set_format(format);
    // The program is busy while far more than the queue's worth arrives: the excess is dropped
    // and counted (the sink hears of it as an overrun); what was kept is a few seconds' worth.
    const std::string flood(60000, 'x');
    std::size_t written = 0;
    ASSERT_TRUE(idle_until(machine, [&] {
        // The pty holds only a few KB: write what it takes, and let the line read it.
        if (written < flood.size()) {
            const ssize_t n = ::write(master, flood.data() + written, flood.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
        }
        return written == flood.size();
    }));
    for (int i = 0; i < 5; ++i) machine.idle();
    EXPECT_EQ(sink.dropped, serial->dropped());
    const std::uint64_t dropped = serial->dropped();
    const std::uint64_t kept = flood.size() - dropped;
    EXPECT_GE(kept, 4096u);
    EXPECT_LE(kept, static_cast<std::uint64_t>(4 * kMicrosPerSecond / format.char_time()));
    // Fresh bytes after the flood arrive once what was kept has been read.
    write_all(master, "$FRESH\r\n");
    std::string got;
    ASSERT_TRUE(idle_until(machine, [&] {
        sink.take(*serial, got);
        return got.ends_with("$FRESH\r\n");
    })) << got.size();
    EXPECT_EQ(got.size(), kept + 8);
    EXPECT_EQ(sink.overwritten, 0);
}

TEST_F(PosixSerialTest, FormatIsVisibleOnTheMaster) {
    auto serial = open_slave();
    ASSERT_TRUE(serial);
    // A pty always keeps 8 data bits and no parity; speed and stop bits show through.
    struct Case {
        LineFormat format;
        speed_t speed;
        bool two_stop;
    };
    const Case cases[] = {
        {{9600, 8, 'N', 1}, B9600, false},
        {{115200, 8, 'N', 1}, B115200, false},
        {{2400, 7, 'E', 2}, B2400, true},
        {{16457, 8, 'N', 1}, B19200, false},  // divisor 7: the nearest standard rate
    };
    for (const Case& c : cases) {
        serial->set_format(c.format);
        termios t = master_view();
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.format.baud;
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop) << c.format.baud;
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw mode";
    }
}

TEST_F(PosixSerialTest, PtyHasNoModemLinesSoCtsAndDsrReadAsserted) {
    auto serial = open_slave();
    ASSERT_TRUE(serial);
    serial->set_modem_outputs(true, true);
    serial->set_modem_outputs(false, false);
    ModemInputs in = serial->modem_inputs();
    EXPECT_TRUE(in.cts);
    EXPECT_TRUE(in.dsr);
}

TEST_F(PosixSerialTest, SecondOpenIsRefusedWhileTheFirstHoldsTheLock) {
    auto first = open_slave();
    ASSERT_TRUE(first);
    std::string error;
    EXPECT_FALSE(PosixSerial::open(machine, slave, error));
    EXPECT_NE(error.find(slave), std::string::npos) << error;
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
    first.reset();
    EXPECT_TRUE(PosixSerial::open(machine, slave, error)) << error;
}

TEST_F(PosixSerialTest, OpenErrorsNameTheDeviceAndTheFix) {
    std::string error;
    EXPECT_FALSE(PosixSerial::open(machine, "/dev/ttyNOSUCH-port", error));
    EXPECT_NE(error.find("/dev/ttyNOSUCH-port"), std::string::npos) << error;
    EXPECT_NE(error.find("no such"), std::string::npos) << error;

    std::string file = std::string(BINARY_ROOT) + "/pc_host_not_a_tty.txt";
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_TRUE(f);
    std::fclose(f);
    EXPECT_FALSE(PosixSerial::open(machine, file, error));
    EXPECT_NE(error.find("not a serial device"), std::string::npos) << error;
    std::filesystem::remove(file);
}

TEST_F(PosixSerialTest, SettingsAreRestoredOnClose) {
    termios before = master_view();
    before.c_lflag |= ICANON | ECHO;
    cfsetospeed(&before, B1200);
    cfsetispeed(&before, B1200);
    ASSERT_EQ(tcsetattr(master, TCSANOW, &before), 0);
    {
        auto serial = open_slave();
        ASSERT_TRUE(serial);
        serial->set_format(LineFormat{57600, 8, 'N', 1});
        termios during = master_view();
        EXPECT_EQ(cfgetospeed(&during), B57600);
        // A last byte is not thrown away by the close.
        serial->transmit('Z');
    }
    termios after = master_view();
    EXPECT_EQ(cfgetospeed(&after), B1200);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO));
    EXPECT_EQ(read_bytes(master, 1), "Z");
}

TEST(PosixSerialPty, NewPtyCarriesBytesFromItsSlave) {
    Machine machine{std::make_unique<HostClock>(), std::make_unique<pc::host::PollWait>()};
    std::string error;
    auto serial = PosixSerial::open_new_pty(machine, error);
    ASSERT_TRUE(serial) << error;
    ASSERT_EQ(serial->path().rfind("/dev/pts/", 0), 0u) << serial->path();
    RecordingSink sink(machine);
    serial->attach(&sink);
    int other = ::open(serial->path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    write_all(other, "ping");
    EXPECT_TRUE(idle_until(machine, [&] { return sink.bytes == "ping"; })) << sink.bytes;
    serial->transmit('!');
    machine.idle();
    EXPECT_EQ(read_bytes(other, 1), "!");
    // The other program leaving does not make the line spin or fail.
    ::close(other);
    for (int i = 0; i < 3; ++i) machine.idle();
    ::close(::open(serial->path().c_str(), O_RDWR | O_NOCTTY));
}

}  // namespace
}  // namespace pc::host
