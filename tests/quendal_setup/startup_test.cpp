// Whole start-ups against the simulated receiver.
#include "quendal/setup/startup.h"

#include <gtest/gtest.h>

#include "quendal/app/app.h"
#include "quendal/setup/logo.h"
#include "tests/support/screen_run.h"

namespace {

using namespace quendal_test;
using peers::receiver::SimConfig;

// The other settings keep their defaults, so a failure in a test that uses this points to the
// model number.
SimConfig model(const char* number) {
    SimConfig c;
    c.model = number;
    return c;
}

TEST(Startup, ReachesHomeForEveryAcceptedModel) {
    struct Case {
        const char* number;
        const char* family;
        const char* label;
    };
    const Case cases[] = {
        {"4101", "MELDRAK", "4101 W"},
        {"4102", "MELDRAK", "4102 W"},
        {"2101", "ORVANTIS", "2101 W"},
        {"2102", "ORVANTIS", "2102 W"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // No keys are given, so the run ends at the first wait, which has to be the home screen.
        ScreenRun run(model(c.number));
        EXPECT_EQ(run.run(), kKeysRanOut);
        ASSERT_EQ(run.waits.size(), 1u);
        const Wait& home = run.waits[0];
        EXPECT_EQ(home.top, quendal::Screen::Home);
        const std::string family(c.family), label(c.label);
        // An assertion that stops the test, because rows 6 and 7 are indexed next.
        ASSERT_EQ(run.startup_screen.size(), 8u);
        EXPECT_EQ(run.startup_screen[6].substr(0, 8), "QUENDAL2");
        EXPECT_EQ(run.startup_screen[7].substr(0, 8), "09/10/00");
        // Both texts are right-aligned to end at column 27: "MELDRAK" has 7 letters and starts at
        // 28 - 7 = 21, "4101 W" has 6 and starts at 22. The home screen uses the same columns in
        // rows 1 and 2.
        EXPECT_EQ(run.startup_screen[6].substr(28 - family.size(), family.size()), family) << run.startup_screen[6];
        EXPECT_EQ(run.startup_screen[7].substr(28 - label.size(), label.size()), label) << run.startup_screen[7];
        EXPECT_EQ(home.text[1].substr(28 - family.size(), family.size()), family) << home.text[1];
        EXPECT_EQ(home.text[2].substr(28 - label.size(), label.size()), label) << home.text[2];
        EXPECT_TRUE(row_has(home.text, 0, "GPS terminal")) << home.text[0];
    }
}

}  // namespace

namespace {

TEST(Startup, SendsTheSequenceInOrder) {
    SimConfig c;
    // One output of each pair is active, and not the same one each time. The active one gets a
    // second command with A and zeros straight after its query (PRANGE 2, GPSDAT 1, DGPDAT 2); the
    // idle one gets the query alone.
    c.prange_active = {false, true};
    c.gpsdat_active = {true, false};
    c.dgpdat_active = {false, true};
    ScreenRun run(c);
    EXPECT_EQ(run.run(), kKeysRanOut);
    // OUTOFF stands here twice, before the reset and again after the date. Several failure cases
    // below rely on which sentence follows which, so a change of order here affects them too.
    const std::vector<std::string> expected = {
        "$PKVR,OUTOFF",
        "$PKVR,HARDRS",
        "$ECGPQ,ZDA",
        "$PKVR,OUTOFF",
        "$PKVR,COMMNT",
        "$PKVR,PRANGE,1",
        "$PKVR,PRANGE,2",
        "$PKVR,PRANGE,2,A,0",
        "$PKVR,GPSDAT,1",
        "$PKVR,GPSDAT,1,A,0,0,0,0",
        "$PKVR,GPSDAT,2",
        "$PKVR,DGPDAT,1",
        "$PKVR,DGPDAT,2",
        "$PKVR,DGPDAT,2,A,0",
        "$PKVR,IDENT",
        "$PKVR,OPTION",
        "$PKVR,OUTMES,3,A,-1,10,1,2,9,13,1",
        "$PKVR,OUTMES,4,A,-1,100,1,5,1",
        "$PKVR,OUTMES,5,A,-1,100,1,6,1",
        "$PKVR,OUTMES,6,A,-1,100,1,7,1",
        "$PKVR,OUTMES,7,A,-1,100,1,8,1",
        "$PKVR,OUTMES,8,A,-1,5,1,3,10,1",
        "$PKVR,OUTMES,9,A,-1,10,1,4,1",
        "$PKVR,OUTMES,10,A,-1,10,1,11,12,1",
        "$PKVR,OUTON",
        "$PKVR,ALTI",
        "$PKVR,FIXMOD",
        "$PKVR,DGPS,MODE,1",
        "$PKVR,DGPS,STATION,0",
        "$PKVR,SELGEO,0",
        "$PKVR,PREFLL",
        "$PKVR,OUTMES,3,,1",
        "$PKVR,OUTMES,9,,1",
        "$PKVR,NAVSEL,2,1",
    };
    // The lists are compared whole, so an extra, missing or swapped sentence fails the test.
    EXPECT_EQ(run.received_bodies(), expected);
    for (const auto& r : run.sim->received()) EXPECT_TRUE(r.has_checksum && r.checksum_ok) << r.text;
    ASSERT_EQ(run.waits.size(), 1u);
    EXPECT_EQ(run.waits[0].top, quendal::Screen::Home);
}

TEST(Startup, AwakeReceiverGetsNoPulseAndNoWakeBox) {
    ScreenRun run;
    // The check that no wake-up box was drawn looks through the sampled frames, so it says
    // something only while sampling is on.
    run.sample_screens = true;
    EXPECT_EQ(run.run(), kKeysRanOut);
    EXPECT_FALSE(run.dtr_seen);
    EXPECT_FALSE(any_frame_shows(run.frames, 16, "Waiting for the receiver"));
    EXPECT_LT(run.waits.at(0).ms, 5000) << "no 15 s wake-up wait";
}

TEST(Startup, SleepingReceiverIsPulsedAndGivenFifteenSeconds) {
    SimConfig c;
    c.asleep = true;
    ScreenRun run(c);
    run.sample_screens = true;
    run.keys = {"@11000", "Esc"};  // stay on the home screen past the silence limit
    EXPECT_EQ(run.run(), kKeysRanOut);
    ASSERT_GE(run.waits.size(), 1u);
    EXPECT_EQ(run.waits[0].top, quendal::Screen::Home);
    // 500 ms of pulse and 15000 ms of wait make 15500 ms, the earliest moment the home screen can
    // come.
    EXPECT_GE(run.waits[0].ms, 15500) << "the 500 ms pulse and the 15 s wait come first";
    EXPECT_TRUE(run.sim->awake());
    EXPECT_TRUE(run.dtr_seen);
    EXPECT_TRUE(any_frame_shows(run.frames, 16, "Waiting for the receiver")) << "the wake-up box";
    EXPECT_TRUE(row_has(run.waits[0].text, 0, "GPS terminal"));
    // The last wait is the one to look at, as it comes after the 11 s spent on the home screen,
    // when a warning would be up.
    EXPECT_NE(run.waits.back().top, quendal::Screen::MessageBoxShown) << "no silence warning right after start-up";
}

}  // namespace

namespace {

using peers::receiver::FailMode;
using peers::receiver::FailRule;

// The box that ended the run: the last wait, with its lines.
std::string box_lines(const Wait& w) {
    std::string out;
    // Row 0 holds the box's title and is checked separately. The text serves only as the message
    // of a failed check.
    for (int row = 1; row < 5; ++row) out += w.text.at(static_cast<std::size_t>(row)) + "\n";
    return out;
}

TEST(Startup, EveryFailureShowsItsMessagesAndEndsWithFailure) {
    struct Case {
        const char* what;
        FailRule fail;
        std::vector<const char*> lines;
        // These three change the simulated receiver itself rather than one reply, so cases that
        // use them leave the fail rule empty.
        bool no_option_8 = false;
        bool no_uc = false;
        int radio_type = 1;
    };
    // A kDropCts rule names the sentence before the step under test: that one is still heard, and
    // the next send hangs. So "outputs off" drops CTS at ZDA to stop the second OUTOFF, and
    // "geodesy" drops it at DGPS,STATION to stop SELGEO. If the sending order changes, these rules
    // must move with it.
    const Case cases[] = {
        {"reset", {"$PKVR,HARDRS", FailMode::kNoReply}, {"The receiver does", "not answer"}},
        {"date", {"$ECGPQ,ZDA", FailMode::kNoReply}, {"Receiver set-up", "has failed"}},
        {"outputs off", {"$ECGPQ,ZDA", FailMode::kDropCts}, {"Receiver set-up", "has failed"}},
        {"range port 1", {"$PKVR,PRANGE,1", FailMode::kNoReply}, {"Range output check failed"}},
        {"range port 2", {"$PKVR,PRANGE,2", FailMode::kNoReply}, {"Range output check failed"}},
        {"gps data", {"$PKVR,GPSDAT,2", FailMode::kNoReply}, {"GPS data check failed"}},
        {"dgps data", {"$PKVR,DGPDAT,1", FailMode::kNoReply}, {"DGPS data check failed"}},
        {"identification twice", {}, {"Receiver not recognised"}, false, true},
        {"radio type 0", {}, {"Receiver not recognised"}, false, false, 0},
        {"radio type 2", {}, {"Receiver not recognised"}, false, false, 2},
        {"identification cut short", {"$PKVR,IDENT", FailMode::kPartialReply}, {"Receiver set-up", "has failed"}},
        {"identification stray line", {"$PKVR,IDENT", FailMode::kUnexpectedLine}, {"Receiver set-up", "has failed"}},
        {"option 8", {}, {"Required option missing"}, true},
        {"options cut short", {"$PKVR,OPTION", FailMode::kPartialReply}, {"Receiver set-up", "has failed"}},
        {"output programming", {"$PKVR,OPTION", FailMode::kDropCts}, {"Receiver set-up", "has failed"}},
        {"altitude", {"$PKVR,ALTI", FailMode::kNoReply}, {"Receiver set-up", "has failed"}},
        {"fix mode", {"$PKVR,FIXMOD", FailMode::kNoReply}, {"Fix mode query failed"}},
        {"dgps mode", {"$PKVR,DGPS,MODE", FailMode::kNoReply}, {"DGPS mode query failed"}},
        {"dgps station", {"$PKVR,DGPS,STATION", FailMode::kNoReply}, {"DGPS station query failed"}},
        {"geodesy", {"$PKVR,DGPS,STATION", FailMode::kDropCts}, {"Cannot select WGS 84"}},
        {"reference", {"$PKVR,PREFLL", FailMode::kNoReply}, {"Reference position failed"}},
        {"status output", {"$PKVR,PREFLL", FailMode::kDropCts}, {"Receiver command failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimConfig config;
        if (c.no_option_8) config.options[8] = false;
        if (c.no_uc) config.has_uc = false;
        config.radio_type = c.radio_type;
        ScreenRun run(config);
        // An empty rule has mode kNone and is not handed to the simulator; such a case fails
        // through its configuration.
        if (c.fail.mode != FailMode::kNone) run.sim->fail(c.fail);
        // (A send that hangs after the watchdog is armed also raises the silence warning first.)
        run.keys = {"Esc", "Esc"};
        // Status 1 marks a failed start-up; leaving with Esc gives 0.
        EXPECT_EQ(run.run(), 1);
        ASSERT_GE(run.waits.size(), 1u);
        // The last wait is taken because a silence warning may have come before the box that ends
        // the run.
        const Wait& w = run.waits.back();
        EXPECT_EQ(w.top, quendal::Screen::MessageBoxShown);
        EXPECT_TRUE(row_has(w.text, 0, "Information")) << box_lines(w);
        // Line i of the box is centred at y 8 * (i + 1): the first at 8, the second at 16, below
        // the title row.
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_TRUE(shows_centred(w.surface, 8 * (static_cast<int>(i) + 1), c.lines[i])) << c.lines[i];
        // NAVSEL is the last sentence of a complete start-up, so its absence shows that the
        // sequence was cut off.
        EXPECT_EQ(run.sim->count_received("NAVSEL"), 0u);
    }
}

TEST(Startup, NoDateSendsTheHandheldsTimeAndPowersOff) {
    ScreenRun run;
    run.sim->fail({"$ECGPQ,ZDA", FailMode::kNoReply});
    run.keys = {"Esc"};
    EXPECT_EQ(run.run(), 1);
    const auto bodies = run.received_bodies();
    // The shortest run here is OUTOFF, HARDRS, the date query, ECZDA and PWOFF, five sentences.
    // The check also keeps the index size - 2 below in range.
    ASSERT_GE(bodies.size(), 5u);
    EXPECT_EQ(bodies[bodies.size() - 2].substr(0, 7), "$ECZDA,");
    EXPECT_EQ(bodies.back(), "$PKVR,PWOFF");
    // hhmmss.00 of the handheld's clock, then its date (2023-11-14, 22:13 at the start) and zone 0
    const std::string& zda = bodies[bodies.size() - 2];
    // "$ECZDA," takes 7 characters, so hours and minutes are characters 7 to 10. The seconds at 11
    // and 12 are left out, since they depend on how long the program waited for the date.
    EXPECT_EQ(zda.substr(7, 4), "2213") << zda;
    EXPECT_EQ(zda.substr(13), ".00,14,11,2023,0") << zda;
}

TEST(Startup, NoAnswerSaysOnTheConsoleWhichPortAndWhatToCheck) {
    ScreenRun run;
    run.sim->fail({"$PKVR,HARDRS", FailMode::kNoReply});
    run.keys = {"Esc"};
    EXPECT_EQ(run.run(), 1);
    const std::string& out = run.machine.console().output();
    // The box's own text first; the built-in receiver's cable has no device name.
    EXPECT_NE(out.find("\nThe receiver does not answer\n  COM2 at 9600 baud, 8N1, RTS/CTS.\n"), std::string::npos)
        << out;
    // The hints are searched for one by one, so their order and the text between them may change
    // without failing the test.
    EXPECT_NE(out.find("Check the cable, and that the receiver is powered on."), std::string::npos) << out;
    EXPECT_NE(out.find("--com2=DEVICE"), std::string::npos) << out;
    EXPECT_NE(out.find("--list-ports"), std::string::npos) << out;

    // The counterpart: this receiver answers the reset and fails later, at ALTI. The run ends with
    // status 1 as well, so the status alone does not bring up the console text.
    ScreenRun answered;
    answered.sim->fail({"$PKVR,ALTI", FailMode::kNoReply});
    answered.keys = {"Esc"};
    EXPECT_EQ(answered.run(), 1);
    EXPECT_EQ(answered.machine.console().output().find("does not answer"), std::string::npos) << "only for the reset";
}

TEST(Startup, UnacceptableIdentificationIsTriedAgainAfterTenSeconds) {
    SimConfig c;
    // The simulated receiver lacks the UC item at both tries, so the second reply is refused too
    // and the run ends in failure.
    c.has_uc = false;
    ScreenRun run(c);
    run.keys = {"Esc"};
    EXPECT_EQ(run.run(), 1);
    std::vector<std::int64_t> at;
    for (const auto& r : run.sim->received())
        if (r.keyword == "IDENT") at.push_back(r.time_ms);
    ASSERT_EQ(at.size(), 2u);
    EXPECT_GE(at[1] - at[0], 10000);
    // The 2 s above the 10 s pause leave room for the first reply to arrive and be judged.
    EXPECT_LT(at[1] - at[0], 12000);
    // OPTION is the sentence after IDENT in the sequence, so none may go out while the
    // identification is refused.
    EXPECT_EQ(run.sim->count_received("OPTION"), 0u);
}

TEST(Startup, EscEndsTheProgramAtTheNextStep) {
    ScreenRun run;
    // With the "!" the key comes while the program is busy, not at a wait, which is why no wait is
    // recorded at all.
    run.keys = {"!Esc"};
    const pc::InterruptVector com2_before = run.machine.get_vector(pc::irq_vector(3));
    EXPECT_EQ(run.run(), 0);
    EXPECT_EQ(run.machine.get_vector(pc::irq_vector(3)), com2_before) << "the link's vector is given back";
    EXPECT_TRUE(run.waits.empty());
    EXPECT_EQ(run.received_bodies(), (std::vector<std::string>{"$PKVR,OUTOFF", "$PKVR,HARDRS"}))
        << "Esc comes during the reset and is seen at step 2";
    // The display is 240 pixels wide, 30 cells of 8, so a blank row is 30 spaces.
    for (const std::string& row : run.screen_text()) EXPECT_EQ(row, std::string(30, ' ')) << "dissolved";
}

}  // namespace

namespace {

TEST(Startup, AProjectedGeodesyKeepsTheReferencePosition) {
    ScreenRun run;
    // Neither -1 can pass for success: each 0 expected below has to come from its call to
    // read_reference.
    std::int16_t projected = -1, plain = -1;
    std::array<double, 3> kept{}, read{};
    quendal::RunHooks hooks;
    hooks.after_startup = [&](quendal::App& app) {
        // The link has to be open before the second read_reference, which asks the receiver over
        // it.
        quendal::open_and_reset(app);
        auto& s = app.receiver->state();
        s.current_geodesy.projection_type = 3;
        // Marker values: if the first call touched the position, kept would differ from them, and
        // the second call has to replace them.
        s.reference_position = {0.1, 0.2, 30.0};
        projected = quendal::read_reference(app);
        // Copied at once, because the second call overwrites the position.
        kept = s.reference_position;
        s.current_geodesy.projection_type = 0;
        plain = quendal::read_reference(app);
        read = s.reference_position;
        // Ends the run here. A regular start-up would send a PREFLL of its own and spoil the count
        // of one.
        quendal::replace_screen(app, quendal::Screen::QuitProgram);
    };
    EXPECT_EQ(run.run(hooks), 0);
    EXPECT_EQ(projected, 0);
    EXPECT_EQ(kept, (std::array<double, 3>{0.1, 0.2, 30.0}));
    EXPECT_EQ(plain, 0);
    EXPECT_EQ(run.sim->count_received("PREFLL"), 1u) << "asked only without a projection";
    EXPECT_NE(read, kept);
}

}  // namespace

namespace {

TEST(Startup, DrawsTheLogoAndTheProgressBar) {
    ScreenRun run;
    run.sim->fail({"$PKVR,PRANGE,1", peers::receiver::FailMode::kNoReply});  // ends at step 5
    run.keys = {"Esc"};
    EXPECT_EQ(run.run(), 1);
    ASSERT_EQ(run.waits.size(), 1u);
    const pc::Surface& at_step_5 = run.waits[0].surface;
    const pc::Image& logo = quendal::startup_logo();
    // The two sizes are settled first, so that the loops below read within the image.
    ASSERT_EQ(logo.width(), 128);
    ASSERT_EQ(logo.height(), 31);
    int differing = 0;
    // The logo starts at screen row 10, so its rows 0 to 9 lie under the box. Rows 10 to 30 are
    // compared, 21 * 128 = 2688 pixels, and each mismatch adds one.
    for (int y = 10; y < 31; ++y)  // the box covers the screen's rows 0 to 19
        for (int x = 0; x < 128; ++x) differing += at_step_5.pixel(51 + x, 10 + y) != logo.pixel(x, y);
    EXPECT_EQ(differing, 0) << "the logo at (51, 10)";
    // The bar: x 225 to 239, from y 63 - 59 * 5 / 26 = 52 down.
    for (int x = 226; x <= 239; ++x) {
        // Ink at y 52 and none at y 51 fix the bar's top to the pixel; the ink at 63 shows that it
        // stands on the bottom row. 59 * 5 / 26 is a whole-number division, 295 / 26 = 11.
        EXPECT_TRUE(at_step_5.pixel(x, 52)) << x;
        EXPECT_TRUE(at_step_5.pixel(x, 63)) << x;
        EXPECT_FALSE(at_step_5.pixel(x, 51)) << x;
    }
}

}  // namespace

namespace {

TEST(Startup, StatusColumnIsCompleteOnTheHomeScreen) {
    ScreenRun run;
    // The "x" does nothing on the home screen; the 2.5 s after it give the status column time to
    // be redrawn before the second wait.
    run.keys = {"x", "@2500"};
    EXPECT_EQ(run.run(), kKeysRanOut);
    ASSERT_EQ(run.waits.size(), 2u);
    const pc::Surface& s = run.waits[1].surface;
    EXPECT_TRUE(shows_text_at(s, 229, 32, "8")) << "the satellite count, drawn again after the bar was cleared";
    int battery_bar = 0;
    // One row through the bar, 8 pixels wide at y 61; 7 inked ones are enough.
    for (int x = 228; x <= 235; ++x) battery_bar += s.pixel(x, 61);
    EXPECT_GE(battery_bar, 7) << "12.4 V fills the battery";
    EXPECT_TRUE(s.pixel(228, 52)) << "the radio level bar";
}

}  // namespace
