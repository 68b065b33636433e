// The about screen: the program's release date and name and the receiver's identification
// items, on one page, or two when there are more than six items.
#pragma once

namespace quendal {

struct ScreenContext;

void about_screen(ScreenContext& app);

}  // namespace quendal
