// The real executables with a recorded receiver: receiver-sim --replay on a pty plays a traced
// start-up back, and quendal against it reaches Home with the recorded screen and commands; a
// capture of a real receiver, after that start-up or alone (the simulated receiver answering
// the start-up), fills the GGA view with its position.
#include <gtest/gtest.h>

#include <algorithm>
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
    // receiver-sim --pty with `args`, quendal against it with `keys` (and `more` options);
    // quendal's exit status. What receiver-sim wrote is left in sim_output_.
    int run(const std::vector<std::string>& args, const std::string& keys, const std::vector<std::string>& more = {}) {
        std::vector<std::string> argv{kReceiverSim.string(), "--pty"};
        argv.insert(argv.end(), args.begin(), args.end());
        e2e::Child sim(argv, dir_);
        EXPECT_TRUE(sim.read_until([](const std::string& o) { return o.find('\n') != std::string::npos; }, 10000))
            << sim.output();
        const std::string pty = sim.output().substr(0, sim.output().find('\n'));
        std::ofstream(dir_ / "keys.txt") << keys;
        std::vector<std::string> q{kQuendal.string(),
                                   "--com2=" + pty,
                                   "--display=none",
                                   "--drive=C:" + (dir_ / "c").string(),
                                   "--keys=" + (dir_ / "keys.txt").string(),
                                   "--trace=" + (dir_ / "trace.txt").string()};
        q.insert(q.end(), more.begin(), more.end());
        e2e::Child quendal(q, dir_);
        const std::optional<int> status = quendal.wait(60000);
        EXPECT_TRUE(status) << "quendal did not end: " << quendal.output();
        sim.terminate();
        EXPECT_TRUE(sim.wait(5000));
        sim_output_ = sim.output();
        return status.value_or(-1);
    }
    std::optional<e2e::ScratchDrive> drive_;
    fs::path dir_;
    std::string sim_output_;
};

TEST_F(ReplayEndToEnd, ATracedStartUpPlayedBackReachesHomeWithTheSameScreenAndCommands) {
    EXPECT_EQ(run({"--replay=" + (kSessions / "startup-walk.trace").string()},
                  "idle\nsnap " + (dir_ / "home").string() + "\n"),
              3);  // the keys ran out on Home
    const Expected want = expected_of("startup-walk", "home");
    const std::vector<std::string> home = lines_of(dir_ / "home.txt");
    ASSERT_EQ(home.size(), 8u);
    ASSERT_EQ(want.snap.size(), 8u);
    for (std::size_t row = 0; row < 8; ++row)
        if (row != 5) {  // the clock's row moves on with the host's time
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
    EXPECT_NE(shown.find("$GPGGA,2026"), std::string::npos) << shown;  // the capture's time, 20:26
    EXPECT_NE(shown.find("4404.130"), std::string::npos) << shown;     // its latitude
    EXPECT_NE(shown.find("12118.851"), std::string::npos) << shown;    // its longitude
}

// The GGA view's five rows for a GGA sentence as the screen lays it out: each field padded to
// its width (cut where it is longer), from column 3, 25 characters shown.
std::vector<std::string> gga_rows(const std::string& sentence) {
    std::vector<std::string> f;
    std::istringstream in(sentence.substr(0, sentence.find('*')));
    for (std::string field; std::getline(in, field, ',');) f.push_back(field);
    f.resize(15);
    const auto pad = [](const std::string& v, std::size_t width) {
        return v.size() >= width ? v : std::string(width - v.size(), ' ') + v;
    };
    const std::string rows[5] = {
        "$" + pad(f[0].substr(1), 5) + "," + pad(f[1], 9) + ",", pad(f[2], 11) + "," + pad(f[3], 1) + ",",
        pad(f[4], 11) + "," + pad(f[5], 1) + ",",
        pad(f[6], 1) + "," + pad(f[7], 2) + "," + pad(f[8], 3) + "," + pad(f[9], 4) + ",",
        pad(f[10], 1) + "," + pad(f[11], 4) + "," + pad(f[12], 1) + "," + pad(f[13], 3) + "," + pad(f[14], 4)};
    std::vector<std::string> out;
    for (const std::string& r : rows) {
        std::string row = "   " + r.substr(0, 28);
        row = row.substr(0, 28);
        out.push_back(row + std::string(28 - row.size(), ' '));
    }
    return out;
}

// The rows of a screen without the status column (its last two characters), which shows the
// receiver's status sentences.
std::vector<std::string> without_status(const std::vector<std::string>& screen) {
    std::vector<std::string> out;
    for (const std::string& row : screen) out.push_back(row.substr(0, 28));
    return out;
}

// What quendal showed of capture `name` (tests/data/nmea/NAME.nmea) played alone: Home (the
// snap `home`) with the receiver the simulator identifies as, as in the capture's session (whose
// start-up answers came from it), and the GGA view (the text dump `gga`) with the session's frame
// and title and one of the capture's own fixes, laid out as the session shows its fix.
void expect_capture_shown(const std::string& name, const fs::path& home_file, const fs::path& gga_file) {
    SCOPED_TRACE(name);
    std::vector<std::vector<std::string>> fixes;
    for (const std::string& line : lines_of(fs::path(SOURCE_ROOT) / "tests/data/nmea" / (name + ".nmea")))
        if (line.size() > 6 && line.compare(3, 3, "GGA") == 0) fixes.push_back(gga_rows(line));
    ASSERT_FALSE(fixes.empty());
    const Expected want = expected_of("capture-" + name, "gga-view");
    ASSERT_EQ(want.snap.size(), 8u);
    const std::vector<std::string> want_rows = without_status(want.snap);
    const std::vector<std::string> want_fix(want_rows.begin() + 2, want_rows.begin() + 7);
    ASSERT_NE(std::find(fixes.begin(), fixes.end(), want_fix), fixes.end())
        << "the layout is not the view's: " << want_fix[0];

    const std::vector<std::string> home = lines_of(home_file);
    const Expected want_home = expected_of("capture-" + name, "home");
    ASSERT_EQ(home.size(), 8u);
    ASSERT_EQ(want_home.snap.size(), 8u);
    for (std::size_t row = 0; row < 3; ++row) EXPECT_EQ(home[row], want_home.snap[row]) << "home row " << row;

    const std::vector<std::string> gga = without_status(lines_of(gga_file));
    ASSERT_EQ(gga.size(), 8u);
    for (std::size_t row : {0u, 1u, 7u}) EXPECT_EQ(gga[row], want_rows[row]) << "row " << row;
    const std::vector<std::string> shown(gga.begin() + 2, gga.begin() + 7);
    EXPECT_NE(std::find(fixes.begin(), fixes.end(), shown), fixes.end()) << shown[0] << "\n"
                                                                         << shown[1] << "\n"
                                                                         << shown[2] << "\n"
                                                                         << shown[3] << "\n"
                                                                         << shown[4];
}

const char* const kToTheGgaView = "idle\nsnap home\n1\n1\nwait 2.5s\n";  // the keys run out there

TEST_F(ReplayEndToEnd, ACaptureAloneTakesQuendalThroughItsStartUpToItsPositionOnTheGgaView) {
    // Two layouts: full-width fields, and short ones the view pads. (The GN capture sends more
    // than 9600 baud carries, and every answer would wait behind a second of its sentences.)
    for (const std::string capture : {"mt3339", "navika-100-fix"}) {
        fs::remove(dir_ / "home.txt");
        fs::remove(dir_ / "gga.txt");
        EXPECT_EQ(run({"--replay=" + (fs::path(SOURCE_ROOT) / "tests/data/nmea" / (capture + ".nmea")).string()},
                      kToTheGgaView, {"--dump-text=" + (dir_ / "gga.txt").string()}),
                  3)
            << capture;
        // Every command was answered, by the simulated receiver.
        EXPECT_EQ(sim_output_.find("no recorded answer"), std::string::npos) << sim_output_;
        expect_capture_shown(capture, dir_ / "home.txt", dir_ / "gga.txt");
    }
}

TEST_F(ReplayEndToEnd, QuendalPlaysACaptureAloneInProcessTheSame) {
    std::ofstream(dir_ / "keys.txt") << kToTheGgaView;
    e2e::Child quendal(
        {kQuendal.string(), "--com2=replay:" + (fs::path(SOURCE_ROOT) / "tests/data/nmea/mt3339.nmea").string(),
         "--display=none", "--drive=C:" + (dir_ / "c").string(), "--keys=" + (dir_ / "keys.txt").string(),
         "--dump-text=" + (dir_ / "gga.txt").string()},
        dir_);
    EXPECT_EQ(quendal.wait(60000), std::optional<int>(3)) << quendal.output();
    EXPECT_EQ(quendal.output().find("no recorded answer"), std::string::npos) << quendal.output();
    expect_capture_shown("mt3339", dir_ / "home.txt", dir_ / "gga.txt");
}

}  // namespace
