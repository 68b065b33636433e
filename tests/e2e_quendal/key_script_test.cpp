// Key scripts against whole quendal runs on the virtual clock: `idle` and the end of a script
// are met where the program waits for the operator, however long start-up takes, and never
// while start-up looks for Esc between its steps.
#include "pc/host/key_script.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pc/keyboard.h"
#include "pc/run.h"
#include "quendal/app/program.h"
#include "tests/support/sim_bench.h"

namespace {

struct ScriptRun : quendal_test::SimBench {
    explicit ScriptRun(peers::receiver::SimConfig config) : SimBench(std::move(config), "keys") {}

    int run(const std::string& script_text) {
        std::string error;
        auto script = pc::host::parse_key_script(script_text, error);
        EXPECT_TRUE(script.has_value()) << error;
        pc::host::KeyScript keys(machine, script.value_or(std::vector<pc::host::ScriptCommand>{}));
        keys.snap = [this](const std::string& name) { snaps[name] = screen(); };
        machine.keyboard().attach(keys);
        testing::internal::CaptureStderr();
        const int status = pc::run(
            machine, [](pc::Machine& m, const std::vector<std::string>& a) { return quendal::program_main(m, a); }, {});
        stderr_text = testing::internal::GetCapturedStderr();
        machine.keyboard().detach(keys);
        return status;
    }
    std::vector<std::string> screen() { return pc::read_text_grid(machine.video().surface(), quendal::program_font()); }
    bool received(const std::string& keyword) const {
        for (const auto& r : sim->received())
            if (r.keyword == keyword) return true;
        return false;
    }

    std::map<std::string, std::vector<std::string>> snaps;
    std::string stderr_text;
};

bool is_home(const std::vector<std::string>& text) {
    return text.size() == 8 && text[2].find("4102") != std::string::npos && text[7].find('V') != std::string::npos;
}

peers::receiver::SimConfig asleep() {
    peers::receiver::SimConfig c;
    c.asleep = true;  // start-up wakes it first: 15 s more before the home screen
    return c;
}

TEST(KeyScriptRuns, IdleAndTheScriptsEndWaitForTheHomeScreen) {
    struct Case {
        const char* what;
        peers::receiver::SimConfig config;
    };
    const Case cases[] = {{"awake receiver", {}}, {"receiver woken first", asleep()}};
    for (const Case& c : cases) {
        ScriptRun r(c.config);
        EXPECT_EQ(r.run("idle\nsnap home\n"), 3) << c.what;
        EXPECT_NE(r.stderr_text.find("key script ended"), std::string::npos) << c.what;
        ASSERT_EQ(r.snaps.count("home"), 1u) << c.what;
        EXPECT_TRUE(is_home(r.snaps["home"])) << c.what << "\n" << r.snaps["home"][2];
        EXPECT_TRUE(r.received("NAVSEL")) << c.what << ": start-up was over";
        EXPECT_TRUE(is_home(r.screen())) << c.what << ": the run ended on the home screen";
    }
}

TEST(KeyScriptRuns, AnEmptyScriptEndsOnTheHomeScreenNotDuringStartUp) {
    ScriptRun r(asleep());
    EXPECT_EQ(r.run(""), 3);
    EXPECT_TRUE(r.received("NAVSEL"));
    EXPECT_TRUE(is_home(r.screen()));
}

TEST(KeyScriptRuns, KeysAfterIdleReachTheHomeScreen) {
    // Power off: F4, leave the terminal (Enter), power the receiver off too (Del).
    ScriptRun r(asleep());
    EXPECT_EQ(r.run("idle\nF4\nEnter\nDel\n"), 0) << r.stderr_text;
    EXPECT_TRUE(r.received("PWOFF"));
}

}  // namespace
