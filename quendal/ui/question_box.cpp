// The question box.
#include "quendal/ui/question_box.h"

#include <algorithm>
#include <cstring>

#include "quendal/core/app.h"
#include "quendal/ui/keycodes.h"

namespace quendal {

// Asks a two-line question in a box sized to its longest text, then reads keys until Enter or Del
// gives the answer. The screen pushed first is popped last, after the box is closed.
int ask_question(App& app, const char* line1, const char* line2) {
    push_screen(app, Screen::MessageBoxShown);
    const char* title = "?";
    const char* lines[] = {line1, line2};
    const int title_len = static_cast<int>(std::strlen(title));
    int w = title_len + 2;
    for (const char* line : lines) w = std::max(w, static_cast<int>(std::strlen(line)));
    // At 8 pixels a character, 20 characters span x 40 to 200 and the box 38 to 202.
    open_box(app, 118 - 4 * w, 0, 122 + 4 * w, 8 * (2 + 1), 4);
    draw_text(app, 120 - 8 * (title_len / 2), 0, title);
    int y = 8;
    for (const char* line : lines) {
        draw_text(app, 120 - 4 * static_cast<int>(std::strlen(line)), y, line);
        y += 8;
    }
    int answer = -1;
    while (answer < 0) {
        const KeyCode key = read_key_code(app);
        if (key == KeyEnter) answer = 0;
        else if (key == KeyDel) answer = 1;
    }
    close_box(app);
    pop_screen(app);
    return answer;
}

}  // namespace quendal
