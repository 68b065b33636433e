// Replays every recorded session of tests/data/sessions: NAME.trace plays the receiver's side
// on COM2 (each command answered as recorded), NAME.keys types, and what quendal shows at each
// snap, the exit status, the received lines it threw away and every command it sent must be
// NAME.expected line for line. A failure names the first line that differs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pc/host/key_script.h"
#include "pc/host/posix_files.h"
#include "pc/machine.h"
#include "pc/null_modem.h"
#include "pc/peer.h"
#include "pc/run.h"
#include "pc/trace.h"
#include "pc/video.h"
#include "peers/receiver/replay_receiver.h"
#include "quendal/app/program.h"
#include "quendal/ui/font.h"

namespace {

namespace fs = std::filesystem;

// Built from the source root, so the tests find the data whatever directory they are started in.
const fs::path kSessions = fs::path(SOURCE_ROOT) / "tests" / "data" / "sessions";

// The quendal sessions: the traces whose writer's header names quendal (ostrxfr's lie beside them).
std::vector<std::string> session_names() {
    std::vector<std::string> names;
    // With an error code a missing directory gives an empty list instead of an exception. The
    // count in the last test then reports it.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(kSessions, ec)) {
        if (e.path().extension() != ".trace") continue;
        std::ifstream in(e.path());
        std::string first;
        std::getline(in, first);
        // The file name without its extension is the session's name, shared by its .keys and
        // .expected files. The space after the program's name keeps longer names from matching.
        if (first.starts_with("# quendal-suite trace 1: quendal ")) names.push_back(e.path().stem().string());
    }
    // Directory order is not defined; sorting keeps the order of the tests stable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_all(const fs::path& path) {
    // Binary mode keeps the bytes as they are in the file. A file that cannot be opened reads as
    // empty text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // The newline is dropped and one at the very end adds no empty line, but empty lines in
    // between are kept: "a\n\nb\n" gives "a", "" and "b".
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A command as the expected file shows it: the trace's escapes.
std::string escaped(std::string_view bytes) {
    std::string out;
    // Taken as unsigned so that bytes from 0x80 up are not negative, which would upset both the
    // range check and the hex digits.
    for (unsigned char c : bytes) {
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                // Room for the backslash, the x, two digits and the closing zero: byte 2 becomes
                // \x02.
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    return out;
}

// A temporary drive C: holding the shipped files (language file, receiver script).
struct ScratchDrive {
    // The program runs on copies, so whatever a session writes or changes never touches the
    // shipped files or another session. Subdirectories are not copied.
    ScratchDrive() {
        std::random_device seed;
        // The random numbers keep tests that run at the same time in different processes apart.
        path = fs::temp_directory_path() / ("quendal-session-" + std::to_string(seed()) + std::to_string(seed()));
        fs::create_directories(path);
        for (const auto& e : fs::directory_iterator(fs::path(SOURCE_ROOT) / "data" / "drive_c"))
            if (e.is_regular_file()) fs::copy_file(e.path(), path / e.path().filename());
    }
    ~ScratchDrive() {
        // Taking the error code keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// Owns an unnamed temporary file that the C library deletes when it is closed.
struct TraceFile {
    TraceFile() : file(std::tmpfile()) {}
    ~TraceFile() {
        if (file) std::fclose(file);
    }
    // The DROP lines written, from their kind on.
    std::vector<std::string> drops() const {
        std::vector<std::string> out;
        // The file was being written until now. It is flushed and set back to the start before the
        // same stream can be read.
        std::fflush(file);
        std::rewind(file);
        char buf[1024];
        while (std::fgets(buf, sizeof buf, file)) {
            std::string line(buf);
            while (!line.empty() && line.back() == '\n') line.pop_back();
            const std::size_t at = line.find(" DROP ");
            // Cuts off everything before the kind, so the expected file does not depend on what
            // the trace puts in front: "12 DROP x" becomes "DROP x".
            if (at != std::string::npos) out.push_back(line.substr(at + 1));
        }
        return out;
    }
    std::FILE* file;
};

// What quendal showed and sent replaying session `name`, in the expected file's layout.
std::vector<std::string> replay_session(const std::string& name, std::string& error) {
    std::optional<peers::receiver::ReplayLog> log =
        peers::receiver::load_replay_files({(kSessions / (name + ".trace")).string()}, error);
    // An empty result alone does not tell a failure; the caller has to look at the error text
    // first.
    if (!log) return {};
    std::optional<std::vector<pc::host::ScriptCommand>> script =
        pc::host::parse_key_script(read_all(kSessions / (name + ".keys")), error);
    if (!script) return {};

    // The PC's clock starts where the recorded run's did ("# pc clock: SECONDS" in the header):
    // what the program sends from it (the receiver's clock when the receiver has none) is then
    // the same.
    std::int64_t clock = 1700000000;
    for (const std::string& line : split_lines(read_all(kSessions / (name + ".trace")))) {
        // The header is the run of # lines at the top, so the search ends at the first line of
        // another kind.
        if (!line.starts_with("#")) break;
        // 12 is the length of "# pc clock: ", so the number starts right there. Without such a
        // line the default above stays.
        if (line.starts_with("# pc clock: ")) clock = std::atoll(line.c_str() + 12);
    }

    // The drive and the trace file are declared before the machine and so outlive it: the machine
    // owns the endpoint that writes to the trace, and its drive C: lies in the scratch directory.
    ScratchDrive drive;
    TraceFile trace;
    pc::Machine machine;
    // A limit of one hour on the machine's clock ends a replay that would otherwise wait forever.
    machine.set_time_limit(3600 * pc::kMicrosPerSecond);
    machine.dos().use_files(std::make_shared<pc::host::PosixFiles>());
    machine.dos().map_drive('C', drive.path.string());
    machine.dos().set_start_time(clock);
    machine.console().capture(true);
    machine.video().set_text_font(quendal::program_font());

    pc::NullModem& cable = machine.adopt(std::make_unique<pc::NullModem>(machine.scheduler(), machine.clock()));
    // The machine owns the replay receiver; the reference is kept to ask it after the run what it
    // was sent.
    auto& replay = machine.adopt(
        std::make_unique<peers::receiver::ReplayReceiver>(std::move(*log), peers::receiver::ReplayOptions{}));
    machine.adopt(std::make_unique<pc::InProcessPeer>(machine.scheduler(), machine.clock(), cable.b(), replay));
    // The tracing endpoint sits between the UART and the PC's end of the cable, so the traffic
    // passes through it and the lines thrown away end up in the trace file.
    auto& traced = machine.adopt(std::make_unique<pc::TracingEndpoint>(cable.a(), machine.clock(), trace.file));
    // Ports are counted from 0, so 1 is COM2.
    machine.install_uart(1, &traced);

    std::vector<std::string> out;
    pc::host::KeyScript keys(machine, std::move(*script));
    std::vector<std::string> snaps;
    keys.snap = [&](const std::string& snap_name) {
        snaps.push_back("snap " + snap_name);
        // The bars show where a row ends, so spaces at its end count in the comparison.
        for (const std::string& row : split_lines(text_grid_utf8(machine.video().surface(), quendal::program_font())))
            snaps.push_back("|" + row + "|");
    };
    machine.keyboard().attach(keys);
    const pc::ProgramMain main = [](pc::Machine& m, const std::vector<std::string>& a) {
        return quendal::program_main(m, a);
    };
    const int status = pc::run(machine, main, {});
    // The key script is destroyed before the machine, so it must not stay attached.
    machine.keyboard().detach(keys);

    // The order here is the layout of the expected file: status, snaps, dropped lines, then the
    // commands sent. Changing it means changing every .expected file.
    out.push_back("status " + std::to_string(status));
    out.insert(out.end(), snaps.begin(), snaps.end());
    for (const std::string& drop : trace.drops()) out.push_back(drop);
    out.push_back("sent");
    for (const std::string& line : replay.received_lines()) out.push_back("> " + escaped(line));
    return out;
}

class Session : public ::testing::TestWithParam<std::string> {};

TEST_P(Session, ShowsAndSendsWhatWasRecorded) {
    const std::string name = GetParam();
    const fs::path expected_path = kSessions / (name + ".expected");
    ASSERT_TRUE(fs::exists(expected_path)) << expected_path << " is missing";
    std::string error;
    const std::vector<std::string> got = replay_session(name, error);
    // Checked before any comparison, because a failed load also returns no lines and would be
    // reported as a replay that ended early.
    ASSERT_TRUE(error.empty()) << name << ": " << error;

    // The expected file's lines but its comments, each with its line number.
    std::vector<std::pair<std::size_t, std::string>> want;
    const std::vector<std::string> lines = split_lines(read_all(expected_path));
    // Comments are skipped but the original line number is kept with each line, so a failure
    // points to the right place in the file.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!lines[i].starts_with("#")) want.emplace_back(i + 1, lines[i]);

    const std::string file = name + ".expected";
    // Runs to the end of the longer list, so extra lines and missing lines both fail. FAIL returns
    // from the test, which leaves the first difference as the only one reported.
    for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        if (i >= want.size())
            FAIL() << file << ": ends at line " << lines.size() << "; the replay goes on with\n  " << got[i];
        if (i >= got.size())
            FAIL() << file << ":" << want[i].first << ": the replay ended before\n  " << want[i].second;
        if (want[i].second != got[i])
            FAIL() << file << ":" << want[i].first << ": first line that differs\n  expected: " << want[i].second
                   << "\n  replayed: " << got[i];
    }
}

std::string test_name(const ::testing::TestParamInfo<std::string>& info) {
    std::string n = info.param;
    // GoogleTest accepts only letters, digits and underscores in these names, so a session
    // "cold-start" runs as "cold_start". The cast is needed because isalnum is undefined for
    // negative values.
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

// The list is read before the tests run, so a new session needs only its files and no change here.
INSTANTIATE_TEST_SUITE_P(Recorded, Session, ::testing::ValuesIn(session_names()), test_name);

TEST(Sessions, EachHasItsKeysAndExpectation) {
    const std::vector<std::string> names = session_names();
    // Guards against a missing or misplaced data directory, with which the loop below would pass
    // without checking anything.
    EXPECT_GE(names.size(), 8u);
    for (const std::string& name : names) {
        EXPECT_TRUE(fs::exists(kSessions / (name + ".keys"))) << name;
        EXPECT_TRUE(fs::exists(kSessions / (name + ".expected"))) << name;
        // The leading newline means that the entry must begin a line of its own, after the first.
        EXPECT_NE(read_all(kSessions / (name + ".trace")).find("\n# shows: "), std::string::npos)
            << name << ": no header";
    }
}

}  // namespace
