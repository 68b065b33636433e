// The about screen.
#include "quendal/screens/about.h"

#include <algorithm>

#include "quendal/core/message_numbers.h"
#include "quendal/core/program_identity.h"
#include "quendal/receiver/parse_area.h"
#include "quendal/screens/receiver_screens.h"
#include "quendal/screens/screen_context.h"
#include "quendal/ui/key_readers.h"

namespace quendal {

namespace {

// Shows the program's date and name with the receiver's identification items, then loops on keys
// until a common key closes the screen. Items are placed by index, 0 to 5 on page 1 and the rest
// on page 2. Nothing is cached, so a page turn reads the receiver state again.
constexpr int kItemsPerFirstPage = 6;

void draw_entry(ScreenContext& app, int y, const IdentEntry& e) {
    const std::string name(text_of(e.name));
    draw_text(app, 0, y, name.c_str());
    draw_value_right(app, y, text_of(e.value), static_cast<int>(name.size()) + 1);
}

void draw_page(ScreenContext& app, const ReceiverState& s, int page) {
    // The clamp keeps a count below zero or beyond the array from indexing outside ident_entries.
    const int count = std::clamp<int>(s.ident_count, 0, static_cast<int>(s.ident_entries.size()));
    clear_work_area(app);
    draw_title(app, msg(app, message::kAboutTitle));
    if (page == 1) {
        draw_text(app, 0, 8, kVersionDate);
        draw_text(app, 160, 8, kProgramName);
        if (count > kItemsPerFirstPage) draw_text(app, 208, 0, "1/2");
        for (int i = 0; i < kItemsPerFirstPage && i < count; ++i)
            draw_entry(app, 16 + 8 * i, s.ident_entries[static_cast<std::size_t>(i)]);
        return;
    }
    draw_text(app, 208, 0, "2/2");
    // Page 2 has no version line, so item 6 goes to y 8 and item 7 to y 16.
    for (int i = kItemsPerFirstPage; i < count; ++i)
        draw_entry(app, 8 + 8 * (i - kItemsPerFirstPage), s.ident_entries[static_cast<std::size_t>(i)]);
}

}  // namespace

void about_screen(ScreenContext& app) {
    const ReceiverState empty{};
    const ReceiverState& s = app.receiver ? app.receiver->state() : empty;
    int page = 1;
    draw_page(app, s, page);
    for (;;) {
        const KeyCode key = wait_key(app);
        if (is_common_key(key)) {
            if (handle_common_key(app, key)) return;
        } else if ((key == KeyPgUp || key == KeyPgDn) && s.ident_count > kItemsPerFirstPage) {
            // With two pages both keys simply toggle: 3 - 1 is 2 and 3 - 2 is 1.
            page = 3 - page;
            draw_page(app, s, page);
        }
    }
}

}  // namespace quendal
