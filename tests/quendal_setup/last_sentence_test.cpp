// The last sentence the program writes before it ends reaches the receiver whole, line feed
// included, on every way out: the UART still holds its last characters when the program ends.
#include <gtest/gtest.h>

#include "tests/support/screen_run.h"

namespace {

using namespace quendal_test;

TEST(LastSentence, HeardWholeWhenTheProgramEnds) {
    struct Case {
        const char* name;
        bool configured;
        std::vector<std::string> keys;
        int status;
        std::string tail;
    };
    const Case cases[] = {
        {"power-off, receiver left on", true, {"F4", "Enter", "Enter"}, 0, "$PKVR,OUTMES,9,,-1*2F\r\n"},
        {"power-off, receiver off", true, {"F4", "Enter", "Del"}, 0, "$PKVR,PWOFF*7B\r\n"},
        {"upload of the shipped script", false, {"Enter"}, 0, "$PKVR,COMMNT,0,1,CONFIG PALMTOP QUENDAL2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peers::receiver::SimConfig config;
        config.configured = c.configured;
        ScreenRun run(config);
        run.use_shipped_script();
        run.keys = c.keys;
        EXPECT_EQ(run.run(), c.status);
        const std::string& heard = run.tap->heard;
        ASSERT_GE(heard.size(), c.tail.size());
        EXPECT_EQ(heard.substr(heard.size() - c.tail.size()), c.tail);
    }
}

}  // namespace
