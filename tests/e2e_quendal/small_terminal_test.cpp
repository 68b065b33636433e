// quendal in a real 80 x 24 terminal (tmux on a private server), with and without UTF-8:
// the home screen shows the model, date, clock, voltage and the status column, and Position
// its whole coordinates, all read back from what the terminal shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/e2e_quendal/scratch_drive.h"
#include "tests/e2e_quendal/tmux_pane.h"

namespace {

namespace fs = std::filesystem;

const fs::path kQuendal = fs::path(BINARY_ROOT) / "quendal" / "quendal";

// The code points of a UTF-8 line, one per terminal column.
std::vector<char32_t> columns_of(const std::string& line) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < line.size();) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < line.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(line[i + static_cast<std::size_t>(k)]) & 0x3F);
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// quendal in an 80 x 24 terminal of its own.
class Tmux : public e2e::Tmux {
public:
    Tmux(const std::string& lang, const fs::path& drive_c)
        : e2e::Tmux("env LANG=" + lang + " LC_ALL=" + lang + " TERM=tmux-256color " +
                    e2e::shell_quote(kQuendal.string()) +
                    " --display=terminal --com2=sim --drive=C:" + e2e::shell_quote(drive_c.string())) {}
};

// The display's 30 x 8 character cells as read from the text presentation: 60 columns from
// the centre of 80, two terminal rows per cell row, a character at every other column.
std::vector<std::string> cell_rows(const std::vector<std::string>& screen) {
    std::vector<std::string> rows;
    for (std::size_t r = 0; r < 16 && r < screen.size(); r += 2) {
        const std::vector<char32_t> cols = columns_of(screen[r]);
        std::string row;
        for (std::size_t c = 10; c < 70; c += 2) row += c < cols.size() ? utf8(cols[c]) : " ";
        rows.push_back(row);
    }
    return rows;
}

// True when `row` holds `pattern` somewhere: '#' stands for a digit, '@' for a hemisphere
// letter (N, S, E, W), anything else for itself.
bool holds(const std::string& row, std::string_view pattern) {
    for (std::size_t at = 0; at + pattern.size() <= row.size(); ++at) {
        bool all = true;
        for (std::size_t i = 0; all && i < pattern.size(); ++i) {
            const char c = row[at + i];
            all = pattern[i] == '#'   ? c >= '0' && c <= '9'
                  : pattern[i] == '@' ? std::string_view("NSEW").find(c) != std::string_view::npos
                                      : c == pattern[i];
        }
        if (all) return true;
    }
    return false;
}

// A row of cells that holds every one of the patterns; the degree sign reads as 'o'.
bool shows(const std::vector<std::string>& screen, std::initializer_list<std::string_view> patterns) {
    for (std::string row : cell_rows(screen)) {
        for (std::size_t at; (at = row.find("\u00B0")) != std::string::npos;) row.replace(at, 2, "o");
        bool all = true;
        for (std::string_view p : patterns) all = all && holds(row, p);
        if (all) return true;
    }
    return false;
}

// Rows of the status column (the last two cell columns: terminal columns 66 to 69) with ink.
int status_column_rows(const std::vector<std::string>& screen) {
    int inked = 0;
    for (std::size_t r = 0; r < 16 && r < screen.size(); ++r) {
        const std::vector<char32_t> cols = columns_of(screen[r]);
        bool ink = false;
        for (std::size_t c = 66; c < 70 && c < cols.size(); ++c) ink = ink || cols[c] != U' ';
        inked += ink ? 1 : 0;
    }
    return inked;
}

using e2e::dump;
using e2e::have_tmux;

class SmallTerminal : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!fs::exists(kQuendal)) GTEST_SKIP() << "quendal not built";
        if (!have_tmux()) GTEST_SKIP() << "tmux not installed";
        drive_.emplace("quendal-tmux-");
        dir_ = drive_->dir();
    }
    std::optional<e2e::ScratchDrive> drive_;
    fs::path dir_;
};

TEST_P(SmallTerminal, HomeAndPositionFitEightyByTwentyFour) {
    Tmux t(GetParam(), dir_ / "c");
    const auto home =
        t.wait_for([&](const std::vector<std::string>& s) { return shows(s, {"MELDRAK"}) && shows(s, {"#.#V"}); });
    EXPECT_TRUE(shows(home, {"MELDRAK"})) << dump(home);
    EXPECT_TRUE(shows(home, {"4102 W"})) << dump(home);
    EXPECT_TRUE(shows(home, {"##/##/##"})) << dump(home);
    EXPECT_TRUE(shows(home, {"##:##:##"})) << dump(home);
    EXPECT_TRUE(shows(home, {"#.#V"})) << dump(home);
    EXPECT_GE(status_column_rows(home), 12) << dump(home);
    EXPECT_NE(dump(home).find("Ctrl-C quits"), std::string::npos) << dump(home);

    t.keys("F2");
    const auto position = t.wait_for([&](const std::vector<std::string>& s) {
        return shows(s, {"Longitude", "o##'##.####\"@"});
    });
    EXPECT_TRUE(shows(position, {"Latitude", "#o##'##.####\"@"})) << dump(position);
    EXPECT_TRUE(shows(position, {"Longitude", "#o##'##.####\"@"})) << dump(position);
}

INSTANTIATE_TEST_SUITE_P(Locales, SmallTerminal, ::testing::Values("C.UTF-8", "C"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
    return std::string(info.param) == "C" ? std::string("C") : std::string("Utf8");
});

}  // namespace
