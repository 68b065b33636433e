// run_peer on a pty: bytes in reach the core, what it writes goes out paced, the trace
// records both directions, and a termination signal ends it with status 0.
#include "pc/host/run_peer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pc/host/posix_serial.h"
#include "pty_helpers.h"

namespace pc::host {
namespace {

// Echoes what it receives in upper case; once "quit" arrived and all is sent, asks the
// process to stop as an operator would (SIGTERM).
class Echo final : public PeerCore {
public:
    void on_bytes(std::span<const std::uint8_t> bytes, std::int64_t) override {
        for (std::uint8_t b : bytes) {
            got += static_cast<char>(b);
            std::uint8_t up = static_cast<std::uint8_t>(std::toupper(b));
            out().write(std::span<const std::uint8_t>(&up, 1));
        }
    }
    void on_modem_lines(bool dtr, bool rts, std::int64_t) override { lines_seen = dtr && rts; }
    std::optional<std::int64_t> next_wakeup() const override { return std::nullopt; }
    void on_wakeup(std::int64_t) override {}
    void on_output_drained(std::int64_t) override {
        if (got.find("quit") != std::string::npos) std::raise(SIGTERM);
    }
    std::string got;
    bool lines_seen = false;
};

TEST(RunPeer, ServesADeviceUntilSignalled) {
    std::string error;
    auto pty = open_pty(error);
    ASSERT_TRUE(pty) << error;
    test::write_all(pty->master_fd, "abc quit");
    Echo core;
    std::string trace = std::string(BINARY_ROOT) + "/pc_host_run_peer.log";
    int status = run_peer(core, pty->slave_name, PeerTrace{"", trace, TraceForm::kBytes, ""}, 115200);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(core.got, "abc quit");
    EXPECT_TRUE(core.lines_seen) << "a pty reads as DTR and RTS asserted";
    EXPECT_EQ(test::read_bytes(pty->master_fd, 8), "ABC QUIT");
    std::ifstream in(trace);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_NE(s.str().find(" RX 61 a"), std::string::npos) << s.str();
    EXPECT_NE(s.str().find(" TX 41 A"), std::string::npos) << s.str();
    ::close(pty->master_fd);
    std::filesystem::remove(trace);
}

TEST(RunPeer, MissingDeviceIsOneClearError) {
    Echo core;
    testing::internal::CaptureStderr();
    int status = run_peer(core, "/dev/ttyNOSUCH-peer", {}, 9600);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("/dev/ttyNOSUCH-peer"), std::string::npos) << err;
}

}  // namespace
}  // namespace pc::host
