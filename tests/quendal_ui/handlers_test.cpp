// The sentence handlers (what each writes into the receiver state and what it reports), and
// how the program passes a decoded sentence on to the status column and the screen in front.
#include <gtest/gtest.h>

#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "quendal/core/message_numbers.h"
#include "quendal/receiver/receiver.h"
#include "tests/support/app_rig.h"

namespace {

using namespace quendal;
using quendal_test::AppRig;

// A listener that notes every report.
struct RecordingListener final : ReceiverListener {
    // The kind of a passed-on sentence and a problem notice go to separate lists, so a test can
    // require one while the other stays empty.
    std::vector<SentenceKind> kinds;
    std::vector<LinkNotice> notices;
    void decoded(SentenceKind kind) override { kinds.push_back(kind); }
    void notice(LinkNotice what) override { notices.push_back(what); }
};

// The receiver refers to the machine, so the machine is declared before it and outlives it. The
// listener is attached in the constructor's body, when the members are already built.
class Handlers : public ::testing::Test {
protected:
    Handlers() { rx.set_listener(&listener); }
    // Clearing both lists first makes them show what this one line caused. The receiver state is
    // not reset, so values from earlier lines in the same test stay until a handler overwrites
    // them.
    std::int16_t send(const std::string& line) {
        listener.kinds.clear();
        listener.notices.clear();
        return rx.dispatch_sentence(line);
    }
    ReceiverState& st() { return rx.state(); }
    pc::Machine machine;
    Receiver rx{machine, 1};
    RecordingListener listener;
};

using Kinds = std::vector<SentenceKind>;

TEST_F(Handlers, StatusChoosesTheSatelliteCount) {
    struct Case {
        const char* line;
        int choice, supply_tenths, differential;
    };
    // Counting the fields after UBS from f0, the shown count is f4 when f2 and f4 are both
    // nonzero, otherwise f3. With f2 = 1, f3 = 7, f4 = 5 it is 5; with f2 = 0 it is 7. The supply
    // is cut to whole tenths, so 9.05 gives 90, and 1e300 stops at 32767, the top of a 16-bit
    // integer. The differential count is f4 whichever one was chosen.
    const std::vector<Case> cases = {
        {"$PKVR,UBS,12.4,1,1,7,5", 5, 124, 5},    {"$PKVR,UBS,12.4,1,0,7,5", 7, 124, 5},
        {"$PKVR,UBS,12.4,1,1,7,0", 7, 124, 0},  // f2 = 1, f4 = 0: f3
        {"$PKVR,UBS,9.05,1,1,7,6", 6, 90, 6},     {"$PKVR,UBS,12.0,0,4,3,2", 2, 120, 2},
        {"$PKVR,UBS,1e300,0,0,3,2", 3, 32767, 2},  // an absurd voltage is held in range
        {"$PKVR,UBS,12.0,1,1", 0, 120, 0},         // no counts: none
    };
    for (const Case& c : cases) {
        // The alarm is raised before the line goes in, so the zero checked further down shows that
        // the handler cleared it and not that it was clear from the start.
        st().status_alarm = 1;
        EXPECT_EQ(send(c.line), 0);
        EXPECT_EQ(st().status_choice, c.choice) << c.line;
        EXPECT_EQ(st().supply_tenths, c.supply_tenths) << c.line;
        EXPECT_EQ(st().status_differential_satellites, c.differential) << c.line;
        EXPECT_EQ(listener.kinds, Kinds{SentenceKind::kStatus}) << c.line;
        EXPECT_EQ(st().status_alarm, 0);
        // Status sentences stamp their arrival time. The silence watchdog measures from this
        // stamp, so a handler that left it alone would let a warning appear while the receiver is
        // still talking.
        EXPECT_EQ(st().last_status_ms, machine.elapsed_ms());
    }
}

TEST_F(Handlers, RadioUsableOnlyWhenYoungAndStrong) {
    struct Case {
        const char* line;
        int ok, level;
        double real;
        int age;
    };
    // The rows sit on both sides of the two limits: age 8 passes and 9 fails, level -118 passes
    // and -119 fails. A reading that fails is stored as level -119 and real 0.0 whatever was sent,
    // but its age is kept as given.
    const std::vector<Case> cases = {
        {"$PKVR,UHF,-95,12.1,8", 1, -95, 12.1, 8},
        {"$PKVR,UHF,-95,12.1,9", 0, -119, 0.0, 9},  // age 9: whatever the level
        {"$PKVR,UHF,-118,12.1,0", 1, -118, 12.1, 0},
        {"$PKVR,UHF,-119,12.1,0", 0, -119, 0.0, 0},
        {"$PKVR,UHF", 0, -119, 0.0, 10},  // nothing given: age 10
    };
    for (const Case& c : cases) {
        send(c.line);
        EXPECT_EQ(st().radio_ok, c.ok) << c.line;
        EXPECT_EQ(st().radio_level, c.level) << c.line;
        EXPECT_DOUBLE_EQ(st().radio_real, c.real) << c.line;
        EXPECT_EQ(st().radio_age, c.age) << c.line;
        EXPECT_EQ(listener.kinds, Kinds{SentenceKind::kRadio}) << c.line;
    }
}

TEST_F(Handlers, OptionsAssembleFromOptionZero) {
    // The flags start at 1 so that the zeros after option 0 prove that this sentence wipes the
    // whole list. Starting from zeros, the first step would pass even if nothing were cleared.
    st().option_present.fill(1);
    rx.reply().reply_done = 0;
    struct Step {
        const char* line;
        std::int16_t code;
        std::array<std::int16_t, 9> present;
        int done;
    };
    // The steps build on one another, so their order matters: each expected list is the one before
    // it with at most one flag changed, after the wipe by option 0. Option 9 is refused with a
    // code, while -2 returns 0 and still changes nothing. Option 8 ends the reply even though its
    // own flag is "0", because the number completes the list and not the presence.
    const std::vector<Step> steps = {
        {"$PKVR,OPTION,0", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"$PKVR,OPTION,3,RTK,0", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},  // "0": not present
        {"$PKVR,OPTION,3,RTK,1", 0, {0, 0, 0, 1, 0, 0, 0, 0, 0}, 0},
        {"$PKVR,OPTION,4", 0, {0, 0, 0, 1, 1, 0, 0, 0, 0}, 0},       // no code: present
        {"$PKVR,OPTION,5,X,00", 0, {0, 0, 0, 1, 1, 1, 0, 0, 0}, 0},  // only exactly "0" is absent
        {"$PKVR,OPTION,9,X,1", kReplyOutOfRange, {0, 0, 0, 1, 1, 1, 0, 0, 0}, 0},
        {"$PKVR,OPTION,-2,X,1", 0, {0, 0, 0, 1, 1, 1, 0, 0, 0}, 0},
        {"$PKVR,OPTION,8,X,0", 0, {0, 0, 0, 1, 1, 1, 0, 0, 0}, 1},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(send(s.line), s.code) << s.line;
        EXPECT_EQ(st().option_present, s.present) << s.line;
        EXPECT_EQ(rx.reply().reply_done, s.done) << s.line;
        // The expected count is nine after every step, the refused option 9 included, so the total
        // does not depend on how many options have arrived.
        EXPECT_EQ(rx.reply().reply_count, 9);
    }
}

TEST_F(Handlers, IdentEmptiesOnSentenceOneCutsItsTextsAndStopsAtTwelve) {
    // A leftover table of five entries with text in the last one. Sentence 1 must both restart the
    // count and blank the old text, which the empty name at index 4 checks afterwards.
    st().ident_count = 5;
    st().ident_entries[4].name = {'O', 'L', 'D'};
    // The fields after IDENT are the total, this sentence's number, the name and the value. Names
    // keep four characters, so CM08LONG becomes CM08, and values keep twelve, so V1.2345678901234
    // becomes V1.234567890.
    EXPECT_EQ(send("$PKVR,IDENT,2,1,CM08LONG,V1.2345678901234"), 0);
    EXPECT_EQ(st().ident_count, 1);
    EXPECT_STREQ(st().ident_entries[0].name.data(), "CM08");
    EXPECT_STREQ(st().ident_entries[0].value.data(), "V1.234567890");
    EXPECT_STREQ(st().ident_entries[4].name.data(), "");
    EXPECT_EQ(rx.reply().reply_count, 2);
    EXPECT_EQ(rx.reply().reply_done, 0);
    EXPECT_EQ(send("$PKVR,IDENT,2,2,UC,1"), 0);
    EXPECT_EQ(st().ident_count, 2);
    EXPECT_STREQ(st().ident_entries[1].name.data(), "UC");
    // The reply is done when the sentence number reaches the announced total: 1 of 2 left the flag
    // at 0, 2 of 2 sets it.
    EXPECT_EQ(rx.reply().reply_done, 1);

    rx.reply().reply_done = 0;
    // Thirteen sentences are announced for a table of twelve. Number 1 empties the table again, so
    // the two entries from before do not count towards the twelve.
    send("$PKVR,IDENT,13,1,N1,V");
    for (int i = 2; i <= 12; ++i) EXPECT_EQ(send("$PKVR,IDENT,13," + std::to_string(i) + ",N,V"), 0);
    EXPECT_EQ(st().ident_count, 12);
    EXPECT_EQ(send("$PKVR,IDENT,13,13,N,V"), kReplyOutOfRange);
    EXPECT_EQ(st().ident_count, 12);
    // The thirteenth entry is refused and not stored, yet it still completes the reply. Without
    // that, whoever waits for the flag would not learn that the last sentence has come.
    EXPECT_EQ(rx.reply().reply_done, 1);
}

TEST_F(Handlers, TextsAreBoundedToTheirFields) {
    const std::string long_text(200, 'c');
    send("$PKVR,COMMNT,0,1," + long_text.substr(0, 140));  // a line holds at most 151 characters
    EXPECT_EQ(std::string(st().comment_text.data()), long_text.substr(0, 140));
    // The field before the text decides whether it is taken: with 0 there the stored comment stays
    // as it was, with 1 it is replaced.
    send("$PKVR,COMMNT,0,0,other");
    EXPECT_EQ(std::string(st().comment_text.data()), long_text.substr(0, 140));
    send("$PKVR,COMMNT,0,1,short");
    EXPECT_STREQ(st().comment_text.data(), "short");
    EXPECT_EQ(st().comment_text[149], '\0');

    send("$PKVR,DGPS,STATION,12,ZELN,4716.0,N,129.0,W,UHF,445.5250,,,,1200,ABCDEF");
    EXPECT_EQ(st().dgps_station_reply.number, 12);
    EXPECT_DOUBLE_EQ(st().dgps_station_reply.frequency, 445.525);
    EXPECT_EQ(st().dgps_station_reply.rate, 1200);
    EXPECT_STREQ(st().dgps_station_reply.text.data(), "ABC");
    // Fields left out take the handler's defaults and not the values of the previous reply: the
    // rate goes from 1200 to 4800 and the text from ABC to GN.
    send("$PKVR,DGPS,STATION,3");
    EXPECT_EQ(st().dgps_station_reply.number, 3);
    EXPECT_DOUBLE_EQ(st().dgps_station_reply.frequency, 444550000.0);
    EXPECT_EQ(st().dgps_station_reply.rate, 4800);
    EXPECT_STREQ(st().dgps_station_reply.text.data(), "GN");
}

TEST_F(Handlers, ConfigurationReplies) {
    send("$PKVR,ALTI,0,512.25");
    EXPECT_DOUBLE_EQ(st().altitude, 512.25);
    send("$PKVR,FIXMOD,3,1,0");
    EXPECT_EQ(st().fix_mode, 3);
    send("$PKVR,GPSDAT,1,A");
    EXPECT_EQ(st().gpsdat_state, 'A');
    // A missing letter counts as 'N'. The 'A' stored by the line before must not survive, or a
    // reply without a state would look like a confirmation.
    send("$PKVR,GPSDAT,1");
    EXPECT_EQ(st().gpsdat_state, 'N');
    send("$PKVR,PRANGE,1,A");
    EXPECT_EQ(st().prange_state, 'A');
    send("$PKVR,DGPDAT,1,A");
    EXPECT_EQ(st().dgpdat_state, 'A');
    // The source letter decides where the later fields go. With E the two numbers after the
    // station fill the emitter extras; with R, in the next line, the last field becomes the second
    // station, and the first extra goes back to 1 and does not keep the 3 stored here.
    send("$PKVR,DGPS,MODE,1,D,E,17,3,4");
    EXPECT_EQ(st().dgps_mode.mode, 'D');
    EXPECT_EQ(st().dgps_mode.source, 'E');
    EXPECT_EQ(st().dgps_mode.station_a, 17);
    EXPECT_EQ(st().dgps_mode.emitter_extra_a, 3);
    EXPECT_EQ(st().dgps_mode.emitter_extra_b, 4);
    send("$PKVR,DGPS,MODE,1,D,R,21,,,33");
    EXPECT_EQ(st().dgps_mode.station_a, 21);
    EXPECT_EQ(st().dgps_mode.station_b, 33);
    EXPECT_EQ(st().dgps_mode.emitter_extra_a, 1);
    send("$PKVR,DGPS,MODE,1");
    EXPECT_EQ(st().dgps_mode.mode, 'N');
    EXPECT_EQ(st().dgps_mode.source, ' ');
    EXPECT_EQ(st().dgps_mode.station_a, 0);
    send("$PKVR,OUTMES,3,A,1,10,22,23");
    EXPECT_EQ(st().outmes_reply.number, 3);
    EXPECT_EQ(st().outmes_reply.port, 'A');
    EXPECT_EQ(st().outmes_reply.output_on, 1);
    EXPECT_EQ(st().outmes_reply.period_tenths, 10);
    EXPECT_EQ(st().outmes_reply.codes[0], 22);
    EXPECT_EQ(st().outmes_reply.codes[1], 23);
    // Message codes not given are marked -1, so an unused place can be told from a code of 0.
    EXPECT_EQ(st().outmes_reply.codes[2], -1);
    // Positions arrive as degrees and minutes run together and are stored in radians, negative for
    // south and west. 4530.0000,S is 45 degrees 30 minutes, so -45.5 degrees; 00730.0000,W is -7.5
    // degrees.
    send("$PKVR,PREFLL,0,4530.0000,S,00730.0000,W,412.5");
    EXPECT_NEAR(st().ref_reply_lat, -45.5 * std::numbers::pi / 180.0, 1e-9);
    EXPECT_NEAR(st().ref_reply_lon, -7.5 * std::numbers::pi / 180.0, 1e-9);
    EXPECT_DOUBLE_EQ(st().ref_reply_height, 412.5);
    // An empty field keeps its place as 0, so 12 lands at index 2 and does not move up behind the
    // 5.
    send("$PKVR,SVDSEL,0,5,,12");
    EXPECT_EQ(st().svdsel_list, (std::array<std::int16_t, 8>{5, 0, 12, 0, 0, 0, 0, 0}));
    send("$PKVR,TYP,0,1");
    EXPECT_EQ(st().coordinate_type, 1);
}

TEST_F(Handlers, LiveSentencesKeepTheirValues) {
    send("$PKVR,CHN,3,12,40.0,120.0,1,4,44");
    EXPECT_EQ(listener.kinds, Kinds{SentenceKind::kChannel});
    EXPECT_EQ(st().channel.channel, 3);
    EXPECT_EQ(st().channel.satellite, 12);
    EXPECT_FLOAT_EQ(st().channel.azimuth, 120.0f);
    EXPECT_EQ(st().channel.level, 44);
    send("$PKVR,CHN,17");  // kept whole; the screens skip channels outside 1 to 16
    EXPECT_EQ(st().channel.channel, 17);
    // Fields missing from a shorter sentence are zeroed; the 44 from the channel 3 line must not
    // be shown as the level of channel 17.
    EXPECT_EQ(st().channel.level, 0);

    send("$PKVR,SPA,1.5,2.5,3.5,4.5,7");
    EXPECT_EQ(listener.kinds, Kinds{SentenceKind::kStationPosition});
    EXPECT_EQ(st().station_position.count, 7);
    EXPECT_DOUBLE_EQ(st().station_position.north, 1.5);
    EXPECT_DOUBLE_EQ(st().station_position.distance, 4.5);

    send("$PKVR,LGP,0.1,0.2,100,4,3,5");  // the north deviation comes before the east one
    EXPECT_EQ(listener.kinds, Kinds{SentenceKind::kPosition});
    const PositionFix& fix = st().position_fix;
    EXPECT_DOUBLE_EQ(fix.north, 0.1);
    EXPECT_DOUBLE_EQ(fix.east, 0.2);
    EXPECT_DOUBLE_EQ(fix.height, 100);
    EXPECT_DOUBLE_EQ(fix.north_deviation, 4);
    EXPECT_DOUBLE_EQ(fix.east_deviation, 3);
    EXPECT_DOUBLE_EQ(fix.vertical_deviation, 5);

    send("$GPGGA,120000.00,4716.0,N");
    EXPECT_EQ(listener.kinds, Kinds{SentenceKind::kGga});
    EXPECT_STREQ(st().gga_text[0].data(), "$GPGGA,120000.00,");
    // The latitude is right-aligned in eleven characters, so the six of 4716.0 get five blanks in
    // front and the comma keeps its column whatever the number of decimals.
    EXPECT_STREQ(st().gga_text[1].data(), "     4716.0,N,");

    send("$PKVR,GEO,1");  // no handler: nothing reported
    EXPECT_TRUE(listener.kinds.empty());
}

// One sentence with the clock, code and notices it should leave behind. The loop compares year to
// day and hour to second, so the last number in each date and time is not checked.
struct ZdaCase {
    const char* line;
    int on_handheld;
    std::int16_t code;
    pc::DosDate date;
    pc::DosTime time;
    std::vector<LinkNotice> notices;
};

TEST_F(Handlers, ZdaSetsTheDosClockOnlyOnTheHandheld) {
    // The machine's clock starts at 2023-11-14 22:13:20.
    const pc::DosDate start_date{2023, 11, 14, 0};
    const pc::DosTime start_time{22, 13, 20, 0};
    // The zone hours and minutes are added to the sent time and may carry into the date. 23:59:30
    // on 9 October plus one hour is 00:59:30 on the 10th; 00:15 on 1 January 2001 less an hour and
    // a half is 22:45 on 31 December 2000. The year 1969 is refused outright. For 2150 the time is
    // set but DOS takes no date after 2099, so the old date stays and a notice follows with code
    // 0.
    const std::vector<ZdaCase> cases = {
        {"$GPZDA,235930.00,09,10,2000,1,0", 1, 0, {2000, 10, 10, 0}, {0, 59, 30, 0}, {}},
        {"$GPZDA,235930.00,09,10,2000,1,0", 0, 0, start_date, start_time, {}},
        {"$GPZDA,001500.00,01,01,2001,-1,-30", 1, 0, {2000, 12, 31, 0}, {22, 45, 0, 0}, {}},
        {"$GPZDA,120000.00,31,12,1969,0,0", 1, kReplyOutOfRange, start_date, start_time, {}},
        {"$GPZDA,120000.00,01,01,2150,0,0", 1, 0, start_date, {12, 0, 0, 0}, {LinkNotice::kDateNotSet}},
    };
    for (const ZdaCase& c : cases) {
        // A new machine and receiver for each case, since a case that sets the clock would spoil
        // the start time which others expect to find unchanged.
        pc::Machine m;
        m.dos().set_start_time(1700000000);
        Receiver r{m, 1};
        RecordingListener h;
        r.set_listener(&h);
        r.on_handheld = static_cast<std::int16_t>(c.on_handheld);
        EXPECT_EQ(r.dispatch_sentence(c.line), c.code) << c.line;
        const pc::DosDate d = m.dos().get_date();
        const pc::DosTime t = m.dos().get_time();
        EXPECT_EQ(d.year, c.date.year) << c.line;
        EXPECT_EQ(d.month, c.date.month) << c.line;
        EXPECT_EQ(d.day, c.date.day) << c.line;
        EXPECT_EQ(t.hour, c.time.hour) << c.line;
        EXPECT_EQ(t.minute, c.time.minute) << c.line;
        EXPECT_EQ(t.second, c.time.second) << c.line;
        EXPECT_EQ(h.notices, c.notices) << c.line;
        // A ZDA that could not be put into the clock is not passed on.
        EXPECT_EQ(h.kinds, c.code == 0 ? Kinds{SentenceKind::kZda} : Kinds{}) << c.line;
        // Putting a sentence into the clock raises the alarm flag, even when just the time could
        // be set. Off the handheld, or when the sentence is refused, the flag keeps its initial 0.
        EXPECT_EQ(r.state().status_alarm, c.on_handheld == 1 && c.code == 0 ? 1 : 0) << c.line;
        // The year begins 23 characters into these lines: 7 for the name, 10 for the time, 3 each
        // for day and month. It is stored as sent, also for a refused sentence, and without the
        // zone: the third case keeps 2001 though its local date falls in 2000.
        EXPECT_EQ(r.state().zda_year, std::atoi(c.line + 23)) << c.line;
    }
}

// The GGA view through the program's own listener, on the display.
class GgaView : public ::testing::Test {
protected:
    // The dispatch happens inside the rig's run because the listener draws at once. Screens pushed
    // outside the run stay on the stack from one call to the next.
    void send(const std::string& line) {
        rig.run([&] { rig.app.receiver->dispatch_sentence(line); });
    }
    AppRig rig;
};

TEST_F(GgaView, DrawsOnlyWithItsScreenOnTopAndRedrawsOnlyChangedCells) {
    const std::string gga = "$GPGGA,120000.00,4716.0000,N,12900.0000,W,2,08,1.1,512.3,M,-20.1,M,3,0017";
    rig.app.screens.push(Screen::Home);
    // This is a copy and not a reference. With a reference the comparison below would hold the
    // surface against itself and could not fail.
    const pc::Surface blank = rig.surface();
    send(gga);
    EXPECT_TRUE(rig.surface() == blank);
    EXPECT_STREQ(rig.app.gga_view.lines[0].data(), "");

    rig.app.screens.push(Screen::GgaView);
    send(gga);
    const auto text = rig.text();
    // The view starts at text column 3, row 2, which is pixel 24, 16. The blanks up to column 30
    // are part of the check.
    EXPECT_EQ(text[2].substr(3), "$GPGGA,120000.00,          ");
    EXPECT_EQ(text[3].substr(3), "  4716.0000,N,             ");
    EXPECT_EQ(text[4].substr(3), " 12900.0000,W,             ");
    EXPECT_EQ(text[5].substr(3), "2,08,1.1,512.3,            ");
    EXPECT_EQ(text[6].substr(3), "M,-20.1,M,  3,0017         ");

    // A mark in a cell whose character stays: only differing cells are drawn again.
    rig.surface().set_pixel(24 + 8 * 1 + 7, 16 + 7, true);  // in the 'G' of "$GPGGA"
    send("$GPGGA,120001.00,4716.0000,N,12900.0000,W,2,09,1.1,512.3,M,-20.1,M,3,0017");
    EXPECT_TRUE(rig.surface().pixel(24 + 8 * 1 + 7, 16 + 7));
    // Reading starts at the P, past the marked cell, whose pixels no longer match a plain G.
    EXPECT_EQ(rig.text()[2].substr(5, 15), "PGGA,120001.00,");
    EXPECT_EQ(rig.text()[5].substr(3, 15), "2,09,1.1,512.3,");

    // A redraw makes the next sentence repaint every character.
    rig.app.gga_view.redraw = true;
    // The text is the same as before, so without the flag no cell would differ and the mark would
    // stay. The flag is dropped after one repaint, or later sentences would go on painting
    // unchanged cells.
    send("$GPGGA,120001.00,4716.0000,N,12900.0000,W,2,09,1.1,512.3,M,-20.1,M,3,0017");
    EXPECT_FALSE(rig.surface().pixel(24 + 8 * 1 + 7, 16 + 7));
    EXPECT_FALSE(rig.app.gga_view.redraw);
}

TEST_F(GgaView, AShorterLineBlanksWhatItNoLongerCovers) {
    rig.app.screens.push(Screen::GgaView);
    send("$GPGGA,202641.000,4404.1305,N,12118.8515,W,2,11,0.83,1127.7,M,-19.6,M,,");
    EXPECT_EQ(rig.text()[5].substr(3), "2,11,0.83,1127.7,          ");
    send("$GPGGA,202642.000,4404.1305,N,12118.8515,W,1,9,1.2,88.0,M,-19.6,M,,");
    // The new line has 14 characters where the old one had 17, so three cells must be blanked. The
    // stored line itself carries no padding, as the next check shows.
    EXPECT_EQ(rig.text()[5].substr(3), "1, 9,1.2,88.0,             ");
    EXPECT_STREQ(rig.app.gga_view.lines[3].data(), "1, 9,1.2,88.0,");
}

TEST_F(GgaView, LongFieldsAreCutAndNeverReachTheStatusColumn) {
    rig.app.screens.push(Screen::GgaView);
    // The column is drawn first so that there is a picture to damage; the copy taken next is what
    // the long line is held against.
    rig.run([&] { show_satellites_and_supply(rig.app, 10, 120); });
    const pc::Surface before = rig.surface();
    const std::string huge(60, '9');
    send("$GPGGA," + huge + "," + huge);
    // The first line would be 68 characters long and is cut to 29. Even those, eight pixels wide
    // from x 24, would run to x 256, so the drawing has to stop short of the strip at x 225 as
    // well.
    EXPECT_EQ(std::strlen(rig.app.gga_view.lines[0].data()), 29u);
    for (int y = 9; y < 64; ++y)
        for (int x = 225; x < 240; ++x) EXPECT_EQ(rig.surface().pixel(x, y), before.pixel(x, y)) << x << "," << y;
}

TEST(ClockFailure, ShowsItsMessagesOnceWhileItsBoxIsOpen) {
    AppRig rig;
    rig.app.receiver->on_handheld = 1;
    rig.app.screens.push(Screen::Home);
    const std::string bad = "$GPZDA,120000.00,01,01,2150,0,0";
    int depth_seen = 0;
    // Runs whenever the program waits for a key. The repeated sentence is sent before the Esc is
    // queued, so it arrives while the first box is still open.
    rig.on_wait = [&] {
        if (rig.app.screens.top() != Screen::MessageBoxShown) return;
        // The same sentence arrives again while the box waits for its key.
        if (depth_seen == 0) rig.app.receiver->dispatch_sentence(bad);
        // Home alone is depth 0 and one box over it is 1. A second box opened by the repeated
        // sentence would show as 2.
        depth_seen = std::max<int>(depth_seen, rig.app.screens.depth());
        rig.keys.push_back("Esc");
    };
    rig.run([&] { rig.app.receiver->dispatch_sentence(bad); });
    ASSERT_FALSE(rig.waits.empty());
    EXPECT_TRUE(quendal_test::centred_on(rig.waits[0].surface, 8, msg(rig.app, message::kDateNotSet1)));
    EXPECT_TRUE(quendal_test::centred_on(rig.waits[0].surface, 16, msg(rig.app, message::kDateNotSet2)));
    EXPECT_EQ(depth_seen, 1);
    EXPECT_EQ(rig.app.screens.top(), Screen::Home);
}

// What the program does with a decoded sentence: the status column first hears of status
// sentences, and only the screen in front with an updater for the kind is told.
class DecodedSentences : public ::testing::Test {
protected:
    // Updaters are plain static functions with no object to write to, so they reach the running
    // test's list through this pointer. The constructor aims it at the new fixture's list for each
    // test.
    static std::vector<std::string>* calls;
    template <int Screen, SentenceKind Kind>
    static void note(ScreenContext&) {
        // Inside this function Screen is the template's number and hides the program's screen
        // names. An entry such as "18 " plus the kind's number tells both who was called and for
        // what.
        calls->push_back(std::to_string(Screen) + " " + std::to_string(static_cast<int>(Kind)));
    }
    static constexpr SentenceUpdater kSixUpdaters[] = {{SentenceKind::kRadio, note<6, SentenceKind::kRadio>}};
    static constexpr SentenceUpdater kEighteenUpdaters[] = {
        {SentenceKind::kStatus, note<18, SentenceKind::kStatus>},
        {SentenceKind::kPosition, note<18, SentenceKind::kPosition>}};
    DecodedSentences() {
        calls = &noted;
        // These two entries replace the program's own table, so a call can come from nowhere but
        // the updaters above. 6 stands for the differential screen and 18 for the position screen.
        rig.app.hooks.screens = {{Screen::Differential, nullptr, kSixUpdaters},
                                 {Screen::Position, nullptr, kEighteenUpdaters}};
    }
    void send(const std::string& line) {
        noted.clear();
        rig.run([&] { rig.app.receiver->dispatch_sentence(line); });
    }
    std::vector<std::string> noted;
    AppRig rig;
};
std::vector<std::string>* DecodedSentences::calls = nullptr;

TEST_F(DecodedSentences, OnlyTheScreenInFrontWithAnUpdaterForTheKindIsTold) {
    const std::string status = std::to_string(static_cast<int>(SentenceKind::kStatus));
    const std::string position = std::to_string(static_cast<int>(SentenceKind::kPosition));
    const std::string radio = std::to_string(static_cast<int>(SentenceKind::kRadio));
    struct Case {
        ScreenId top;
        const char* line;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {Screen::Position, "$PKVR,UBS,12.4,1,0,7,5", {"18 " + status}},
        {Screen::Position, "$PKVR,LGP,0.1,0.2,100,4,3,5", {"18 " + position}},
        {Screen::Position, "$PKVR,UHF,-95,12.1,2", {}},
        {Screen::Differential, "$PKVR,UHF,-95,12.1,2", {"6 " + radio}},
        {Screen::Differential, "$PKVR,UBS,12.4,1,0,7,5", {}},
        {Screen::MessageBoxShown, "$PKVR,UBS,12.4,1,0,7,5", {}},  // a box over the screen
        {Screen::Home, "$PKVR,LGP,0.1,0.2,100,4,3,5", {}},
    };
    for (const Case& c : cases) {
        // The stack is rebuilt with Home at the bottom for each case, so a screen left by the case
        // before cannot be the one that is told.
        rig.app.screens.clear();
        rig.app.screens.push(Screen::Home);
        if (c.top != Screen::Home) rig.app.screens.push(c.top);
        send(c.line);
        EXPECT_EQ(noted, c.calls) << c.line << " on " << c.top;
    }
}

TEST_F(DecodedSentences, StatusFeedsTheColumnAndRoversGetTheModeLetter) {
    rig.app.screens.push(Screen::Home);
    for (const int radio_type : {0, 1, 2}) {
        rig.state().radio_type = static_cast<std::int16_t>(radio_type);
        // -1 is a value the letter G does not produce, so the check can tell "left alone" for
        // radio type 0 from "set to 1" for types 1 and 2.
        rig.state().fix_letter_state = -1;
        rig.state().status_alarm = 1;
        send("$PKVR,UBS,12.4,1,0,7,5");
        EXPECT_EQ(rig.app.ui.status_column.shown_satellites, 7);
        EXPECT_EQ(rig.app.ui.status_column.shown_supply, 124);
        // The letter G (fix, no differential) sets the fix state; no letter leaves it.
        EXPECT_EQ(rig.state().fix_letter_state, radio_type == 0 ? -1 : 1) << radio_type;
    }
    // The column takes radio sentences too, with Home in front and no screen updater involved. The
    // loop has left the radio type at 2.
    send("$PKVR,UHF,-95,12.1,2");
    EXPECT_EQ(rig.app.ui.status_column.shown_radio_ok, 1);
    EXPECT_EQ(rig.app.ui.status_column.shown_radio_level, -95);
}

}  // namespace
