// The reference-position screen, driven by keys against the simulated receiver.
#include "quendal/screens/reference_position.h"

#include <cmath>
#include <cstdio>

#include "quendal/receiver/angles.h"
#include "tests/support/screen_run.h"

namespace {

using namespace quendal_test;

using quendal::Screen;

// Home: icon 2 ("3"), entry 2 of its list.
const std::vector<std::string> kOpen = {"3", "2"};

void add(std::vector<std::string>& keys, const std::vector<std::string>& more) {
    keys.insert(keys.end(), more.begin(), more.end());
}
// Each character of `text` as a key.
void type(std::vector<std::string>& keys, std::string_view text) {
    for (char c : text) keys.emplace_back(1, c);
}

TEST(ReferencePosition, ShowsWhatStartUpReadAndEnterSendsIt) {
    ScreenRun run;
    run.keys = kOpen;
    add(run.keys, {"Enter", "Esc", "Esc"});
    run.run();
    const auto shown = run.waits_on(Screen::ReferencePosition);
    ASSERT_FALSE(shown.empty());
    // The first wait comes before Enter is read, so this is the form as it opened.
    const auto& t = shown[0]->text;
    EXPECT_NE(t[0].find("osition"), std::string::npos);  // the title, its first cell inverted
    EXPECT_TRUE(work_cells(t, 2).starts_with("Latitude"));
    // 0.8221 radians are 47.10286 degrees, that is 47 degrees 6 minutes 10.2972 seconds. Only the
    // part after the degrees is compared.
    EXPECT_TRUE(work_cells(t, 2).ends_with("06'10.2972\"N")) << t[2];
    EXPECT_TRUE(work_cells(t, 3).starts_with("Longitude"));
    EXPECT_TRUE(work_cells(t, 3).ends_with("53'50.2079\"W")) << t[3];
    EXPECT_EQ(work_cells(t, 4), "Ell. height         152.300m");
    EXPECT_EQ(work_cells(t, 5), "Altitude            152.300m");

    const auto sent = run.received_starting("$PKVR,PREFLL,");
    ASSERT_EQ(sent.size(), 1u);
    double lat = 0, lon = 0, h = 0;
    // The coordinates are read as text first because their decimals are counted below. The width
    // 19 in the format leaves one byte of each buffer for the closing zero.
    char ns = 0, ew = 0, lat_text[20] = {}, lon_text[20] = {};
    ASSERT_EQ(
        std::sscanf(sent[0].c_str(), "$PKVR,PREFLL,0,%19[^,],%c,%19[^,],%c,%lf", lat_text, &ns, lon_text, &ew, &h), 5)
        << sent[0];
    // The distance from the point to the end counts the point itself, so 7 means six digits.
    EXPECT_EQ(std::string(lat_text).size() - std::string(lat_text).find('.'), 7u) << lat_text;  // six decimals
    // The number is degrees times 100 plus minutes, about 4706.1716 here, which nmea_to_latitude()
    // turns back into radians.
    lat = std::atof(lat_text);
    lon = std::atof(lon_text);
    EXPECT_EQ(ns, 'N');
    EXPECT_EQ(ew, 'W');
    EXPECT_TRUE(sent[0].ends_with(",152.300")) << sent[0];
    // The receiver ends up where it started: the position went round unchanged.
    EXPECT_NEAR(run.sim->settings().ref_lat, 0.8221, 1e-8);
    // West is negative in radians, while the command carries a positive number and the letter W.
    EXPECT_NEAR(run.sim->settings().ref_lon, -0.2251, 1e-8);
    EXPECT_NEAR(run.sim->settings().ref_height, 152.3, 1e-9);
    EXPECT_NEAR(quendal::nmea_to_latitude(lat, ns), 0.8221, 1e-8);
    EXPECT_NEAR(quendal::nmea_to_longitude(lon, ew), -0.2251, 1e-8);
}

TEST(ReferencePosition, HemispheresAndDegreesMinutes) {
    struct Case {
        double lat, lon, height;
        const char* sent;
    };
    // 0.5 radians are 28 degrees 38.873385 minutes, sent as 2838.873385. Zero counts as south and
    // west, so N and E need a value above zero. The last case takes both angles to their limits,
    // 90 and 180 degrees, and rounds the height to three decimals.
    const Case cases[] = {
        {0.0, 0.0, 10.0, "$PKVR,PREFLL,0,0.000000,S,0.000000,W,10.000"},
        {-0.5, 0.5, 0.0, "$PKVR,PREFLL,0,2838.873385,S,2838.873385,E,0.000"},
        {0.5, -0.5, -25.25, "$PKVR,PREFLL,0,2838.873385,N,2838.873385,W,-25.250"},
        {1.5707963267948966, -3.141592653589793, 1234.5678, "$PKVR,PREFLL,0,9000.000000,N,18000.000000,W,1234.568"},
    };
    for (const Case& c : cases) {
        ScreenRun run;
        run.actions["set"] = [&c](quendal::App& a) {
            a.receiver->state().reference_position = {c.lat, c.lon, c.height};
        };
        // The position has to be stored before the screen opens, because the form takes its values
        // from there.
        run.keys = {"do:set"};
        add(run.keys, kOpen);
        add(run.keys, {"Enter", "Esc", "Esc"});
        run.run();
        EXPECT_EQ(run.received_starting("$PKVR,PREFLL,"), std::vector<std::string>{c.sent}) << c.lat;
        // Sending makes the form's values the stored reference position.
        EXPECT_NEAR(run.sim->settings().ref_lat, c.lat, 1e-8);
    }
}

TEST(ReferencePosition, TypedValuesReachTheStoreOnlyWithEnter) {
    ScreenRun run;
    std::array<double, 3> after_escape{};
    std::size_t waits_before_reopening = 0;
    run.actions["keep"] = [&](quendal::App& a) {
        after_escape = a.receiver->state().reference_position;
        // Marks where the second visit begins, so that the search below cannot pick a wait of the
        // first.
        waits_before_reopening = run.waits.size();
    };
    run.keys = kOpen;
    // Latitude 00 00 00.0000 N, height 5: then Esc without Enter.
    type(run.keys, "0000000000N");
    // Enter takes the latitude into the form, and two Downs pass over the longitude to the height.
    add(run.keys, {"Enter", "Down", "Down"});
    type(run.keys, "5");
    // Enter in the height field only ends the editing. The first Esc then leaves the form unsent,
    // and "keep" looks at the store between the two visits.
    add(run.keys, {"Enter", "Esc", "Esc", "do:keep"});
    add(run.keys, kOpen);
    // Again, this time sent.
    type(run.keys, "0000000000N");
    add(run.keys, {"Enter", "Down", "Down"});
    type(run.keys, "5");
    // The first Enter ends the editing of the height, the second sends the whole form.
    add(run.keys, {"Enter", "Enter", "Esc", "Esc"});
    run.run();
    EXPECT_NEAR(after_escape[0], 0.8221, 1e-8);
    EXPECT_NEAR(after_escape[2], 152.3, 1e-9);
    // Opened again, the form shows the stored values, not the ones typed before.
    const Wait* reopened = nullptr;
    // Stops at the first wait on the reopened form, before any key has changed it.
    for (std::size_t i = waits_before_reopening; i < run.waits.size() && !reopened; ++i)
        if (run.waits[i].top == Screen::ReferencePosition) reopened = &run.waits[i];
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(work_cells(reopened->text, 4), "Ell. height         152.300m");
    EXPECT_TRUE(work_cells(reopened->text, 2).ends_with("06'10.2972\"N")) << reopened->text[2];
    // Latitude 0 typed as north still goes out as south, longitude kept.
    const auto sent = run.received_starting("$PKVR,PREFLL,");
    // A single command for two visits shows that leaving with Esc sent nothing.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].starts_with("$PKVR,PREFLL,0,0.000000,S,")) << sent[0];
    EXPECT_TRUE(sent[0].ends_with(",W,5.000")) << sent[0];
}

TEST(ReferencePosition, AltitudeIsSentOnlyWhenItReallyChanges) {
    ScreenRun run;
    std::vector<double> stored;
    run.actions["note"] = [&stored](quendal::App& a) { stored.push_back(a.receiver->state().altitude); };
    run.keys = kOpen;
    add(run.keys, {"Down", "Down", "Down"});
    // Each value is compared with the stored altitude, not with the one typed before. 0.00002
    // differs from the skipped 0.00001 by only 0.00001, but from the stored 0 by 0.00002, so it is
    // sent.
    for (const char* typed : {"152.300005", "0", "0.00001", "0.00002", "-12.5"}) {
        type(run.keys, typed);
        add(run.keys, {"Enter", "do:note"});
    }
    add(run.keys, {"Esc", "Esc"});
    run.run();
    // 152.3 -> 152.300005 and 0 -> 0.00001 are within 0.00001: nothing sent, nothing stored.
    EXPECT_EQ(run.received_starting("$PKVR,ALTI,,"),
              (std::vector<std::string>{"$PKVR,ALTI,,0.000", "$PKVR,ALTI,,0.000", "$PKVR,ALTI,,-12.500"}));
    // One note per typed value, so the indexes below follow the order of the list.
    ASSERT_EQ(stored.size(), 5u);
    EXPECT_EQ(stored[0], 152.3);
    EXPECT_EQ(stored[1], 0.0);
    EXPECT_EQ(stored[2], 0.0);
    // The store keeps the full value although the command, with three decimals, reads 0.000.
    EXPECT_EQ(stored[3], 0.00002);
    EXPECT_EQ(stored[4], -12.5);
    EXPECT_DOUBLE_EQ(run.sim->settings().altitude, -12.5);
    // The field shows what was entered, whether sent or not.
    const auto shown = run.waits_on(Screen::ReferencePosition);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(work_cells(shown.back()->text, 5).substr(0, 8), "Altitude");
    EXPECT_NE(shown.back()->text[5].find("-12.500m"), std::string::npos);
}

TEST(ReferencePosition, FailedSendsShowTheNoticeAndKeepWhatWasEntered) {
    ScreenRun run;
    run.failing = {"$PKVR,ALTI,,", "$PKVR,PREFLL,0"};
    double altitude = 0;
    std::array<double, 3> reference{};
    run.actions["note"] = [&](quendal::App& a) {
        altitude = a.receiver->state().altitude;
        reference = a.receiver->state().reference_position;
    };
    run.keys = kOpen;
    // The Esc after each Enter closes the notice of the failed send: first for the altitude 7,
    // then for the whole form. "note" runs before the form is left.
    add(run.keys, {"Down", "Down", "Down", "7", "Enter", "Esc", "Enter", "Esc", "do:note", "Esc", "Esc"});
    run.run();
    int notices = 0;
    for (const Wait* w : run.waits_on(Screen::MessageBoxShown))
        if (shows(*w, "Receiver command failed")) ++notices;
    EXPECT_EQ(notices, 2);
    EXPECT_TRUE(run.received_starting("$PKVR,ALTI,,").empty());
    EXPECT_TRUE(run.received_starting("$PKVR,PREFLL,0").empty());
    // The altitude entered stays stored even though the receiver never got it, unlike the output
    // ports, which keep their old settings after a refused send.
    EXPECT_EQ(altitude, 7.0);
    EXPECT_NEAR(reference[0], 0.8221, 1e-8);
}

TEST(ReferencePosition, NothingIsSentWhileAProjectionIsInUse) {
    ScreenRun run;
    // Set before the form opens; with projection type 1 Enter sends no position.
    run.actions["grid"] = [](quendal::App& a) { a.receiver->state().current_geodesy.projection_type = 1; };
    run.keys = {"do:grid"};
    add(run.keys, kOpen);
    add(run.keys, {"Enter", "Esc", "Esc"});
    run.run();
    EXPECT_TRUE(run.received_starting("$PKVR,PREFLL,0").empty());
    // The wait notice came and went; the screen stayed in front with no box over it.
    const auto shown = run.waits_on(Screen::ReferencePosition);
    // One wait for Enter and one for the Esc after it. A box left open would have taken that Esc
    // instead.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1]->text, shown[0]->text);
    EXPECT_TRUE(run.waits_on(Screen::MessageBoxShown).empty());
}

}  // namespace
