// The real executables as a user runs them: receiver-sim on a pty, quendal on that pty with a
// key script; start-up reaches the home screen and the power-off path ends both cleanly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ctime>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pc/video.h"
#include "quendal/ui/font.h"
#include "tests/quendal_setup/setup_rig.h"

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

// A child process with its stdout and stderr on a pipe.
class Child {
public:
    Child(const std::vector<std::string>& argv, const fs::path& cwd) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::dup2(fds[1], STDERR_FILENO);
            const int null_in = ::open("/dev/null", O_RDONLY);
            if (null_in >= 0) ::dup2(null_in, STDIN_FILENO);
            if (::chdir(cwd.c_str()) != 0) ::_exit(126);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        out_fd_ = fds[0];
    }
    ~Child() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGTERM);
            wait(5000);
            if (!status_) {
                ::kill(pid_, SIGKILL);
                wait(5000);
            }
        }
        if (out_fd_ >= 0) ::close(out_fd_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    template <class Pred> bool read_until(Pred pred, int timeout_ms) {
        for (int waited = 0; !pred(output_) && waited < timeout_ms; waited += 50) {
            pollfd p{out_fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char buf[4096];
                const ssize_t n = ::read(out_fd_, buf, sizeof buf);
                if (n <= 0) return pred(output_);
                output_.append(buf, static_cast<std::size_t>(n));
            }
        }
        return pred(output_);
    }
    std::optional<int> wait(int timeout_ms) {
        for (int waited = 0; !status_ && waited <= timeout_ms; waited += 10) {
            read_until([](const std::string&) { return false; }, 0);
            int st = 0;
            if (::waitpid(pid_, &st, WNOHANG) == pid_) status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            else ::usleep(10000);
        }
        if (status_) read_until([](const std::string&) { return false; }, 100);
        return status_;
    }
    void terminate() {
        if (pid_ > 0 && !status_) ::kill(pid_, SIGTERM);
    }
    const std::string& output() const { return output_; }

private:
    pid_t pid_ = -1;
    int out_fd_ = -1;
    std::string output_;
    std::optional<int> status_;
};

class QuendalEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kQuendal) || !fs::exists(kReceiverSim)) GTEST_SKIP() << "quendal or receiver-sim not built";
        std::random_device seed;
        dir_ = fs::temp_directory_path() / ("quendal-e2e-" + std::to_string(seed()));
        fs::create_directories(dir_ / "c");
        fs::copy_file(fs::path(SOURCE_ROOT) / "data/drive_c/vidav.lan", dir_ / "c" / "vidav.lan");
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST_F(QuendalEndToEnd, StartsUpToHomeAndPowersOff) {
    Child sim({kReceiverSim.string(), "--pty", "--trace"}, dir_);
    ASSERT_TRUE(sim.read_until([](const std::string& o) { return o.find('\n') != std::string::npos; }, 10000))
        << sim.output();
    const std::string pty = sim.output().substr(0, sim.output().find('\n'));
    ASSERT_EQ(pty.rfind("/dev/", 0), 0u) << pty;

    // Start-up takes about a second on a pty; the first key waits well past it.
    std::ofstream(dir_ / "keys.txt") << "wait 5\nsnap " << (dir_ / "home").string() << "\nF4\nEnter\nDel\n";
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
    sim.terminate();
    EXPECT_TRUE(sim.wait(5000));

    // The home screen as the program's own snap shows it, against the same start-up in-process
    // on the virtual clock: the same text, but for the clock's row.
    const std::vector<std::string> real = lines_of(read_all(dir_ / "home.txt"));
    peers::receiver::SimConfig config;
    config.utc_start = static_cast<std::int64_t>(std::time(nullptr));   // receiver-sim keeps the host's date
    quendal_setup_test::SetupRun in_process(config);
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

}  // namespace
