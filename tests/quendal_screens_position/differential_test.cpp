// The differential and station-position screens, driven by keys against the simulated receiver.
#include "quendal/screens/differential.h"

#include "quendal/receiver/parse_area.h"
#include "tests/support/screen_run.h"

namespace {

using namespace quendal_test;

using quendal::Screen;

// Home: icon 2 ("2"), entry 1: Differential; entry 2: StationPosition.
const std::vector<std::string> kOpenDifferential = {"2", "1"};

// Takes the first list by value, so kOpenDifferential itself stays as it is. Calls nest from the
// inside out: with({"Up"}, with(typed("7"), {"Enter"})) gives Up, 7, Enter.
std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Makes one key for each character, the point included, so "470.0125" becomes eight keys.
std::vector<std::string> typed(const std::string& s) {
    std::vector<std::string> keys;
    for (char c : s) keys.push_back(c == '.' ? "." : std::string(1, c));
    return keys;
}

// The number is padded to two columns, so station 7 goes out as "STATION, 7" with a space. The
// frequency is passed as text because the tests compare its four decimals exactly as sent.
std::string station_command(int n, const char* hz, int rate, const char* text) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "$PKVR,DGPS,STATION,%2d,ZELN,4716.00000,N,129.00000,W,UHF,%s,,,,%d,%s", n, hz, rate,
                  text);
    return buf;
}
// The order is part of what is tested: mode N first, then the station's data, then mode D naming
// the station twice. Here the number is not padded, so station 7 ends the last command with
// "R,7,,,7".
std::vector<std::string> station_sequence(int n, const char* hz, int rate, const char* text) {
    return {"$PKVR,DGPS,MODE,1,N", station_command(n, hz, rate, text),
            "$PKVR,DGPS,MODE,1,D,R," + std::to_string(n) + ",,," + std::to_string(n)};
}

// Everything the receiver got after start-up (which ends with its NAVSEL command).
std::vector<std::string> after_startup(const ScreenRun& run) {
    const auto all = run.received_bodies();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].starts_with("$PKVR,NAVSEL")) return {all.begin() + static_cast<long>(i) + 1, all.end()};
    // A run without a NAVSEL command gives an empty list, the same result as a screen that sent
    // nothing.
    return {};
}

TEST(DifferentialScreen, ShowsTheStationAndTheRadio) {
    ScreenRun run;
    run.keys = with(kOpenDifferential, {"@1500", "Esc", "Esc"});
    run.run();
    const Wait* w = run.last_wait_on(Screen::Differential);
    // ASSERT rather than EXPECT, because the lines below dereference the pointer and the test has
    // to end here if the screen was never shown.
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(work_cells(w->text, 1), "Station                    0");
    EXPECT_TRUE(work_cells(w->text, 2).ends_with("444.5500MHz")) << w->text[2];
    EXPECT_TRUE(work_cells(w->text, 3).ends_with("4800")) << w->text[3];
    EXPECT_EQ(work_cells(w->text, 5), "Radio supply           12.1V");
    EXPECT_EQ(work_cells(w->text, 6), "Radio level             23dB");
    EXPECT_EQ(work_cells(w->text, 7), "Correction age            2s");
    EXPECT_TRUE(after_startup(run).empty());  // showing the screen sends nothing
}

TEST(DifferentialScreen, RadioRows) {
    struct Case {
        int level, age;
        double supply;
        const char *voltage, *shown_level, *shown_age;
    };
    // Both readable levels are the set level plus 118: -100 shows 18 and -95 shows 23, while -119
    // would come to -1. A missing supply reading blanks the voltage alone; old corrections or too
    // low a level blank all three rows.
    const Case cases[] = {
        // clang-format off
        {-100, 2, 12.1, "12.1V", " 18dB", "  2s"},
        {-95, 3, 0.0, "--.-V", " 23dB", "  3s"},    // no radio supply reading
        // clang-format on
        {-100, 9, 12.1, "--.-V", "---dB", "--s"},  // corrections too old
        {-119, 2, 12.1, "--.-V", "---dB", "--s"},  // below the lowest level
    };
    for (const Case& c : cases) {
        peers::receiver::SimConfig config;
        config.radio_level = c.level;
        config.radio_age = c.age;
        config.radio_supply = c.supply;
        ScreenRun run(config);
        run.keys = with(kOpenDifferential, {"@1500", "Esc", "Esc"});
        run.run();
        const Wait* w = run.last_wait_on(Screen::Differential);
        ASSERT_NE(w, nullptr);
        // The added space makes the match cover the whole value: " 12.1V" would not accept a row
        // ending in "112.1V".
        EXPECT_TRUE(work_cells(w->text, 5).ends_with(std::string(" ") + c.voltage)) << w->text[5];
        EXPECT_TRUE(work_cells(w->text, 6).ends_with(c.shown_level)) << w->text[6];
        EXPECT_TRUE(work_cells(w->text, 7).ends_with(std::string(" ") + c.shown_age)) << w->text[7];
    }
}

TEST(DifferentialScreen, StationNumbers) {
    // Station 99 is taken and sent; 100 is refused with the limits and nothing is sent (Esc
    // closes the notice, then the editor).
    ScreenRun run;
    // Flattened, the keys are Up, 1, 0, 0, Enter, Esc, Esc, Up, 9, 9, Enter, Esc, Esc. Up leaves
    // the frequency, highlighted on entry, for the station number.
    run.keys =
        with(kOpenDifferential, with({"Up"}, with(typed("100"), with({"Enter", "Esc", "Esc", "Up"},
                                                                     with(typed("99"), {"Enter", "Esc", "Esc"})))));
    run.run();
    // The notice is closed again before the run ends, so every wait is searched, and all three
    // texts must appear in the same one.
    bool refused = false;
    for (const auto& w : run.waits)
        refused = refused || (w.top == Screen::MessageBoxShown && shows(w, "Station number not valid") &&
                              shows(w, "Highest 99") && shows(w, "Lowest  0"));
    EXPECT_TRUE(refused);
    // The whole list is compared, so a command sent for the refused 100 would fail the test too.
    // The station change repeats the frequency and rate already in use.
    std::vector<std::string> expected = {"$PKVR,FIXMOD,6,1,99"};
    for (const auto& s : station_sequence(99, "444550000.0000", 4800, "GN")) expected.push_back(s);
    EXPECT_EQ(after_startup(run), expected);
    EXPECT_EQ(run.sim->settings().dgps_mode, 'D');
    EXPECT_EQ(run.sim->settings().dgps_station_a, 99);
    EXPECT_EQ(run.sim->settings().stations.at(99).frequency_hz, 444550000.0);
    const Wait* w = run.last_wait_on(Screen::Differential);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(work_cells(w->text, 1), "Station                   99");
}

TEST(DifferentialScreen, NegativeStationIsRefused) {
    ScreenRun run;
    // Starts at a value the test does not expect, so the 0 checked below also proves that the
    // action ran.
    int result = -1;
    run.actions["minus"] = [&result](quendal::App& a) { result = quendal::station_changed(a, -1); };
    // A minus sign does not start an edit of the station number; the validator refuses -1 itself.
    run.keys = with(kOpenDifferential, {"Up", "-", "do:minus", "Esc", "Esc", "Esc"});
    run.run();
    EXPECT_EQ(result, 0);
    bool refused = false;
    for (const auto& w : run.waits)
        refused = refused || (w.top == Screen::MessageBoxShown && shows(w, "Station number not valid") &&
                              shows(w, "Highest 99") && shows(w, "Lowest  0"));
    EXPECT_TRUE(refused);
    EXPECT_TRUE(after_startup(run).empty());
}

TEST(DifferentialScreen, Frequencies) {
    struct Case {
        const char* typed;
        const char* sent;  // nullptr: refused
    };
    // Steps count from 400 MHz: 444.5625 lies 44562.5 kHz above it, exactly 3565 steps of 12.5,
    // while 444.5560 gives 3564.48 and is refused. 470.0125 and 399.9875 are each one whole step
    // outside the range, so only the limits can refuse them.
    const Case cases[] = {
        {"400.0000", "400000000.0000"}, {"470.0000", "470000000.0000"}, {"470.0125", nullptr},
        {"444.5560", nullptr},          {"444.5625", "444562500.0000"}, {"399.9875", nullptr},
    };
    for (const Case& c : cases) {
        // A fresh run for each case keeps its commands and notices apart from the others. The four
        // Escs below allow for a refusal, which needs two of them to close the notice and the
        // editor.
        ScreenRun run;
        // The frequency is the field highlighted on entry.
        run.keys = with(kOpenDifferential, with(typed(c.typed), {"Enter", "Esc", "Esc", "Esc", "Esc"}));
        run.run();
        bool notice = false;
        for (const auto& w : run.waits)
            notice = notice || (w.top == Screen::MessageBoxShown && shows(w, "Frequency not allowed") &&
                                shows(w, "Max 470.0000MHz") && shows(w, "Min 400.0000MHz") && shows(w, "Step 12.5KHz"));
        if (c.sent) {
            EXPECT_FALSE(notice) << c.typed;
            // Station 0 stays in use, so no FIXMOD command may come before the sequence.
            EXPECT_EQ(after_startup(run), station_sequence(0, c.sent, 4800, "GN")) << c.typed;
        } else {
            EXPECT_TRUE(notice) << c.typed;
            EXPECT_TRUE(after_startup(run).empty()) << c.typed;
        }
    }
}

TEST(DifferentialScreen, StationChangeAndFixMode) {
    // The receiver answers start-up's FIXMOD query with mode 3 (GPS): a new station turns it to
    // XTGPS first; the same station again sends the sequence alone.
    ScreenRun run;
    run.keys = with(kOpenDifferential,
                    with({"Up"}, with(typed("7"), with({"Enter", "Up"}, with(typed("7"), {"Enter", "Esc", "Esc"})))));
    int mode_after = 0;
    std::int16_t station_codes = -1, fixmod_code = -1;
    quendal::StationRecord read_back{};
    int mode_read_back = 0;
    // Runs in the middle of the key sequence and stores its results in the locals above, which are
    // checked once the run is over.
    run.actions["mode"] = [&](quendal::App& a) {
        mode_after = a.receiver->state().fix_mode;
        // What the receiver now answers to the queries start-up makes.
        station_codes = a.receiver->exchange("$PKVR,DGPS,STATION,7", "DGPS");
        read_back = a.receiver->state().dgps_station_reply;
        // Cleared before the query, so that the 6 read back can only come from the receiver's
        // answer.
        a.receiver->state().fix_mode = 0;
        fixmod_code = a.receiver->exchange("$PKVR,FIXMOD", "FIXMOD");
        mode_read_back = a.receiver->state().fix_mode;
    };
    // Goes in just before the two closing Escs, after both station entries have been sent.
    run.keys.insert(run.keys.end() - 2, "do:mode");
    run.run();
    std::vector<std::string> expected = {"$PKVR,FIXMOD,6,1,7"};
    for (const auto& s : station_sequence(7, "444550000.0000", 4800, "GN")) expected.push_back(s);
    for (const auto& s : station_sequence(7, "444550000.0000", 4800, "GN")) expected.push_back(s);
    // The action's own two queries reach the receiver as well and therefore belong in the expected
    // list.
    expected.push_back("$PKVR,DGPS,STATION,7");
    expected.push_back("$PKVR,FIXMOD");
    EXPECT_EQ(after_startup(run), expected);
    EXPECT_EQ(mode_after, 6);
    EXPECT_EQ(station_codes, 0);
    EXPECT_EQ(read_back.number, 7);
    EXPECT_EQ(read_back.frequency, 444550000.0);
    EXPECT_EQ(read_back.rate, 4800);
    EXPECT_EQ(fixmod_code, 0);
    EXPECT_EQ(mode_read_back, 6);
}

TEST(DifferentialScreen, StationChangeWithXtgpsKeepsTheMode) {
    // Fix mode XTGPS chosen first; the station change sends FIXMOD with 6 again.
    ScreenRun run;
    run.keys = {"4", "1", "Right", "1", "Esc", "Esc", "2", "1", "Up", "5", "Enter", "Esc", "Esc"};
    run.run();
    const auto sent = after_startup(run);
    // The size is unsigned, so with fewer than four commands the index below would wrap round.
    ASSERT_GE(sent.size(), 4u);
    // The last three commands are the station sequence, which makes the fourth from the end the
    // one sent just before it.
    EXPECT_EQ(sent[sent.size() - 4], "$PKVR,FIXMOD,6,1,5");
}

TEST(DifferentialScreen, Rates) {
    for (const bool slow : {true, false}) {
        ScreenRun run;
        run.keys = with(kOpenDifferential, {"Down", "Right", slow ? "1" : "2", "@1000", "Esc", "Esc"});
        run.run();
        // The closing text follows the rate, DN for 1200 and GN for 4800. Choosing 4800, the rate
        // already set, still sends the full sequence.
        EXPECT_EQ(after_startup(run), station_sequence(0, "444550000.0000", slow ? 1200 : 4800, slow ? "DN" : "GN"));
        const Wait* w = run.last_wait_on(Screen::Differential);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(work_cells(w->text, 3).ends_with(slow ? "1200" : "4800")) << w->text[3];
        EXPECT_EQ(run.sim->settings().stations.at(0).rate, slow ? 1200 : 4800);
        EXPECT_EQ(run.sim->settings().stations.at(0).text, slow ? "DN" : "GN");
    }
}

TEST(DifferentialScreen, SequenceStopsAtTheFirstCommandThatCannotGoOut) {
    // After the first command of the sequence CTS falls: the rest is not sent and the notice shows.
    ScreenRun run;
    // Set before the run starts. The 0 means that no matching command is let through first, so the
    // first one already brings CTS down. The frequency typed below is a valid one, so the sequence
    // does begin.
    run.sim->fail({"$PKVR,DGPS,MODE,1,N", peers::receiver::FailMode::kDropCts, 0, -1});
    run.keys = with(kOpenDifferential, with(typed("444.5625"), {"Enter", "Esc", "Esc", "Esc", "Esc"}));
    run.run();
    EXPECT_EQ(after_startup(run), std::vector<std::string>{"$PKVR,DGPS,MODE,1,N"});
    bool notice = false;
    for (const auto& w : run.waits)
        notice = notice || (w.top == Screen::MessageBoxShown && shows(w, "Receiver command failed"));
    EXPECT_TRUE(notice);
}

TEST(StationPositionScreen, AnglesAndMessageTen) {
    ScreenRun run;
    run.keys = {"2", "2", "@1500", "Esc", "Esc"};
    run.run();
    const Wait* w = run.last_wait_on(Screen::StationPosition);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(work_cells(w->text, 1), "Station                    0");
    EXPECT_TRUE(work_cells(w->text, 2).starts_with("Latitude"));
    // Only the end of the angle is compared, because the read-back has no degree sign.
    EXPECT_TRUE(work_cells(w->text, 2).ends_with("\"N")) << w->text[2];
    EXPECT_TRUE(work_cells(w->text, 3).ends_with("\"W")) << w->text[3];
    EXPECT_EQ(work_cells(w->text, 4), "Ell. height         140.300m");
    EXPECT_EQ(work_cells(w->text, 5), "Distance           5321.400m");
    // Comparing the full list shows that message 10 is switched on once, then off once, and in
    // that order.
    EXPECT_EQ(run.received_starting("$PKVR,OUTMES,10,,"),
              (std::vector<std::string>{"$PKVR,OUTMES,10,,1", "$PKVR,OUTMES,10,,-1"}));
}

TEST(StationPositionScreen, ProjectionShowsGridValues) {
    ScreenRun run;
    run.actions["projection"] = [](quendal::App& a) {
        // Must be a reference: changing a copy would leave the receiver's state without a
        // projection.
        auto& g = a.receiver->state().current_geodesy;
        g.projection_type = 3;
        quendal::copy_text(g.projection_name, "LAMBERT");
        a.receiver->state().coordinate_type = 5;  // angular coordinates: the position screen would show angles
    };
    // The action comes first, so the projection is in place before the screen opens.
    run.keys = {"do:projection", "2", "2", "@1500", "Esc", "Esc"};
    run.run();
    const Wait* w = run.last_wait_on(Screen::StationPosition);
    ASSERT_NE(w, nullptr);
    // With a projection the labels change along with the values, from Latitude and Longitude to
    // North and East.
    EXPECT_EQ(work_cells(w->text, 2), "North                 0.823m");
    EXPECT_EQ(work_cells(w->text, 3), "East                 -0.224m");
}

}  // namespace
