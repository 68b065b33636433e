// What the end-to-end runs of ostrxfr share: the executables, time bounds, files whole, and the
// bytes the PC sent as a trace records them.
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

inline const std::filesystem::path kOstrxfr = std::filesystem::path(BINARY_ROOT) / "ostrxfr" / "ostrxfr";
inline const std::filesystem::path kOlnkEmu = std::filesystem::path(BINARY_ROOT) / "peers" / "olnk" / "olnk-emu";

// Bounds on real time, so a broken build fails instead of hanging.
constexpr int kStartTimeoutMs = 10000;
constexpr int kRunTimeoutMs = 60000;

inline std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_all(const std::filesystem::path& p, const std::string& s) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << s;
}

// `n` bytes of every value, different for each `seed`.
inline std::string blob(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 7)) & 0xFF);
    return s;
}

// The bytes the PC sent in a trace, one string per run of TX lines between received bytes (the
// program's NOTE lines do not end a run).
inline std::vector<std::string> transmitted_runs(const std::string& trace) {
    std::vector<std::string> runs;
    bool in_run = false;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string time, dir, hex;
        f >> time >> dir >> hex;
        if (dir == "NOTE") continue;
        if (dir != "TX") {
            in_run = false;
            continue;
        }
        if (!in_run) runs.emplace_back();
        in_run = true;
        runs.back().push_back(static_cast<char>(std::stoi(hex, nullptr, 16)));
    }
    return runs;
}

}  // namespace e2e
