// The sentence handlers: what each writes into the receiver state and which updaters it calls.
#include <gtest/gtest.h>

#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "quendal/receiver/receiver.h"
#include "ui_rig.h"

namespace {

using namespace quendal;
using quendal_ui_test::UiRig;

// Hooks that note every call as text.
struct RecordingHooks final : ReceiverHooks {
    int top = 1;
    std::vector<std::string> calls;
    void note(const std::string& s) { calls.push_back(s); }
    int top_screen() override { return top; }
    void show_channel_row(const ChannelRecord& r) override { note("row " + std::to_string(r.channel) + " " + std::to_string(r.level)); }
    void show_channel_bar(const ChannelRecord& r) override { note("bar " + std::to_string(r.channel)); }
    void show_zone_date_time() override { note("zone"); }
    void show_station_position() override { note("station"); }
    void update_position_status() override { note("position status"); }
    void show_radio_status() override { note("radio status"); }
    void show_position_fix(std::span<const double, 6> v) override { note("fix " + std::to_string(static_cast<int>(v[3]))); }
    void draw_glyph(int, int, char) override { note("glyph"); }
    void show_satellites_and_supply(int n, int s) override { note("sats " + std::to_string(n) + " " + std::to_string(s)); }
    void show_mode_letter(int a, int b, int c) override {
        note("letter " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    }
    void show_radio_level(int ok, int level) override { note("level " + std::to_string(ok) + " " + std::to_string(level)); }
    void show_info(int m) override { note("info " + std::to_string(m)); }
    void show_info2(int m1, int m2) override { note("info " + std::to_string(m1) + " " + std::to_string(m2)); }
};

class Handlers : public ::testing::Test {
protected:
    Handlers() { rx.set_hooks(&hooks); }
    std::int16_t send(const std::string& line) {
        hooks.calls.clear();
        return rx.dispatch_sentence(line);
    }
    ReceiverState& st() { return rx.state(); }
    pc::Machine machine;
    Receiver rx{machine, 1};
    RecordingHooks hooks;
};

using Calls = std::vector<std::string>;

TEST_F(Handlers, StatusChoosesTheSatelliteCountAndFeedsTheColumn) {
    struct Case {
        const char* line;
        int radio_type, top;
        int choice;
        Calls calls;
    };
    const std::vector<Case> cases = {
        {"$PKVR,UBS,12.4,1,1,7,5", 0, 1, 5, {"sats 5 124"}},
        {"$PKVR,UBS,12.4,1,0,7,5", 0, 1, 7, {"sats 7 124"}},
        {"$PKVR,UBS,12.4,1,1,7,0", 0, 1, 7, {"sats 7 124"}},   // f2 = 1, f4 = 0: f3
        {"$PKVR,UBS,9.05,1,1,7,6", 1, 1, 6, {"sats 6 90", "letter 1 1 6"}},
        {"$PKVR,UBS,12.0,0,4,3,2", 2, 18, 2, {"sats 2 120", "letter 0 4 2", "position status"}},
        {"$PKVR,UBS,1e300,0,0,3,2", 0, 1, 3, {"sats 3 32767"}},   // an absurd voltage is held in range
    };
    for (const Case& c : cases) {
        st().radio_type = static_cast<std::int16_t>(c.radio_type);
        st().status_alarm = 1;
        hooks.top = c.top;
        EXPECT_EQ(send(c.line), 0);
        EXPECT_EQ(st().status_choice, c.choice) << c.line;
        EXPECT_EQ(hooks.calls, c.calls) << c.line;
        EXPECT_EQ(st().status_alarm, 0);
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
    const std::vector<Case> cases = {
        {"$PKVR,UHF,-95,12.1,8", 1, -95, 12.1, 8},
        {"$PKVR,UHF,-95,12.1,9", 0, -119, 0.0, 9},     // age 9: whatever the level
        {"$PKVR,UHF,-118,12.1,0", 1, -118, 12.1, 0},
        {"$PKVR,UHF,-119,12.1,0", 0, -119, 0.0, 0},
        {"$PKVR,UHF", 0, -119, 0.0, 10},               // nothing given: age 10
    };
    for (const Case& c : cases) {
        hooks.top = 6;
        send(c.line);
        EXPECT_EQ(st().radio_ok, c.ok) << c.line;
        EXPECT_EQ(st().radio_level, c.level) << c.line;
        EXPECT_DOUBLE_EQ(st().radio_real, c.real) << c.line;
        EXPECT_EQ(st().radio_age, c.age) << c.line;
        EXPECT_EQ(hooks.calls, (Calls{"radio status", "level " + std::to_string(c.ok) + " " + std::to_string(c.level)}));
    }
    hooks.top = 1;
    send("$PKVR,UHF,-95,12.1,2");
    EXPECT_EQ(hooks.calls, (Calls{"level 1 -95"}));
}

TEST_F(Handlers, OptionsAssembleFromOptionZero) {
    st().option_present.fill(1);
    rx.reply().reply_done = 0;
    struct Step {
        const char* line;
        std::int16_t code;
        std::array<std::int16_t, 9> present;
        int done;
    };
    const std::vector<Step> steps = {
        {"$PKVR,OPTION,0", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"$PKVR,OPTION,3,RTK,0", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // "0": not present
        {"$PKVR,OPTION,3,RTK,1", 0, {0, 0, 0, 1, 0, 0, 0, 0, 0}, 0},
        {"$PKVR,OPTION,4", 0, {0, 0, 0, 1, 1, 0, 0, 0, 0}, 0},         // no code: present
        {"$PKVR,OPTION,5,X,00", 0, {0, 0, 0, 1, 1, 1, 0, 0, 0}, 0},    // only exactly "0" is absent
        {"$PKVR,OPTION,9,X,1", kReplyOutOfRange, {0, 0, 0, 1, 1, 1, 0, 0, 0}, 0},
        {"$PKVR,OPTION,-2,X,1", 0, {0, 0, 0, 1, 1, 1, 0, 0, 0}, 0},
        {"$PKVR,OPTION,8,X,0", 0, {0, 0, 0, 1, 1, 1, 0, 0, 0}, 1},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(send(s.line), s.code) << s.line;
        EXPECT_EQ(st().option_present, s.present) << s.line;
        EXPECT_EQ(rx.reply().reply_done, s.done) << s.line;
        EXPECT_EQ(rx.reply().reply_count, 9);
    }
}

TEST_F(Handlers, IdentEmptiesOnSentenceOneCutsItsTextsAndStopsAtTwelve) {
    st().ident_count = 5;
    st().ident_entries[4].name = {'O', 'L', 'D'};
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
    EXPECT_EQ(rx.reply().reply_done, 1);

    rx.reply().reply_done = 0;
    send("$PKVR,IDENT,13,1,N1,V");
    for (int i = 2; i <= 12; ++i) EXPECT_EQ(send("$PKVR,IDENT,13," + std::to_string(i) + ",N,V"), 0);
    EXPECT_EQ(st().ident_count, 12);
    EXPECT_EQ(send("$PKVR,IDENT,13,13,N,V"), kReplyOutOfRange);
    EXPECT_EQ(st().ident_count, 12);
    EXPECT_EQ(rx.reply().reply_done, 1);
}

TEST_F(Handlers, TextsAreBoundedToTheirFields) {
    const std::string long_text(200, 'c');
    send("$PKVR,COMMNT,0,1," + long_text.substr(0, 140));   // a line holds at most 151 characters
    EXPECT_EQ(std::string(st().comment_text.data()), long_text.substr(0, 140));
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
    send("$PKVR,GPSDAT,1");
    EXPECT_EQ(st().gpsdat_state, 'N');
    send("$PKVR,PRANGE,1,A");
    EXPECT_EQ(st().prange_state, 'A');
    send("$PKVR,DGPDAT,1,A");
    EXPECT_EQ(st().dgpdat_state, 'A');
    send("$PKVR,DGPS,MODE,1,D,E,17,3,4");
    EXPECT_EQ(st().dgps_mode.mode, 'D');
    EXPECT_EQ(st().dgps_mode.source, 'E');
    EXPECT_EQ(st().dgps_mode.station_a, 17);
    EXPECT_EQ(st().dgps_mode.value_1, 3);
    EXPECT_EQ(st().dgps_mode.value_2, 4);
    send("$PKVR,DGPS,MODE,1,D,R,21,,,33");
    EXPECT_EQ(st().dgps_mode.station_a, 21);
    EXPECT_EQ(st().dgps_mode.station_b, 33);
    EXPECT_EQ(st().dgps_mode.value_1, 1);
    send("$PKVR,DGPS,MODE,1");
    EXPECT_EQ(st().dgps_mode.mode, 'N');
    EXPECT_EQ(st().dgps_mode.source, ' ');
    EXPECT_EQ(st().dgps_mode.station_a, 0);
    send("$PKVR,OUTMES,3,A,1,10,22,23");
    EXPECT_EQ(st().outmes_reply.number, 3);
    EXPECT_EQ(st().outmes_reply.port, 'A');
    EXPECT_EQ(st().outmes_reply.value2, 1);
    EXPECT_EQ(st().outmes_reply.value3, 10);
    EXPECT_EQ(st().outmes_reply.codes[0], 22);
    EXPECT_EQ(st().outmes_reply.codes[1], 23);
    EXPECT_EQ(st().outmes_reply.codes[2], -1);
    send("$PKVR,PREFLL,0,4530.0000,S,00730.0000,W,412.5");
    EXPECT_NEAR(st().ref_reply_lat, -45.5 * std::numbers::pi / 180.0, 1e-9);
    EXPECT_NEAR(st().ref_reply_lon, -7.5 * std::numbers::pi / 180.0, 1e-9);
    EXPECT_DOUBLE_EQ(st().ref_reply_height, 412.5);
    send("$PKVR,SVDSEL,0,5,,12");
    EXPECT_EQ(st().svdsel_list, (std::array<std::int16_t, 8>{5, 0, 12, 0, 0, 0, 0, 0}));
    send("$PKVR,TYP,0,1");
    EXPECT_EQ(st().ty_value, 1);
}

TEST_F(Handlers, ScreenUpdatersRunOnlyWithTheirScreenOnTop) {
    struct Case {
        const char* line;
        int top;
        Calls calls;
    };
    const std::vector<Case> cases = {
        {"$PKVR,CHN,3,12,40.0,120.0,1,4,44", 12, {"row 3 44"}},
        {"$PKVR,CHN,3,12,40.0,120.0,1,4,44", 41, {"bar 3"}},
        {"$PKVR,CHN,3,12,40.0,120.0,1,4,44", 301, {}},
        {"$PKVR,CHN,17,12,40.0,120.0,1,4,44", 12, {}},   // channels 1 to 16 only
        {"$PKVR,CHN,0,12,40.0,120.0,1,4,44", 41, {}},
        {"$PKVR,SPA,1.5,2.5,3.5,4.5,7", 37, {"station"}},
        {"$PKVR,SPA,1.5,2.5,3.5,4.5,7", 18, {}},
        {"$PKVR,LGP,0.1,0.2,100,4,3,5", 18, {"fix 3"}},   // f4 is value 3
        {"$PKVR,LGP,0.1,0.2,100,4,3,5", 6, {}},
        {"$GPZDA,120000.00,09,10,2000,0,0", 19, {"zone"}},
        {"$GPZDA,120000.00,09,10,2000,0,0", 302, {}},
        {"$GPGGA,120000.00,4716.0,N", 1, {}},
    };
    for (const Case& c : cases) {
        hooks.top = c.top;
        send(c.line);
        EXPECT_EQ(hooks.calls, c.calls) << c.line << " on " << c.top;
    }
    EXPECT_EQ(st().sa_count, 7);
    EXPECT_DOUBLE_EQ(st().sa_values[3], 4.5);
    EXPECT_EQ(st().lg_values, (std::array<double, 6>{0.1, 0.2, 100, 3, 4, 5}));
}

struct ZdaCase {
    const char* line;
    int on_handheld;
    std::int16_t code;
    pc::DosDate date;
    pc::DosTime time;
    Calls calls;
};

TEST_F(Handlers, ZdaSetsTheDosClockOnlyOnTheHandheld) {
    // The machine's clock starts at 2023-11-14 22:13:20.
    const pc::DosDate start_date{2023, 11, 14, 0};
    const pc::DosTime start_time{22, 13, 20, 0};
    const std::vector<ZdaCase> cases = {
        {"$GPZDA,235930.00,09,10,2000,1,0", 1, 0, {2000, 10, 10, 0}, {0, 59, 30, 0}, {}},
        {"$GPZDA,235930.00,09,10,2000,1,0", 0, 0, start_date, start_time, {}},
        {"$GPZDA,001500.00,01,01,2001,-1,-30", 1, 0, {2000, 12, 31, 0}, {22, 45, 0, 0}, {}},
        {"$GPZDA,120000.00,31,12,1969,0,0", 1, kReplyOutOfRange, start_date, start_time, {}},
        {"$GPZDA,120000.00,01,01,2150,0,0", 1, 0, start_date, {12, 0, 0, 0}, {"info 80 81"}},
    };
    for (const ZdaCase& c : cases) {
        pc::Machine m;
        m.dos().set_start_time(1700000000);
        Receiver r{m, 1};
        RecordingHooks h;
        r.set_hooks(&h);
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
        EXPECT_EQ(h.calls, c.calls) << c.line;
        EXPECT_EQ(r.state().status_alarm, c.on_handheld == 1 && c.code == 0 ? 1 : 0) << c.line;
        EXPECT_EQ(r.state().zda_year, std::atoi(c.line + 23)) << c.line;
    }
}

// The GGA view through the program's own hooks, on the display.
class GgaView : public ::testing::Test {
protected:
    void send(const std::string& line) {
        rig.run([&] { rig.app.receiver->dispatch_sentence(line); });
    }
    UiRig rig;
};

TEST_F(GgaView, DrawsOnlyWithItsScreenOnTopAndRedrawsOnlyChangedCells) {
    const std::string gga = "$GPGGA,120000.00,4716.0000,N,12900.0000,W,2,08,1.1,512.3,M,-20.1,M,3,0017";
    rig.app.screens.push(Screen::Home);
    const pc::Surface blank = rig.surface();
    send(gga);
    EXPECT_TRUE(rig.surface() == blank);
    EXPECT_STREQ(rig.state().gga_lines[0].data(), "");

    rig.app.screens.push(Screen::GgaView);
    send(gga);
    const auto text = rig.text();
    EXPECT_EQ(text[2].substr(3), "$GPGGA,120000.00,          ");
    EXPECT_EQ(text[3].substr(3), "  4716.0000,N,             ");
    EXPECT_EQ(text[4].substr(3), " 12900.0000,W,             ");
    EXPECT_EQ(text[5].substr(3), "2,08,1.1,512.3,            ");
    EXPECT_EQ(text[6].substr(3), "M,-20.1,M,  3,0017         ");

    // A mark in a cell whose character stays: only differing cells are drawn again.
    rig.surface().set_pixel(24 + 8 * 1 + 7, 16 + 7, true);   // in the 'G' of "$GPGGA"
    send("$GPGGA,120001.00,4716.0000,N,12900.0000,W,2,09,1.1,512.3,M,-20.1,M,3,0017");
    EXPECT_TRUE(rig.surface().pixel(24 + 8 * 1 + 7, 16 + 7));
    EXPECT_EQ(rig.text()[2].substr(5, 15), "PGGA,120001.00,");
    EXPECT_EQ(rig.text()[5].substr(3, 15), "2,09,1.1,512.3,");

    // gga_redraw makes the next sentence repaint every character.
    rig.state().gga_redraw = 1;
    send("$GPGGA,120001.00,4716.0000,N,12900.0000,W,2,09,1.1,512.3,M,-20.1,M,3,0017");
    EXPECT_FALSE(rig.surface().pixel(24 + 8 * 1 + 7, 16 + 7));
    EXPECT_EQ(rig.state().gga_redraw, 0);
}

TEST_F(GgaView, LongFieldsAreCutAndNeverReachTheStatusColumn) {
    rig.app.screens.push(Screen::GgaView);
    rig.run([&] { show_satellites_and_supply(rig.app, 10, 120); });
    const pc::Surface before = rig.surface();
    const std::string huge(60, '9');
    send("$GPGGA," + huge + "," + huge);
    EXPECT_EQ(std::strlen(rig.state().gga_lines[0].data()), 29u);
    for (int y = 9; y < 64; ++y)
        for (int x = 225; x < 240; ++x) EXPECT_EQ(rig.surface().pixel(x, y), before.pixel(x, y)) << x << "," << y;
}

TEST(ClockFailure, ShowsMessages80And81OnceWhileItsBoxIsOpen) {
    UiRig rig;
    rig.app.receiver->on_handheld = 1;
    rig.app.screens.push(Screen::Home);
    const std::string bad = "$GPZDA,120000.00,01,01,2150,0,0";
    int depth_seen = 0;
    rig.on_wait = [&] {
        if (rig.app.screens.top() != Screen::MessageBoxShown) return;
        // The same sentence arrives again while the box waits for its key.
        if (depth_seen == 0) rig.app.receiver->dispatch_sentence(bad);
        depth_seen = std::max<int>(depth_seen, rig.app.screens.depth());
        rig.keys.push_back("Esc");
    };
    rig.run([&] { rig.app.receiver->dispatch_sentence(bad); });
    ASSERT_FALSE(rig.waits.empty());
    EXPECT_TRUE(UiRig::centred_on(rig.waits[0].surface, 8, msg(rig.app, 80)));
    EXPECT_TRUE(UiRig::centred_on(rig.waits[0].surface, 16, msg(rig.app, 81)));
    EXPECT_EQ(depth_seen, 1);
    EXPECT_EQ(rig.app.screens.top(), Screen::Home);
}

}  // namespace
