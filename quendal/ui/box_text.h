// Texts of the toolkit's boxes: 29 characters in a 30-byte field, and the pushing of a box's
// pseudo screen number for as long as it is open.
#pragma once
#include <array>
#include <string_view>

#include "quendal/core/screen_stack.h"

namespace quendal {

struct UiContext;

using BoxText = std::array<char, 30>;

// Bounded copy into a box text (cut at 29 characters).
void set_box_text(BoxText& dest, std::string_view text);
inline std::string_view box_text_view(const BoxText& text) {
    std::size_t n = 0;
    while (n < text.size() && text[n] != '\0') ++n;
    return {text.data(), n};
}
inline int box_text_length(const BoxText& text) { return static_cast<int>(box_text_view(text).size()); }

// Pushes a pseudo screen number and pops it on leaving the scope. A push refused by a full
// stack is not popped, so the screen beneath is never taken off.
class PseudoScreen {
public:
    PseudoScreen(UiContext& app, ScreenId id);
    ~PseudoScreen();
    PseudoScreen(const PseudoScreen&) = delete;
    PseudoScreen& operator=(const PseudoScreen&) = delete;
    // Pops now rather than on leaving the scope.
    void pop();

private:
    UiContext& app_;
    bool pushed_;
};

// Cell-aligned centring of box titles, and pixel-exact centring of lines.
constexpr int box_title_x(int length) { return 120 - 8 * (length / 2); }
constexpr int centred_x(int length) { return 120 - 4 * length; }

}  // namespace quendal
