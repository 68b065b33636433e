#include "pc/host/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "pc/host/cell_art.h"
#include "pc/host/frame_pacer.h"
#include "pc/host/key_decode.h"
#include "pc/host/signals.h"
#include "pc/host/term_entry.h"
#include "pc/machine.h"

namespace pc::host {
namespace {

constexpr std::size_t kKeyBuffer = 32;   // like the BIOS buffer, a little larger
constexpr int kEscDelayMs = 25;

void append_capability(std::string& out, const char* name) {
    char* s = tigetstr(name);
    if (s && s != reinterpret_cast<char*>(-1)) out += s;
}

bool has_capability(const char* name) {
    char* s = tigetstr(name);
    return s && s != reinterpret_cast<char*>(-1);
}

const char* const kDisplayFix = "run with --display=none, or with TERM=xterm-256color";

}  // namespace

struct Terminal::Impl {
    Machine& machine;
    bool draw;
    std::optional<CellMode> forced;
    SCREEN* screen = nullptr;
    termios saved_tty{};
    int restore_slot = -1;
    std::string saved_ctype;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::unique_ptr<SignalPipe> winch;
    Charset charset = Charset::Unicode;
    std::optional<CellMode> mode;   // nothing: the terminal is too small for any
    int laid_out_columns = -1, laid_out_rows = -1;
    int origin_x = 0;
    std::vector<DrawnCell> shown;   // what each cell shows now; empty text = unknown
    bool dirty = true;
    std::uint64_t drawn_version = 0;
    std::optional<std::array<std::uint8_t, Surface::kWidth * Surface::kHeight / 8>> drawn_bits;   // the picture drawn last
    FramePacer pacer{machine, [this] { present(); }};
    std::deque<KeyPress> keys;
    bool reading = false;
    std::string status;
    std::string note;           // ours, under the status line
    std::string console_line;   // the program's latest console output, one line
    bool console_line_ended = false;

    Impl(Machine& m, bool d, std::optional<CellMode> f) : machine(m), draw(d), forced(f) {}

    void layout() {
        laid_out_columns = COLS;
        laid_out_rows = LINES;
        mode = forced ? forced : choose_mode(COLS, LINES, charset);
        const int width = mode ? geometry(*mode).columns : 0;
        origin_x = mode && COLS > width ? (COLS - width) / 2 : 0;
        shown.assign(mode ? static_cast<std::size_t>(width * geometry(*mode).rows) : 0, DrawnCell{});
        erase();
        dirty = true;
    }

    void read_keys(short revents) {
        if ((revents & (POLLHUP | POLLERR | POLLNVAL)) && !(revents & POLLIN)) {
            machine.remove_waitable(STDIN_FILENO);   // the terminal went away
            reading = false;
            return;
        }
        for (int ch = getch(); ch != ERR; ch = getch()) take(ch);
    }

    void push(const KeyPress& key) {
        if (keys.size() < kKeyBuffer) keys.push_back(key);
    }

    void take(int ch) {
        if (ch == KEY_RESIZE) {
            // Our own SIGWINCH pipe tells of every resize; the library's report is the same one.
            if (!winch || !winch->ok()) on_resize();
            return;
        }
        // The keypad decodes the sequences, those define_escape_keys() taught it too.
        if (auto key = key_from_curses(ch)) push(*key);
    }

    // One resize, one redraw: the new size is read once, and the picture is drawn at once in
    // the same update that clears the old one.
    void on_resize() {
        if (winch) winch->take();
        winsize ws{};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || !ws.ws_row || !ws.ws_col) return;
        if (ws.ws_row == laid_out_rows && ws.ws_col == laid_out_columns) return;
        resizeterm(ws.ws_row, ws.ws_col);
        layout();
        draw_now();
    }

    void present() {
        if (!draw) return;
        const Surface& surface = machine.video().surface();
        if (!dirty && surface.version() == drawn_version) return;
        // Drawn over with the same picture (a field rewritten with its old value): nothing to do.
        if (!dirty && drawn_bits && surface.bits() == *drawn_bits) {
            drawn_version = surface.version();
            return;
        }
        if (!pacer.ready()) return;
        draw_now();
    }

    void draw_now() {
        if (!draw) return;
        const Surface& surface = machine.video().surface();
        int status_row = 1;
        if (mode) {
            const CellGeometry g = geometry(*mode);
            const std::vector<DrawnCell> cells = render_cells(surface, *mode, charset, machine.video().text_font());
            for (int row = 0; row < g.rows && row < LINES; ++row)
                for (int col = 0; col < g.columns && origin_x + col < COLS; ++col) {
                    const std::size_t i = static_cast<std::size_t>(row * g.columns + col);
                    if (cells[i] == shown[i]) continue;
                    shown[i] = cells[i];
                    if (cells[i].reverse) attron(A_REVERSE);
                    mvaddstr(row, origin_x + col, cells[i].text.c_str());
                    if (cells[i].reverse) attroff(A_REVERSE);
                }
            status_row = g.rows;
        } else if (dirty) {
            const CellGeometry g = geometry(CellMode::TextSmall);
            const std::string too_small =
                "Too small for the display: " + std::to_string(g.columns) + " x " + std::to_string(g.rows + 1) + " needed";
            mvaddnstr(0, 0, too_small.c_str(), COLS);
        }
        if (dirty && LINES > status_row) {
            // Under the picture: the status line, our note, the program's console line; where
            // rows are short the console line stays longest, then the status line.
            std::vector<const std::string*> lines{&status};
            if (!note.empty()) lines.push_back(&note);
            if (!console_line.empty()) lines.push_back(&console_line);
            const std::size_t room = static_cast<std::size_t>(LINES - status_row);
            if (lines.size() > room && !note.empty()) lines.erase(lines.begin() + 1);
            if (lines.size() > room) lines.erase(lines.begin());
            for (int row = status_row; row < LINES && row < status_row + 3; ++row) {
                move(row, 0);
                clrtoeol();
                const std::size_t i = static_cast<std::size_t>(row - status_row);
                if (i >= lines.size()) continue;
                const std::string& text = *lines[i];
                // Under the picture's left edge, or further left when that cuts the line short.
                const int x = std::max(0, std::min(origin_x, COLS - static_cast<int>(text.size())));
                mvaddnstr(row, x, text.c_str(), COLS - x);
            }
        }
        refresh();
        dirty = false;
        drawn_version = surface.version();
        drawn_bits = surface.bits();
        pacer.drawn();
    }
};

std::unique_ptr<Terminal> Terminal::open(Machine& machine, bool draw_surface, std::optional<CellMode> mode,
                                         std::string& error) {
    error.clear();
    if (!isatty(STDOUT_FILENO)) return nullptr;
    std::unique_ptr<Terminal> t(new Terminal(machine, draw_surface, mode, error));
    if (!t->impl_->screen) return nullptr;
    return t;
}

Terminal::Terminal(Machine& machine, bool draw_surface, std::optional<CellMode> mode, std::string& error)
    : impl_(std::make_unique<Impl>(machine, draw_surface, mode)) {
    Impl& m = *impl_;
    tcgetattr(STDOUT_FILENO, &m.saved_tty);
    // Only the character type: numbers keep printing with a decimal point.
    if (const char* ctype = std::setlocale(LC_CTYPE, nullptr)) m.saved_ctype = ctype;
    std::setlocale(LC_CTYPE, "");
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    const char* term = std::getenv("TERM");
    const bool linux_console = term && std::strcmp(term, "linux") == 0;
    m.charset = !utf8 ? Charset::Ascii : linux_console ? Charset::LinuxConsole : Charset::Unicode;
    // Our own handler first, so the library does not install its own.
    m.winch = std::make_unique<SignalPipe>(std::initializer_list<int>{SIGWINCH});
    const std::string term_name = term ? term : "";
    m.screen = newterm(nullptr, stdout, stdin);
    if (!m.screen && !term_name.empty() && !has_terminal_description(term_name.c_str())) {
        // Over ssh from a terminal this host has no description of: every terminal in use
        // speaks at least the VT100's sequences.
        m.screen = newterm("vt100", stdout, stdin);
        if (m.screen) m.note = "TERM=" + term_name + " is unknown here: drawn as a VT100";
        else error = "cannot draw the display: the terminal type TERM=" + term_name + " has no terminfo entry here; " + kDisplayFix;
    } else if (!m.screen) {
        error = term_name.empty() ? std::string("cannot draw the display: TERM is not set; ") + kDisplayFix
                                  : "cannot draw the display on the terminal type TERM=" + term_name + "; " + kDisplayFix;
    } else if (!has_capability("cup")) {
        endwin();
        delscreen(m.screen);
        m.screen = nullptr;
        tcsetattr(STDOUT_FILENO, TCSANOW, &m.saved_tty);
        error = "cannot draw the display: the terminal TERM=" + term_name + " cannot move its cursor; " + kDisplayFix;
    }
    if (!m.screen) {
        std::setlocale(LC_CTYPE, m.saved_ctype.c_str());
        return;
    }
    cbreak();   // Ctrl-C still interrupts: that is how the terminal program is left
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    define_escape_keys();
    nodelay(stdscr, TRUE);
    set_escdelay(kEscDelayMs);
    curs_set(0);
    std::string reset;
    append_capability(reset, "sgr0");
    append_capability(reset, "cnorm");
    append_capability(reset, "rmcup");
    m.restore_slot = register_restore(STDOUT_FILENO, m.saved_tty, -1, reset.data(), static_cast<unsigned>(reset.size()));
    m.layout();

    std::weak_ptr<bool> alive = m.alive;
    // Keys only from a terminal: stdin from a file or /dev/null would be ready for ever.
    if (isatty(STDIN_FILENO)) {
        machine.add_waitable(HostWaitable{STDIN_FILENO, POLLIN, [this](short revents) { impl_->read_keys(revents); }});
        m.reading = true;
    }
    if (m.winch->ok())
        machine.add_waitable(HostWaitable{m.winch->read_fd(), POLLIN, [this](short) { impl_->on_resize(); }});
    machine.add_idle_hook([this, alive] {
        if (auto a = alive.lock(); a && *a) impl_->present();
    });
}

Terminal::~Terminal() {
    Impl& m = *impl_;
    *m.alive = false;
    if (!m.screen) return;
    m.pacer.cancel();
    if (m.reading) m.machine.remove_waitable(STDIN_FILENO);
    if (m.winch && m.winch->ok()) m.machine.remove_waitable(m.winch->read_fd());
    endwin();
    delscreen(m.screen);
    tcsetattr(STDOUT_FILENO, TCSANOW, &m.saved_tty);
    unregister_restore(m.restore_slot);
    m.winch.reset();
    std::setlocale(LC_CTYPE, m.saved_ctype.c_str());
}

std::optional<KeyPress> Terminal::poll_key() {
    Impl& m = *impl_;
    if (m.keys.empty() && m.reading) {
        int ch = getch();
        if (ch != ERR) m.take(ch);
    }
    if (m.keys.empty()) return std::nullopt;
    KeyPress k = m.keys.front();
    m.keys.pop_front();
    return k;
}

void Terminal::present() { impl_->present(); }

void Terminal::set_status(std::string text) {
    impl_->status = std::move(text);
    impl_->dirty = true;
}

std::optional<CellMode> Terminal::mode() const { return impl_->mode; }

void Terminal::show_console(std::string_view text) {
    Impl& m = *impl_;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            if (!m.console_line.empty()) m.console_line_ended = true;
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) continue;   // bells, spinners' art
        if (m.console_line_ended) {
            m.console_line.clear();
            m.console_line_ended = false;
        }
        if (m.console_line.size() < 200) m.console_line += c;
    }
    m.dirty = true;
}

}  // namespace pc::host
