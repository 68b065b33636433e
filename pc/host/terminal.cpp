#include "pc/host/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "pc/host/cell_art.h"
#include "pc/host/key_decode.h"
#include "pc/host/signals.h"
#include "pc/machine.h"

namespace pc::host {
namespace {

constexpr Micros kFrameInterval = kMicrosPerSecond / 30;
constexpr std::size_t kKeyBuffer = 32;   // like the BIOS buffer, a little larger
constexpr int kEscDelayMs = 25;

void append_capability(std::string& out, const char* name) {
    char* s = tigetstr(name);
    if (s && s != reinterpret_cast<char*>(-1)) out += s;
}

}  // namespace

struct Terminal::Impl {
    Machine& machine;
    bool draw;
    SCREEN* screen = nullptr;
    termios saved_tty{};
    int restore_slot = -1;
    std::string saved_ctype;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::unique_ptr<SignalPipe> winch;
    bool utf8 = false;
    bool linux_console = false;
    CellMode mode = CellMode::Quadrants;
    int origin_x = 0;
    std::vector<int> shown;   // pattern drawn per cell, -1 = unknown
    bool dirty = true;
    std::uint64_t drawn_version = 0;
    std::optional<Micros> last_frame;
    std::optional<EventId> frame_event;
    std::deque<KeyPress> keys;
    bool reading = false;
    std::string status;

    Impl(Machine& m, bool d) : machine(m), draw(d) {}

    void layout() {
        mode = choose_mode(COLS, LINES, utf8, linux_console);
        CellGeometry g = geometry(mode);
        origin_x = COLS > g.columns ? (COLS - g.columns) / 2 : 0;
        shown.assign(static_cast<std::size_t>(g.columns * g.rows), -1);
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
            on_resize();
            return;
        }
        // The keypad decodes the sequences, those define_escape_keys() taught it too.
        if (auto key = key_from_curses(ch)) push(*key);
    }

    void on_resize() {
        if (winch) winch->take();
        winsize ws{};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row && ws.ws_col) resizeterm(ws.ws_row, ws.ws_col);
        layout();
        present();
    }

    void present() {
        if (!draw) return;
        const Surface& surface = machine.video().surface();
        if (!dirty && surface.version() == drawn_version) return;
        Micros now = machine.now();
        if (last_frame && now - *last_frame < kFrameInterval) {
            // Too soon: draw when the interval is over (the event wakes the idle wait).
            if (!frame_event) {
                std::weak_ptr<bool> a = alive;
                frame_event = machine.scheduler().schedule_at(*last_frame + kFrameInterval, [this, a] {
                    if (auto p = a.lock(); !p || !*p) return;
                    frame_event.reset();
                    present();
                });
            }
            return;
        }
        CellGeometry g = geometry(mode);
        for (int row = 0; row < g.rows && row < LINES; ++row) {
            for (int col = 0; col < g.columns && origin_x + col < COLS; ++col) {
                int pattern = cell_pattern(surface, mode, col, row);
                int& was = shown[static_cast<std::size_t>(row * g.columns + col)];
                if (pattern == was) continue;
                was = pattern;
                mvaddstr(row, origin_x + col, cell_text(mode, static_cast<std::uint8_t>(pattern)).c_str());
            }
        }
        if (LINES > g.rows) {
            move(g.rows, 0);
            clrtoeol();
            mvaddnstr(g.rows, origin_x, status.c_str(), std::max(0, COLS - origin_x));
        }
        refresh();
        dirty = false;
        drawn_version = surface.version();
        last_frame = now;
    }
};

std::unique_ptr<Terminal> Terminal::open(Machine& machine, bool draw_surface) {
    if (!isatty(STDOUT_FILENO)) return nullptr;
    std::unique_ptr<Terminal> t(new Terminal(machine, draw_surface));
    if (!t->impl_->screen) return nullptr;
    return t;
}

Terminal::Terminal(Machine& machine, bool draw_surface) : impl_(std::make_unique<Impl>(machine, draw_surface)) {
    Impl& m = *impl_;
    tcgetattr(STDOUT_FILENO, &m.saved_tty);
    // Only the character type: numbers keep printing with a decimal point.
    if (const char* ctype = std::setlocale(LC_CTYPE, nullptr)) m.saved_ctype = ctype;
    std::setlocale(LC_CTYPE, "");
    m.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    const char* term = std::getenv("TERM");
    m.linux_console = term && std::strcmp(term, "linux") == 0;
    // Our own handler first, so the library does not install its own.
    m.winch = std::make_unique<SignalPipe>(std::initializer_list<int>{SIGWINCH});
    m.screen = newterm(nullptr, stdout, stdin);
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
    if (m.frame_event) m.machine.scheduler().cancel(*m.frame_event);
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

}  // namespace pc::host
