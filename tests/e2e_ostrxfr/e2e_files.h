// What the end-to-end runs of ostrxfr share: the executables, time bounds, the simulated
// handheld on a pty, scratch folders and the environment, files whole, and the frames and
// bytes a readable trace records.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"

namespace e2e {

inline const std::filesystem::path kOstrxfr = std::filesystem::path(BINARY_ROOT) / "ostrxfr" / "ostrxfr";
inline const std::filesystem::path kOlnkEmu = std::filesystem::path(BINARY_ROOT) / "peers" / "olnk" / "olnk-emu";

// Bounds on real time, so a broken build fails instead of hanging.
constexpr int kStartTimeoutMs = 10000;
constexpr int kRunTimeoutMs = 60000;

// Why these runs cannot be made here (the programs not built, no ptys), or empty.
inline std::string cannot_run_on_ptys() {
    if (!std::filesystem::exists(kOstrxfr) || !std::filesystem::exists(kOlnkEmu))
        return "ostrxfr or olnk-emu not built";
    if (::access("/dev/ptmx", R_OK | W_OK) != 0) return "no ptys here";
    return {};
}

// A new empty folder /tmp/<prefix>-XXXXXX for one test; empty when none could be made.
inline std::filesystem::path fresh_folder(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

// The environment variables `names` as they were, put back when this goes; the test may
// change them meanwhile.
class SavedEnvironment {
public:
    SavedEnvironment(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const char* was = std::getenv(name);
            saved_.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
        }
    }
    ~SavedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    SavedEnvironment(const SavedEnvironment&) = delete;
    SavedEnvironment& operator=(const SavedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// olnk-emu serving the folder `hh` (one folder a drive) on a new pty.
inline std::vector<std::string> olnk_emu_on_pty(const std::filesystem::path& hh) {
    return {kOlnkEmu.string(), "--pty", "--root", hh.string()};
}

// The pty the simulated handheld names once it is ready; empty when it names none in time.
inline std::string pty_named(Child& emu) {
    const bool named = emu.read_until(
        [](const std::string& s) { return s.find('\n', s.find("/dev/")) != std::string::npos; }, kStartTimeoutMs);
    const std::size_t at = emu.output().find("/dev/");
    if (!named || at == std::string::npos) return {};
    return emu.output().substr(at, emu.output().find_first_of("\r\n ", at) - at);
}

inline std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_all(const std::filesystem::path& p, const std::string& s) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << s;
}

// A configuration in `dir` (OSTRXFR.CFG) with which every run starts at 38400.
inline void write_start_config(const std::filesystem::path& dir) {
    const unsigned char cfg[20] = {0, 0, 0xF8, 3, 0xF8, 2, 0xE8, 3, 0xE8, 2, 4, 0, 3, 0, 4, 0, 3, 0, 5, 0};
    write_all(dir / "OSTRXFR.CFG", std::string(reinterpret_cast<const char*>(cfg), sizeof cfg));
}

// `n` bytes of every value, different for each `seed`.
inline std::string blob(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 7)) & 0xFF);
    return s;
}

// One line of a readable trace of the handheld line: "<time> <PORT> <TX|RX> <what>", where
// `what` is a frame ("FRAME len=1 sum=ok 47 raw=0201004747") or a control byte ("ACK"), and
// `bytes` is what crossed the line; other lines (events, comments) have an empty `dir`.
struct TraceLine {
    std::string dir;
    std::string what;  // FRAME, CUT, ACK, NAK, EOT, ENQ, CAN or BYTE
    std::string bytes;
    bool sum_ok = false;
};

inline TraceLine parse_trace_line(const std::string& line) {
    TraceLine t;
    if (line.empty() || line[0] == '#') return t;
    std::istringstream f(line);
    std::string time, port, dir;
    f >> time >> port >> dir >> t.what;
    if (dir != "TX" && dir != "RX") return t;
    t.dir = dir;
    static const std::pair<const char*, char> names[] = {
        {"EOT", 0x04}, {"ENQ", 0x05}, {"ACK", 0x06}, {"NAK", 0x15}, {"CAN", 0x18}};
    for (const auto& [name, byte] : names)
        if (t.what == name) t.bytes = std::string(1, byte);
    std::string field;
    if (t.what == "BYTE" && f >> field) t.bytes = std::string(1, static_cast<char>(std::stoi(field, nullptr, 16)));
    while (f >> field) {
        if (field == "sum=ok") t.sum_ok = true;
        if (field.rfind("raw=", 0) == 0)
            for (std::size_t i = 4; i + 1 < field.size(); i += 2)
                t.bytes.push_back(static_cast<char>(std::stoi(field.substr(i, 2), nullptr, 16)));
    }
    return t;
}

// The bytes the PC sent in a readable trace, one string per run of TX lines between received
// ones (the line's events and the program's notes do not end a run).
inline std::vector<std::string> transmitted_runs(const std::string& trace) {
    std::vector<std::string> runs;
    bool in_run = false;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        const TraceLine t = parse_trace_line(line);
        if (t.dir == "RX") in_run = false;
        if (t.dir != "TX") continue;
        if (!in_run) runs.emplace_back();
        in_run = true;
        runs.back() += t.bytes;
    }
    return runs;
}

}  // namespace e2e
