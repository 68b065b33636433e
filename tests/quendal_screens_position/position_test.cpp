// The position, fix-mode and about screens, driven by keys against the simulated receiver.
#include <algorithm>
#include <cstring>

#include "quendal/receiver/parse_area.h"
#include "tests/support/screen_run.h"

namespace {

using namespace quendal_test;

using quendal::Screen;

// Home: icon 3 ("3"), entry 1 of its list.
const std::vector<std::string> kOpenPosition = {"3", "1"};

TEST(PositionScreen, PageOneIsLiveAndMessageEightRunsOnlyWhileShown) {
    ScreenRun run;
    double altitude = -1.0;
    run.actions["altitude"] = [&altitude](quendal::App& a) { altitude = a.receiver->state().altitude; };
    run.keys = {"3", "1", "@2000", "do:altitude", "Esc", "Esc"};
    run.run();
    const Wait* w = run.last_wait_on(Screen::Position);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w->text[0].find("1/2"), std::string::npos);
    EXPECT_EQ(work_cells(w->text, 1), "Satellites                 8");
    EXPECT_EQ(work_cells(w->text, 2), "Fix                      GPS");
    EXPECT_EQ(work_cells(w->text, 3), "Datum         WGS84/Lat-Long");
    // Latitude and longitude as angle texts (the degree sign is not in the read-back's set).
    EXPECT_TRUE(work_cells(w->text, 4).starts_with("Latitude"));
    EXPECT_TRUE(work_cells(w->text, 4).ends_with("06'10.3003\"N")) << w->text[4];
    EXPECT_TRUE(work_cells(w->text, 5).ends_with("53'50.2110\"W")) << w->text[5];
    EXPECT_EQ(work_cells(w->text, 6), "Ell. height         152.300m");
    char value[32], altitude_text[64];
    std::snprintf(value, sizeof value, "%.3fm", altitude);
    std::snprintf(altitude_text, sizeof altitude_text, "Altitude%20s", value);
    EXPECT_EQ(work_cells(w->text, 7), altitude_text);  // as start-up read it
    const auto outmes = run.received_starting("$PKVR,OUTMES,8,,");
    EXPECT_EQ(outmes, (std::vector<std::string>{"$PKVR,OUTMES,8,,1", "$PKVR,OUTMES,8,,-1"}));
    // Position sentences arrived only while the screen was shown: the receiver's message 8 is off again.
    EXPECT_EQ(run.sim->settings().outmes.at(8).value, -1);
}

TEST(PositionScreen, PageChangeSwitchesOffAndOnAndPageIsKeptBetweenVisits) {
    ScreenRun run;
    run.keys = {"3", "1", "@1000", "PgDn", "@1500", "Esc", "Esc", "3", "1", "@1000", "PgUp", "@1000", "Esc", "Esc"};
    run.run();
    std::vector<const Wait*> on_position;
    for (const auto& w : run.waits)
        if (w.top == Screen::Position) on_position.push_back(&w);
    ASSERT_GE(on_position.size(), 4u);
    EXPECT_NE(on_position[0]->text[0].find("1/2"), std::string::npos);
    // Page 2 with plain GPS (no differential mode): placeholders only.
    const auto& p2 = on_position[1]->text;
    EXPECT_NE(p2[0].find("2/2"), std::string::npos);
    EXPECT_EQ(work_cells(p2, 1), "Standard deviations");
    EXPECT_EQ(work_cells(p2, 2), "Latitude            ---.---m");
    EXPECT_EQ(work_cells(p2, 3), "Longitude           ---.---m");
    EXPECT_EQ(work_cells(p2, 4), "Horizontal          ---.---m");
    EXPECT_EQ(work_cells(p2, 5), "Vertical            ---.---m");
    // The second visit opens on page 2 again.
    EXPECT_NE(on_position[2]->text[0].find("2/2"), std::string::npos);
    EXPECT_NE(on_position[3]->text[0].find("1/2"), std::string::npos);
    const auto outmes = run.received_starting("$PKVR,OUTMES,8,,");
    ASSERT_EQ(outmes.size(), 8u);
    for (std::size_t i = 0; i < outmes.size(); ++i)
        EXPECT_EQ(outmes[i], i % 2 == 0 ? "$PKVR,OUTMES,8,,1" : "$PKVR,OUTMES,8,,-1") << i;
}

TEST(PositionScreen, PageTwoShowsDeviationsWithAnEnhancedDifferentialFix) {
    // Station 0 set up from the differential screen puts the receiver in differential mode.
    ScreenRun run;
    run.keys = {"2", "1", "Up", "0", "Enter", "Esc", "Esc", "3", "1", "PgDn", "@2500", "PgUp", "Esc", "Esc"};
    run.run();
    const Wait* w = nullptr;
    for (const auto& x : run.waits)
        if (x.top == Screen::Position && x.text[0].find("2/2") != std::string::npos) w = &x;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(work_cells(w->text, 2), "Latitude              1.200m");
    EXPECT_EQ(work_cells(w->text, 3), "Longitude             1.400m");
    EXPECT_EQ(work_cells(w->text, 4), "Horizontal            1.844m");
    EXPECT_EQ(work_cells(w->text, 5), "Vertical              2.500m");
}

// A row "<label> ... D°MM'SS.SSSS"<hemisphere>" ending at column 28.
bool is_angle_row(const std::string& row, const std::string& label, char hemisphere) {
    return row.size() == 28 && row.starts_with(label) && row.ends_with(std::string("\"") + hemisphere) &&
           row[row.size() - 10] == '\'' && row[row.size() - 7] == '.';
}

// A projection in use: the receiver's coordinate type decides between grid values and angles.
void use_projection(quendal::App& a, int coordinate_type) {
    auto& g = a.receiver->state().current_geodesy;
    g.projection_type = 3;
    quendal::copy_text(g.projection_name, "LAMBERT");
    a.receiver->state().coordinate_type = static_cast<std::int16_t>(coordinate_type);
}

TEST(PositionScreen, GridValuesLeaveMessageEightAlone) {
    ScreenRun run;
    run.actions["projection"] = [](quendal::App& a) {
        use_projection(a, 1);
        // The receiver streams its position of its own accord (as a script may have set it up).
        a.receiver->send_sentence("$PKVR,OUTMES,8,,1");
    };
    run.keys = {"do:projection", "3", "1", "@1500", "Esc", "Esc"};
    run.run();
    const Wait* w = run.last_wait_on(Screen::Position);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(work_cells(w->text, 3), "Datum          WGS84/LAMBERT");
    EXPECT_EQ(work_cells(w->text, 4), "North                 0.822m");
    EXPECT_EQ(work_cells(w->text, 5), "East                 -0.225m");
    EXPECT_EQ(work_cells(w->text, 6), "Ell. height         152.300m");
    // Only the test's own switch: the screen sent neither on nor off.
    EXPECT_EQ(run.received_starting("$PKVR,OUTMES,8,,"), std::vector<std::string>{"$PKVR,OUTMES,8,,1"});
}

TEST(PositionScreen, AngularCoordinateTypeShowsAnglesAndSwitchesMessageEight) {
    peers::receiver::SimConfig config;
    config.coordinate_type = 5;
    ScreenRun run(config);
    run.actions["projection"] = [](quendal::App& a) { use_projection(a, 5); };
    run.keys = {"do:projection", "3", "1", "@1500", "Esc", "Esc"};
    run.run();
    const Wait* w = run.last_wait_on(Screen::Position);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(work_cells(w->text, 3), "Datum          WGS84/LAMBERT");
    EXPECT_TRUE(is_angle_row(work_cells(w->text, 4), "Latitude", 'N')) << w->text[4];
    EXPECT_TRUE(is_angle_row(work_cells(w->text, 5), "Longitude", 'W')) << w->text[5];
    EXPECT_EQ(run.received_starting("$PKVR,OUTMES,8,,"),
              (std::vector<std::string>{"$PKVR,OUTMES,8,,1", "$PKVR,OUTMES,8,,-1"}));
}

TEST(PositionScreen, MessageEightSwitchedOnIsSwitchedOffWhenTheCoordinateTypeChanges) {
    // Entered with an angular type, the receiver then reports type 1: the values turn to grid
    // values, and the output switched on at entry is still switched off at the end.
    ScreenRun run;
    run.actions["projection"] = [](quendal::App& a) { use_projection(a, 5); };
    run.keys = {"do:projection", "3", "1", "@2000", "Esc", "Esc"};
    run.run();
    const Wait* w = run.last_wait_on(Screen::Position);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(work_cells(w->text, 4), "Latitude              0.822m");
    EXPECT_EQ(run.received_starting("$PKVR,OUTMES,8,,"),
              (std::vector<std::string>{"$PKVR,OUTMES,8,,1", "$PKVR,OUTMES,8,,-1"}));
    EXPECT_EQ(run.sim->settings().outmes.at(8).value, -1);
}

TEST(PositionScreen, TooFewSatellitesIsHold) {
    peers::receiver::SimConfig config;
    config.satellites = 3;
    ScreenRun run(config);
    run.keys = {"3", "1", "@1500", "Esc", "Esc"};
    run.run();
    const Wait* w = run.last_wait_on(Screen::Position);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(work_cells(w->text, 1), "Satellites                 3");
    EXPECT_EQ(work_cells(w->text, 2), "Fix                     HOLD");
}

TEST(PositionScreen, ReferenceStationReceiverHasNoPositionScreen) {
    ScreenRun run;
    run.actions["radio0"] = [](quendal::App& a) { a.receiver->state().radio_type = 0; };
    run.keys = {"do:radio0", "F2", "Esc"};
    run.run();
    ASSERT_GE(run.waits.size(), 2u);
    EXPECT_EQ(run.waits[0].top, Screen::Home);
    EXPECT_EQ(run.waits[1].top, Screen::Home);                          // Position popped itself at once
    EXPECT_TRUE(run.received_starting("$PKVR,OUTMES,8").size() == 1u);  // only start-up's programming
}

TEST(PositionScreen, FixNames) {
    // Status sentences as the receiver sends them, handed to the program's dispatcher while the
    // position screen is in front; each row is what the fix row shows afterwards.
    struct Case {
        const char* sentence;
        const char* shown;
    };
    const Case cases[] = {
        {"$PKVR,UBS,12.4,1,1,8,6,0,0,0,0,0", "XTGPS"},  // enhanced differential
        {"$PKVR,UBS,12.4,1,7,8,6,0,0,0,0,0", "?"},      // a type without a name
        {"$PKVR,UBS,12.4,1,5,8,6,0,0,0,0,0", "QWM"},   {"$PKVR,UBS,12.4,0,5,8,6,0,0,0,0,0", "HOLD"},  // no valid fix
        {"$PKVR,UBS,12.4,1,4,8,0,0,0,0,0,0", "GPS"},  // plain GPS in the status column
        {"$PKVR,UBS,12.4,0,4,8,0,0,0,0,0,0", "HOLD"},  {"$PKVR,UBS,12.4,1,7,8,0,0,0,0,0,0", "GPS"},
    };
    ScreenRun run;
    run.keys = {"3", "1"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = "status" + std::to_string(i);
        run.actions[name] = [s = cases[i].sentence](quendal::App& a) { a.receiver->dispatch_sentence(s); };
        run.keys.push_back("do:" + name);
        run.keys.push_back("F1");  // the key help over the screen, closed again at once
        run.keys.push_back("Esc");
    }
    run.keys.push_back("Esc");
    run.keys.push_back("Esc");
    run.run();
    std::vector<const Wait*> shown;
    for (const auto& w : run.waits)
        if (w.top == Screen::Position) shown.push_back(&w);
    ASSERT_GE(shown.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string expected =
            std::string(28 - 3 - 10, ' ') + std::string(10 - std::strlen(cases[i].shown), ' ') + cases[i].shown;
        EXPECT_EQ(work_cells(shown[i]->text, 2), "Fix" + expected) << cases[i].sentence;
    }
}

TEST(FixModeScreen, ReadsTheModeAndSendsTheChoice) {
    ScreenRun run;
    // Icon 4 ("4"), entry 1; Right opens the list, "1" picks XTGPS; Enter sends it again.
    run.keys = {"4", "1", "Right", "1", "Enter", "Esc", "Esc", "4", "1", "Esc", "Esc"};
    run.run();
    std::vector<const Wait*> shown;
    for (const auto& w : run.waits)
        if (w.top == Screen::FixMode) shown.push_back(&w);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_TRUE(work_cells(shown[0]->text, 1).ends_with("GPS")) << shown[0]->text[1];
    EXPECT_FALSE(work_cells(shown[0]->text, 1).ends_with("XTGPS"));
    EXPECT_TRUE(work_cells(shown[1]->text, 1).ends_with("XTGPS"));
    // The second visit reads back what the receiver now holds.
    EXPECT_TRUE(work_cells(shown.back()->text, 1).ends_with("XTGPS"));
    EXPECT_EQ(run.received_starting("$PKVR,FIXMOD"),
              (std::vector<std::string>{"$PKVR,FIXMOD", "$PKVR,FIXMOD", "$PKVR,FIXMOD,6,1,0", "$PKVR,FIXMOD,6,1,0",
                                        "$PKVR,FIXMOD"}));
    EXPECT_EQ(run.sim->settings().fix_mode, 6);
}

TEST(FixModeScreen, UnansweredQueryClosesTheScreenWithTheNotice) {
    ScreenRun run;
    run.sim->fail({"$PKVR,FIXMOD", peers::receiver::FailMode::kNoReply, 1, -1});  // start-up's query still works
    run.keys = {"4", "1", "Esc", "Esc"};
    run.run();
    bool notice = false;
    for (const auto& w : run.waits)
        notice = notice || (w.top == Screen::MessageBoxShown && shows(w, "Receiver command failed"));
    EXPECT_TRUE(notice);
    for (const auto& w : run.waits) EXPECT_NE(w.top, Screen::FixMode);
}

TEST(FixModeScreen, AfterAFailedSendEnterOnlyShowsTheNotice) {
    // The screen's FIXMOD query is answered, then CTS falls: the first Enter cannot send (and
    // while it waits for CTS the receiver's silence is reported too). CTS is back for the second
    // Enter, which still only shows the notice for the rest of the visit.
    ScreenRun run;
    run.sim->fail({"$PKVR,FIXMOD", peers::receiver::FailMode::kDropCts, 1, 1});
    run.actions["cts"] = [&run](quendal::App&) {
        run.sim->set_cts(true);
        run.peer->reschedule();
    };
    run.keys = {"4",     "1",   "@500", "Enter", "Esc", "Esc",   "do:cts", "@1500",
                "Enter", "Esc", "Esc",  "4",     "1",   "Enter", "Esc",    "Esc"};
    run.run();
    int notices = 0;
    for (const auto& w : run.waits)
        if (w.top == Screen::MessageBoxShown && shows(w, "Receiver command failed")) ++notices;
    EXPECT_EQ(notices, 2);
    // Only the next visit's Enter goes out.
    EXPECT_EQ(run.received_starting("$PKVR,FIXMOD"),
              (std::vector<std::string>{"$PKVR,FIXMOD", "$PKVR,FIXMOD", "$PKVR,FIXMOD", "$PKVR,FIXMOD,3,1,0"}));
}

TEST(AboutScreen, SixItemsOnOnePageSevenOnTwo) {
    for (const bool seventh : {false, true}) {
        peers::receiver::SimConfig config;
        if (seventh) config.extra_ident = {{"OPT", "RTK-20"}};
        ScreenRun run(config);
        run.keys = {"6", "PgDn", "PgUp", "Esc"};
        run.run();
        std::vector<const Wait*> shown;
        for (const auto& w : run.waits)
            if (w.top == Screen::About) shown.push_back(&w);
        ASSERT_EQ(shown.size(), 3u);
        const auto& p1 = shown[0]->text;
        EXPECT_EQ(work_cells(p1, 1), "09/10/00            QUENDAL2");
        EXPECT_EQ(work_cells(p1, 2), "MOD                     4102");
        EXPECT_EQ(work_cells(p1, 3), "SN                     60417");
        EXPECT_EQ(work_cells(p1, 4), "CM08                   V3.12");
        EXPECT_EQ(work_cells(p1, 5), "UC01                   V1.40");
        EXPECT_EQ(work_cells(p1, 6), "TD01                RUHF-470");
        EXPECT_EQ(work_cells(p1, 7), "BOOT                   V1.02");
        EXPECT_EQ(p1[0].find("1/2") != std::string::npos, seventh);
        const auto& after_pgdn = shown[1]->text;
        if (!seventh) {
            EXPECT_EQ(after_pgdn, p1);  // PgDn does nothing
        } else {
            EXPECT_NE(after_pgdn[0].find("2/2"), std::string::npos);
            EXPECT_EQ(work_cells(after_pgdn, 1), "OPT                   RTK-20");
            for (int r = 2; r < 8; ++r) EXPECT_EQ(work_cells(after_pgdn, r), "") << r;
            EXPECT_EQ(shown[2]->text, p1);
        }
    }
}

}  // namespace
