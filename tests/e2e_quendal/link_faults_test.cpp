// Faults of the receiver link against the real executables: receiver-sim on a pty, quendal
// on it (through a relay where the cable needs a hand on it), with key scripts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "quendal/receiver/framing.h"
#include "tests/e2e_quendal/pty_relay.h"
#include "tests/e2e_quendal/scratch_drive.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
using e2e::Child;

const fs::path kQuendal = fs::path(BINARY_ROOT) / "quendal" / "quendal";
const fs::path kReceiverSim = fs::path(BINARY_ROOT) / "peers" / "receiver" / "receiver-sim";

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits (a generous bound) until `file` exists.
bool appears(const fs::path& file) {
    for (int i = 0; i < 600 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return fs::exists(file);
}

class LinkFaults : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kQuendal) || !fs::exists(kReceiverSim)) GTEST_SKIP() << "quendal or receiver-sim not built";
        drive_.emplace("quendal-link-faults-");
        dir_ = drive_->dir();
    }
    // receiver-sim on a new pty; the pty's name.
    std::string start_sim(std::optional<Child>& sim, std::vector<std::string> options = {}) {
        std::vector<std::string> argv{kReceiverSim.string(), "--pty", "--trace=-"};
        argv.insert(argv.end(), options.begin(), options.end());
        sim.emplace(argv, dir_);
        if (!sim->read_until([](const std::string& o) { return o.find('\n') != std::string::npos; }, 10000)) return {};
        return sim->output().substr(0, sim->output().find('\n'));
    }
    Child start_quendal(const std::string& port, const std::string& keys, std::vector<std::string> options = {}) {
        std::ofstream(dir_ / "keys.txt") << keys;
        std::vector<std::string> argv{kQuendal.string(), "--com2=" + port, "--display=none",
                                      "--drive=C:" + (dir_ / "c").string(), "--keys=" + (dir_ / "keys.txt").string()};
        argv.insert(argv.end(), options.begin(), options.end());
        return Child(argv, dir_);
    }
    std::string snap(const char* name) const { return read_all(dir_ / (std::string(name) + ".txt")); }
    std::string snap_path(const char* name) const { return (dir_ / name).string(); }

    std::optional<e2e::ScratchDrive> drive_;
    fs::path dir_;
};

// The receiver's clock is put at 2099-12-31 23:58 with zone +1 before quendal starts: its
// date is 2100 for the handheld, which the clock refuses.
TEST_F(LinkFaults, ADateTheClockRefusesStillBringsStartUpToHome) {
    std::optional<Child> sim;
    const std::string pty = start_sim(sim);
    ASSERT_EQ(pty.rfind("/dev/", 0), 0u) << sim->output();
    {
        const int fd = ::open(pty.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        const std::string set = "$ECZDA,235800.00,31,12,2099,1,0\r\n";
        ASSERT_EQ(::write(fd, set.data(), set.size()), static_cast<ssize_t>(set.size()));
        ASSERT_TRUE(
            sim->read_until([](const std::string& o) { return o.find("RX $ECZDA") != std::string::npos; }, 5000));
        ::close(fd);
    }
    Child quendal = start_quendal(pty, "idle\nsnap " + snap_path("box") + "\nEsc\nidle\nwait 2\nsnap " +
                                           snap_path("home") + "\nF4\nEnter\nEnter\n");
    const std::optional<int> status = quendal.wait(60000);
    ASSERT_TRUE(status) << quendal.output();
    EXPECT_EQ(*status, 0) << quendal.output();
    EXPECT_NE(snap("box").find("The date could not"), std::string::npos) << snap("box");
    EXPECT_NE(snap("home").find("GPS terminal"), std::string::npos) << snap("home");
    EXPECT_NE(snap("home").find("12.4V"), std::string::npos) << snap("home");
    ASSERT_TRUE(sim->read_until(
        [](const std::string& o) { return o.find("RX $PKVR,OUTMES,9,,-1") != std::string::npos; }, 5000));
    EXPECT_NE(sim->output().find("RX $PKVR,NAVSEL,2,1"), std::string::npos);
    EXPECT_EQ(sim->output().find("PWOFF"), std::string::npos) << "the receiver that answered stays on";
}

// 4 s of status sentences of 8.5 V and 9 satellites whose checksums are wrong reach quendal
// between the receiver's own (12.4 V, 8 satellites): the screen keeps the receiver's values,
// no low-supply notice comes, and the trace names every sentence dropped.
TEST_F(LinkFaults, StatusSentencesWithWrongChecksumsChangeNothing) {
    std::optional<Child> sim;
    const std::string pty = start_sim(sim, {"--burst"});
    ASSERT_EQ(pty.rfind("/dev/", 0), 0u) << sim->output();
    e2e::PtyRelay relay(pty, dir_ / "receiver");
    ASSERT_TRUE(relay.ok());
    Child quendal = start_quendal(
        relay.link().string(),
        "idle\nwait 2\nsnap " + snap_path("before") + "\nwait 6\nsnap " + snap_path("after") + "\nF4\nEnter\nEnter\n",
        {"--trace=" + (dir_ / "trace.txt").string()});
    ASSERT_TRUE(appears(dir_ / "before.txt")) << quendal.output();
    const std::string body = "$PKVR,UBS,8.5,1,0,9,0,0,0,0,0,0";
    const auto sum =
        quendal::sentence_checksum(std::span(reinterpret_cast<const std::uint8_t*>(body.data()) + 1, body.size() - 1));
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum ^ 0x21);
    for (int i = 0; i < 40; ++i) {
        relay.inject(body + tail);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::optional<int> status = quendal.wait(60000);
    ASSERT_TRUE(status) << quendal.output();
    EXPECT_EQ(*status, 0) << quendal.output();
    const std::string after = snap("after");
    EXPECT_NE(after.find("GPS terminal"), std::string::npos) << "no notice in front: " << after;
    EXPECT_NE(after.find("12.4V"), std::string::npos) << after;
    EXPECT_EQ(after.find("8.5V"), std::string::npos) << after;
    const std::string trace = read_all(dir_ / "trace.txt");
    EXPECT_NE(trace.find("DROP " + std::to_string(body.size() + 4) +
                         " received bytes of a sentence whose checksum does not match (1 so far): " + body + tail[0] +
                         tail[1] + tail[2] + "\n"),
              std::string::npos)
        << trace.substr(0, 2000);
    EXPECT_NE(trace.find("(40 so far): " + body), std::string::npos) << "each one, counted";
}

// quendal's side of the cable goes (its pty closes) and comes back behind the same name: the
// console says so once each way, the silence warning covers the gap, and the receiver's
// sentences are shown again.
TEST_F(LinkFaults, APortThatGoesAndComesBackIsOpenedAgain) {
    std::optional<Child> sim;
    const std::string pty = start_sim(sim, {"--burst"});
    ASSERT_EQ(pty.rfind("/dev/", 0), 0u) << sim->output();
    e2e::PtyRelay relay(pty, dir_ / "receiver");
    ASSERT_TRUE(relay.ok());
    Child quendal = start_quendal(relay.link().string(),
                                  "idle\nwait 2\nsnap " + snap_path("before") + "\nwait 20\nsnap " + snap_path("lost") +
                                      "\nEsc\nwait 4\nsnap " + snap_path("after") + "\nF4\nEnter\nEnter\n");
    ASSERT_TRUE(appears(dir_ / "before.txt")) << quendal.output();
    relay.cut();
    EXPECT_TRUE(
        quendal.read_until([](const std::string& o) { return o.find("has gone away") != std::string::npos; }, 5000))
        << quendal.output();
    std::this_thread::sleep_for(std::chrono::seconds(12));
    relay.restore();
    EXPECT_TRUE(quendal.read_until([](const std::string& o) { return o.find(" is back") != std::string::npos; }, 5000))
        << quendal.output();
    const std::optional<int> status = quendal.wait(60000);
    ASSERT_TRUE(status) << quendal.output();
    EXPECT_EQ(*status, 0) << quendal.output();
    const std::string& out = quendal.output();
    EXPECT_EQ(out.find("has gone away"), out.rfind("has gone away")) << "said once: " << out;
    EXPECT_NE(out.find("Serial device " + relay.link().string() + " has gone away"), std::string::npos) << out;
    EXPECT_NE(snap("lost").find("The receiver has stopped"), std::string::npos) << snap("lost");
    EXPECT_NE(snap("after").find("GPS terminal"), std::string::npos) << snap("after");
    EXPECT_NE(snap("after").find("12.4V"), std::string::npos) << snap("after");
    // The receiver heard the power-off question's command after the port came back.
    EXPECT_TRUE(sim->read_until(
        [](const std::string& o) { return o.find("RX $PKVR,OUTMES,9,,-1") != std::string::npos; }, 5000))
        << sim->output();
}

// No receiver at the far end: after the reset's 15 s the console names the port's device.
TEST_F(LinkFaults, AReceiverThatDoesNotAnswerIsNamedOnTheConsole) {
    std::string error;
    auto pty = pc::host::open_pty(error);
    ASSERT_TRUE(pty) << error;
    Child quendal = start_quendal(pty->slave_name, "idle\nEsc\n");
    const std::optional<int> status = quendal.wait(60000);
    ::close(pty->master_fd);
    ASSERT_TRUE(status) << quendal.output();
    EXPECT_EQ(*status, 1) << quendal.output();
    EXPECT_NE(quendal.output().find("The receiver does not answer\n  COM2 is " + pty->slave_name +
                                    ", at 9600 baud, 8N1, RTS/CTS.\n  Check the cable"),
              std::string::npos)
        << quendal.output();
}

}  // namespace
