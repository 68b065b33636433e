// The key-help box that F1 opens: the keys of the screen beneath, one legend line a key.
#pragma once
#include <span>
#include <string>
#include <vector>

#include "quendal/core/screen_stack.h"

namespace quendal {

struct UiContext;

struct KeyLegend {
    const char* key_name;
    int message;
};

// The legend of a screen; an unknown screen has none (the box then shows "   ? ?").
std::span<const KeyLegend> key_legend(ScreenId screen);
// The box's lines for the screen beneath, each "%4s %s" of key name and message text.
std::vector<std::string> key_help_lines(UiContext& app, ScreenId screen);

// Shows the box for the screen in front. Esc closes it; PgUp and PgDn turn its two pages;
// any other key closes it and is read again by the next key reader.
void show_key_help(UiContext& app);

}  // namespace quendal
