// Message boxes over any screen: notices closed with Esc, questions answered with Enter or
// Del, and wait notices that the program itself closes.
#pragma once
#include <array>
#include <cstdint>

#include "quendal/ui/box_text.h"

namespace quendal {

struct UiContext;

// Kinds of message box.
constexpr std::int16_t kNoticeWarning = 0;      // title message 104, closed by Esc
constexpr std::int16_t kNoticeInformation = 1;  // title message 105, closed by Esc
constexpr std::int16_t kQuestion = 2;           // title "?", Enter gives 0, Del gives 1
constexpr std::int16_t kNoticeTitled = 3;       // the record's own title, closed by Esc

struct MessageBox {
    std::int16_t kind = kNoticeWarning;
    std::int16_t line_count = 1;  // 1 to 10
    std::array<BoxText, 10> lines{};
    BoxText title{};  // kind 3 only
};

// Shows the box and waits for its closing key; 0, or 1 for a question answered with Del.
int show_message(UiContext& app, const MessageBox& box);

int show_notice(UiContext& app, int kind, const char* text);
int show_notice2(UiContext& app, int kind, const char* text1, const char* text2);
int show_notice3(UiContext& app, int kind, const char* text1, const char* text2, const char* text3);
int show_notice4(UiContext& app, int kind, const char* text1, const char* text2, const char* text3, const char* text4);

// A notice without title that stays up while the program works; closed by close_wait_notice.
void open_wait_notice(UiContext& app, const char* text);
// Closes the wait notice opened last; nothing when none is open.
void close_wait_notice(UiContext& app);

}  // namespace quendal
