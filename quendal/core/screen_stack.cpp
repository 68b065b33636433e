// The screen stack.
#include "quendal/core/screen_stack.h"

#include "quendal/core/context.h"

namespace quendal {

bool ScreenStack::push(ScreenId id) {
    // depth_ is -1 when empty and 99 when full, so the 101st push is refused.
    if (depth_ + 1 >= kCapacity) return false;
    ++depth_;
    entries_[static_cast<std::size_t>(depth_)] = id;
    return true;
}

void ScreenStack::pop() {
    if (depth_ >= 0) --depth_;
}

void ScreenStack::replace(ScreenId id) {
    if (depth_ < 0) depth_ = 0;
    entries_[static_cast<std::size_t>(depth_)] = id;
}

ScreenId ScreenStack::below_top(int below) const {
    const int i = depth_ - below;
    // With two entries depth_ is 1: below 1 reads entry 0, while below 2 gives -1 and so
    // QuitProgram. A negative below would point above the top and is refused too.
    if (below < 0 || i < 0) return Screen::QuitProgram;
    return entries_[static_cast<std::size_t>(i)];
}

bool push_screen(CoreContext& app, ScreenId id) { return app.screens.push(id); }
void pop_screen(CoreContext& app) { app.screens.pop(); }
void replace_screen(CoreContext& app, ScreenId id) { app.screens.replace(id); }
ScreenId top_screen(const CoreContext& app) { return app.screens.top(); }

}  // namespace quendal
