// What a terminal's description (terminfo) gives for drawing on it: the strings to move the
// cursor, clear, highlight and take over the screen, read once and ready to write.
#pragma once
#include <memory>
#include <optional>
#include <string>

namespace pc::host {

struct TermCaps {
    std::string cup;                                 // cursor to row and column (a parameterised string)
    std::string clear, el;                           // clear the screen (cursor home) / to the end of the line
    std::string rev, sgr0;                           // reverse video on / all attributes off
    std::string smcup, rmcup;                        // enter / leave the alternate screen
    std::string civis, cnorm;                        // hide / show the cursor
    std::string smkx, rmkx;                          // keypad keys send their sequences / stop
    bool bottom_right_scrolls = false;               // auto margins without the late wrap: the last cell scrolls
    int described_columns = 0, described_lines = 0;  // 0 when not given

    // The cursor moved to `row`, `column` (from 0), appended to `out`.
    void move(std::string& out, int row, int column) const;
};

enum class TermLookup { Found, NoEntry, Unusable };

// Reads the description of `term` for the terminal on `fd`. NoEntry: the database has no
// such type (or none at all); Unusable: a type that cannot be drawn on (hard copy).
// The description stays the current one while the returned holder lives.
struct LoadedTerm {
    TermLookup lookup = TermLookup::NoEntry;
    TermCaps caps;
    std::shared_ptr<void> holder;
};
LoadedTerm load_term_caps(const char* term, int fd);

}  // namespace pc::host
