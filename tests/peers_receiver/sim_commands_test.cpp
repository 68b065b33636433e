// The simulated receiver's answers: what a command sets is what the next query returns.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "sim_harness.h"

namespace {

using simtest::body_of;
using simtest::Harness;

// Checks the command side of the simulated receiver: what it answers, what it stores and what it
// logs. A case may shape the starting state through SimConfig, then sends with ask, which frames
// the command and lets 2 s pass by default, or with raw for bytes exactly as given. Replies are
// compared through body_of, which also checks their checksum. Settings last as long as the
// harness, so steps that share one depend on their order. Where no reply is read, the cases look
// into settings() or the received() log instead.
TEST(SimLine, RaisesCtsAt9600_8N1) {
    Harness h;
    EXPECT_EQ(h.format, (pc::LineFormat{9600, 8, 'N', 1}));
    EXPECT_TRUE(h.cts);
    EXPECT_TRUE(h.dtr);
}

TEST(SimQueries, SettingsRoundTrip) {
    struct Row {
        const char* set;
        const char* query;
        const char* reply;
    };
    // Replies are not always echoes. An empty ALTI field returns as 0, SVDSEL puts the number of
    // satellites first, OUTMES 3 fills in port A and its remaining fields, and PRANGE with
    // interval 0 reads back as N. The last ZDA row sends only -3, and the 30 minutes it expects
    // match the row before it, so keep those two in this order.
    const Row rows[] = {
        {"$PKVR,FIXMOD,6,1,12", "$PKVR,FIXMOD", "$PKVR,FIXMOD,6,1,12"},
        {"$PKVR,ALTI,,123.456", "$PKVR,ALTI", "$PKVR,ALTI,0,123.456"},
        {"$PKVR,DGPS,MODE,1,D,R,12,,,12", "$PKVR,DGPS,MODE,1", "$PKVR,DGPS,MODE,1,D,R,12,,,12"},
        {"$PKVR,DGPS,MODE,1,N", "$PKVR,DGPS,MODE,1", "$PKVR,DGPS,MODE,1,N"},
        {"$PKVR,DGPS,STATION, 7,ZELN,4716.00000,N,129.00000,W,UHF,445012500.0000,,,,1200,DN", "$PKVR,DGPS,STATION,7",
         "$PKVR,DGPS,STATION, 7,ZELN,4716.00000,N,129.00000,W,UHF,445012500.0000,,,,1200,DN"},
        {"$PKVR,PREFLL,0,4716.500000,N,12.250000,W,100.000", "$PKVR,PREFLL",
         "$PKVR,PREFLL,0,4716.500000,N,12.250000,W,100.000"},
        {"$PKVR,PREFLL,0,3330.000000,S,15112.000000,E,-5.500", "$PKVR,PREFLL",
         "$PKVR,PREFLL,0,3330.000000,S,15112.000000,E,-5.500"},
        {"$PKVR,SVDSEL,,0,5,12,31", "$PKVR,SVDSEL", "$PKVR,SVDSEL,3,5,12,31"},
        {"$PKVR,SVDSEL,,0", "$PKVR,SVDSEL", "$PKVR,SVDSEL,0"},
        {"$PKVR,OUTMES,1,A,1,23,14", "$PKVR,OUTMES,1", "$PKVR,OUTMES,1,A,1,23,14"},
        {"$PKVR,OUTMES,2,B,-1,10,14", "$PKVR,OUTMES,2", "$PKVR,OUTMES,2,B,-1,10,14"},
        {"$PKVR,OUTMES,3,,1", "$PKVR,OUTMES,3", "$PKVR,OUTMES,3,A,1,10,1,2,9,13,1"},
        {"$PKVR,OUTMES,8,A,-1,5,1,3,10,1", "$PKVR,OUTMES,8", "$PKVR,OUTMES,8,A,-1,5,1,3,10,1"},
        {"$PKVR,PRANGE,1,A,0", "$PKVR,PRANGE,1", "$PKVR,PRANGE,1,N,0"},
        {"$PKVR,PRANGE,2,A,5", "$PKVR,PRANGE,2", "$PKVR,PRANGE,2,A,5"},
        {"$PKVR,GPSDAT,2,A,0,0,0,0", "$PKVR,GPSDAT,2", "$PKVR,GPSDAT,2,N,0,0,0,0"},
        {"$PKVR,DGPDAT,1,A,0", "$PKVR,DGPDAT,1", "$PKVR,DGPDAT,1,N,0"},
        {"$PKVR,COMMNT,0,1,HELLO, WORLD", "$PKVR,COMMNT", "$PKVR,COMMNT,0,1,HELLO, WORLD"},
        {"$PKVR,COMMNT,0,0", "$PKVR,COMMNT", "$PKVR,COMMNT,0,0"},
        {"$ECZDA,235930.00,31,12,2026,1,30", "$ECGPQ,ZDA", "$GPZDA,235932.00,31,12,2026,1,30"},
        {"$ECZDA,101500.00,01,03,2024,-3", "$ECGPQ,ZDA", "$GPZDA,101502.00,01,03,2024,-3,30"},
    };
    peers::receiver::SimConfig c;
    // Both ports start active, so the N read back for GPSDAT must come from the command and not
    // from the starting state.
    c.gpsdat_active = {true, true};
    Harness h(c);
    h.ask("$PKVR,OUTOFF");  // output messages switched on below stay quiet
    // (each step lets 2 s pass: the receiver's clock runs on from a ZDA setting)
    for (const Row& r : rows) {
        // This ask also moves the clock by 2 s before the query, which is why a ZDA set to 235930
        // is expected back as 235932.
        EXPECT_TRUE(h.ask(r.set).empty()) << r.set;  // settings are not answered
        const auto got = h.ask(r.query);
        ASSERT_EQ(got.size(), 1u) << r.query;
        EXPECT_EQ(body_of(got[0]), r.reply) << r.set;
    }
}

TEST(SimQueries, FactoryStateAndOtherSettings) {
    peers::receiver::SimConfig c;
    // Port 1 starts with its ranges active and port 2 without, so the A below comes from this
    // configuration.
    c.prange_active = {true, false};
    Harness h(c);
    EXPECT_EQ(body_of(h.ask("$PKVR,PRANGE,1").at(0)), "$PKVR,PRANGE,1,A,1");
    EXPECT_EQ(body_of(h.ask("$PKVR,DGPDAT,2").at(0)), "$PKVR,DGPDAT,2,N,0");
    EXPECT_EQ(body_of(h.ask("$PKVR,COMMNT").at(0)), "$PKVR,COMMNT,0,1,CONFIG PALMTOP QUENDAL2");
    // The station number is padded to two characters: a query for 3 is answered with " 3".
    EXPECT_EQ(body_of(h.ask("$PKVR,DGPS,STATION,3").at(0)),
              "$PKVR,DGPS,STATION, 3,ZELN,4716.00000,N,129.00000,W,UHF,444550000.0000,,,,4800,GN");
    EXPECT_EQ(body_of(h.ask("$PKVR,HARDRS").at(0)), "$PKVR,HARDRS,1");
    h.ask("$PKVR,NAVSEL,2,1");
    h.ask("$PKVR,SELGEO,0");
    // These two are checked in the stored settings, as no query for them is used here.
    EXPECT_EQ(h.sim.settings().navsel, 2);
    EXPECT_EQ(h.sim.settings().geodesy, 0);
    // Queries for ports or stations that do not exist are not answered.
    EXPECT_TRUE(h.ask("$PKVR,PRANGE,3").empty());
    EXPECT_TRUE(h.ask("$PKVR,DGPS,STATION,100").empty());
    // An invalid date is not taken.
    h.ask("$ECZDA,250000.00,31,12,2026,0");
    EXPECT_EQ(h.sim.settings().utc_offset_s, 0);
}

TEST(SimQueries, UnconfiguredReceiverTakesItsCommentFromAScript) {
    peers::receiver::SimConfig c;
    c.configured = false;
    Harness h(c);
    EXPECT_EQ(body_of(h.ask("$PKVR,COMMNT").at(0)), "$PKVR,COMMNT,0,0");
    // An uploaded script: plain lines without checksums, comments and blank lines among them.
    h.raw("; receiver script\r\n\r\n$PKVR,COMMNT,0,1,CONFIG PALMTOP QUENDAL2\r\n$PKVR,ALTI,,55.000\r\n");
    h.raw("$PKVR,FIXMOD,6,1,4\n");  // a last line with LF alone
    h.advance(100);
    EXPECT_EQ(body_of(h.ask("$PKVR,COMMNT").at(0)), "$PKVR,COMMNT,0,1,CONFIG PALMTOP QUENDAL2");
    EXPECT_EQ(h.sim.settings().altitude, 55.0);
    EXPECT_EQ(h.sim.settings().fix_mode, 6);
}

TEST(SimQueries, BadChecksumIsRecordedButNotActedOn) {
    Harness h;
    // A missing checksum is accepted elsewhere, but one that is present must be right: 00 is a
    // wrong sum, and X is not a two-digit sum at all.
    h.raw("$PKVR,ALTI,,99.000*00\r\n");
    h.raw("$PKVR,ALTI,,98.000*X\r\n");
    h.advance(100);
    // Compared with the refused values and not with a starting altitude, so the test does not
    // depend on the default.
    EXPECT_NE(h.sim.settings().altitude, 99.0);
    EXPECT_NE(h.sim.settings().altitude, 98.0);
    ASSERT_EQ(h.sim.received().size(), 2u);
    EXPECT_FALSE(h.sim.received()[0].checksum_ok);
    EXPECT_FALSE(h.sim.received()[0].acted);
    h.send("$PKVR,ALTI,,97.000");
    EXPECT_EQ(h.sim.settings().altitude, 97.0);
    EXPECT_TRUE(h.sim.received().back().checksum_ok);
    EXPECT_TRUE(h.sim.received().back().has_checksum);
}

TEST(SimRecord, EverySentenceWithItsTime) {
    Harness h;
    h.advance(1234);
    h.send("$PKVR,OUTOFF");
    h.advance(766);
    h.raw("$PKVR,OU");
    h.advance(10);
    h.raw("TON*7C\r\n");
    // A reference to the live log: the entry for the ZDA query sent at the end appears through it
    // as well.
    const auto& r = h.sim.received();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].time_ms, 1234);
    EXPECT_EQ(r[0].keyword, "OUTOFF");
    // The sentence began at 2000 ms and its line end came at 2010, so the time recorded is that of
    // completion, not of the first byte.
    EXPECT_EQ(r[1].time_ms, 2010);
    EXPECT_EQ(r[1].text, "$PKVR,OUTON*7C");
    EXPECT_EQ(r[1].body, "$PKVR,OUTON");
    EXPECT_EQ(h.sim.count_received("OUTON"), 1u);
    h.send("$ECGPQ,ZDA");
    // Sentences starting with $PKVR are logged under the field after it, such as OUTOFF; here the
    // keyword is the address itself.
    EXPECT_EQ(r.back().keyword, "ECGPQ");
}

TEST(SimIdentification, EveryModelRow) {
    for (const auto& m : peers::receiver::sim_models()) {
        peers::receiver::SimConfig c;
        c.model = std::string(m.number);
        // The number alone does not identify a row: find_model takes the radio type too, so both
        // are copied from the table.
        c.radio_type = m.radio_type;
        Harness h(c);
        const auto lines = h.ask("$PKVR,IDENT", 3000);
        ASSERT_FALSE(lines.empty());
        std::set<std::string> names;
        std::string radio_value;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            int n = 0, k = 0;
            char name[16] = {}, value[32] = {};
            const std::string b = body_of(lines[i]);
            // The widths 15 and 31 leave room for the terminating zero in the 16 and 32 byte
            // buffers. The four fields are the total, the line's own number from 1, the item name
            // and its value.
            ASSERT_EQ(std::sscanf(b.c_str(), "$PKVR,IDENT,%d,%d,%15[^,],%31s", &n, &k, name, value), 4) << b;
            EXPECT_EQ(n, static_cast<int>(lines.size()));
            EXPECT_EQ(k, static_cast<int>(i + 1));
            EXPECT_LE(std::strlen(name), 4u);
            EXPECT_LE(std::strlen(value), 12u);
            names.insert(name);
            // The radio is found by its item name, which starts with TD. Without such an item
            // radio_value stays empty.
            if (std::string(name).rfind("TD", 0) == 0) radio_value = value;
        }
        // Exactly one of CM08 and CM00 must be present, depending on the model.
        EXPECT_EQ(names.count("CM08"), m.cm08 ? 1u : 0u) << m.label;
        EXPECT_EQ(names.count("CM00"), m.cm08 ? 0u : 1u) << m.label;
        EXPECT_EQ(names.count("UC01"), 1u);
        // Type 1 expects a value starting with RUHF and type 0 one with EUHF. For other types the
        // expected text is empty, which holds only if no radio item was reported.
        const char* radio = m.radio_type == 1 ? "RUHF" : m.radio_type == 0 ? "EUHF" : "";
        EXPECT_EQ(radio_value.substr(0, 4), radio) << m.label;

        const auto options = h.ask("$PKVR,OPTION", 3000);
        ASSERT_EQ(options.size(), 9u);
        EXPECT_EQ(body_of(options[0]), "$PKVR,OPTION,0");
        for (int k = 1; k <= 8; ++k) {
            int num = 0, code = -1;
            char name[16] = {};
            ASSERT_EQ(std::sscanf(body_of(options[static_cast<std::size_t>(k)]).c_str(), "$PKVR,OPTION,%d,%15[^,],%d",
                                  &num, name, &code),
                      3);
            EXPECT_EQ(num, k);
            // Option 1 depends on the model, option 8 is expected on in every row and 2 to 7 off:
            // k = 4 must give code 0.
            const bool present = k == 1 ? m.option1 : k == 8;
            EXPECT_EQ(code, present ? 1 : 0) << m.label << " option " << k;
        }
    }
    EXPECT_EQ(peers::receiver::sim_models().size(), 12u);
    EXPECT_EQ(peers::receiver::find_model("2101", 0)->label, "2101 PY");
    EXPECT_EQ(peers::receiver::find_model("9999", 1), nullptr);
}

TEST(SimIdentification, MissingUcItemAndOptions) {
    peers::receiver::SimConfig c;
    c.has_uc = false;
    c.options.fill(false);
    c.options[3] = true;
    Harness h(c);
    for (const auto& l : h.ask("$PKVR,IDENT", 3000)) EXPECT_EQ(l.find(",UC"), std::string::npos);
    const auto options = h.ask("$PKVR,OPTION", 3000);
    ASSERT_EQ(options.size(), 9u);
    // Searching for the code together with the '*' ties the match to the last field, so a 1 in the
    // option number cannot satisfy it.
    EXPECT_NE(options[3].find(",1*"), std::string::npos);
    EXPECT_NE(options[8].find(",0*"), std::string::npos);
}

}  // namespace
