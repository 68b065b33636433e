// The key-help box over the real home screen: the key that closes it acts on the screen.
#include <gtest/gtest.h>

#include "quendal/screens/home.h"
#include "tests/support/app_rig.h"

namespace {

using namespace quendal;
using quendal_test::AppRig;

TEST(HomeKeyHelp, ThreeClosesTheBoxAndOpensTheThirdIconsList) {
    AppRig rig;
    rig.app.screens.push(Screen::Home);
    rig.state().radio_type = 1;
    rig.keys = {"F1", "PgDn", "3", "Esc"};
    rig.end_when_keys_run_out = true;
    const int status = rig.run([&] {
        fill_home_icons(rig.app);
        home_screen(rig.app);
    });
    EXPECT_EQ(status, AppRig::kKeysRanOut);
    ASSERT_GE(rig.waits.size(), 4u);
    EXPECT_EQ(rig.waits[0].top, Screen::Home);
    EXPECT_EQ(rig.waits[1].top, Screen::KeyHelpShown);
    EXPECT_EQ(rig.waits[2].top, Screen::KeyHelpShown);
    EXPECT_EQ(rig.waits[3].top, Screen::ChoiceListShown);  // the third icon's list, at once
    const std::string title = msg(rig.app, 38);
    EXPECT_TRUE(quendal_test::text_on(rig.waits[3].surface, 120 - 8 * (static_cast<int>(title.size()) / 2), 0, title));
}

}  // namespace
