// The output-ports screen, driven by keys against the simulated receiver.
#include "quendal/screens/output_ports.h"

#include <cstring>

#include "quendal/receiver/angles.h"
#include "tests/support/screen_run.h"

namespace {

using namespace quendal_test;

using quendal::Screen;

// Home: icon 0 ("1"), entry 2 of its list.
const std::vector<std::string> kOpen = {"1", "2"};

void add(std::vector<std::string>& keys, const std::vector<std::string>& more) {
    keys.insert(keys.end(), more.begin(), more.end());
}
// Each character becomes its own key, so "2.35" is four presses. Named keys such as "Enter" have
// to go through add(), as they would be split into letters here.
void type(std::vector<std::string>& keys, std::string_view text) {
    for (char c : text) keys.emplace_back(1, c);
}
// A choice row as the form shows it: the label, and the item after the choice marker at the end.
std::string choice_row(const std::string& label, const std::string& item) {
    // Label, padding, marker and item fill 28 cells: "Port A" and "OFF" leave 27 - 6 - 3 = 18
    // blanks. The subtraction is unsigned, so label and item together must not exceed 27
    // characters.
    return label + std::string(27 - label.size() - item.size(), ' ') + "\x10" + item;
}

TEST(OutputPorts, ShowsThePortsAsTheReceiverReportsThem) {
    struct Case {
        std::vector<std::string> told;  // commands the receiver had before the screen opened
        // Compared cell by cell, so " ON" keeps its leading blank to be as wide as "OFF".
        std::string a_state, a_period, b_state, b_period;
    };
    // Periods are in tenths of a second, so 23 reads as 2.3s, and the value -1 means off. In the
    // last case the reply for port 2 names port A, so port B falls back to off and 1.0s and the 40
    // is not shown.
    const Case cases[] = {
        {{}, " ON", "1.0s", "OFF", "1.0s"},  // as it comes: GGA on port A every second
        {{"$PKVR,OUTMES,1,A,-1,23,14", "$PKVR,OUTMES,2,B,1,55,14"}, "OFF", "2.3s", " ON", "5.5s"},
        // A reply for port 1 that names port B: port A counts as off with one second.
        {{"$PKVR,OUTMES,1,B,1,23,14"}, "OFF", "1.0s", "OFF", "1.0s"},
        {{"$PKVR,OUTMES,2,A,1,40,14"}, " ON", "1.0s", "OFF", "1.0s"},
    };
    for (const Case& c : cases) {
        ScreenRun run;
        std::size_t from = 0;
        run.actions["tell"] = [&](quendal::App&) {
            for (const auto& t : c.told) run.tell_receiver(t);
            // Counted after the told commands, so that they are not among the lines compared at
            // the end.
            from = run.sim->received().size();
        };
        // The receiver has to be set up before the screen opens, because opening is when it asks
        // for both ports.
        run.keys = {"do:tell"};
        add(run.keys, kOpen);
        add(run.keys, {"Esc", "Esc"});
        run.run();
        const auto shown = run.waits_on(Screen::OutputPorts);
        // A wait is recorded for each key the screen reads: the first Esc closes it, and the
        // second goes to what lies behind.
        ASSERT_EQ(shown.size(), 1u);
        const auto& t = shown[0]->text;
        EXPECT_NE(t[0].find("utput ports"), std::string::npos);
        EXPECT_EQ(work_cells(t, 2), choice_row("Port A", c.a_state));
        // "Period" and the value also fill 28 cells: 6 + 18 blanks + 4 for "1.0s", which lines the
        // values up with the choice rows.
        EXPECT_EQ(work_cells(t, 3), "Period" + std::string(22 - c.a_period.size(), ' ') + c.a_period);
        EXPECT_EQ(work_cells(t, 4), "");
        EXPECT_EQ(work_cells(t, 5), choice_row("Port B", c.b_state));
        EXPECT_EQ(work_cells(t, 6), "Period" + std::string(22 - c.b_period.size(), ' ') + c.b_period);
        // Outputs stop while the two queries run, and resume after them.
        EXPECT_EQ(run.received_starting("$PKVR,OUT", from),
                  (std::vector<std::string>{"$PKVR,OUTOFF", "$PKVR,OUTMES,1", "$PKVR,OUTMES,2", "$PKVR,OUTON"}));
    }
}

TEST(OutputPorts, PortCommandsFromTheFourFields) {
    ScreenRun run;
    std::size_t from = 0;
    // Filled by the "keep" action while the screen is still open, after the last period was sent.
    quendal::OutputPortsState kept{};
    // Runs once the screen is open; its opening query "$PKVR,OUTMES,1" would otherwise match the
    // prefix checked below.
    run.actions["from"] = [&](quendal::App&) { from = run.sim->received().size(); };
    run.actions["keep"] = [&](quendal::App& a) { kept = a.output_ports; };
    run.keys = kOpen;
    // Right opens the choice box of the row, where "1" picks OFF and "2" picks ON.
    add(run.keys, {"do:from", "Right", "1", "Down"});  // port A off
    type(run.keys, "2.35");                            // 23 tenths
    add(run.keys, {"Enter"});
    // The Esc after each refused Enter closes the editor that stayed open. Without it the next
    // digits would go into the refused entry.
    type(run.keys, "0");  // refused: the editor stays open
    add(run.keys, {"Enter", "Esc"});
    type(run.keys, "-1");
    add(run.keys, {"Enter", "Esc"});
    // 3276.8 seconds are 32768 tenths, one more than a signed 16-bit number holds.
    type(run.keys, "3276.8");  // more tenths than the receiver's field holds
    add(run.keys, {"Enter", "Esc"});
    // 2.3 has no exact binary form and is stored slightly below its value, so simply cutting ten
    // times it could give 22. The period is already 23 here, yet it is sent again.
    type(run.keys, "2.3");                                                 // 23 tenths, not 22
    add(run.keys, {"Enter", "Down", "Right", "2", "Right", "1", "Down"});  // port B on, then off
    type(run.keys, "5");
    add(run.keys, {"Enter", "do:keep", "Esc", "Esc"});
    run.run();
    // Each command carries state and period together, so changing one field repeats the current
    // value of the other: switching port A off still sends its 10 tenths. The three refused
    // periods leave no line.
    EXPECT_EQ(run.received_starting("$PKVR,OUTMES,", from),
              (std::vector<std::string>{"$PKVR,OUTMES,1,A,-1,10,14", "$PKVR,OUTMES,1,A,-1,23,14",
                                        "$PKVR,OUTMES,1,A,-1,23,14", "$PKVR,OUTMES,2,B,1,10,14",
                                        "$PKVR,OUTMES,2,B,-1,10,14", "$PKVR,OUTMES,2,B,-1,50,14"}));
    // The screen's own state holds 0 for off, where the command carries -1.
    EXPECT_EQ(kept.port_a_state, 0);
    EXPECT_EQ(kept.port_a_period, 23);
    EXPECT_EQ(kept.port_b_state, 0);
    EXPECT_EQ(kept.port_b_period, 50);
    // The receiver took them: the GGA of port A is off now.
    EXPECT_EQ(run.sim->settings().outmes.at(1).value, -1);
    EXPECT_EQ(run.sim->settings().outmes.at(1).period_tenths, 23);
    EXPECT_EQ(run.sim->settings().outmes.at(2).period_tenths, 50);
    const auto shown = run.waits_on(Screen::OutputPorts);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(work_cells(shown.back()->text, 2), choice_row("Port A", "OFF"));
    EXPECT_EQ(work_cells(shown.back()->text, 3), "Period                  2.3s");
    EXPECT_NE(shown.back()->text[6].find("5.0s"), std::string::npos);
}

TEST(OutputPorts, EachPortsChoiceBoxCarriesItsOwnLabel) {
    ScreenRun run;
    run.keys = kOpen;
    // Each Right opens a box and the Esc after it closes it with nothing chosen. Port A is opened
    // again after port B to show that B's label does not stick.
    add(run.keys, {"Right", "Esc", "Down", "Down", "Right", "Esc", "Up", "Up", "Right", "Esc", "Esc", "Esc"});
    run.run();
    std::vector<std::string> titles;
    for (const Wait* w : run.waits_on(Screen::ChoiceListShown)) {
        const std::string& top = w->text[0];
        if (top.find("Port A") != std::string::npos) titles.push_back("Port A");
        else if (top.find("Port B") != std::string::npos) titles.push_back("Port B");
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Port A", "Port B", "Port A"}));
}

TEST(OutputPorts, APeriodFieldShowsTheTenthsThatWereSent) {
    struct Case {
        const char* typed;
        const char* sent;
        const char* shown;
    };
    // Further decimals are cut, not rounded: 0.19 is 1.9 tenths, sent as 1 and shown as 0.1s. The
    // state sent is 1 because port A starts switched on.
    const Case cases[] = {{"2.35", "$PKVR,OUTMES,1,A,1,23,14", "2.3s"},
                          {"0.19", "$PKVR,OUTMES,1,A,1,1,14", "0.1s"},
                          {"7.99", "$PKVR,OUTMES,1,A,1,79,14", "7.9s"},
                          {"4", "$PKVR,OUTMES,1,A,1,40,14", "4.0s"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ScreenRun run;
        std::size_t from = 0;
        run.actions["from"] = [&](quendal::App&) { from = run.sim->received().size(); };
        run.keys = kOpen;
        add(run.keys, {"do:from", "Down"});
        type(run.keys, c.typed);
        add(run.keys, {"Enter", "Down", "Up", "Esc", "Esc"});
        run.run();
        EXPECT_EQ(run.received_starting("$PKVR,OUTMES,", from), std::vector<std::string>{c.sent});
        const auto shown = run.waits_on(Screen::OutputPorts);
        // The last three waits are those for Down, Up and Esc, so the third from the end is the
        // first one after Enter. The check also keeps the index below from wrapping.
        ASSERT_GE(shown.size(), 3u);
        // Right after the editor closes, and again once the highlight has moved away and back.
        for (const Wait* w : {shown[shown.size() - 3], shown.back()})
            EXPECT_EQ(work_cells(w->text, 3), "Period" + std::string(22 - std::strlen(c.shown), ' ') + c.shown);
    }
}

TEST(OutputPorts, RefusedSendsKeepTheOldSettings) {
    ScreenRun run;
    // Set only after the screen has opened. The text includes the port letter, so it matches
    // commands that set port B and not the query "$PKVR,OUTMES,2".
    run.actions["fail"] = [&](quendal::App&) { run.failing = {"$PKVR,OUTMES,2,B,"}; };
    run.actions["heal"] = [&](quendal::App&) { run.failing.clear(); };
    quendal::OutputPortsState kept{};
    run.actions["keep"] = [&](quendal::App& a) { kept = a.output_ports; };
    run.keys = kOpen;
    add(run.keys, {"do:fail", "Down", "Down", "Right", "2", "Down", "3", "Enter", "Esc", "do:keep", "do:heal", "Up",
                   "Right", "2", "Esc", "Esc"});
    run.run();
    // Neither the refused ON nor the refused 3 seconds changed the state: port B is still off with
    // 10 tenths.
    EXPECT_EQ(kept.port_b_state, 0);
    EXPECT_EQ(kept.port_b_period, 10);
    // The period refused before is not what goes out afterwards.
    EXPECT_EQ(run.received_starting("$PKVR,OUTMES,2,B,"), std::vector<std::string>{"$PKVR,OUTMES,2,B,1,10,14"});
    bool shown_off = false;
    for (const Wait* w : run.waits_on(Screen::OutputPorts))
        if (work_cells(w->text, 5) == choice_row("Port B", "OFF")) shown_off = true;
    EXPECT_TRUE(shown_off);
}

TEST(OutputPorts, AQueryWithoutReplyClosesTheScreen) {
    struct Case {
        const char* query;
        std::vector<std::string> sent;
    };
    // A failed first query skips the second, but the outputs are resumed in both cases.
    const Case cases[] = {
        {"$PKVR,OUTMES,1", {"$PKVR,OUTOFF", "$PKVR,OUTMES,1", "$PKVR,OUTON"}},
        {"$PKVR,OUTMES,2", {"$PKVR,OUTOFF", "$PKVR,OUTMES,1", "$PKVR,OUTMES,2", "$PKVR,OUTON"}},
    };
    for (const Case& c : cases) {
        ScreenRun run;
        std::size_t from = 0;
        run.actions["fail"] = [&](quendal::App&) {
            run.sim->fail({c.query, peers::receiver::FailMode::kNoReply, 0, 1});
            // Taken before the screen opens, so the OUTOFF that comes ahead of the queries is
            // counted too.
            from = run.sim->received().size();
        };
        run.keys = {"do:fail"};
        add(run.keys, kOpen);
        add(run.keys, {"Esc", "Esc", "Esc", "Esc"});
        run.run();
        EXPECT_EQ(run.received_starting("$PKVR,OUT", from), c.sent) << c.query;
        // The screen closes before it reads a single key, so no wait is recorded for it.
        EXPECT_TRUE(run.waits_on(Screen::OutputPorts).empty());
        bool notice = false;
        for (const Wait* w : run.waits_on(Screen::MessageBoxShown))
            if (shows(*w, "Receiver command failed")) notice = true;
        EXPECT_TRUE(notice) << c.query;
    }
}

}  // namespace
