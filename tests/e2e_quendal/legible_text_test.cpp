// Every text quendal draws reads as text in a real 80 x 24 terminal (tmux), with UTF-8 and
// in LANG=C: a key script takes quendal through its screens, lists and boxes and snaps each;
// every text the program drew that the snap still shows whole (the snap's .texts) is read
// back from the pane, each character in the cell nearest its pixels and a highlighted one in
// reverse video. With no receiver the start-up failure notice reads whole.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e_quendal/scratch_drive.h"
#include "tests/e2e_quendal/tmux_pane.h"

namespace {

namespace fs = std::filesystem;

const fs::path kQuendal = fs::path(BINARY_ROOT) / "quendal" / "quendal";

// A text the program drew, as a snap lists it: its top-left pixel, its characters (UTF-8)
// and which of them are inverted.
struct DrawnText {
    int x = 0, y = 0;
    std::string mask;
    std::vector<std::string> chars;
    std::string line;  // as listed, for messages
};

std::vector<DrawnText> read_texts(const fs::path& path) {
    std::vector<DrawnText> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        DrawnText t;
        fields >> t.x >> t.y >> t.mask;
        std::string text = line.substr(std::min(line.size(), static_cast<std::size_t>(fields.tellg()) + 1));
        for (std::size_t i = 0; i < text.size();) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            const std::size_t size = c < 0x80 ? 1 : c < 0xE0 ? 2 : 3;
            t.chars.push_back(text.substr(i, size));
            i += size;
        }
        t.line = line;
        out.push_back(std::move(t));
    }
    return out;
}

// Where the text presentation puts the character at pixel (x, y): four pixels a cell, the
// 60 columns centred in 80.
std::size_t pane_row(int y) { return static_cast<std::size_t>((y + 2) / 4); }
std::size_t pane_column(int x) { return static_cast<std::size_t>(10 + (x + 2) / 4); }

// How the terminal shows a character of the program's: itself with UTF-8; without, ASCII as
// it is and the few others the screens use as their ASCII look-alikes (nothing to check for
// the rest, which are pictures there).
std::optional<std::string> shown_as(const std::string& c, bool ascii) {
    if (!ascii || c.size() == 1) return c;
    struct Alike {
        const char* utf8;
        const char* ascii;
    };
    for (const Alike& a : {Alike{"°", "o"}, Alike{"►", ">"}, Alike{"◄", "<"}, Alike{"↑", "^"}, Alike{"↓", "v"},
                           Alike{"→", ">"}, Alike{"←", "<"}})
        if (c == a.utf8) return std::string(a.ascii);
    return std::nullopt;
}

bool is_digit(const std::string& s) { return s.size() == 1 && s[0] >= '0' && s[0] <= '9'; }

// What of `texts` the pane does not show as drawn; empty when it shows them all. A digit may
// read as another (a clock that ticked since the snap).
std::vector<std::string> misread(const e2e::Pane& pane, const std::vector<DrawnText>& texts, bool ascii) {
    std::vector<std::string> wrong;
    for (const DrawnText& t : texts)
        for (std::size_t i = 0; i < t.chars.size(); ++i) {
            if (t.chars[i] == " ") continue;
            const std::optional<std::string> want = shown_as(t.chars[i], ascii);
            if (!want) continue;
            const std::size_t row = pane_row(t.y), col = pane_column(t.x + 8 * static_cast<int>(i));
            const e2e::PaneCell cell = row < pane.size() && col < pane[row].size() ? pane[row][col] : e2e::PaneCell{};
            const bool same = cell.text == *want || (is_digit(cell.text) && is_digit(*want));
            const bool reverse_right = cell.reverse == (t.mask[i] == '1');
            if (!same || !reverse_right)
                wrong.push_back("\"" + t.line + "\": character " + std::to_string(i) + " '" + *want + "' reads '" +
                                cell.text + "'" +
                                (reverse_right  ? ""
                                 : cell.reverse ? " in reverse video"
                                                : " not in reverse video"));
        }
    return wrong;
}

// True when a row of the pane reads `text`, a character every other column (blanks between).
bool reads(const e2e::Pane& pane, const std::string& text) {
    for (const auto& row : pane)
        for (std::size_t at = 0; at < row.size(); ++at) {
            bool all = true;
            for (std::size_t i = 0; all && i < text.size(); ++i) {
                const std::size_t col = at + 2 * i;
                all = col < row.size() && row[col].text == std::string(1, text[i]);
            }
            if (all) return true;
        }
    return false;
}

std::string dump(const e2e::Pane& pane) {
    std::string out;
    for (const auto& row : pane) {
        for (const e2e::PaneCell& c : row) out += c.text;
        out += "\n";
    }
    return out;
}

// One stop of the tour: the keys that reach it from the last, the snap's name, and texts
// that show it is the screen meant.
struct Stop {
    const char* keys;
    const char* name;
    std::vector<std::string> shows;
};

const std::vector<Stop>& tour() {
    static const std::vector<Stop> stops = {
        {"", "home", {"GPS terminal"}},
        {"type 1", "list_output", {"Output ports", "1- GGA sentence", "2- Port settings"}},
        {"Enter", "gga", {"$GPGGA"}},
        {"Esc\nDown\nEnter", "output_ports", {"Output ports", "Port A", "Period", "Port B"}},
        {"Right", "port_choice", {"Port A", "OFF", "ON"}},
        {"Esc\nEsc\nEsc\ntype 2", "list_differential", {"Differential", "1- Station and radio", "2- Station position"}},
        {"Enter", "differential", {"Differential", "Frequency", "Data rate"}},
        {"Esc\nDown\nEnter", "station", {"Station position", "Latitude", "Distance"}},
        {"Esc\nEsc\ntype 3", "list_position", {"Position", "1- Current position", "2- Reference position"}},
        {"Enter", "position", {"Position", "Satellites", "Latitude", "Longitude", "Altitude"}},
        {"Esc\nDown\nEnter", "reference_position", {"Latitude", "Longitude", "Ell. height"}},
        {"Esc\nEsc\ntype 4", "list_satellites", {"Satellites", "1- Fix mode", "2- Tracking", "3- Deselection"}},
        {"Enter", "fix_mode", {"Fix mode", "Mode"}},
        {"Esc\nDown\nEnter", "satellites", {"Sv", "El", "Azi"}},
        {"PgDn", "channel_bars", {"Channels", "Chan", "In use"}},
        {"Esc\nDown\nEnter", "deselection", {"Deselection", "01", "32"}},
        {"Esc\nEsc\ntype 5", "date_time", {"Date and time", "Zone", "Local time", "UTC time"}},
        {"Esc\ntype 6", "about", {"About", "QUENDAL2"}},
        {"Esc\nF1", "key_help", {"Keys", "Output ports", "Date and time"}},
        {"Esc\nF4", "power_off", {"Quit the terminal?", "Enter: yes"}},
    };
    return stops;
}

// How long a snap's screen stays for the pane to be read.
constexpr const char* kStay = "wait 2.5\n";

class LegibleText : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!fs::exists(kQuendal)) GTEST_SKIP() << "quendal not built";
        if (!e2e::have_tmux()) GTEST_SKIP() << "tmux not installed";
        drive_.emplace("quendal-legible-");
        dir_ = drive_->dir();
    }
    bool ascii() const { return std::string(GetParam()) == "C"; }
    std::string command(const std::string& com2, const fs::path& keys) const {
        return std::string("env LANG=") + GetParam() + " LC_ALL=" + GetParam() + " TERM=tmux-256color " +
               e2e::shell_quote(kQuendal.string()) + " --display=terminal --com2=" + com2 +
               " --drive=C:" + e2e::shell_quote((dir_ / "c").string()) + " --keys=" + e2e::shell_quote(keys.string());
    }
    // Waits for the snap `name` (about `seconds` at most), then reads the pane until it shows
    // every text of the snap; the misreadings of the last look, empty when all read.
    std::vector<std::string> check_snap(e2e::Tmux& t, const std::string& name, int seconds, e2e::Pane& pane,
                                        std::vector<DrawnText>& texts) {
        const fs::path listed = dir_ / (name + ".texts");
        for (int i = 0; i < seconds * 20 && !fs::exists(listed); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!fs::exists(listed)) return {"no snap " + name};
        std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the file written whole, a frame drawn
        texts = read_texts(listed);
        std::vector<std::string> wrong;
        for (int look = 0; look < 12; ++look) {
            pane = t.pane();
            wrong = misread(pane, texts, ascii());
            if (wrong.empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return wrong;
    }
    std::optional<e2e::ScratchDrive> drive_;
    fs::path dir_;
};

TEST_P(LegibleText, EveryScreenListAndBoxReadsAsDrawn) {
    std::string script = "idle\n";
    for (const Stop& s : tour()) {
        if (*s.keys) script += std::string(s.keys) + "\nwait 1.5\n";
        script += "snap " + (dir_ / s.name).string() + "\n" + kStay;
    }
    const fs::path keys = dir_ / "tour.keys";
    std::ofstream(keys) << script;
    e2e::Tmux t(command("sim", keys));
    for (const Stop& s : tour()) {
        e2e::Pane pane;
        std::vector<DrawnText> texts;
        const std::vector<std::string> wrong = check_snap(t, s.name, 40, pane, texts);
        ASSERT_FALSE(texts.empty()) << s.name << ": the snap lists no text\n" << dump(pane);
        for (const std::string& w : wrong) ADD_FAILURE() << s.name << ": " << w;
        for (const std::string& text : s.shows)
            EXPECT_TRUE(reads(pane, text)) << s.name << ": \"" << text << "\"\n" << dump(pane);
        if (!wrong.empty()) ADD_FAILURE() << s.name << " as the pane shows it:\n" << dump(pane);
    }
}

TEST_P(LegibleText, NoReceiverNoticeReadsWhole) {
    const fs::path keys = dir_ / "none.keys";
    std::ofstream(keys) << "idle\nsnap " << (dir_ / "none").string() << "\nwait 30\n";
    e2e::Tmux t(command("none", keys));
    e2e::Pane pane;
    std::vector<DrawnText> texts;
    const std::vector<std::string> wrong = check_snap(t, "none", 60, pane, texts);
    for (const std::string& w : wrong) ADD_FAILURE() << w;
    // The notice's lines, as the box wraps them, make the whole sentence.
    std::string notice;
    for (const DrawnText& text : texts) {
        std::string s;
        for (const std::string& c : text.chars) s += c;
        const std::size_t from = s.find_first_not_of(' '), to = s.find_last_not_of(' ');
        if (s.find("receiver") != std::string::npos || s.find("answer") != std::string::npos)
            notice += (notice.empty() ? "" : " ") + s.substr(from, to - from + 1);
    }
    EXPECT_EQ(notice, "The receiver does not answer");
    EXPECT_TRUE(reads(pane, "The receiver does")) << dump(pane);
    EXPECT_TRUE(reads(pane, "not answer")) << dump(pane);
}

INSTANTIATE_TEST_SUITE_P(Locales, LegibleText, ::testing::Values("C.UTF-8", "C"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
    return std::string(info.param) == "C" ? std::string("C") : std::string("Utf8");
});

}  // namespace
