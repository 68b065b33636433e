// The satellite pages in whole-program runs against the simulated receiver with channels set
// by hand: rows kept, freed and taken; the lowest elevation shown; bar layouts and heights.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "tests/support/screen_run.h"

namespace {

using peers::receiver::SimChannel;
using quendal::Screen;
using quendal_test::ScreenRun;

SimChannel tracked(int satellite, double elevation = 40.0, int level = 45, int state = 4) {
    SimChannel c;
    c.satellite = satellite;
    c.elevation = elevation;
    c.azimuth = 100.0 + satellite;
    c.rising = 1;
    c.state = state;
    c.level = level;
    return c;
}

// Calls `step(ms)` every 100 ms of program time with the time since the satellite list first
// came to the front; the watch lasts while the result is held.
std::shared_ptr<std::function<void()>> watch_list(ScreenRun& run, std::function<void(std::int64_t)> step) {
    auto since = std::make_shared<std::int64_t>(-1);
    auto tick = std::make_shared<std::function<void()>>();
    const std::weak_ptr<std::function<void()>> weak = tick;
    const auto again = [&run, weak] {
        run.machine.scheduler().schedule_at(run.machine.now() + 100 * pc::kMicrosPerMs, [weak] {
            if (const auto t = weak.lock()) (*t)();
        });
    };
    *tick = [&run, since, step, again] {
        if (run.app && *since < 0 && quendal::top_screen(*run.app) == Screen::SatelliteList)
            *since = run.machine.elapsed_ms();
        if (*since >= 0) step(run.machine.elapsed_ms() - *since);
        again();
    };
    again();
    return tick;
}

// The 13 characters of list slot i.
std::string slot_text(const std::vector<std::string>& text, int slot) {
    return text.at(static_cast<std::size_t>(slot % 7 + 1)).substr(static_cast<std::size_t>(slot / 7 * 15), 13);
}

std::vector<const quendal_test::Wait*> list_waits(const ScreenRun& run) {
    std::vector<const quendal_test::Wait*> out;
    for (const auto& w : run.waits)
        if (w.top == Screen::SatelliteList) out.push_back(&w);
    return out;
}

TEST(SkyProgram, FifteenthSatelliteWaitsUntilARowIsFreed) {
    ScreenRun run;
    for (int ch = 1; ch <= 15; ++ch) run.sim->set_channel(ch, tracked(ch + 10));
    run.sim->set_channel(16, SimChannel{});
    // 4 s in: channel 3 reports its satellite deselected; the next reports free its row.
    bool changed = false;
    const auto watching = watch_list(run, [&](std::int64_t ms) {
        if (!changed && ms > 4000) {
            changed = true;
            run.sim->set_channel(3, tracked(13, 40.0, 45, 2));
            run.peer->reschedule();
        }
    });
    run.keys = {"4", "2", "@3000", "x", "@12000", "x", "Esc"};
    run.run();
    const auto waits = list_waits(run);
    ASSERT_EQ(waits.size(), 3u);  // at x, x and Esc
    const auto& first = waits[0]->text;
    EXPECT_EQ(slot_text(first, 0), "11 40 111 \x18 U");
    EXPECT_EQ(slot_text(first, 13), "24 40 124 \x18 U");
    for (int s = 0; s < 14; ++s) EXPECT_EQ(slot_text(first, s).substr(0, 2) == "25", false);
    const auto& later = waits[1]->text;
    EXPECT_EQ(slot_text(later, 2), "25 40 125 \x18 U");  // the waiting satellite took channel 3's row
}

TEST(SkyProgram, SatelliteMovingFromChannelThreeToSevenKeepsItsRow) {
    ScreenRun run;
    for (int ch = 1; ch <= 4; ++ch) run.sim->set_channel(ch, tracked(ch + 10));
    for (int ch = 5; ch <= 16; ++ch) run.sim->set_channel(ch, SimChannel{});
    int phase = 0;
    const auto watching = watch_list(run, [&](std::int64_t ms) {
        if (phase == 0 && ms > 4000) {  // picked up on channel 7 too; channel 1 goes idle
            phase = 1;
            run.sim->set_channel(7, tracked(13, 41.0));
            run.sim->set_channel(1, SimChannel{});
            run.peer->reschedule();
        } else if (phase == 1 && ms > 14000) {  // channel 3 lets it go
            phase = 2;
            run.sim->set_channel(3, SimChannel{});
            run.peer->reschedule();
        }
    });
    run.keys = {"4", "2", "@3000", "x", "@20000", "x", "Esc"};
    run.run();
    const auto waits = list_waits(run);
    ASSERT_EQ(waits.size(), 3u);  // at x, x and Esc
    EXPECT_EQ(slot_text(waits[0]->text, 2), "13 40 113 \x18 U");
    const auto& later = waits[1]->text;
    EXPECT_EQ(slot_text(later, 0), std::string(13, ' '));  // channel 1's row freed
    EXPECT_EQ(slot_text(later, 2), "13 41 113 \x18 U");    // same row, now from channel 7
}

TEST(SkyProgram, ElevationBelowMinusNineIsListedAsMinusNine) {
    ScreenRun run;
    run.sim->set_channel(1, tracked(17, -12.4, 31, 1));
    for (int ch = 2; ch <= 16; ++ch) run.sim->set_channel(ch, SimChannel{});
    run.keys = {"4", "2", "@1500", "x", "Esc"};
    run.run();
    const auto waits = list_waits(run);
    ASSERT_FALSE(waits.empty());
    EXPECT_EQ(slot_text(waits.back()->text, 0), "17 -9 117 \x18 R");
}

// Rows inked in column x from the bar foot (56) up, as far as a full bar's top (7).
int inked(const pc::Surface& s, int x) {
    int y = 56;
    while (y >= 7 && s.pixel(x, y)) --y;
    return 56 - y;
}

TEST(SkyProgram, BarWidthsPitchesAndHeights) {
    ScreenRun run;
    run.sim->set_channel(1, tracked(7, 45.0, 30));
    run.sim->set_channel(2, tracked(9, 10.0, 75));
    for (int ch = 3; ch <= 16; ++ch) run.sim->set_channel(ch, SimChannel{});
    // The graph starts with 12 channels showing elevation; then levels; then 5 and 16 channels.
    run.keys = {"4", "2",    "@500", "PgDn", "@1500", "x",     "P",    "1", "@500", "x",  "N",
                "1", "@500", "x",    "N",    "Up",    "Enter", "@500", "x", "Esc",  "Esc"};
    run.run();
    std::vector<const quendal_test::Wait*> bars;
    for (const auto& w : run.waits)
        if (w.top == Screen::ChannelBars) bars.push_back(&w);
    ASSERT_EQ(bars.size(), 8u);  // at x, P, x, N, x, N, x and Esc
    struct Look {
        std::size_t wait;
        int pitch, width, first, second;
    };
    const Look looks[] = {
        {0, 11, 6, 24, 5},    // 12 channels, elevation 45.0 and 10.0
        {2, 11, 6, 24, 49},   // levels 30 and 75 dB
        {4, 28, 14, 24, 49},  // 5 channels
        {6, 8, 4, 24, 49},    // 16 channels
    };
    for (const Look& l : looks) {
        SCOPED_TRACE(l.wait);
        const pc::Surface& s = bars[l.wait]->surface;
        const int left0 = 5, left1 = 5 + l.pitch;
        // A bar fills left ... left + width (corners inclusive) and one pixel row more than its height.
        EXPECT_EQ(inked(s, left0 + 1), l.first + 1);
        EXPECT_EQ(inked(s, left1 + l.width), l.second + 1);
        EXPECT_FALSE(s.pixel(left1 + l.width + 1, 50));
        EXPECT_FALSE(s.pixel(left1 - 1, 50));
        EXPECT_EQ(inked(s, left0 + 2 * l.pitch + 1), 0);
    }
}

}  // namespace

namespace {

TEST(SkyProgram, MovingSkyKeepsTheListConsistentAsSatellitesRiseAndSet) {
    peers::receiver::SimConfig config;
    config.moving_constellation = true;
    ScreenRun run(config);
    run.keys = {"4", "2"};
    for (int i = 0; i < 12; ++i) run.keys.insert(run.keys.end(), {"@60000", "x"});  // 12 minutes
    run.keys.push_back("Esc");
    run.run();
    const auto waits = list_waits(run);
    ASSERT_GE(waits.size(), 12u);
    std::set<std::set<int>> different_lists;
    for (const auto* w : waits) {
        std::set<int> listed;
        for (int slot = 0; slot < 14; ++slot) {
            const std::string r = slot_text(w->text, slot);
            if (r == std::string(13, ' ')) continue;
            int satellite = 0, elevation = 0, azimuth = 0;
            ASSERT_EQ(std::sscanf(r.c_str(), "%d %d %d", &satellite, &elevation, &azimuth), 3) << r;
            EXPECT_TRUE(listed.insert(satellite).second) << "satellite " << satellite << " listed twice";
            EXPECT_GE(elevation, -9);
            EXPECT_LE(elevation, 90);
            EXPECT_NE(std::string("RUS").find(r[12]), std::string::npos) << r;
        }
        EXPECT_GE(listed.size(), 8u);
        different_lists.insert(listed);
    }
    EXPECT_GE(different_lists.size(), 3u);  // satellites came and went
    // The sky's handovers showed in the reports: some satellite was reported on two channels.
    std::map<int, std::set<int>> channels_of;
    for (const std::string& line : run.sim->sent()) {
        int channel = 0, satellite = 0;
        if (std::sscanf(line.c_str(), "$PKVR,CHN,%d,%d", &channel, &satellite) == 2 && satellite != 0)
            channels_of[satellite].insert(channel);
    }
    bool moved = false;
    for (const auto& [satellite, channels] : channels_of) moved = moved || channels.size() > 1;
    EXPECT_TRUE(moved);
}

}  // namespace
