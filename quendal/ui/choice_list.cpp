// The choice box with its scroll bar.
#include "quendal/ui/choice_list.h"

#include <algorithm>

#include "quendal/ui/key_readers.h"
#include "quendal/ui/keycodes.h"
#include "quendal/ui/ui_context.h"

namespace quendal {

namespace {

// Shows a box of items over the screen and runs it until one is picked or Esc ends it.
// choose_from_list turns away an empty list, marks the screen stack and builds the box; building
// it saves and clears the area beneath, and destroying it puts that area back. In between, run
// turns keys into a result or a move. The selected item must stay within the kPage items starting
// at top_, because the highlight's row is computed from the two.
constexpr int kPage = 6;  // items shown at once
constexpr int kTrackTop = 10;
constexpr int kTrackHeight = 44;
constexpr int kBarWidth = 4;

class ChoiceBox {
public:
    ChoiceBox(UiContext& app, const ChoiceList& list, int preselected, bool left)
        : app_(app), list_(list), count_(static_cast<int>(list.items.size())), left_(left) {
        const int title_length = box_text_length(list.title);
        int w = title_length + 2;
        for (const BoxText& item : list.items) w = std::max(w, box_text_length(item));
        // The bar widens the box on the left only, so the items keep their columns: with w 10, x1_
        // is 78 without a bar and 70 with one, and left-aligned items start at 80 either way.
        scroll_ = count_ > kPage ? 8 : 0;
        x1_ = 118 - scroll_ - 4 * w;
        x2_ = 122 + 4 * w;
        y2_ = 8 * std::min(count_, kPage) + 9;
        open_box(app_, x1_, 0, x2_, y2_, 4);
        draw_text(app_, box_title_x(title_length), 0, list.title.data());
        bar_x_ = x1_ + 2;
        // 12 items give 44 * 6 / 12 = 22 pixels; 100 items would give 2 and are held at 3. The
        // division needs at least one item, which choose_from_list ensures.
        thumb_ = std::max(3, std::min(kTrackHeight, kTrackHeight * kPage / count_));
        if (preselected >= 0 && preselected < count_) {
            selected_ = preselected;
            // Preselecting item 8 gives top_ 3, which puts it on the last of the six rows.
            top_ = std::max(preselected - (kPage - 1), 0);
        }
        draw_items();
        highlight();
        draw_scroll_bar();
    }
    ~ChoiceBox() { close_box(app_); }
    ChoiceBox(const ChoiceBox&) = delete;
    ChoiceBox& operator=(const ChoiceBox&) = delete;

    // Digits count from the start of the list, not from the top row shown.
    int run() {
        for (;;) {
            const KeyCode key = wait_key(app_);
            if (key == KeyEnter) return selected_;
            if (key == KeyEsc) return -1;
            if (key == KeyUp) move(selected_ == 0 ? count_ - 1 : selected_ - 1);
            else if (key == KeyDown) move(selected_ == count_ - 1 ? 0 : selected_ + 1);
            else if (key >= '1' && key <= '9' && key - '0' <= count_) return key - '1';
        }
    }

private:
    int item_x(int i) const {
        const int length = box_text_length(list_.items[static_cast<std::size_t>(i)]);
        // Left-aligned items start right of the scroll bar when there is one.
        return left_ ? x1_ + 2 + scroll_ : centred_x(length);
    }

    void draw_items() {
        // Stays inside the frame and below the title, but wipes the scroll bar, which is therefore
        // redrawn at the end.
        clear_area(app_, x1_ + 1, 8, x2_ - x1_ - 1, y2_ - 9);
        for (int i = top_; i < std::min(count_, top_ + kPage); ++i)
            draw_text(app_, item_x(i), 8 * (i - top_ + 1), list_.items[static_cast<std::size_t>(i)].data());
        if (scroll_ != 0) draw_scroll_bar();
    }

    // Inverting twice restores the cells, so the call that removes a highlight must come before
    // selected_ or top_ changes.
    void highlight() {
        invert_cells(app_, item_x(selected_), 8 * (selected_ - top_ + 1),
                     box_text_length(list_.items[static_cast<std::size_t>(selected_)]));
    }

    void draw_scroll_bar() {
        if (scroll_ == 0) return;
        pc::Video& video = app_.machine.video();
        clear_area(app_, bar_x_, kTrackTop, kBarWidth, kTrackHeight);
        video.rectangle(bar_x_, kTrackTop, bar_x_ + kBarWidth, kTrackTop + kTrackHeight, false);
        // With 12 items and a thumb of 22, the first item gives 1 and the last 22, which brings
        // the thumb to the bottom of the track.
        const int d = (selected_ + 1) * (kTrackHeight - thumb_) / count_;
        video.set_fill_mask({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        video.rectangle(bar_x_, kTrackTop + d, bar_x_ + kBarWidth, kTrackTop + d + thumb_, true);
    }

    void move(int to) {
        highlight();  // off
        selected_ = to;
        int top = top_;
        if (selected_ < top) top = selected_;
        if (selected_ > top + kPage - 1) top = selected_ - (kPage - 1);
        if (top != top_) {
            top_ = top;
            draw_items();
        }
        highlight();
        draw_scroll_bar();
    }

    UiContext& app_;
    const ChoiceList& list_;
    int count_;
    bool left_;
    int scroll_ = 0;
    int x1_ = 0, x2_ = 0, y2_ = 0;
    int bar_x_ = 0;
    int thumb_ = 0;
    int selected_ = 0;
    int top_ = 0;
};

}  // namespace

void set_list_title(ChoiceList& list, std::string_view title) { set_box_text(list.title, title); }

void add_list_item(ChoiceList& list, std::string_view item) {
    BoxText text{};
    set_box_text(text, item);
    list.items.push_back(text);
}

int choose_from_list(UiContext& app, const ChoiceList& list, int preselected, bool align_left) {
    if (list.items.empty()) return -1;
    // Declared before the box, so the box closes first and the screen number is popped after it.
    PseudoScreen shown(app, Screen::ChoiceListShown);
    ChoiceBox box(app, list, preselected, align_left);
    return box.run();
}

}  // namespace quendal
