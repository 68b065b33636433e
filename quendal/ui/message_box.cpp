// Notices, questions and wait notices.
#include "quendal/ui/message_box.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "quendal/core/message_numbers.h"
#include "quendal/ui/key_readers.h"
#include "quendal/ui/keycodes.h"
#include "quendal/ui/ui_context.h"

namespace quendal {

namespace {

std::string_view title_of(UiContext& app, const MessageBox& box) {
    switch (box.kind) {
    case kNoticeWarning: return msg(app, message::kWarningTitle);
    case kNoticeInformation: return msg(app, message::kInformationTitle);
    case kQuestion: return "?";
    default: return box_text_view(box.title);
    }
}

// The key that closes the box and the answer it gives, or -1 while the box stays open.
int answer_for(std::int16_t kind, KeyCode key) {
    // Esc does not close a question, so the operator has to choose Enter or Del. Every other key
    // yields -1, which keeps show_message waiting.
    if (kind == kQuestion) {
        if (key == KeyEnter) return 0;
        if (key == KeyDel) return 1;
        return -1;
    }
    return key == KeyEsc ? 0 : -1;
}

int show_lines(UiContext& app, int kind, std::initializer_list<const char*> texts) {
    MessageBox box;
    box.kind = static_cast<std::int16_t>(kind);
    // A new MessageBox starts with a count of 1, so it is reset here. The loop then uses the count
    // as the index of the next line.
    box.line_count = 0;
    for (const char* text : texts)
        set_box_text(box.lines[static_cast<std::size_t>(box.line_count++)], text ? text : "");
    return show_message(app, box);
}

void open_wait_lines(UiContext& app, std::initializer_list<const char*> texts) {
    // Whether the push took place is remembered, so that close_wait_notice pops only a screen that
    // this call added.
    const bool pushed = push_screen(app, Screen::MessageBoxShown);
    const int n = static_cast<int>(texts.size());
    int w = 0;
    for (const char* text : texts) w = std::max(w, static_cast<int>(std::strlen(text ? text : "")));
    // At 29 characters the box spans x 2 to 238, its widest. A single line of 10 gives x 78 to 162
    // and y 26 to 38.
    w = std::min(w, 29);
    open_box(app, 118 - 4 * w, 30 - 4 * n, 122 + 4 * w, 34 + 4 * n, 0);
    int i = 0;
    for (const char* text : texts) {
        BoxText line{};
        set_box_text(line, text ? text : "");
        draw_text(app, centred_x(box_text_length(line)), 32 - 4 * n + 8 * i, line.data());
        ++i;
    }
    // The flags form a stack, so wait notices can be nested and are closed in reverse order.
    app.ui.wait_notices.push_back(pushed);
}

}  // namespace

int show_message(UiContext& app, const MessageBox& box) {
    PseudoScreen shown(app, Screen::MessageBoxShown);
    // The clamp keeps the loops below inside the array and gives the box at least one text row.
    const int lines = std::clamp<int>(box.line_count, 1, static_cast<int>(box.lines.size()));
    BoxText title{};
    set_box_text(title, title_of(app, box));
    const int title_length = box_text_length(title);
    // The two extra cells leave room beside the title. A 7-character title over a 20-character
    // line gives w = 20 and a box from x 38 to 202.
    int w = title_length + 2;
    for (int i = 0; i < lines; ++i) w = std::max(w, box_text_length(box.lines[static_cast<std::size_t>(i)]));
    open_box(app, 118 - 4 * w, 0, 122 + 4 * w, 8 * (lines + 1), 4);
    draw_text(app, box_title_x(title_length), 0, title.data());
    for (int i = 0; i < lines; ++i) {
        const BoxText& line = box.lines[static_cast<std::size_t>(i)];
        draw_text(app, centred_x(box_text_length(line)), 8 * (i + 1), line.data());
    }
    int answer = -1;
    while (answer < 0) answer = answer_for(box.kind, wait_key(app));
    close_box(app);
    return answer;
}

int show_notice(UiContext& app, int kind, const char* text) { return show_lines(app, kind, {text}); }

int show_notice2(UiContext& app, int kind, const char* text1, const char* text2) {
    return show_lines(app, kind, {text1, text2});
}

int show_notice3(UiContext& app, int kind, const char* text1, const char* text2, const char* text3) {
    return show_lines(app, kind, {text1, text2, text3});
}

int show_notice4(UiContext& app, int kind, const char* text1, const char* text2, const char* text3, const char* text4) {
    return show_lines(app, kind, {text1, text2, text3, text4});
}

void open_wait_notice(UiContext& app, const char* text) { open_wait_lines(app, {text}); }

void close_wait_notice(UiContext& app) {
    // This lets a caller close without knowing whether a notice is open.
    if (app.ui.wait_notices.empty()) return;
    const bool pushed = app.ui.wait_notices.back();
    app.ui.wait_notices.pop_back();
    // The steps run opposite to the opening: the box goes first, then the screen it was shown on.
    close_box(app);
    if (pushed) pop_screen(app);
}

}  // namespace quendal
