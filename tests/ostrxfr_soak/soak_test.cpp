// Soak of the whole transfer utility on a bad line: 200 files of random sizes (0 to 64 KiB)
// each way through a null-modem cable that corrupts 1 % and drops 0.5 % of the bytes (and, to
// see how much a working transfer lets through, a tenth and a hundredth of that), each file in
// a run of its own (/TX= or /RX=), against the simulated handheld, on the virtual clock.
//
// Every run must end (no hang) with one of the program's result codes; a failed run must
// leave no damaged copy behind (the PC keeps nothing, the handheld nothing but a complete
// file whose last acknowledgement was lost). Without --verify, files that arrive different
// from a run that reported success — the 8-bit sum without sequence numbers lets a few
// through — are counted and printed, not asserted away; with --verify there must be none.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ostrxfr/frontend/app.h"
#include "ostrxfr/frontend/result_codes.h"
#include "pc/host/posix_files.h"
#include "pc/machine.h"
#include "pc/null_modem.h"
#include "pc/peer.h"
#include "pc/run.h"
#include "peers/olnk/olnk_peer.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The sanitizer build runs a smaller count so that it stays within seconds too.
constexpr int kFilesEachWay = kSanitized ? 12 : 200;
constexpr std::size_t kMaxSize = 64 * 1024;
constexpr std::uint64_t kSeed = 20261222;

// Chances a byte on the line is corrupted (one bit flipped) or lost.
struct LineFaults {
    const char* name;
    double corrupt;
    double drop;
    bool verify = false;  // every file read back and compared
};

// A failed transfer leaves the handheld waiting out its own time-outs (it abandons a silent
// transfer after 60 s, commits an unanswered final status after 10 s); the next run starts
// after this much quiet.
constexpr pc::Micros kQuietBetweenRuns = 15 * pc::kMicrosPerSecond;
constexpr pc::Micros kQuietAtEnd = 70 * pc::kMicrosPerSecond;
// Far more than any run needs (a 64 KiB file takes 17 s of line time; a failure ends after
// five bad attempts at one frame).
constexpr pc::Micros kRunLimit = 3600 * pc::kMicrosPerSecond;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "ostrxfr-soak-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data())) path_ = made;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

using Bytes = std::vector<std::uint8_t>;

void write_bytes(const fs::path& p, const Bytes& data) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

std::optional<Bytes> read_bytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) return std::nullopt;
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string file_name(char prefix, int i) {
    char name[32];
    std::snprintf(name, sizeof name, "%c%03d.BIN", prefix, i);
    return name;
}

// The PC's folders, the handheld's drive C, the faulty cable and the simulated handheld.
struct SoakRig {
    SoakRig(const pc::FaultSettings& faults, bool verify) {
        options.feedback = ostrxfr::Feedback::None;
        options.verify = verify;
        fs::create_directories(pc_dir());
        fs::create_directories(prog_dir());
        fs::create_directories(drive_c());
        machine.dos().use_files(std::make_shared<pc::host::PosixFiles>());
        machine.dos().set_native(true);
        machine.dos().change_directory(pc_dir().string());
        machine.console().capture(true);
        cable = &machine.adopt(std::make_unique<pc::NullModem>(machine.scheduler(), machine.clock(), faults));
        peers::olnk::OlnkConfig config;
        config.root = (tmp.path() / "hh").string();
        config.start_local_seconds = 1735725845;
        peer = &machine.adopt(std::make_unique<peers::olnk::OlnkPeer>(config));
        machine.adopt(std::make_unique<pc::InProcessPeer>(machine.scheduler(), machine.clock(), cable->b(), *peer));
        machine.install_uart(0, &cable->a());
    }

    fs::path pc_dir() const { return tmp.path() / "pc"; }
    fs::path prog_dir() const { return tmp.path() / "prog"; }
    fs::path drive_c() const { return tmp.path() / "hh" / "C"; }

    struct Outcome {
        int status = -1;
        bool hung = false;
        double seconds = 0;  // of the run itself, on the virtual clock
    };

    // One run of the program with `args`, then quiet on the line.
    Outcome run(const std::vector<std::string>& args) {
        machine.console().clear_output();
        const pc::Micros limit = machine.now() + kRunLimit;
        machine.set_time_limit(limit);
        const ostrxfr::ProgramPaths paths{prog_dir().string() + "/", ostrxfr::working_directory(machine.dos())};
        Outcome out;
        const pc::Micros start = machine.now();
        out.status = pc::run(
            machine,
            [&](pc::Machine& m, const std::vector<std::string>& a) {
            return ostrxfr::program_main(m, a, paths, options);
            },
            args);
        out.hung = machine.now() >= limit;
        out.seconds = static_cast<double>(machine.now() - start) / 1e6;
        settle(kQuietBetweenRuns);
        return out;
    }

    void settle(pc::Micros quiet) {
        machine.set_time_limit(std::nullopt);
        const pc::Micros until = machine.now() + quiet;
        while (machine.now() < until) machine.idle();
    }

    TempDir tmp;
    pc::Machine machine;
    ostrxfr::RunOptions options;
    pc::NullModem* cable = nullptr;
    peers::olnk::OlnkPeer* peer = nullptr;
};

// The program's own result codes (the exit codes of a run).
bool is_result_code(int status) {
    return (status >= ostrxfr::kResultOk && status <= ostrxfr::kResultSkipped) || status == ostrxfr::kResultDosTooOld;
}

struct Tally {
    int identical = 0;         // arrived whole, run reported success
    int failed = 0;            // run reported a failure
    int failed_but_whole = 0;  // ... yet the file is there, complete (a lost last ACK)
    int silent = 0;            // run reported success, file different or missing
    int silent_same_size = 0;  // ... of the right length (damaged bytes the sum let through)
    std::map<int, int> codes;  // failure codes seen
    std::vector<std::string> silent_names;
    double seconds = 0;  // virtual time of all the runs
};

void print_tally(const char* direction, const Tally& t) {
    std::printf(
        "  %s: %d identical, %d failed (%d of them complete anyway), %d silently different (%d of the right size)",
        direction, t.identical, t.failed, t.failed_but_whole, t.silent, t.silent_same_size);
    for (const std::string& n : t.silent_names) std::printf(" %s", n.c_str());
    std::printf("; codes:");
    for (const auto& [code, n] : t.codes) std::printf(" %d x%d", code, n);
    std::printf("; %.0f s of runs\n", t.seconds);
}

class OstrxfrSoak : public testing::TestWithParam<LineFaults> {};

TEST_P(OstrxfrSoak, FilesEachWayArriveWholeOrReportFailure) {
    pc::FaultSettings faults;
    faults.corrupt = GetParam().corrupt;
    faults.drop = GetParam().drop;
    faults.seed = kSeed;
    SoakRig rig(faults, GetParam().verify);

    std::mt19937_64 rng(kSeed);
    std::uniform_int_distribution<std::size_t> size_of(0, kMaxSize);
    auto random_file = [&] {
        Bytes data(size_of(rng));
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        return data;
    };
    std::vector<Bytes> up(kFilesEachWay), down(kFilesEachWay);
    for (int i = 0; i < kFilesEachWay; ++i) {
        up[static_cast<std::size_t>(i)] = random_file();
        write_bytes(rig.pc_dir() / file_name('U', i), up[static_cast<std::size_t>(i)]);
        down[static_cast<std::size_t>(i)] = random_file();
        write_bytes(rig.drive_c() / file_name('D', i), down[static_cast<std::size_t>(i)]);
    }

    Tally tx, rx;
    auto judge = [](Tally& t, const std::string& name, const SoakRig::Outcome& out, const std::optional<Bytes>& got,
                    const Bytes& want, bool whole_on_failure_allowed) {
        SCOPED_TRACE(name);
        t.seconds += out.seconds;
        EXPECT_FALSE(out.hung) << "the run did not end";
        EXPECT_TRUE(is_result_code(out.status)) << out.status;
        const bool same = got && *got == want;
        if (out.status != ostrxfr::kResultOk) {
            ++t.failed;
            ++t.codes[out.status];
            if (got) {
                // A failure leaves no damaged copy: nothing, or (handheld only) the whole file.
                EXPECT_TRUE(whole_on_failure_allowed && same) << "a failed transfer left " << got->size() << " bytes";
                ++t.failed_but_whole;
            }
        } else if (same) {
            ++t.identical;
        } else {
            ++t.silent;
            if (got && got->size() == want.size()) ++t.silent_same_size;
            t.silent_names.push_back(name);
        }
    };

    for (int i = 0; i < kFilesEachWay; ++i) {
        const std::string name = file_name('U', i);
        const auto out = rig.run({"/TX=" + name});
        judge(tx, name, out, read_bytes(rig.drive_c() / name), up[static_cast<std::size_t>(i)], true);
    }
    for (int i = 0; i < kFilesEachWay; ++i) {
        const std::string name = file_name('D', i);
        const auto out = rig.run({"/RX=" + name});
        judge(rx, name, out, read_bytes(rig.pc_dir() / name), down[static_cast<std::size_t>(i)], false);
    }
    rig.settle(kQuietAtEnd);

    // Nothing half-done is left in either folder: no temporary files, nothing unnamed.
    std::vector<std::string> strays;
    for (const fs::path& dir : {rig.pc_dir(), rig.drive_c()}) {
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string n = e.path().filename().string();
            const bool ours = n.size() == 8 && (n[0] == 'U' || n[0] == 'D') && n.substr(4) == ".BIN";
            if (!ours && n != "OSTRXFR.LOG" && n != "OSTRXFR.CFG") strays.push_back(n);
        }
    }
    EXPECT_TRUE(strays.empty()) << strays.front();

    const auto& c = rig.cable->counters();
    std::printf("ostrxfr soak: %d files each way, sizes 0-%zu, seed %llu, corrupt %g, drop %g%s%s\n", kFilesEachWay,
                kMaxSize, static_cast<unsigned long long>(kSeed), faults.corrupt, faults.drop,
                GetParam().verify ? ", --verify" : "", kSanitized ? " (sanitizer build: smaller count)" : "");
    std::printf("  line: %llu bytes, %llu corrupted, %llu dropped; %.0f s of virtual time\n",
                static_cast<unsigned long long>(c.sent), static_cast<unsigned long long>(c.corrupted),
                static_cast<unsigned long long>(c.dropped), static_cast<double>(rig.machine.now()) / 1e6);
    print_tally("transmit", tx);
    print_tally("receive", rx);
    std::printf("  silent corruption: %d of %d files\n", tx.silent + rx.silent, 2 * kFilesEachWay);
    RecordProperty("silent_transmit", tx.silent);
    RecordProperty("silent_receive", rx.silent);
    if (GetParam().verify) {
        EXPECT_EQ(tx.silent, 0) << "a verified transmit reported success for a copy that differs";
        EXPECT_EQ(rx.silent, 0) << "a verified receive reported success for a copy that differs";
    }
}

// 1 % and 0.5 %: one 256-byte block in about fifty arrives untouched, so nearly every file
// fails; a tenth of that: most files get through, and the sum's blind spots show.
INSTANTIATE_TEST_SUITE_P(Lines, OstrxfrSoak,
                         testing::Values(LineFaults{"Corrupt1pctDrop0_5pct", 0.01, 0.005},
                                         LineFaults{"Corrupt0_1pctDrop0_05pct", 0.001, 0.0005},
                                         LineFaults{"Corrupt0_01pctDrop0_005pct", 0.0001, 0.00005},
                                         LineFaults{"Verify0_1pctDrop0_05pct", 0.001, 0.0005, true},
                                         LineFaults{"Verify0_01pctDrop0_005pct", 0.0001, 0.00005, true}),
                         [](const testing::TestParamInfo<LineFaults>& info) { return std::string(info.param.name); });

}  // namespace
