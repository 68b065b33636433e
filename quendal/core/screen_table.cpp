// The one table of screens the dispatcher runs; each screen joins it here.
#include "quendal/core/app.h"
#include "quendal/core/dispatcher.h"
#include "quendal/core/placeholder_screens.h"

namespace quendal {

namespace {
constexpr ScreenEntry kScreens[] = {
    {Screen::Startup, placeholder_startup_screen},
    {Screen::Home, placeholder_home_screen},
};
}  // namespace

std::span<const ScreenEntry> screen_table() { return kScreens; }

}  // namespace quendal
