// The simulated receiver's fault controls drive every way a start-up can fail. The sequence
// here is the start-up's exchanges in their order, with reduced handlers; it reports the first
// step that failed and its code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "link_fixture.h"
#include "peers/receiver/sim_receiver.h"
#include "quendal/receiver/commands.h"

namespace {

namespace cmd = quendal::cmd;
using peers::receiver::FailMode;
using peers::receiver::FailRule;
using peers::receiver::SimConfig;
using quendal::Receiver;

// A month outside 1 to 12 turns the reply down with 100: 12 passes, 13 and the starting value 0 do
// not. The exchange hands that code on, which is how the "ZDA date" case ends as step 2 code 100.
std::int16_t zda(Receiver& rx) {
    std::int16_t month = 0;
    rx.field_get(2, month);
    return month >= 1 && month <= 12 ? 0 : 100;
}
// The text is replaced only when field 1 says that a comment is present. It is emptied first, so
// nothing of an earlier comment is left in front of the comparison in startup().
std::int16_t commnt(Receiver& rx) {
    std::int16_t present = 0;
    rx.field_get(1, present);
    if (present == 1) {
        rx.state().comment_text[0] = '\0';
        rx.field_get(2, rx.state().comment_text);
    }
    return 0;
}
// These three handlers only store the state letter. startup() sets it to 'N' before each query and
// afterwards looks for 'A'.
std::int16_t prange(Receiver& rx) { rx.field_get(1, rx.state().prange_state); return 0; }
std::int16_t gpsdat(Receiver& rx) { rx.field_get(1, rx.state().gpsdat_state); return 0; }
std::int16_t dgpdat(Receiver& rx) { rx.field_get(1, rx.state().dgpdat_state); return 0; }
std::int16_t ident(Receiver& rx) {
    auto& st = rx.state();
    std::int16_t n = 0, i = 0;
    rx.field_get(0, n);
    rx.field_get(1, i);
    rx.reply().reply_count = n;
    // Sentence 1 restarts the table, so a repeated query does not add to the entries of the one
    // before.
    if (i == 1) st.ident_count = 0;
    // The table takes 12 entries, at indexes 0 to 11. A thirteenth sentence is refused here,
    // before the index below could run past the end.
    if (st.ident_count == 12) return 100;
    auto& e = st.ident_entries[static_cast<std::size_t>(st.ident_count++)];
    e = {};
    rx.field_get(2, e.name);
    rx.field_get(3, e.value);
    if (i == n) rx.reply().reply_done = 1;
    return 0;
}
std::int16_t option(Receiver& rx) {
    auto& st = rx.state();
    rx.reply().reply_count = 9;
    std::int16_t k = 0;
    rx.field_get(0, k);
    // Option 0 clears the flags for a new reply and is never stored itself.
    if (k == 0) st.option_present.fill(0);
    // Refuses numbers past 8 before they are used as an index; the "OPTION 9" case expects this
    // 100.
    if (k >= 9) return 100;
    // Any text other than exactly "0" marks the option as present.
    if (k > 0 && quendal::field_view(rx.parse_area(), 2) != "0") st.option_present[static_cast<std::size_t>(k)] = 1;
    if (k == 8) rx.reply().reply_done = 1;
    return 0;
}
using K = quendal::SentenceKind;
// Replies whose contents the sequence does not look at, such as HARDRS, ALTI and PREFLL, have no
// route here.
const quendal::SentenceRoute kRoutes[] = {
    {"COMMNT", 3, 'C', 3, 'M', 0, K::kCommnt, commnt, false}, {"DGPDAT", 2, 'D', 4, 'D', 0, K::kDgpdat, dgpdat, false},
    {"GPSDAT", 2, 'G', 3, 'S', 0, K::kGpsdat, gpsdat, false}, {"GPZDA", 6, 'G', 3, 'Z', 0, K::kZda, zda, true},
    {"IDENT", 4, 'I', 2, 'D', 0, K::kIdent, ident, true},    {"OPTION", 3, 'O', 4, 'I', 0, K::kOption, option, true},
    {"PRANGE", 2, 'P', 5, 'G', 0, K::kPrange, prange, false},
};

// Step 0 with code 0 means the whole sequence went through. Codes 200 to 202 are set by startup()
// itself when a reply arrived but its contents are not acceptable; the others come back from the
// send and exchange calls.
struct Outcome {
    int step;
    int code;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};
// Lets GoogleTest print both numbers when a case fails.
std::ostream& operator<<(std::ostream& os, const Outcome& o) { return os << "step " << o.step << " code " << o.code; }

// Each call's result goes into c, and the first one that is not 0 ends the sequence with its step.
// The step numbers are fixed labels with gaps, 18 being followed by 22 and then 26, so they must
// not be renumbered when a step is added.
Outcome startup(Receiver& rx) {
    auto& link = rx.link();
    auto& st = rx.state();
    link.link_rts_on();
    // Without CTS within a second the receiver is taken to be asleep. After the DTR pulse the full
    // 15 s pass even if it wakes sooner, and CTS is not looked at again here: a receiver that
    // stays silent shows up as a failure of step 1.
    if (link.link_wait_cts(1000) != 0) {
        link.link_pulse_dtr(500);
        const std::int32_t end = rx.machine().elapsed_ms() + 15000;
        while (rx.machine().elapsed_ms() < end) rx.machine().idle();
    }
    link.link_install();
    link.speed_select = 0;
    link.link_set_line();
    std::int16_t c = 0;
    // The || stops at the first call that fails, so c holds that call's code and the later
    // commands are not sent.
    if ((c = rx.send_line_end()) || (c = rx.send_sentence(cmd::kOutoff)) || (c = rx.exchange(cmd::kHardrs, "HARDRS")))
        return {1, c};
    if ((c = rx.exchange(cmd::kZdaQuery, "GPZDA"))) return {2, c};
    if ((c = rx.send_sentence(cmd::kOutoff))) return {3, c};
    if ((c = rx.exchange(cmd::kCommnt, "COMMNT"))) return {4, c};
    // The comment must match in full. Any other text, or none, gives 200 although the exchange
    // itself succeeded.
    if (std::strcmp(st.comment_text.data(), "CONFIG PALMTOP QUENDAL2") != 0) return {4, 200};
    struct Raw { const char* query; const char* off; const char* reply; char* state; };
    const Raw raws[] = {{cmd::kPrangeQuery, cmd::kPrangeOff, "PRANGE", &st.prange_state},
                        {cmd::kGpsdatQuery, cmd::kGpsdatOff, "GPSDAT", &st.gpsdat_state},
                        {cmd::kDgpdatQuery, cmd::kDgpdatOff, "DGPDAT", &st.dgpdat_state}};
    int step = 5;
    // Three outputs with two ports each take steps 5 to 10: PRANGE 5 and 6, GPSDAT 7 and 8, DGPDAT
    // 9 and 10. The state is reset before each query so that the answer for port 1 cannot pass for
    // that of port 2, and the off command goes out only for an output that reports 'A'.
    for (const Raw& r : raws) {
        for (int p = 1; p <= 2; ++p, ++step) {
            *r.state = 'N';
            if ((c = rx.exchange(quendal::command_text(r.query, p), r.reply))) return {step, c};
            if (*r.state == 'A' && (c = rx.send_sentence(quendal::command_text(r.off, p)))) return {step, c};
        }
    }
    if ((c = rx.exchange_multi(cmd::kIdent))) return {11, c};
    // Collected over all entries, since the order of the names is not relied on.
    bool cm = false, uc = false, ruhf = false, euhf = false;
    for (int i = 0; i < st.ident_count; ++i) {
        const std::string name = st.ident_entries[static_cast<std::size_t>(i)].name.data();
        const std::string value = st.ident_entries[static_cast<std::size_t>(i)].value.data();
        cm = cm || name == "CM00" || name == "CM08";
        uc = uc || name.rfind("UC", 0) == 0;
        ruhf = ruhf || (name.rfind("TD", 0) == 0 && value.rfind("RUHF", 0) == 0);
        euhf = euhf || (name.rfind("TD", 0) == 0 && value.rfind("EUHF", 0) == 0);
    }
    // Needs a CM00 or CM08, a name starting with UC and a TD entry whose value starts with RUHF. A
    // TD entry with EUHF refuses the receiver even if an RUHF one is there as well.
    if (!cm || !uc || euhf || !ruhf) return {11, 201};
    if ((c = rx.exchange_multi(cmd::kOption))) return {12, c};
    if (!st.option_present[8]) return {12, 202};
    const char* rows[] = {cmd::kOutmesProgram3, cmd::kOutmesProgram4, cmd::kOutmesProgram5, cmd::kOutmesProgram6,
                          cmd::kOutmesProgram7, cmd::kOutmesProgram8, cmd::kOutmesProgram9, cmd::kOutmesProgram10};
    // Counts from 3 to 10 in step with the rows, so their order in the array matters.
    unsigned first = 3;
    for (const char* row : rows)
        if ((c = rx.send_sentence(quendal::command_text(row, first++, -1)))) return {13, c};
    if ((c = rx.send_sentence(cmd::kOuton))) return {13, c};
    if ((c = rx.exchange(cmd::kAlti, "ALTI"))) return {14, c};
    if ((c = rx.exchange(cmd::kFixmod, "FIXMOD"))) return {15, c};
    if ((c = rx.exchange(cmd::kDgpsModeQuery, "DGPS"))) return {16, c};
    if ((c = rx.exchange(quendal::command_text(cmd::kDgpsStationQuery, 0), "DGPS"))) return {17, c};
    if ((c = rx.send_sentence(cmd::kSelgeo))) return {18, c};
    if ((c = rx.exchange(cmd::kPrefll, "PREFLL"))) return {22, c};
    if ((c = rx.send_outmes(3, 1)) || (c = rx.send_outmes(9, 1))) return {26, c};
    return {0, 0};
}

// The tweak changes the settings before the simulator is built, while the fail rule is given to
// the finished simulator.
struct Case {
    const char* what;
    FailRule fail;
    void (*tweak)(SimConfig&);
    Outcome expected;
};

TEST(SimStartupFaults, EveryFailurePathCanBeDriven) {
    auto none = [](SimConfig&) {};
    // A third value in a rule is the number of matching commands let through first: "PRANGE 2"
    // lets the port 1 query pass and fails at port 2, step 6. A kDropCts rule names the command
    // before the one that fails: the ZDA query is still answered, then CTS is down and the OUTOFF
    // of step 3 returns 105.
    const Case cases[] = {
        {"all well", {}, none, {0, 0}},
        {"asleep", {}, [](SimConfig& c) { c.asleep = true; }, {0, 0}},
        {"raw outputs on", {}, [](SimConfig& c) { c.prange_active = c.gpsdat_active = c.dgpdat_active = {true, true}; }, {0, 0}},
        {"HARDRS", {"$PKVR,HARDRS", FailMode::kNoReply}, none, {1, 105}},
        {"ZDA", {"$ECGPQ,ZDA", FailMode::kNoReply}, none, {2, 105}},
        {"ZDA date", {"$ECGPQ,ZDA", FailMode::kBadReply}, none, {2, 100}},
        {"OUTOFF", {"$ECGPQ,ZDA", FailMode::kDropCts}, none, {3, 105}},
        {"COMMNT", {"$PKVR,COMMNT", FailMode::kNoReply}, none, {4, 105}},
        {"comment", {}, [](SimConfig& c) { c.configured = false; }, {4, 200}},
        {"PRANGE 2", {"$PKVR,PRANGE", FailMode::kNoReply, 1}, none, {6, 105}},
        {"GPSDAT 1", {"$PKVR,GPSDAT", FailMode::kNoReply}, none, {7, 105}},
        {"DGPDAT 2", {"$PKVR,DGPDAT", FailMode::kNoReply, 1}, none, {10, 105}},
        {"no UC", {}, [](SimConfig& c) { c.has_uc = false; }, {11, 201}},
        {"radio 0", {}, [](SimConfig& c) { c.radio_type = 0; }, {11, 201}},
        {"radio 2", {}, [](SimConfig& c) { c.radio_type = 2; }, {11, 201}},
        {"IDENT incomplete", {"$PKVR,IDENT", FailMode::kPartialReply}, none, {11, 106}},
        {"IDENT too long", {"$PKVR,IDENT", FailMode::kBadReply}, none, {11, 100}},
        {"IDENT stray line", {"$PKVR,IDENT", FailMode::kUnexpectedLine}, none, {11, 101}},
        {"IDENT silent", {"$PKVR,IDENT", FailMode::kNoReply}, none, {11, 106}},
        {"option 8", {}, [](SimConfig& c) { c.options[8] = false; }, {12, 202}},
        {"OPTION incomplete", {"$PKVR,OPTION", FailMode::kPartialReply}, none, {12, 106}},
        {"OPTION 9", {"$PKVR,OPTION", FailMode::kBadReply}, none, {12, 100}},
        {"programming", {"$PKVR,OPTION", FailMode::kDropCts}, none, {13, 105}},
        {"ALTI", {"$PKVR,ALTI", FailMode::kNoReply}, none, {14, 105}},
        {"FIXMOD", {"$PKVR,FIXMOD", FailMode::kNoReply}, none, {15, 105}},
        {"DGPS MODE", {"$PKVR,DGPS,MODE", FailMode::kNoReply}, none, {16, 105}},
        {"DGPS STATION", {"$PKVR,DGPS,STATION", FailMode::kNoReply}, none, {17, 105}},
        {"SELGEO", {"$PKVR,DGPS,STATION", FailMode::kDropCts}, none, {18, 105}},
        {"PREFLL", {"$PKVR,PREFLL", FailMode::kNoReply}, none, {22, 105}},
        {"status output", {"$PKVR,PREFLL", FailMode::kDropCts}, none, {26, 105}},
    };
    for (const Case& k : cases) {
        SimConfig config;
        k.tweak(config);
        auto sim = std::make_unique<peers::receiver::SimReceiver>(config);
        sim->fail(k.fail);
        // Declared after the simulator so that it is destroyed first. The link is not opened here,
        // because startup() does that itself.
        qtest::Link link(sim.get());
        link.rx->set_routes(kRoutes);
        EXPECT_EQ(startup(*link.rx), k.expected) << k.what;
        // Settings are checked only where the sequence ran to its end. For "raw outputs on" the
        // zero rates show that the off commands took effect on both ports.
        if (k.expected.step == 0) {
            const auto& s = sim->settings();
            EXPECT_EQ(s.prange_rate, (std::array<int, 2>{0, 0})) << k.what;
            EXPECT_EQ(s.gpsdat_rate, (std::array<int, 2>{0, 0})) << k.what;
            EXPECT_EQ(s.dgpdat_rate, (std::array<int, 2>{0, 0})) << k.what;
            EXPECT_EQ(s.outmes.at(3).value, 1);
            EXPECT_EQ(s.outmes.at(9).value, 1);
        }
    }
}

}  // namespace
