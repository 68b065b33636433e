// The real executables as a user runs them: receiver-sim on a pty, quendal on that pty with a
// key script; start-up reaches the home screen and the power-off path ends both cleanly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pc/video.h"
#include "quendal/ui/font.h"
#include "tests/e2e_quendal/scratch_drive.h"
#include "tests/support/child_process.h"
#include "tests/support/screen_run.h"

namespace {

namespace fs = std::filesystem;

const fs::path kQuendal = fs::path(BINARY_ROOT) / "quendal" / "quendal";
const fs::path kReceiverSim = fs::path(BINARY_ROOT) / "peers" / "receiver" / "receiver-sim";

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

using e2e::Child;

class QuendalEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kQuendal) || !fs::exists(kReceiverSim)) GTEST_SKIP() << "quendal or receiver-sim not built";
        drive_.emplace("quendal-e2e-");
        dir_ = drive_->dir();
    }
    std::optional<e2e::ScratchDrive> drive_;
    fs::path dir_;
};

TEST_F(QuendalEndToEnd, StartsUpToHomeAndPowersOff) {
    Child sim({kReceiverSim.string(), "--pty", "--trace=-"}, dir_);
    ASSERT_TRUE(sim.read_until([](const std::string& o) { return o.find('\n') != std::string::npos; }, 10000))
        << sim.output();
    const std::string pty = sim.output().substr(0, sim.output().find('\n'));
    ASSERT_EQ(pty.rfind("/dev/", 0), 0u) << pty;

    // `idle` waits for the home screen however long start-up takes; then 5 s of status.
    std::ofstream(dir_ / "keys.txt") << "idle\nwait 5\nsnap " << (dir_ / "home").string() << "\nF4\nEnter\nDel\n";
    Child quendal({kQuendal.string(), "--com2=" + pty, "--display=none", "--drive=C:" + (dir_ / "c").string(),
                   "--keys=" + (dir_ / "keys.txt").string(), "--screenshot=" + (dir_ / "last.png").string()},
                  dir_);
    const std::optional<int> status = quendal.wait(60000);
    ASSERT_TRUE(status) << "quendal did not end: " << quendal.output();
    EXPECT_EQ(*status, 0) << quendal.output();
    EXPECT_TRUE(fs::exists(dir_ / "last.png"));

    // The receiver heard the whole start-up, then the outputs switched off and the power-off.
    ASSERT_TRUE(sim.read_until([](const std::string& o) { return o.find("PWOFF") != std::string::npos; }, 5000))
        << sim.output();
    const std::string& trace = sim.output();
    const auto at = [&](const char* what) { return trace.find(what); };
    EXPECT_LT(at("RX $PKVR,HARDRS"), at("RX $PKVR,NAVSEL,2,1"));
    EXPECT_LT(at("RX $PKVR,NAVSEL,2,1"), at("RX $PKVR,OUTMES,3,,-1"));
    EXPECT_LT(at("RX $PKVR,OUTMES,9,,-1"), at("RX $PKVR,PWOFF"));

    // A pty has no DTR: quendal opening the line again stands for the pulse, and the receiver
    // that was powered off answers the next start-up. (It powers off 100 ms after the command;
    // a user takes longer than that to start quendal again.)
    ::usleep(500 * 1000);
    std::ofstream(dir_ / "again.keys") << "wait 5\nsnap " << (dir_ / "again").string() << "\n";
    Child again({kQuendal.string(), "--com2=" + pty, "--display=none", "--drive=C:" + (dir_ / "c").string(),
                 "--keys=" + (dir_ / "again.keys").string()},
                dir_);
    const std::optional<int> again_status = again.wait(60000);
    ASSERT_TRUE(again_status) << "quendal did not end: " << again.output();
    EXPECT_EQ(*again_status, 3) << again.output();  // the key script ran out on the home screen
    const std::vector<std::string> woken = lines_of(read_all(dir_ / "again.txt"));
    ASSERT_EQ(woken.size(), 8u) << again.output();
    EXPECT_NE(woken[0].find("GPS terminal"), std::string::npos) << read_all(dir_ / "again.txt");
    sim.terminate();
    EXPECT_TRUE(sim.wait(5000));

    // The home screen as the program's own snap shows it, against the same start-up in-process
    // on the virtual clock: the same text, but for the clock's row.
    const std::vector<std::string> real = lines_of(read_all(dir_ / "home.txt"));
    peers::receiver::SimConfig config;
    config.utc_start = static_cast<std::int64_t>(std::time(nullptr));  // receiver-sim keeps the host's date
    quendal_test::ScreenRun in_process(config);
    in_process.keys = {"@5000"};
    in_process.run();
    ASSERT_FALSE(in_process.waits.empty());
    const std::vector<std::string> expected =
        lines_of(pc::text_grid_utf8(in_process.waits.back().surface, quendal::program_font()));
    ASSERT_EQ(real.size(), 8u) << read_all(dir_ / "home.txt");
    ASSERT_EQ(expected.size(), 8u);
    for (std::size_t row = 0; row < 8; ++row)
        if (row != 5) {
            EXPECT_EQ(real[row], expected[row]) << "row " << row;
        }
}

// What a byte trace (--trace-bytes) shows went `dir` ("RX" or "TX"), in order.
std::string traced_bytes(const std::string& trace, const std::string& dir = "RX") {
    std::string out;
    std::istringstream in(trace);
    for (std::string time, d, hex; in >> time >> d >> hex;) {
        std::string rest;
        std::getline(in, rest);
        if (d == dir) out.push_back(static_cast<char>(std::stoi(hex, nullptr, 16)));
    }
    return out;
}

// The bytes of a readable trace's escaped text.
std::string unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'r') out += '\r';
        else if (c == 'n') out += '\n';
        else if (c == 't') out += '\t';
        else if (c == '\\') out += '\\';
        else if (c == 'x' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        // "\!" marks a framing error on the byte that follows.
    }
    return out;
}

// The receiver's side of the pty is read as a receiver that frames on LF would: the last
// sentence before quendal ends must arrive with its line feed.
TEST_F(QuendalEndToEnd, LastSentenceArrivesWithItsLineFeed) {
    fs::copy_file(fs::path(SOURCE_ROOT) / "data/drive_c/QUENDAL2.cfg", dir_ / "c" / "QUENDAL2.cfg");
    struct Case {
        const char* name;
        std::vector<std::string> sim_options;
        const char* keys;
        std::string tail;
    };
    const Case cases[] = {
        {"power-off, receiver left on", {}, "F4\nEnter\nEnter\n", "$PKVR,OUTMES,9,,-1*2F\r\n"},
        {"power-off, receiver off", {}, "F4\nEnter\nDel\n", "$PKVR,PWOFF*7B\r\n"},
        {"upload", {"--unconfigured"}, "Enter\n", "$PKVR,COMMNT,0,1,CONFIG PALMTOP QUENDAL2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path bytes = dir_ / "bytes.txt";
        std::vector<std::string> sim_argv{kReceiverSim.string(), "--pty", "--trace-bytes", bytes.string()};
        sim_argv.insert(sim_argv.end(), c.sim_options.begin(), c.sim_options.end());
        Child sim(sim_argv, dir_);
        ASSERT_TRUE(sim.read_until([](const std::string& o) { return o.find('\n') != std::string::npos; }, 10000))
            << sim.output();
        const std::string pty = sim.output().substr(0, sim.output().find('\n'));
        std::ofstream(dir_ / "keys.txt") << "wait 5\n" << c.keys;
        Child quendal({kQuendal.string(), "--com2=" + pty, "--display=none", "--drive=C:" + (dir_ / "c").string(),
                       "--keys=" + (dir_ / "keys.txt").string()},
                      dir_);
        const std::optional<int> status = quendal.wait(60000);
        ASSERT_TRUE(status) << "quendal did not end: " << quendal.output();
        EXPECT_EQ(*status, 0) << quendal.output();
        std::string heard;
        for (int i = 0; i < 50 && !heard.ends_with(c.tail); ++i) {
            ::usleep(100000);
            heard = traced_bytes(read_all(bytes));
        }
        EXPECT_TRUE(heard.ends_with(c.tail)) << heard.substr(heard.size() > 80 ? heard.size() - 80 : 0);
        sim.terminate();
        EXPECT_TRUE(sim.wait(5000));
    }
}

// quendal's readable trace against receiver-sim on a pty: one line per sentence, so that grep
// counts the GGA sentences; the lines hold every byte of the byte trace taken at the same time.
TEST_F(QuendalEndToEnd, TheTraceHasOneLinePerSentence) {
    Child sim({kReceiverSim.string(), "--pty"}, dir_);
    ASSERT_TRUE(sim.read_until([](const std::string& o) { return o.find('\n') != std::string::npos; }, 10000))
        << sim.output();
    const std::string pty = sim.output().substr(0, sim.output().find('\n'));
    std::ofstream(dir_ / "keys.txt") << "idle\nwait 4\nF4\nEnter\nEnter\n";
    Child quendal({kQuendal.string(), "--com2=" + pty, "--display=none", "--drive=C:" + (dir_ / "c").string(),
                   "--keys=" + (dir_ / "keys.txt").string(), "--trace=" + (dir_ / "trace.txt").string(),
                   "--trace-bytes=" + (dir_ / "bytes.txt").string()},
                  dir_);
    const std::optional<int> status = quendal.wait(60000);
    ASSERT_TRUE(status) << quendal.output();
    EXPECT_EQ(*status, 0) << quendal.output();
    sim.terminate();
    sim.wait(5000);

    const std::string bytes = read_all(dir_ / "bytes.txt");
    const std::vector<std::string> lines = lines_of(read_all(dir_ / "trace.txt"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("# quendal-suite trace 1: quendal --com2=" + pty, 0), 0u) << lines[0];
    std::map<std::string, std::string> joined;  // by direction
    int gga_lines = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::istringstream f(lines[i]);
        std::string time, port, kind;
        f >> time >> port >> kind;
        EXPECT_EQ(port, "COM2") << lines[i];
        ASSERT_NE(time.find('.'), std::string::npos) << lines[i];
        EXPECT_EQ(time.size() - time.find('.'), 7u) << lines[i];
        if (kind != "RX" && kind != "TX") continue;
        const std::string text = lines[i].substr(lines[i].find(kind) + 3);
        joined[kind] += unescaped(text);
        if (kind == "RX" && text.find("GGA") != std::string::npos) {
            ++gga_lines;
            EXPECT_TRUE(text.ends_with("\\r\\n")) << "one whole sentence: " << lines[i];
        }
    }
    EXPECT_EQ(joined["RX"], traced_bytes(bytes, "RX"));
    EXPECT_EQ(joined["TX"], traced_bytes(bytes, "TX"));
    int gga_sentences = 0;
    for (std::size_t at = 0; (at = joined["RX"].find("$GPGGA,", at)) != std::string::npos; ++at) ++gga_sentences;
    EXPECT_GE(gga_sentences, 3);
    EXPECT_EQ(gga_lines, gga_sentences);
}

}  // namespace
