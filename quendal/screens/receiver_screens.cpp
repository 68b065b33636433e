/*
 * Places values at the right of a row, writes lengths in the distance unit and passes sentences to
 * the receiver. value_column gives the column from which draw_value_right may clear, so a row's
 * label survives when its value is redrawn. The sending functions hand back the link's code
 * unchanged, and screen_exchange answers kNotSent when there is no receiver.
 */
#include "quendal/screens/receiver_screens.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "quendal/core/receiver_commands.h"
#include "quendal/receiver/commands.h"
#include "quendal/screens/screen_context.h"
#include "quendal/ui/display.h"
#include "quendal/ui/units.h"

namespace quendal {

void draw_value_right(ScreenContext& app, int y, std::string_view text, int clear_from) {
    constexpr int kEnd = 28;  // values end just before this column
    const int from = std::clamp(clear_from, 0, kEnd);
    // The width passed is one less than the pixels meant: from column 10 it is 18 * 8 - 1 = 143,
    // covering x 80 to 223. At column 28 it would be -1, hence the test.
    if (from < kEnd) clear_area(app, from * 8, y, (kEnd - from) * 8 - 1, 7);
    // Cutting to 28 characters keeps the start position below from going negative.
    const std::string shown(text.substr(0, kEnd));
    draw_text(app, (kEnd - static_cast<int>(shown.size())) * 8, y, shown.c_str());
}

int value_column(const char* label) { return static_cast<int>(std::strlen(label)) + 1; }

std::string distance_text(const char* number_format, double metres) {
    char number[40];
    std::snprintf(number, sizeof number, number_format, metres * unit_factor(kUnitDistance), unit_text(kUnitDistance));
    return number;
}

int screen_send(ScreenContext& app, std::string_view sentence) { return send_command(app, sentence); }

int screen_send_outmes(ScreenContext& app, int message, int value) {
    return send_command(app, command_text(cmd::kOutmes, message, value));
}

int screen_exchange(ScreenContext& app, std::string_view command, std::string_view reply_keyword) {
    if (!app.receiver) return kNotSent;
    return app.receiver->exchange(command, reply_keyword);
}

}  // namespace quendal
