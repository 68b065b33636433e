// The one table of screens the dispatcher runs; each screen joins it here.
#include "quendal/core/app.h"
#include "quendal/core/dispatcher.h"
#include "quendal/screens/home.h"
#include "quendal/setup/startup.h"

namespace quendal {

namespace {
constexpr ScreenEntry kScreens[] = {
    {Screen::Startup, startup_screen},
    {Screen::Home, home_screen},
};
}  // namespace

std::span<const ScreenEntry> screen_table() { return kScreens; }

}  // namespace quendal
