// The choice box: a scrolling list over the screen from which the operator picks one item.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "quendal/ui/box_text.h"

namespace quendal {

struct UiContext;

struct ChoiceList {
    BoxText title{};
    std::vector<BoxText> items;
};

// Bounded setters (29 characters).
void set_list_title(ChoiceList& list, std::string_view title);
void add_list_item(ChoiceList& list, std::string_view item);

// Shows the list with `preselected` highlighted (item 0 when out of range); items are drawn
// from the box's left edge when `align_left`, else centred. Enter takes the highlighted item,
// a digit 1-9 takes that item at once, Up and Down move with wrap-around. The chosen index,
// or -1 for Esc or a list without items.
int choose_from_list(UiContext& app, const ChoiceList& list, int preselected, bool align_left);

}  // namespace quendal
