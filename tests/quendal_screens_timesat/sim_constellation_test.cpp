// The simulated receiver's moving sky: satellites rise and set, take free channels, wait for
// one when all are busy, are handed over to lower channels, and are reported by state.
#include "peers/receiver/sim_constellation.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using peers::receiver::Constellation;
using peers::receiver::SimChannel;

// Channels are numbered from 1, so element c of the result is channel c + 1.
std::vector<SimChannel> sweep(const Constellation& sky) {
    std::vector<SimChannel> out;
    for (int c = 1; c <= Constellation::kMaxChannels; ++c) out.push_back(sky.report(c));
    return out;
}

TEST(SimConstellation, OverSixHoursSatellitesRiseSetChangeChannelAndWait) {
    Constellation sky;
    std::set<int> seen;
    int moves = 0, rises = 0, sets = 0, full_sweeps = 0, waiting_seen = 0;
    std::vector<SimChannel> before;
    // Six hours in steps of ten seconds make 2161 sweeps, each compared with the one before.
    for (std::int64_t t = 0; t <= 6 * 3600; t += 10) {
        sky.advance_to(t, {});
        const auto now = sweep(sky);
        // Collects the satellites of this sweep. It catches duplicates here and later tells which
        // satellites have set or are waiting.
        std::set<int> on_channels;
        int busy = 0;
        for (std::size_t c = 0; c < now.size(); ++c) {
            const SimChannel& r = now[c];
            // Satellite 0 stands for an idle channel, which must also report state 0 and takes no
            // part in the counts.
            if (r.satellite == 0) {
                EXPECT_EQ(r.state, 0);
                continue;
            }
            ++busy;
            EXPECT_TRUE(on_channels.insert(r.satellite).second) << "satellite on two channels at " << t;
            EXPECT_GE(r.elevation, Constellation::kViewElevation - 0.05);  // shown to a tenth
            EXPECT_GE(r.state, 1);
            EXPECT_LE(r.state, 4);
            seen.insert(r.satellite);
            // The first sweep has nothing to be compared with; without this check all its
            // satellites would count as rises.
            if (!before.empty()) {
                bool was_on = false;
                for (std::size_t b = 0; b < before.size(); ++b)
                    if (before[b].satellite == r.satellite) {
                        was_on = true;
                        // The satellite was on a channel in the last sweep too, but on a different
                        // one: a handover.
                        if (b != c) ++moves;
                    }
                // Counts a satellite that had no channel in the last sweep, whether it has just
                // come up or had been waiting for a free channel.
                if (!was_on) ++rises;
            }
        }
        if (!before.empty())
            for (const SimChannel& b : before)
                if (b.satellite != 0 && on_channels.count(b.satellite) == 0) ++sets;
        // A satellite in view without a channel counts as waiting only when every channel is
        // taken.
        if (busy == Constellation::kMaxChannels) {
            ++full_sweeps;
            for (int s = 1; s <= 32; ++s)
                if (on_channels.count(s) == 0 && Constellation::elevation_of(s, t) > Constellation::kViewElevation)
                    ++waiting_seen;
        }
        // Must follow all the counting, which still needs the previous sweep.
        before = now;
    }
    EXPECT_EQ(seen.size(), 32u);
    // The counts are lower bounds: they show that each kind of event happens without fixing the
    // exact sky.
    EXPECT_GT(rises, 20);
    EXPECT_GT(sets, 20);
    EXPECT_GT(moves, 5);
    EXPECT_GT(full_sweeps, 0);
    EXPECT_GT(waiting_seen, 0);
}

TEST(SimConstellation, StatesFollowTheTimeOnTheChannelTheMaskAndTheDeselection) {
    Constellation sky;
    // Find a satellite that rises during the first hours and watch its channel.
    int satellite = 0;
    std::int64_t rise = 0;
    // Steps one second at a time and stops at the first upward crossing of the view elevation, so
    // the rise is known to the second. It starts at 1 because each step also looks at t - 1.
    for (std::int64_t t = 1; t < 3 * 3600 && satellite == 0; ++t)
        for (int s = 1; s <= 32 && satellite == 0; ++s)
            if (Constellation::elevation_of(s, t - 1) <= Constellation::kViewElevation &&
                Constellation::elevation_of(s, t) > Constellation::kViewElevation) {
                satellite = s;
                rise = t;
            }
    // Idle channels report satellite 0, so going on without a find would record their states
    // instead.
    ASSERT_NE(satellite, 0);
    std::vector<int> states;
    // Starting five seconds before the rise makes sure the first state is seen. A state is noted
    // only when it differs from the last one, which reduces 36 seconds to the sequence of changes.
    // All the channels are searched because the satellite may be moved.
    for (std::int64_t t = rise - 5; t <= rise + 30; ++t) {
        sky.advance_to(t, {});
        for (int c = 1; c <= 16; ++c)
            if (sky.report(c).satellite == satellite && (states.empty() || states.back() != sky.report(c).state))
                states.push_back(sky.report(c).state);
    }
    // Searching, acquiring, then tracked while still below the mask.
    EXPECT_EQ(states, (std::vector<int>{2, 1, 3}));
    const std::vector<int> deselected = {satellite};
    // One second later, with the satellite now in the deselected list, its channel reports state
    // 5.
    sky.advance_to(rise + 31, deselected);
    for (int c = 1; c <= 16; ++c)
        if (sky.report(c).satellite == satellite) {
            EXPECT_EQ(sky.report(c).state, 5);
        }
    // Channel numbers just outside 1 to 16 answer like an idle channel.
    EXPECT_EQ(sky.report(0).satellite, 0);
    EXPECT_EQ(sky.report(17).satellite, 0);
}

TEST(SimConstellation, SameTimeSameSkyAndAJumpBackRebuilds) {
    Constellation a, b;
    // One sky jumps straight to 5000 and the other stops at 4000 on the way. Only the number of
    // busy channels is compared, not which satellite is on which channel.
    a.advance_to(5000, {});
    b.advance_to(4000, {});
    b.advance_to(5000, {});
    int busy_a = 0;
    for (int c = 1; c <= 16; ++c) busy_a += a.report(c).satellite != 0 ? 1 : 0;
    int busy_b = 0;
    for (int c = 1; c <= 16; ++c) busy_b += b.report(c).satellite != 0 ? 1 : 0;
    EXPECT_EQ(busy_a, busy_b);
    b.advance_to(100, {});  // the clock was set back
    Constellation c;
    c.advance_to(100, {});
    // After the step back each channel must match a fresh sky taken to 100, so nothing from the
    // later time may be left over.
    for (int ch = 1; ch <= 16; ++ch) EXPECT_EQ(b.report(ch).satellite, c.report(ch).satellite);
}

}  // namespace
