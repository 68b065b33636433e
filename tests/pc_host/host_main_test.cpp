// host_main in-process with small programs: the ways a run is refused before it starts, the
// lazily opened default port, the screenshot, and a built-in peer with a trace.
#include "pc/host/host_main.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "pc/host/exit_status.h"
#include "pc/host/posix_serial.h"
#include "pc/machine.h"
#include "pty_helpers.h"

namespace pc::host {
namespace {

namespace fs = std::filesystem;

// Runs host_main inside the test process with small lambdas as programs, and checks the exit
// status, the captured streams and the files left behind. run_host turns a list of arguments into
// a command line and gives back a Result; the fixture adds a folder for each test and the flag
// `ran`, which tells whether the program body was entered. Refusal tests look at the status, the
// message and that flag. The later tests drive the machine's keyboard, screen and serial ports
// from inside the program body, then read the dumps, traces or pty once run_host has returned.
ProgramInfo info() {
    ProgramInfo i;
    i.name = "prog";
    i.version = "1.0";
    i.default_display = "none";
    return i;
}

// run_host fills this with a braced list, so the order status, err, out matters: swapping the two
// strings would still compile.
struct Result {
    int status;
    std::string err;
    std::string out;
};

// Puts "prog" in front as argv[0] and "--display=none" at the end, so no test needs a screen. A
// "--" in `args` would turn that last option into an argument of the program.
Result run_host(std::vector<std::string> args, const ProgramInfo& i, const ProgramMain& main,
                const PeerFactory& peers = {}) {
    args.insert(args.begin(), "prog");
    args.push_back("--display=none");
    std::vector<char*> argv;
    // The pointers go into the strings of `args`, which is why it is taken by value and must not
    // change after this loop.
    for (std::string& a : args) argv.push_back(a.data());
    // Google Test allows one capture per stream at a time, so both are ended right after the call
    // and before the next run_host.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    int status = host_main(static_cast<int>(argv.size()), argv.data(), i, main, peers);
    std::string out = testing::internal::GetCapturedStdout();
    return {status, testing::internal::GetCapturedStderr(), out};
}

std::string slurp(const fs::path& p) {
    // A file that cannot be opened reads as an empty string, so it is the caller's check of the
    // text that fails.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The folder is emptied before a test and not after it, so what a run wrote stays there to be
// looked at.
class HostMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder carries the test's name, which keeps tests of this fixture out of each
        // other's files.
        dir = fs::path(BINARY_ROOT) / "pc_host_tmp" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Output of an earlier run has to go: an old shot.png or t.log could satisfy a check
        // although nothing was written this time.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    fs::path dir;
    // Only ever set by returns(), never cleared there; a test that loops over runs has to reset it
    // itself.
    bool ran = false;
    // The lambda keeps `this`, so it may only be used while the fixture lives. The status it
    // returns is picked to differ from what a refused run gives.
    ProgramMain returns(int status) {
        return [this, status](Machine&, const std::vector<std::string>&) {
            ran = true;
            return status;
        };
    }
};

TEST_F(HostMainTest, ProgramGetsItsArgumentsAndItsStatusIsReturned) {
    std::vector<std::string> seen;
    Result r = run_host({"2", "--trace=" + (dir / "t.log").string(), "/q"}, info(),
                        [&](Machine&, const std::vector<std::string>& args) {
        seen = args;
        return 7;
    });
    EXPECT_EQ(r.status, 7);
    // The trace option and the display option added by run_host are both taken out; the rest keeps
    // its order.
    EXPECT_EQ(seen, (std::vector<std::string>{"2", "/q"}));
}

TEST_F(HostMainTest, RefusedBeforeTheProgramRuns) {
    std::ofstream(dir / "bad.keys") << "Enter\nNoSuchKey\n";
    std::ofstream(dir / "not-a-tty") << "plain file";
    struct Case {
        std::vector<std::string> args;
        // In the cases below 64 goes with a bad command line or key file, 66 with something named
        // that is not there, 69 with a file that is no serial device, and 74 with an output that
        // cannot be created.
        int status;
        // Pieces that must all occur in the message, in any order.
        std::vector<std::string> says;
    };
    // Host failures exit outside every program's own table.
    const std::vector<Case> cases = {
        {{"--keys=" + (dir / "bad.keys").string()}, 64, {"bad.keys", "line 2", "NoSuchKey"}},
        {{"--keys=" + (dir / "missing.keys").string()}, 66, {"missing.keys"}},
        {{"--screenshot=" + (dir / "no-such-dir" / "shot.png").string()}, 74, {"shot.png", "No such file"}},
        {{"--dump-text=" + (dir / "no-such-dir" / "screen.txt").string()}, 74, {"screen.txt", "No such file"}},
        {{"--trace=" + (dir / "no-such-dir" / "t.log").string()}, 74, {"t.log"}},
        {{"--com1=/dev/ttyNOSUCH-port"}, 66, {"COM1", "/dev/ttyNOSUCH-port", "no such serial device"}},
        {{"--com1=" + (dir / "not-a-tty").string()}, 69, {"COM1", "not-a-tty", "not a serial device"}},
        {{"--com2=sim"}, 64, {"--com2=sim", "no built-in peer"}},
        {{"--drive=C:" + (dir / "absent").string()}, 66, {"drive C", "absent"}},
        {{"--frobnicate"}, 64, {"prog: unknown option --frobnicate\n"}},
        {{"--scale", "0"}, 64, {"prog: --scale: bad value '0'"}},
    };
    for (const Case& c : cases) {
        ran = false;
        // The program would return 0, which no case expects, so a run let through by mistake shows
        // in the status as well as in `ran`.
        Result r = run_host(c.args, info(), returns(0));
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_FALSE(ran) << c.args[0];
        // One newline means the message stands alone, without the usage line that follows a
        // refusal by check_arguments.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one message: " << r.err;
        for (const std::string& s : c.says) EXPECT_NE(r.err.find(s), std::string::npos) << c.args[0] << ": " << r.err;
    }
    // A missing folder for an output file is reported, not created.
    EXPECT_FALSE(fs::exists(dir / "no-such-dir"));
}

TEST_F(HostMainTest, TheProgramsOwnArgumentCheckRefusesWithTheUsageLine) {
    ProgramInfo i = info();
    i.usage = "[1]";
    // An empty string accepts the command line; other text becomes the message. The check sees the
    // arguments after the host's options are gone, so the added --display=none does not count:
    // {"1", "2"} has size 2 and is refused, {"1"} has size 1 and passes.
    i.check_arguments = [](const HostOptions& o) -> std::string {
        return o.dos_args.size() > 1 ? "one argument at most" : "";
    };
    Result refused = run_host({"1", "2"}, i, returns(0));
    EXPECT_EQ(refused.status, kExitUsage);
    // Has to be checked before the second run, which sets the flag.
    EXPECT_FALSE(ran);
    EXPECT_EQ(refused.err, "prog: one argument at most\nUsage: prog [HOST OPTIONS] [1]\n");
    Result taken = run_host({"1"}, i, returns(5));
    EXPECT_EQ(taken.status, 5);
    EXPECT_TRUE(ran);
}

TEST_F(HostMainTest, APeerThatCannotBeMadeRefusesTheRunWithItsReason) {
    ran = false;
    const PeerFactory broken = [](int, const HostOptions&) -> std::unique_ptr<PeerCore> {
        // The text of the exception is what the user reads after "--com1=sim: ".
        throw std::runtime_error("folder /x does not exist");
    };
    Result r = run_host({"--com1=sim"}, info(), returns(0), broken);
    // With a factory that fails the status is 66; with no factory at all, as in the --com2=sim
    // case above, it is 64.
    EXPECT_EQ(r.status, 66);
    EXPECT_FALSE(ran);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("--com1=sim: folder /x does not exist"), std::string::npos) << r.err;
}

TEST_F(HostMainTest, HelpVersionAndTheOptionTable) {
    for (const char* h : {"--help", "-h"}) {
        // The program would return 9, so a status of 0 shows that host_main answered by itself.
        Result help = run_host({h}, info(), returns(9));
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find("--com1=DEV"), std::string::npos);
    }
    for (const char* v : {"--version", "-V"}) {
        Result version = run_host({v}, info(), returns(9));
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, "prog 1.0\n");
    }
    Result page = run_host({"--print-options=scdoc"}, info(), returns(9));
    EXPECT_EQ(page.status, 0);
    EXPECT_NE(page.out.find("*--com1*=_DEV_, *--com2*=_DEV_"), std::string::npos) << page.out;
    Result completion = run_host({"--print-options", "completion"}, info(), returns(9));
    EXPECT_NE(completion.out.find("--com1= DEV pty sim none\n"), std::string::npos) << completion.out;
    // One check covers all the runs above, since nothing clears the flag between them.
    EXPECT_FALSE(ran);
}

TEST_F(HostMainTest, DefaultPortIsOpenedOnlyWhenTheProgramUsesIt) {
    ProgramInfo i = info();
    // A device that does not exist makes the moment of opening visible: the run fails just then.
    i.default_com = {"/dev/ttyNOSUCH-default", "", "", ""};
    Result unused = run_host({}, i, [](Machine& m, const std::vector<std::string>&) {
        // 0x2FD is COM2's base 0x2F8 plus 5, so COM1 and its default stay untouched.
        m.inb(0x2FD);  // another port: nothing there
        return 0;
    });
    EXPECT_EQ(unused.status, 0) << unused.err;
    EXPECT_EQ(unused.err, "");

    bool after = false;
    Result used = run_host({}, i, [&](Machine& m, const std::vector<std::string>&) {
        // 0x3FB is COM1's base 0x3F8 plus 3. This first access opens the port, and the failure
        // ends the program inside outb, so the next line is not reached.
        m.outb(0x3FB, 0x83);  // LCR of COM1
        after = true;
        return 0;
    });
    EXPECT_EQ(used.status, 66);
    EXPECT_FALSE(after);
    EXPECT_NE(used.err.find("COM1: /dev/ttyNOSUCH-default"), std::string::npos) << used.err;
}

TEST_F(HostMainTest, ScreenshotIsTheLastScreenThatWaitedForAKey) {
    // The "idle" line gives no key press of its own: the first read_key already returns the 'a'.
    std::ofstream(dir / "k.keys") << "idle\na\n";
    Surface waited;
    FontRows font{};
    // These rows serve twice, as the font's glyph and as the image drawn below, which is how the
    // text dump can find an 'A' on the screen.
    font['A'] = {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00};
    Result r = run_host({"--keys=" + (dir / "k.keys").string(), "--screenshot=" + (dir / "shot.png").string(),
                         "--dump-text=" + (dir / "screen.txt").string()},
                        info(), [&](Machine& m, const std::vector<std::string>&) {
                            m.video().set_text_font(font);
                            // Pixel (16, 8) is column 2 of row 1 in cells of 8 by 8, where the
                            // dump must show the letter.
                            m.video().put_image(16, 8, Image::from_rows(8, 8, font['A']), PutAction::Overwrite);
                            // Reaching to 9, the box fills cell (0, 0) and spills over into its
                            // right, lower and diagonal neighbours, giving the blank and the three
                            // question marks expected below.
                            m.video().rectangle(0, 0, 9, 9, true);
                            // Taken right before read_key, as the picture the PNG has to match.
                            waited = m.video().surface();
                            KeyPress k = m.keyboard().read_key();
                            m.video().rectangle(100, 10, 120, 40, true);  // drawn after the last wait
                            return k.ascii == 'a' ? 0 : 1;
                        });
    EXPECT_EQ(r.status, 0) << r.err;
    // The PNG is the waited screen, pixel for pixel.
    png_image image{};
    // libpng's simplified reader wants the version set before the file is opened, and the format
    // after that but before the pixels are read.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir / "shot.png").c_str()));
    image.format = PNG_FORMAT_GRAY;
    // The size macro uses the image's width, height and format, so it only holds once the format
    // is set. Grey gives one byte per pixel.
    std::vector<std::uint8_t> grey(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr));
    // Guards the indexing in the loop below, which assumes rows of 240 bytes.
    ASSERT_EQ(grey.size(), 240u * 64u);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 240; ++x)
            ASSERT_EQ(grey[static_cast<std::size_t>(y * 240 + x)], waited.pixel(x, y) ? 0 : 255);
    // The text dump is the same screen read back: the glyph, and the filled corner (an all-ink
    // cell reads as an inverted blank, the cells it covers in part as no glyph).
    const std::string text = slurp(dir / "screen.txt");
    // A row of the dump is 240 / 8 = 30 cells and a newline, 31 characters, so the second row
    // starts at 31.
    EXPECT_EQ(text.substr(0, 31), " ?" + std::string(28, ' ') + "\n") << text;
    EXPECT_EQ(text.substr(31, 31), "??A" + std::string(27, ' ') + "\n") << text;
}

// Sends "hi" as soon as it is plugged in.
class Greeter final : public PeerCore {
public:
    void on_bytes(std::span<const std::uint8_t>, std::int64_t) override {}
    void on_modem_lines(bool, bool, std::int64_t) override {}
    // With no wakeup asked for, the greeting is all this peer ever sends.
    std::optional<std::int64_t> next_wakeup() const override { return std::nullopt; }
    void on_wakeup(std::int64_t) override {}

protected:
    void on_attached() override {
        const std::uint8_t hi[] = {'h', 'i'};
        out().write(hi);
    }
};

TEST_F(HostMainTest, SimPortRunsTheBuiltInPeerAndTheTraceRecordsIt) {
    // No port has index -1, so the value would show that the factory was not called.
    int asked_for = -1;
    PeerFactory peers = [&](int index, const HostOptions&) -> std::unique_ptr<PeerCore> {
        asked_for = index;
        return std::make_unique<Greeter>();
    };
    std::string got;
    Result r = run_host(
        {"--com2=sim", "--trace=" + (dir / "t.log").string(), "--trace-bytes=" + (dir / "b.log").string()}, info(),
        [&](Machine& m, const std::vector<std::string>&) {
        const std::uint16_t base = 0x2F8;
        m.outb(base + 3, 0x83);  // divisor latch: 9600 baud
        // The divisor counts down from 115200: 115200 / 12 = 9600. The word write fills the low
        // byte at base and the high byte at base + 1.
        m.outw(base, 12);
        // Clearing the top bit turns base back into the data register; until then a read there
        // would give the divisor.
        m.outb(base + 3, 0x03);  // 8N1
        std::int32_t start = m.elapsed_ms();
        // The limit of 5000 ms lets a lost byte fail the check on `got` instead of hanging the
        // test.
        while (got.size() < 2 && m.elapsed_ms() - start < 5000) {
            // Bit 0 of the line status says a byte has come in; reading base takes it.
            if (m.inb(base + 5) & 1) got += static_cast<char>(m.inb(base));
            else m.idle();
        }
        return 0;
        },
        peers);
    EXPECT_EQ(r.status, 0) << r.err;
    // Ports are counted from 0, so COM2 is 1.
    EXPECT_EQ(asked_for, 1);
    EXPECT_EQ(got, "hi");
    // The same line in both forms: byte by byte, and as text (the two bytes meet no LF: a
    // partial line once the program has ended).
    std::string bytes = slurp(dir / "b.log");
    EXPECT_NE(bytes.find(" RX 68 h\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find(" RX 69 i\n"), std::string::npos) << bytes;
    std::string trace = slurp(dir / "t.log");
    // rfind from position 0 can only match at the very start, so the header must be the first
    // thing in the file.
    EXPECT_EQ(trace.rfind("# quendal-suite trace 1: ", 0), 0u) << trace;
    EXPECT_NE(trace.find(" COM2 SPEED 9600 8N1\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find(" COM2 RX hi\n"), std::string::npos) << trace;
}

TEST_F(HostMainTest, DevicePortCarriesTheProgramsBytesBothWays) {
    std::string error;
    auto pty = open_pty(error);
    ASSERT_TRUE(pty) << error;
    // What came before the port was opened is stale and thrown away.
    test::write_all(pty->master_fd, "stale");
    std::string got;
    Result r = run_host({"--com1=" + pty->slave_name}, info(), [&](Machine& m, const std::vector<std::string>&) {
        const std::uint16_t base = 0x3F8;
        m.outb(base + 3, 0x83);
        m.outw(base, 1);  // 115200 baud
        m.outb(base + 3, 0x03);
        // Written from inside the program, when the port is already open, so these bytes are not
        // thrown away with the stale ones.
        test::write_all(pty->master_fd, "ok");
        std::int32_t start = m.elapsed_ms();
        while (got.size() < 2 && m.elapsed_ms() - start < 5000) {
            if (m.inb(base + 5) & 1) got += static_cast<char>(m.inb(base));
            else m.idle();
        }
        for (char c : std::string("hi")) {
            while (!(m.inb(base + 5) & 0x20)) m.idle();
            // Each byte waits until bit 0x20 says the transmit register is empty, or it could
            // overwrite the one before.
            m.outb(base, static_cast<std::uint8_t>(c));
        }
        while (!(m.inb(base + 5) & 0x40)) m.idle();  // the last byte has left
        return 0;
    });
    EXPECT_EQ(r.status, 0) << r.err;
    // Had the stale bytes survived, the loop would have stopped at "st".
    EXPECT_EQ(got, "ok");
    // Read after host_main has returned, so what the program sent must outlast the closing of the
    // port.
    EXPECT_EQ(test::read_bytes(pty->master_fd, 2), "hi");
    ::close(pty->master_fd);
}

}  // namespace
}  // namespace pc::host
