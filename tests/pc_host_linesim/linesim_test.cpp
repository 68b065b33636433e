// line-sim as its own process: bytes written on one pty come out of the other no faster than
// the line allows (the lower bound only), both ways, and a seed repeats the same faults.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string kLineSim = std::string(BINARY_ROOT) + "/peers/linesim/line-sim";

// A running line-sim and the two ptys it relays between.
class LineSim {
public:
    // Starts the child with its stdout on a pipe, then reads the two pty paths it prints there. If
    // a step fails, a descriptor stays -1 and ok() is false, so tests check ok() before they use
    // the object.
    explicit LineSim(const std::vector<std::string>& args) {
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            // argv only borrows the characters of kLineSim and args, which both outlive the execv
            // call. The casts are there because execv takes pointers to non-const char.
            std::vector<char*> argv{const_cast<char*>(kLineSim.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(kLineSim.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // The parent has closed its write end by now, so a child that exits early gives end of
        // file here instead of a wait without end. The stream takes over out[0], and fclose closes
        // both.
        std::FILE* names = ::fdopen(out[0], "r");
        char line[256];
        for (int i = 0; i < 2 && names && std::fgets(line, sizeof line, names); ++i) {
            std::string s(line);
            while (!s.empty() && s.back() == '\n') s.pop_back();
            // The path starts at the third character of the line, and shorter lines are skipped.
            if (s.size() > 2) fds_[i] = open_raw(s.substr(2));
        }
        if (names) std::fclose(names);
    }
    ~LineSim() {
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
        // Does nothing when the test has already called stop().
        stop();
    }
    // SIGTERM, and the exit status.
    int stop() {
        // Besides making a second call harmless, this keeps kill() from getting -1, which would
        // signal every process the user may signal.
        if (pid_ <= 0) return -1;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        // A child killed by the signal gives -1, so a test that expects 0 demands that line-sim
        // catches SIGTERM and exits by itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool ok() const { return fds_[0] >= 0 && fds_[1] >= 0; }
    // The descriptors stay owned by this object; callers must not close them.
    int a() const { return fds_[0]; }
    int b() const { return fds_[1]; }

private:
    static int open_raw(const std::string& path) {
        // O_NOCTTY keeps the pty from becoming the controlling terminal of the test process.
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0) return -1;
        // Raw mode turns off echo, line buffering and the translation of control bytes. Without it
        // the pattern's bytes could be changed, held back or sent back to the line.
        termios t{};
        ::tcgetattr(fd, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
        return fd;
    }
    pid_t pid_ = -1;
    int fds_[2] = {-1, -1};
};

// Reads `count` bytes (or what came before 10 s of silence: a guard against a hang only).
std::vector<std::uint8_t> read_bytes(int fd, std::size_t count) {
    // The 10 s limit starts anew with each read. The result can be longer than `count`, since a
    // read takes up to 512 bytes, so surplus bytes that arrive with the last ones show up in a
    // comparison.
    std::vector<std::uint8_t> got;
    while (got.size() < count) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) break;
        std::uint8_t buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.insert(got.end(), buf, buf + n);
    }
    return got;
}

// 37 is odd, so the values (11, 48, 85, ...) repeat only after 256 bytes, and a lost or swapped
// byte shows as a difference.
std::vector<std::uint8_t> pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return v;
}

class LineSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test tries to run a
        // missing program.
        if (!std::filesystem::exists(kLineSim)) FAIL() << kLineSim << " is missing: build the line-sim target";
    }
};

TEST_F(LineSimTest, PacesEachWayAtTenBitsAByte) {
    constexpr std::size_t kBytes = 240;
    constexpr int kBaud = 9600;
    constexpr int kLatencyMs = 30;
    LineSim sim({"--baud", std::to_string(kBaud), "--latency-ms", std::to_string(kLatencyMs)});
    ASSERT_TRUE(sim.ok());
    const auto data = pattern(kBytes);
    // 240 bytes x 10 bits at 9600 baud take 250000 us, and with the latency of 30000 us the bound
    // is 280 ms. Multiplying before dividing keeps the fraction from being lost early.
    const auto min_time = std::chrono::microseconds(kBytes * 10 * 1000000 / kBaud + kLatencyMs * 1000);
    for (int dir = 0; dir < 2; ++dir) {
        SCOPED_TRACE(dir == 0 ? "A to B" : "B to A");
        const int from = dir == 0 ? sim.a() : sim.b(), to = dir == 0 ? sim.b() : sim.a();
        // Taken before the write, so a slow machine can only lengthen the measured time and the
        // lower bound still holds.
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(::write(from, data.data(), data.size()), static_cast<ssize_t>(data.size()));
        const auto got = read_bytes(to, kBytes);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(got, data);
        EXPECT_GE(took, min_time);
    }
    EXPECT_EQ(sim.stop(), 0);
}

TEST_F(LineSimTest, SeedRepeatsTheSameCorruption) {
    constexpr std::size_t kBytes = 300;
    const auto data = pattern(kBytes);
    // Each run starts a new process, so the faults begin again from the seed.
    auto run = [&](const std::string& seed) {
        LineSim sim({"--baud", "115200", "--corrupt", "0.3", "--seed", seed});
        // EXPECT with an explicit return, because the ASSERT macros return no value and cannot be
        // used in a lambda that has a result.
        EXPECT_TRUE(sim.ok());
        if (!sim.ok()) return std::vector<std::uint8_t>{};
        EXPECT_EQ(::write(sim.a(), data.data(), data.size()), static_cast<ssize_t>(data.size()));
        return read_bytes(sim.b(), kBytes);
    };
    const auto first = run("42"), again = run("42"), other = run("43");
    // Corruption must change bytes without losing them, and the loop below indexes `first` up to
    // kBytes.
    ASSERT_EQ(first.size(), kBytes);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, data);
    EXPECT_NE(first, other);
    // One flipped bit per corrupted byte.
    for (std::size_t i = 0; i < kBytes; ++i) EXPECT_LE(__builtin_popcount(first[i] ^ data[i]), 1) << i;
}

TEST_F(LineSimTest, DropsAreSeededToo) {
    constexpr std::size_t kBytes = 200;
    const auto data = pattern(kBytes);
    auto run = [&] {
        LineSim sim({"--baud", "115200", "--drop", "0.25", "--seed", "5"});
        EXPECT_TRUE(sim.ok());
        if (!sim.ok()) return std::vector<std::uint8_t>{};
        EXPECT_EQ(::write(sim.a(), data.data(), data.size()), static_cast<ssize_t>(data.size()));
        // What is lost never comes: read until a quiet spell after the last expected byte.
        std::vector<std::uint8_t> got;
        for (;;) {
            pollfd p{sim.b(), POLLIN, 0};
            // 200 bytes at 115200 baud take about 17 ms, so 500 ms of silence means that nothing
            // more is coming. read_bytes would sit out its 10 s here, as the full count is not
            // reached.
            if (::poll(&p, 1, 500) <= 0) break;
            std::uint8_t buf[512];
            const ssize_t n = ::read(sim.b(), buf, sizeof buf);
            if (n <= 0) break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    };
    const auto first = run(), again = run();
    EXPECT_EQ(first, again);
    EXPECT_LT(first.size(), kBytes);
    // With a quarter dropped, about 150 of 200 bytes are expected; the bounds accept 101 to 199.
    EXPECT_GT(first.size(), kBytes / 2);
}

TEST_F(LineSimTest, RefusesBadArguments) {
    // The first entry, no arguments at all, spells out its type because the type of the whole list
    // is deduced from it.
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {"--baud", "0"},
                                                 {"--baud", "9600", "--drop", "2"},
                                                 {"--baud", "x"},
                                                 {"--speed", "9600"},
                                                 {"--baud", "9600", "--chunk-ms", "-1"},
                                                 {"--baud=9600", "extra"}}) {
        // Forked directly and not through LineSim: the program has to end by itself, without a
        // SIGTERM.
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            std::vector<char*> argv{const_cast<char*>(kLineSim.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(kLineSim.c_str(), argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // 64 also tells a refusal from a failed execv, which exits with 127.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 64)
            << (args.empty() ? "(none)" : args[0] + " " + args.back());
    }
}

}  // namespace
