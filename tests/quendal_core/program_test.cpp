// Whole runs: start-up, the dispatcher, the power-off confirmation and shut-down.
#include "quendal/app/program.h"

#include <gtest/gtest.h>

#include "quendal/core/screen_stack.h"
#include "tests/quendal_core/stand_in_screens.h"
#include "tests/support/quendal_fixture.h"

namespace {

using quendal_test::QuendalRun;
using quendal_test::stand_in_hooks;

// A row that does not exist makes at() throw, so the test fails instead of reading outside the
// vector.
bool row_has(const std::vector<std::string>& text, int row, const std::string& what) {
    return text.at(static_cast<std::size_t>(row)).find(what) != std::string::npos;
}

TEST(CommandLine, PortChoice) {
    struct Case {
        std::vector<std::string> args;
        int index;
    };
    // Index 0 needs exactly one argument with the value 1, and "01" counts as that too. Everything
    // else in the table falls back to index 1: no argument, other numbers, text, and two arguments
    // even when both are 1.
    const Case cases[] = {
        {{}, 1},     {{"1"}, 0},      {{"2"}, 1},      {{"0"}, 1},  {{"x"}, 1},
        {{"01"}, 0}, {{"1", "1"}, 1}, {{"1", "2"}, 1}, {{"-1"}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quendal::choose_com_port(c.args), c.index) << ::testing::PrintToString(c.args);
}

TEST(Program, ReachesHomeAndQuitsWithEsc) {
    QuendalRun run;
    run.use_shipped_language_file();
    run.keys = {"Esc"};
    // The starting values 99 and -1 differ from the expected ones, so the checks fail if the hook
    // is not called.
    quendal::ScreenId first = 99;
    std::int16_t port = -1;
    quendal::RunHooks hooks = stand_in_hooks();
    // The hook runs before the dispatcher has shown a screen, so Startup is still on top of the
    // stack and the port has already been chosen.
    hooks.after_startup = [&](quendal::App& app) {
        first = quendal::top_screen(app);
        port = app.com_port_index;
    };
    const pc::InterruptVector bios_tick = run.machine.get_vector(pc::kVectorTimer);
    EXPECT_EQ(run.run({"1"}, hooks), 0);
    EXPECT_EQ(first, quendal::Screen::Startup);
    EXPECT_EQ(port, 0);
    ASSERT_EQ(run.waits.size(), 1u);
    EXPECT_TRUE(row_has(run.waits[0].text, 0, "GPS terminal")) << run.waits[0].text[0];
    // A row is 30 cells, 240 pixels at 8 each, and it reads back as blanks once the screen is
    // dissolved.
    for (const std::string& row : run.screen_text()) EXPECT_EQ(row, std::string(30, ' ')) << "dissolved";
    EXPECT_EQ(run.machine.get_vector(pc::kVectorTimer), bios_tick) << "the tick handler is put back";
}

TEST(Program, HandheldBiosCallsOnlyOnTheHandheld) {
    QuendalRun handheld;
    handheld.use_shipped_language_file();
    handheld.keys = {"Esc"};
    EXPECT_EQ(handheld.run({}, stand_in_hooks()), 0);
    // The two lists run in parallel: entry i of each describes the same call, such as interrupt
    // 0x15 with function 0x83 at index 2. Comparing whole lists fixes the order and the number of
    // calls.
    std::vector<int> interrupts;
    std::vector<int> functions;
    for (const pc::BiosCall& c : handheld.machine.handheld_bios().calls()) {
        interrupts.push_back(c.interrupt);
        functions.push_back(c.in.ah);
    }
    EXPECT_EQ(interrupts, (std::vector<int>{0x16, 0x16, 0x15, 0x14, 0x16, 0x10, 0x10, 0x10}));
    EXPECT_EQ(functions, (std::vector<int>{0x24, 0x24, 0x83, 0x2D, 0x25, 0x7A, 0x79, 0x63}));
    EXPECT_EQ(handheld.machine.handheld_bios().calls()[0].in.bl, 0x49);
    EXPECT_EQ(handheld.machine.handheld_bios().calls()[1].in.bl, 0x51);

    QuendalRun desktop;
    desktop.use_shipped_language_file();
    // The machine has to be marked before the run, which then makes none of the handheld's calls.
    desktop.mark_desktop();
    desktop.keys = {"Esc"};
    EXPECT_EQ(desktop.run({}, stand_in_hooks()), 0);
    EXPECT_TRUE(desktop.machine.handheld_bios().calls().empty());
}

TEST(PowerOff, DelReturnsToTheScreenBelow) {
    QuendalRun run;
    run.use_shipped_language_file();
    run.keys = {"F4", "Esc", "Del", "Esc"};  // Esc is no answer to a question
    EXPECT_EQ(run.run({}, stand_in_hooks()), 0);
    // The four waits are home, the question, the question again after the ignored Esc, and home
    // once more. The last Esc then leaves the program.
    ASSERT_EQ(run.waits.size(), 4u);
    EXPECT_TRUE(row_has(run.waits[1].text, 1, "Quit the terminal?"));
    EXPECT_TRUE(row_has(run.waits[1].text, 2, "Enter: yes   Del: no"));
    EXPECT_TRUE(row_has(run.waits[3].text, 0, "GPS terminal"));
    EXPECT_FALSE(row_has(run.waits[3].text, 1, "Quit")) << "the home screen is drawn again";
    EXPECT_TRUE(run.sent.empty());
}

// The first Enter confirms quitting and the second answers yes to leaving the receiver on. No Esc
// is needed at the end, as the answers themselves finish the run.
TEST(PowerOff, EnterEnterSwitchesOutputsOffWithoutPowerOff) {
    QuendalRun run;
    run.use_shipped_language_file();
    run.keys = {"F4", "Enter", "Enter"};
    EXPECT_EQ(run.run({}, stand_in_hooks()), 0);
    EXPECT_EQ(run.sent, (std::vector<std::string>{"$PKVR,OUTMES,3,,-1", "$PKVR,OUTMES,9,,-1"}));
    ASSERT_EQ(run.waits.size(), 3u);
    EXPECT_TRUE(row_has(run.waits[2].text, 1, "Leave the receiver on?"));
}

// Del on the second question means that the receiver should not stay on, so PWOFF follows after
// both outputs have been switched off.
TEST(PowerOff, EnterDelSendsPowerOff) {
    QuendalRun run;
    run.use_shipped_language_file();
    run.keys = {"F4", "Enter", "Del"};
    EXPECT_EQ(run.run({}, stand_in_hooks()), 0);
    EXPECT_EQ(run.sent, (std::vector<std::string>{"$PKVR,OUTMES,3,,-1", "$PKVR,OUTMES,9,,-1", "$PKVR,PWOFF"}));
}

TEST(ScreenStack, FullAndEmpty) {
    quendal::ScreenStack stack;
    // An empty stack reports QuitProgram instead of failing, and it does so again after too many
    // pops.
    EXPECT_EQ(stack.top(), quendal::Screen::QuitProgram);
    for (int i = 0; i < quendal::ScreenStack::kCapacity; ++i)
        ASSERT_TRUE(stack.push(static_cast<quendal::ScreenId>(i)));
    // The stack holds 100 screens, numbered 0 to 99 here. A refused push leaves the top at 99, and
    // replace still works on the full stack because it does not add an entry.
    EXPECT_FALSE(stack.push(quendal::Screen::Position));
    EXPECT_EQ(stack.top(), 99);
    EXPECT_EQ(stack.below_top(1), 98);
    stack.replace(quendal::Screen::ChannelBars);
    EXPECT_EQ(stack.top(), quendal::Screen::ChannelBars);
    // This pops twice as many times as there are entries, so the last hundred calls hit an empty
    // stack and must do nothing.
    for (int i = 0; i < 200; ++i) stack.pop();
    EXPECT_EQ(stack.top(), quendal::Screen::QuitProgram);
    EXPECT_EQ(stack.below_top(3), quendal::Screen::QuitProgram);
}

TEST(Dispatcher, UnknownScreenIsPopped) {
    QuendalRun run;
    run.use_shipped_language_file();
    run.keys = {"Esc"};
    quendal::RunHooks hooks = stand_in_hooks();
    hooks.after_startup = [](quendal::App& app) {
        // With Startup removed, 77 lies directly on the home screen. Once the dispatcher drops the
        // unknown number, home runs and takes the one Esc.
        quendal::pop_screen(app);       // leave Startup out
        quendal::push_screen(app, 77);  // no screen has this number
    };
    EXPECT_EQ(run.run({}, hooks), 0);
    ASSERT_EQ(run.waits.size(), 1u);
    EXPECT_TRUE(row_has(run.waits[0].text, 0, "GPS terminal"));
}

}  // namespace

namespace {

TEST(Program, NoMemoryForTheMessagesEndsWithTheBox) {
    QuendalRun run;
    run.use_shipped_language_file();
    // A hundred bytes cannot hold the message table, so the run ends before any screen waits for a
    // key.
    run.machine.dos().set_memory_limit(run.machine.dos().memory_in_use() + 100);
    const pc::InterruptVector bios_tick = run.machine.get_vector(pc::kVectorTimer);
    EXPECT_EQ(run.run(), 1);
    EXPECT_EQ(run.console(),
              "\a\n---------------------\a\n|    FATAL ERROR!   |\a\n| NOT ENOUGH MEMORY |\a\n---------------------");
    EXPECT_EQ(run.machine.get_vector(pc::kVectorTimer), bios_tick);
}

}  // namespace
