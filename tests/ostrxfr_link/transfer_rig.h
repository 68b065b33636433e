// The link library against the simulated handheld on temporary folders.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "link_rig.h"
#include "pc/host/posix_files.h"
#include "peers/olnk/olnk_peer.h"

namespace link_test {

namespace fs = std::filesystem;

// Owns a fresh folder for as long as the object lives. If the folder can't be made, path_ stays
// empty and the destructor removes nothing.
class TempDir {
public:
    TempDir() {
        std::string templ = (fs::temp_directory_path() / "olink-test-XXXXXX").string();
        // mkdtemp overwrites the X's in templ's own buffer, so templ holds the real name only
        // after the call succeeds.
        if (::mkdtemp(templ.data())) path_ = templ;
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    // A copy would remove the folder while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

inline void write_host_file(const fs::path& p, const std::vector<std::uint8_t>& data) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A file that can't be opened reads as empty, just like one of zero length.
inline std::vector<std::uint8_t> read_host_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The same seed gives the same bytes on every run; each byte is the low 8 bits of one draw.
inline std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

// Names in a folder, sorted.
inline std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so tests can compare whole lists only after
    // sorting.
    std::sort(out.begin(), out.end());
    return out;
}

// With with_peer false, `peer` stays null and the test attaches its own far end.
struct TransferRig : LinkRig {
    explicit TransferRig(pc::FaultSettings faults = {}, bool with_peer = true) : LinkRig(faults) {
        machine.dos().use_files(std::make_shared<pc::host::PosixFiles>());
        machine.dos().set_native(true);
        machine.dos().change_directory(pc_dir.path().string());
        if (with_peer) {
            peers::olnk::OlnkConfig config;
            config.root = handheld_dir.path().string();
            // Must match the speed LinkRig::open() sets.
            config.baud = 38400;
            config.start_local_seconds = 946684800;  // 2000-01-01 00:00:00
            peer = &attach(std::make_unique<peers::olnk::OlnkPeer>(config));
        }
    }
    // Built before the constructor body runs, which needs both paths.
    TempDir pc_dir, handheld_dir;
    peers::olnk::OlnkPeer* peer = nullptr;
};

}  // namespace link_test
