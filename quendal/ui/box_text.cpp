/*
 * Cuts box texts at the first NUL or at 29 characters, and ties a pushed screen number to a scope.
 * The pushed_ flag makes an early pop() and the destructor remove one entry between them.
 */
#include "quendal/ui/box_text.h"

#include <algorithm>

#include "quendal/ui/ui_context.h"

namespace quendal {

void set_box_text(BoxText& dest, std::string_view text) {
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    const std::size_t n = std::min(text.size(), dest.size() - 1);
    std::copy_n(text.data(), n, dest.data());
    dest[n] = '\0';
}

PseudoScreen::PseudoScreen(UiContext& app, ScreenId id) : app_(app), pushed_(push_screen(app, id)) {}

PseudoScreen::~PseudoScreen() { pop(); }

void PseudoScreen::pop() {
    if (pushed_) pop_screen(app_);
    pushed_ = false;
}

}  // namespace quendal
