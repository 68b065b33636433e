// Showing a long text.
#include "quendal/ui/long_text.h"

#include "quendal/ui/message_box.h"

namespace quendal {

void show_long_text(UiContext& app, const LongTextFieldRecord& record) {
    constexpr std::size_t kLine = 20;
    MessageBox box;
    box.kind = kNoticeTitled;
    copy_field_text(box.title, field_text_view(record.label));
    const std::string_view text = field_text_view(record.display);
    if (text.size() > 3 * kLine) {
        box.line_count = 1;  // one empty line
    } else {
        // The division rounds up: 41 characters give (41 + 19) / 20 = 3 lines. An empty text still
        // gets one line.
        const std::size_t lines = text.size() <= kLine ? 1 : (text.size() + kLine - 1) / kLine;
        box.line_count = static_cast<std::int16_t>(lines);
        // The start is capped at the text's size because substr throws when asked to begin beyond
        // the end.
        for (std::size_t i = 0; i < lines; ++i)
            copy_field_text(box.lines[i], text.substr(std::min(i * kLine, text.size()), kLine));
    }
    show_message(app, box);
}

}  // namespace quendal
