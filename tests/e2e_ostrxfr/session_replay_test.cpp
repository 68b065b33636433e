// The recorded ostrxfr sessions of tests/data/sessions (ostrxfr-*.trace): each is played by
// olnk-emu --replay on a pty against the real ostrxfr, and what ostrxfr shows, writes and sends
// must be the session's .expected, line for line. A failure names the first line that differs.
// OSTRXFR_SESSION_UPDATE=ostrxfr-NAME writes that session's .expected instead (the recording
// command does).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_files.h"
#include "pc/trace.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;

const fs::path kSessions = fs::path(SOURCE_ROOT) / "tests" / "data" / "sessions";
// Every file a session makes on the PC has this time, so that what is sent of it repeats.
constexpr std::time_t kFileTime = 1767323040;  // 2026-01-02 03:04:00 UTC
// Bytes of a received file on each line of the expected text.
constexpr std::size_t kFileBytesPerLine = 64;

// What a session's comment header asks of the run.
struct SessionSetup {
    std::vector<std::string> switches;  // "# ostrxfr: /RX=BLOCKS.DAT"
    struct PcFile {
        std::string name;
        std::size_t size = 0;
        unsigned seed = 0;
    };
    std::vector<PcFile> pc_files;  // "# pc-file: OUT.DAT 2500 1"
};

std::optional<SessionSetup> read_setup(const std::string& text, std::string& error) {
    SessionSetup s;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# ostrxfr:", 0) == 0) {
            std::istringstream f(line.substr(10));
            for (std::string w; f >> w;) s.switches.push_back(w);
        } else if (line.rfind("# pc-file:", 0) == 0) {
            std::istringstream f(line.substr(10));
            SessionSetup::PcFile p;
            if (!(f >> p.name >> p.size >> p.seed) || p.name.find('/') != std::string::npos || p.size > (1u << 20)) {
                error = "bad pc-file line: " + line;
                return std::nullopt;
            }
            s.pc_files.push_back(p);
        }
    }
    if (s.switches.empty()) error = "no '# ostrxfr: SWITCHES' line";
    return s.switches.empty() ? std::nullopt : std::optional(s);
}

// The run's output with what depends on the host's speed masked: "in 0.1 s, 375 bytes/s"
// reads "in # s, # bytes/s".
std::string steady(const std::string& line) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::string out;
    for (std::size_t i = 0; i < line.size();) {
        std::size_t j = i;
        while (j < line.size() && digit(line[j])) ++j;
        if (j > i) {
            // A number: "N.N s" after " in ", or "N bytes/s".
            const bool seconds = out.ends_with(" in ") && j + 3 < line.size() && line[j] == '.' && digit(line[j + 1]) &&
                                 line.compare(j + 2, 2, " s") == 0;
            const bool rate = line.compare(j, 8, " bytes/s") == 0 && (i == 0 || !digit(line[i - 1]));
            if (seconds) {
                out += "# s";
                i = j + 4;
                continue;
            }
            if (rate) {
                out += "#";
                i = j;
                continue;
            }
            out.append(line, i, j - i);
            i = j;
            continue;
        }
        out += line[i++];
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class OstrxfrSessions : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = cannot_run_on_ptys(); !why.empty()) GTEST_SKIP() << why;
        ::setenv("TZ", "UTC", 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_DATA_HOME");
    }

    // Plays `session` and returns what ostrxfr showed, wrote and sent, as the .expected has it.
    std::string play(const fs::path& session) {
        std::string error;
        const std::optional<SessionSetup> setup = read_setup(read_all(session), error);
        if (!setup) {
            ADD_FAILURE() << session.filename().string() << ": " << error;
            return {};
        }
        const fs::path root = fresh_folder("ostrxfr-session");
        if (root.empty()) return {};
        const fs::path pc = root / "pc";
        fs::create_directories(pc);
        fs::create_directories(root / "home");
        ::setenv("HOME", (root / "home").c_str(), 1);
        write_start_config(pc);  // every run starts at 38400 baud, as every recording did
        std::vector<std::string> given = {"OSTRXFR.CFG", "OSTRXFR.LOG"};
        for (const SessionSetup::PcFile& f : setup->pc_files) {
            write_all(pc / f.name, blob(f.size, f.seed));
            const timeval times[2] = {{kFileTime, 0}, {kFileTime, 0}};
            ::utimes((pc / f.name).c_str(), times);
            given.push_back(f.name);
        }

        Child emu({kOlnkEmu.string(), "--pty", "--replay=" + session.string()}, root);
        const bool named =
            emu.read_until([](const std::string& s) { return s.find('\n') != std::string::npos; }, kStartTimeoutMs);
        const std::string pty = emu.output().substr(0, emu.output().find('\n'));
        if (!named || pty.rfind("/dev/", 0) != 0) {
            ADD_FAILURE() << "olnk-emu --replay did not start: " << emu.output();
            return {};
        }
        std::vector<std::string> argv{kOstrxfr.string(), "--com1=" + pty, "--trace=" + (root / "run.trace").string()};
        argv.insert(argv.end(), setup->switches.begin(), setup->switches.end());
        Child run(argv, pc);
        const std::optional<int> status = run.wait(kRunTimeoutMs);
        emu.terminate();
        emu.wait(kStartTimeoutMs);

        std::string out = "exit " + (status ? std::to_string(*status) : std::string("(did not end)")) + "\n";
        for (const std::string& line : lines_of(run.output())) out += "screen " + steady(line) + "\n";
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(pc))
            if (e.is_regular_file() && std::find(given.begin(), given.end(), e.path().filename()) == given.end())
                files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            const std::string bytes = read_all(f);
            out += "file " + f.filename().string() + " " + std::to_string(bytes.size()) + " bytes\n";
            for (std::size_t at = 0; at < bytes.size(); at += kFileBytesPerLine)
                out += "file " + f.filename().string() + " +" + std::to_string(at) + " " +
                       pc::escape_trace_text(std::string_view(bytes).substr(at, kFileBytesPerLine)) + "\n";
        }
        for (const std::string& line : lines_of(read_all(root / "run.trace"))) {
            std::istringstream f(line);
            std::string time, port, dir;
            f >> time >> port >> dir;
            if (dir == "TX") out += "sent " + line.substr(line.find(" TX ") + 4) + "\n";
        }
        // What the replay had no answer for: a session that no longer plays as recorded.
        for (const std::string& line : lines_of(emu.output()))
            if (line.rfind("olnk-emu:", 0) == 0) out += "handheld " + line + "\n";
        std::error_code ec;
        fs::remove_all(root, ec);
        return out;
    }

    SavedEnvironment env_{"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TZ"};
};

TEST_F(OstrxfrSessions, EachRecordedSessionPlaysAsExpected) {
    std::vector<fs::path> sessions;
    for (const auto& e : fs::directory_iterator(kSessions)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("ostrxfr-", 0) == 0 && e.path().extension() == ".trace") sessions.push_back(e.path());
    }
    std::sort(sessions.begin(), sessions.end());
    const char* update = std::getenv("OSTRXFR_SESSION_UPDATE");
    if (!update) {
        EXPECT_GE(sessions.size(), 3u) << "the /DIR, /TX and /RX sessions";
    }
    for (const fs::path& session : sessions) {
        const std::string name = session.stem().string();
        SCOPED_TRACE(name);
        const fs::path expected_file = fs::path(session).replace_extension(".expected");
        const std::string actual = play(session);
        if (update && name == update) {
            write_all(expected_file, "# What ostrxfr shows, writes and sends when " + name +
                                         ".trace is replayed (written by record-ostrxfr).\n" + actual);
            continue;
        }
        ASSERT_TRUE(fs::exists(expected_file)) << expected_file << " is missing";
        // The expected lines with their numbers in the file; comments are not compared.
        std::vector<std::pair<std::size_t, std::string>> want;
        std::size_t number = 0;
        for (const std::string& line : lines_of(read_all(expected_file)))
            if (++number, line.rfind('#', 0) != 0) want.emplace_back(number, line);
        const std::vector<std::string> got = lines_of(actual);
        for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
            const std::string w = i < want.size() ? want[i].second : "(nothing more)";
            const std::string g = i < got.size() ? got[i] : "(nothing more)";
            if (w == g) continue;
            ADD_FAILURE() << expected_file.filename().string() << ":" << (i < want.size() ? want[i].first : number + 1)
                          << ": the first line that differs\n"
                          << "  expected: " << w << "\n  got:      " << g;
            break;
        }
    }
}

// A file that is no recording of the handheld line is refused with its line named, before any
// line is opened.
TEST_F(OstrxfrSessions, AReplayOfWhatIsNoRecordingIsRefused) {
    char pattern[] = "/tmp/ostrxfr-session-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    write_all(dir / "bad.trace", "0.000100 COM1 TX ACK\n0.5 COM1 RX ACK\n");
    write_all(dir / "quendal.trace",
              "# quendal-suite trace 1: quendal --com2=sim\n0.021817 COM2 TX $PKVR,OUTOFF*32\\r\\n\n");
    struct Case {
        std::string file;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {(dir / "bad.trace").string(), 65, "bad.trace: line 2: bad time '0.5'"},
        {(dir / "quendal.trace").string(), 65, "no frame or control byte that the PC sent"},
        {(dir / "missing.trace").string(), 66, "cannot read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Child emu({kOlnkEmu.string(), "--pty", "--replay=" + c.file}, dir);
        EXPECT_EQ(emu.wait(kStartTimeoutMs), std::optional<int>(c.status)) << emu.output();
        EXPECT_NE(emu.output().find(c.says), std::string::npos) << emu.output();
        EXPECT_EQ(emu.output().find("/dev/"), std::string::npos) << "no pty was made";
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
