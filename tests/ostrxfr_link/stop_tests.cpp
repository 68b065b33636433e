// A stop (ESC, or a termination signal) during a transfer: the frame on its way is taken and
// answered, the handheld is told at the end of the block, and a handheld that no longer
// answers holds the stop only briefly. Exact bytes against a scripted handheld.
#include <gtest/gtest.h>

#include <csignal>

#include "transfer_rig.h"

namespace {

using namespace link_test;
using namespace ostrxfr;
using Bytes = std::vector<std::uint8_t>;

// How the stop comes: the ESC key, or a signal the host hands to the program.
struct How {
    const char* name;
    int signal;
};
constexpr How kHows[] = {{"ESC", 0}, {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}};

void stop_now(TransferRig& rig, const How& how) {
    if (how.signal) request_stop(rig.link, how.signal);
    else rig.machine.keyboard().push(pc::KeyPress{0x1B, 0x01});
}

// A handheld that answers a receive's requests: the status, then a 1 KiB block on every 0x00,
// each about a quarter of a second on the line. `silent_after` blocks, it stops answering.
struct ReceivingHandheld {
    ReceivingHandheld(TransferRig& rig, int silent_after = 1000) : peer(rig.attach(std::make_unique<ScriptedPeer>())) {
        peer.on_frame = [this, silent_after](ScriptedPeer& p, const Bytes& f) {
            if (blocks >= silent_after) return;
            p.send({kAck});
            if (!f.empty() && f[0] == 'R') p.send(frame_bytes({0}));
            if (f == Bytes{0x00}) {
                ++blocks;
                p.send(frame_bytes(Bytes(1024, static_cast<std::uint8_t>(blocks))));
                block_sent_at = p.now();
            }
        };
    }
    ScriptedPeer& peer;
    int blocks = 0;
    std::int64_t block_sent_at = 0;
};

TEST(Stop, DuringAReceiveBlockTheBlockIsAnsweredThenTheAbortRequestGoes) {
    for (const How& how : kHows) {
        SCOPED_TRACE(how.name);
        TransferRig rig({}, false);
        write_host_file(rig.pc_dir.path() / "GET.DAT", bytes_of("old copy"));
        ReceivingHandheld handheld(rig);
        // Half way through the third block.
        rig.machine.scheduler().schedule_at(pc::Micros{600} * pc::kMicrosPerMs, [&] { stop_now(rig, how); });
        std::int16_t result = -1;
        pc::Micros ended = 0;
        rig.run([&] {
            rig.open();
            result = olink_receive_file(rig.link, "GET.DAT");
            ended = rig.machine.now();
        });
        EXPECT_EQ(result, kReceiveEsc);
        EXPECT_EQ(rig.link.stop.signal, how.signal);
        EXPECT_EQ(handheld.blocks, 3);
        // The last block's checksum is answered with ACK, then comes the abort request alone.
        const Bytes tail = cat({kAck}, frame_bytes({0xFF}));
        ASSERT_GE(handheld.peer.received.size(), tail.size());
        EXPECT_EQ(Bytes(handheld.peer.received.end() - static_cast<std::ptrdiff_t>(tail.size()),
                        handheld.peer.received.end()),
                  tail);
        EXPECT_EQ(handheld.peer.frames.back(), Bytes{0xFF});
        EXPECT_LT(ended, pc::Micros{1000} * pc::kMicrosPerMs);
        EXPECT_EQ(read_host_file(rig.pc_dir.path() / "GET.DAT"), bytes_of("old copy"));
        EXPECT_EQ(names_in(rig.pc_dir.path()), std::vector<std::string>{"GET.DAT"});
    }
}

TEST(Stop, DuringASendBlockItsStatusIsTakenThenTheFileIsEndedAndAnsweredWithEot) {
    for (const How& how : kHows) {
        SCOPED_TRACE(how.name);
        TransferRig rig({}, false);
        write_host_file(rig.pc_dir.path() / "UP.DAT", random_bytes(4000, 1));
        auto& peer = rig.attach(std::make_unique<ScriptedPeer>());
        int blocks = 0;
        peer.on_frame = [&](ScriptedPeer& p, const Bytes& f) {
            if (!f.empty() && f[0] != 'T') ++blocks;
            // The stop comes while the PC waits for the answer to the second block.
            if (blocks == 2 && f.size() == 256)
                rig.machine.scheduler().schedule_at(rig.machine.now(), [&] { stop_now(rig, how); });
            p.send_at(p.now() + 20, cat({kAck}, frame_bytes({0})));
        };
        std::int16_t result = -1;
        rig.run([&] {
            rig.open();
            result = olink_send_file(rig.link, "UP.DAT");
        });
        EXPECT_EQ(result, kSendEsc);
        // "T", two blocks of 256, the empty frame; the final status answered with EOT.
        ASSERT_EQ(peer.frames.size(), 4u);
        EXPECT_EQ(peer.frames[2].size(), 256u);
        EXPECT_TRUE(peer.frames[3].empty());
        const Bytes tail = cat(cat({kAck}, frame_bytes({})), {kEot});
        ASSERT_GE(peer.received.size(), tail.size());
        EXPECT_EQ(Bytes(peer.received.end() - static_cast<std::ptrdiff_t>(tail.size()), peer.received.end()), tail);
    }
}

TEST(Stop, AHandheldThatNoLongerAnswersHoldsTheStopBriefly) {
    // ESC waits as long as a 1 KiB frame may take and a second to tell; a signal under 1.5 s
    // in all, so the run ends within the host's two seconds.
    struct Case {
        How how;
        double most_seconds;
    };
    for (const Case& c : {Case{kHows[0], 3.5}, Case{kHows[1], 1.5}}) {
        SCOPED_TRACE(c.how.name);
        TransferRig rig({}, false);
        ReceivingHandheld handheld(rig, 2);
        const pc::Micros stop_at = pc::Micros{700} * pc::kMicrosPerMs;
        rig.machine.scheduler().schedule_at(stop_at, [&] { stop_now(rig, c.how); });
        std::int16_t result = -1;
        pc::Micros ended = 0;
        rig.run([&] {
            rig.open();
            result = olink_receive_file(rig.link, "GET.DAT");
            ended = rig.machine.now();
        });
        EXPECT_EQ(result, kReceiveEsc);
        EXPECT_LT(static_cast<double>(ended - stop_at) / pc::kMicrosPerSecond, c.most_seconds);
        // Told all the same.
        EXPECT_EQ(handheld.peer.frames.back(), Bytes{0xFF});
        EXPECT_TRUE(names_in(rig.pc_dir.path()).empty());
    }
}

TEST(Stop, AskedForBeforeATransferNothingIsSent) {
    TransferRig rig({}, false);
    write_host_file(rig.pc_dir.path() / "UP.DAT", bytes_of("data"));
    auto& peer = rig.attach(std::make_unique<ScriptedPeer>());
    std::int16_t sent = -1, received = -1;
    rig.run([&] {
        rig.open();
        request_stop(rig.link, SIGTERM);
        sent = olink_send_file(rig.link, "UP.DAT");
        received = olink_receive_file(rig.link, "GET.DAT");
        // Taken, the stop is over: the next exchange goes as usual.
        ASSERT_TRUE(take_stop(rig.link).has_value());
        EXPECT_FALSE(stop_requested(rig.link));
    });
    EXPECT_EQ(sent, kSendEsc);
    EXPECT_EQ(received, kReceiveEsc);
    EXPECT_TRUE(peer.received.empty());
}

}  // namespace
