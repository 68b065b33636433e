// The real executables with a recorded receiver: receiver-sim --replay on a pty plays a traced
// start-up back, and quendal against it reaches Home with the recorded screen and commands; a
// capture of a real receiver, after that start-up, fills the GGA view with its position.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e_quendal/scratch_drive.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;

const fs::path kQuendal = fs::path(BINARY_ROOT) / "quendal" / "quendal";
const fs::path kReceiverSim = fs::path(BINARY_ROOT) / "peers" / "receiver" / "receiver-sim";
const fs::path kSessions = fs::path(SOURCE_ROOT) / "tests" / "data" / "sessions";

std::vector<std::string> lines_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The commands of a readable trace, each as the trace escapes it (line end included).
std::vector<std::string> commands_of(const fs::path& trace) {
    std::vector<std::string> out;
    for (const std::string& line : lines_of(trace)) {
        std::istringstream in(line);
        std::string time, port, kind, text;
        if (!(in >> time >> port >> kind) || kind != "TX") continue;
        std::getline(in >> std::ws, text);
        out.push_back(text);
    }
    return out;
}

// The rows of snap `name` in a session's expected file, and its commands.
struct Expected {
    std::vector<std::string> snap;
    std::vector<std::string> sent;
};
Expected expected_of(const std::string& session, const std::string& name) {
    Expected e;
    bool in_snap = false, in_sent = false;
    for (const std::string& line : lines_of(kSessions / (session + ".expected"))) {
        if (line.starts_with("snap ")) in_snap = line == "snap " + name;
        if (line == "sent") in_sent = true, in_snap = false;
        if (in_snap && line.starts_with("|")) e.snap.push_back(line.substr(1, line.size() - 2));
        if (in_sent && line.starts_with("> ")) e.sent.push_back(line.substr(2));
    }
    return e;
}

class ReplayEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kQuendal) || !fs::exists(kReceiverSim)) GTEST_SKIP() << "quendal or receiver-sim not built";
        drive_.emplace("quendal-replay-e2e-");
        dir_ = drive_->dir();
    }
    // receiver-sim --pty with `args`, quendal against it with `keys`; quendal's exit status.
    int run(const std::vector<std::string>& args, const std::string& keys) {
        std::vector<std::string> argv{kReceiverSim.string(), "--pty"};
        argv.insert(argv.end(), args.begin(), args.end());
        e2e::Child sim(argv, dir_);
        EXPECT_TRUE(sim.read_until([](const std::string& o) { return o.find('\n') != std::string::npos; }, 10000))
            << sim.output();
        const std::string pty = sim.output().substr(0, sim.output().find('\n'));
        std::ofstream(dir_ / "keys.txt") << keys;
        e2e::Child quendal({kQuendal.string(), "--com2=" + pty, "--display=none", "--drive=C:" + (dir_ / "c").string(),
                            "--keys=" + (dir_ / "keys.txt").string(), "--trace=" + (dir_ / "trace.txt").string()},
                           dir_);
        const std::optional<int> status = quendal.wait(60000);
        EXPECT_TRUE(status) << "quendal did not end: " << quendal.output();
        sim.terminate();
        EXPECT_TRUE(sim.wait(5000));
        return status.value_or(-1);
    }
    std::optional<e2e::ScratchDrive> drive_;
    fs::path dir_;
};

TEST_F(ReplayEndToEnd, ATracedStartUpPlayedBackReachesHomeWithTheSameScreenAndCommands) {
    EXPECT_EQ(run({"--replay=" + (kSessions / "startup-walk.trace").string()},
                  "idle\nsnap " + (dir_ / "home").string() + "\n"),
              3);   // the keys ran out on Home
    const Expected want = expected_of("startup-walk", "home");
    const std::vector<std::string> home = lines_of(dir_ / "home.txt");
    ASSERT_EQ(home.size(), 8u);
    ASSERT_EQ(want.snap.size(), 8u);
    for (std::size_t row = 0; row < 8; ++row)
        if (row != 5) {   // the clock's row moves on with the host's time
            EXPECT_EQ(home[row], want.snap[row]) << "row " << row;
        }
    // Every command of the start-up, as recorded, to its last (the status outputs and NAVSEL).
    const std::vector<std::string> sent = commands_of(dir_ / "trace.txt");
    ASSERT_LE(sent.size(), want.sent.size());
    EXPECT_EQ(sent, std::vector<std::string>(want.sent.begin(), want.sent.begin() + static_cast<long>(sent.size())));
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "$PKVR,NAVSEL,2,1*33\\r\\n");
}

TEST_F(ReplayEndToEnd, ACaptureAfterARecordedStartUpFillsTheGgaView) {
    EXPECT_EQ(run({"--replay=" + (kSessions / "startup-quiet.trace").string(),
                   "--replay=" + (fs::path(SOURCE_ROOT) / "tests/data/nmea/mt3339.nmea").string(), "--loop"},
                  "idle\n1\n1\nwait 2.5s\nsnap " + (dir_ / "gga").string() + "\n"),
              3);
    const std::vector<std::string> gga = lines_of(dir_ / "gga.txt");
    ASSERT_EQ(gga.size(), 8u);
    std::string shown;
    for (const std::string& row : gga) shown += row + "\n";
    EXPECT_NE(shown.find("$GPGGA,2026"), std::string::npos) << shown;   // the capture's time, 20:26
    EXPECT_NE(shown.find("4404.130"), std::string::npos) << shown;      // its latitude
    EXPECT_NE(shown.find("12118.851"), std::string::npos) << shown;     // its longitude
}

}  // namespace
