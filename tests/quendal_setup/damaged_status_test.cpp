// Status sentences damaged on the cable (their checksum fails) change nothing on the home
// screen and raise no alarm; the same sentences with their right checksum do show.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "quendal/receiver/framing.h"
#include "tests/support/screen_run.h"

namespace {

using namespace quendal_test;

// Status sentences of 8.5 V (below the low-supply threshold) and 9 satellites, ending with
// `tail` in place of their checksum, as many as about 4 s of a busy line.
std::string status_burst(bool right_sum) {
    const std::string body = "$PKVR,UBS,8.5,1,0,9,0,0,0,0,0,0";
    char tail[8];
    std::snprintf(
        tail, sizeof tail, "*%02X\r\n",
        quendal::sentence_checksum(std::span(reinterpret_cast<const std::uint8_t*>(body.data()) + 1, body.size() - 1)) ^
            (right_sum ? 0 : 0x5A));
    std::string out;
    for (int i = 0; i < 90; ++i) out += body + tail;
    return out;
}

struct BurstRun {
    explicit BurstRun(bool right_sum) {
        run.actions["burst"] = [this, right_sum](quendal::App&) {
            const std::string bytes = status_burst(right_sum);
            run.sim->send_garbage(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
            run.peer->reschedule();
        };
        run.keys = {"do:burst", "@4000"};
        status = run.run();
    }
    ScreenRun run;
    int status = 0;
};

TEST(DamagedStatus, ChangesNothingOnTheScreen) {
    BurstRun damaged(false);
    EXPECT_EQ(damaged.status, kKeysRanOut);
    ASSERT_EQ(damaged.run.waits.size(), 1u);
    const Wait& after = damaged.run.waits[0];
    EXPECT_EQ(after.top, quendal::Screen::Home) << "no low-supply notice";
    EXPECT_EQ(after.text[7].substr(23, 5), "12.4V");
    EXPECT_TRUE(shows_text_at(after.surface, 229, 32, "8")) << "the satellites the receiver reports";

    // The same sentences with their right checksums are taken.
    BurstRun right(true);
    ASSERT_GE(right.run.waits.size(), 1u);
    EXPECT_EQ(right.run.waits[0].top, quendal::Screen::MessageBoxShown) << "the low-supply notice";
}

}  // namespace
