#include "pc/host/terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "pc/host/cell_art.h"
#include "pc/host/frame_pacer.h"
#include "pc/host/key_reader.h"
#include "pc/host/signals.h"
#include "pc/host/term_caps.h"
#include "pc/host/text_cells.h"
#include "pc/host/tty_writer.h"
#include "pc/machine.h"

namespace pc::host {
namespace {

constexpr int kLeavingMs = 500;  // how long the last bytes may wait for a terminal that reads slowly
constexpr int kBytesPerRow = Surface::kWidth / 8;
constexpr std::size_t kMoveBytes = 8;  // about what a cursor move costs

// Whether the user's locale writes UTF-8. The locale is taken only for the asking: the
// program's own stays as it was (bytes go out as they are, numbers keep a decimal point).
bool user_codeset_is_utf8() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = current ? current : "C";
    if (!std::setlocale(LC_CTYPE, "")) return false;
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::setlocale(LC_CTYPE, saved.c_str());
    return utf8;
}

const char* const kDisplayFix = "run with --display=none, or with TERM=xterm-256color";

}  // namespace

struct Terminal::Impl {
    Machine& machine;
    bool draw;
    std::optional<CellMode> forced;
    bool open = false;
    TermCaps caps;
    std::shared_ptr<void> description;  // keeps the terminal's description current
    std::optional<TtyWriter> out;
    termios saved_tty{};
    int restore_slot = -1;
    IdleHook presenting;  // draws when the program is about to wait
    std::unique_ptr<SignalPipe> winch;
    Charset charset = Charset::Unicode;
    int columns = 80, rows = 24;   // the terminal's size
    std::optional<CellMode> mode;  // nothing: the terminal is too small for any
    int laid_out_columns = -1, laid_out_rows = -1;
    int origin_x = 0;
    std::vector<DrawnCell> shown;       // what each cell shows now; empty text = unknown
    std::vector<DrawnCell> band_cells;  // the band being drawn, reused frame after frame
    TextCells text_cells;               // the text presentations' cells, made once per change
    std::string frame;                  // the bytes of the frame being drawn, reused
    bool dirty = true;                  // the lines under the picture want drawing
    bool clear_first = true;            // the screen is cleared and drawn whole
    std::uint64_t drawn_version = 0;
    std::optional<std::array<std::uint8_t, Surface::kWidth * Surface::kHeight / 8>>
        drawn_bits;  // the picture drawn last
    const FontRows* drawn_font = nullptr;
    FramePacer pacer{machine, [this] { present(); }};
    bool watching_output = false;
    std::optional<KeyReader> keys;
    std::string status;
    std::string note;          // ours, under the status line
    std::string console_line;  // the program's latest console output, one line
    bool console_line_ended = false;

    Impl(Machine& m, bool d, std::optional<CellMode> f) : machine(m), draw(d), forced(f) {}

    // The size the terminal reports; false (the size kept) when it tells none.
    bool read_size() {
        winsize ws{};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || !ws.ws_row || !ws.ws_col) return false;
        rows = ws.ws_row;
        columns = ws.ws_col;
        return true;
    }

    void layout() {
        laid_out_columns = columns;
        laid_out_rows = rows;
        mode = forced ? forced : choose_mode(columns, rows, charset);
        const int width = mode ? geometry(*mode).columns : 0;
        origin_x = mode && columns > width ? (columns - width) / 2 : 0;
        shown.assign(mode ? static_cast<std::size_t>(width * geometry(*mode).rows) : 0, DrawnCell{});
        clear_first = true;
        dirty = true;
    }

    // One resize, one redraw: the new size is read once, and the picture is drawn at once in
    // the same frame that clears the old one (once the terminal has read the last frame).
    void on_resize() {
        if (winch) winch->take();
        if (!read_size() || (rows == laid_out_rows && columns == laid_out_columns)) return;
        layout();
        if (!out->waiting()) draw_now();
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
        if (out->waiting()) return;  // the terminal has not read the last frame yet
        if (!pacer.ready()) return;
        draw_now();
    }

    // The last cell of the screen, on a terminal where writing it would scroll.
    bool unwritable(int row, int x) const { return caps.bottom_right_scrolls && row == rows - 1 && x == columns - 1; }

    void clear_screen() {
        if (!caps.clear.empty()) {
            frame += caps.clear;
            return;
        }
        for (int row = 0; row < rows; ++row) clear_line(row);
    }

    void clear_line(int row) {
        caps.move(frame, row, 0);
        if (!caps.el.empty()) frame += caps.el;
        else frame.append(static_cast<std::size_t>(columns - (unwritable(row, columns - 1) ? 1 : 0)), ' ');
    }

    // Text from `x` on, cut at the right edge.
    void put_text(int row, int x, std::string_view text) {
        if (row >= rows || x >= columns) return;
        const std::size_t room = static_cast<std::size_t>(columns - x - (unwritable(row, columns - 1) ? 1 : 0));
        caps.move(frame, row, x);
        frame += text.substr(0, room);
    }

    // The cells of one terminal row of the picture that differ from what is shown, each run
    // of them after one cursor move; a short stretch of unchanged cells between two runs is
    // written again, as that costs less than a move.
    void put_cells(int row, std::span<const DrawnCell> cells, bool& reversed) {
        const std::size_t width = cells.size();
        std::optional<std::size_t> last;  // the last cell written in this row
        for (std::size_t col = 0; col < width; ++col) {
            const int x = origin_x + static_cast<int>(col);
            if (x >= columns) break;
            DrawnCell& now = shown[static_cast<std::size_t>(row) * width + col];
            if (cells[col] == now || unwritable(row, x)) continue;
            std::size_t gap_bytes = 0;
            for (std::size_t k = last ? *last + 1 : col; k < col; ++k) gap_bytes += cells[k].length;
            if (last && gap_bytes <= kMoveBytes) {
                for (std::size_t k = *last + 1; k < col; ++k) put_cell(cells[k], reversed);
            } else {
                caps.move(frame, row, x);
            }
            put_cell(cells[col], reversed);
            now = cells[col];
            last = col;
        }
    }

    void put_cell(const DrawnCell& cell, bool& reversed) {
        if (cell.reverse != reversed && !caps.rev.empty()) {
            frame += cell.reverse ? caps.rev : caps.sgr0;
            reversed = cell.reverse;
        }
        frame += cell.text();
    }

    bool band_unchanged(const Surface& surface, const CellBand& band, int index) const {
        const std::size_t from = static_cast<std::size_t>(index * band.pixel_rows * kBytesPerRow);
        const std::size_t size = static_cast<std::size_t>(band.pixel_rows * kBytesPerRow);
        return std::memcmp(surface.bits().data() + from, drawn_bits->data() + from, size) == 0;
    }

    bool surface_unchanged(const Surface& surface) const { return surface.bits() == *drawn_bits; }

    void draw_now() {
        if (!draw) return;
        const Surface& surface = machine.video().surface();
        const FontRows* font = machine.video().text_font();
        frame.clear();
        bool whole = clear_first || !drawn_bits || font != drawn_font;
        if (clear_first) {
            clear_screen();
            // A cleared cell shows a plain space already.
            std::fill(shown.begin(), shown.end(), DrawnCell::of(" "));
        }
        int status_row = 1;
        if (mode) {
            const CellGeometry g = geometry(*mode);
            const CellBand band = band_of(*mode);
            const std::size_t per_band = static_cast<std::size_t>(band.cell_rows * g.columns);
            band_cells.resize(per_band);
            bool reversed = false;
            if (is_text_mode(*mode)) {
                // Text is found anywhere on the surface: the cells are made whole, once per change.
                if (whole || !surface_unchanged(surface)) {
                    const std::vector<DrawnCell>& cells =
                        text_cells.render(surface, *mode, charset, font, machine.video().text_pictograms());
                    for (int row = 0; row < g.rows && row < rows; ++row)
                        put_cells(row,
                                  std::span<const DrawnCell>(cells).subspan(static_cast<std::size_t>(row * g.columns),
                                                                            static_cast<std::size_t>(g.columns)),
                                  reversed);
                }
            }
            for (int b = 0; b < band.count && b * band.cell_rows < rows && !is_text_mode(*mode); ++b) {
                if (!whole && band_unchanged(surface, band, b)) continue;
                render_band(surface, *mode, charset, font, b, band_cells);
                for (int sub = 0; sub < band.cell_rows && b * band.cell_rows + sub < rows; ++sub)
                    put_cells(
                        b * band.cell_rows + sub,
                        std::span<const DrawnCell>(band_cells)
                            .subspan(static_cast<std::size_t>(sub * g.columns), static_cast<std::size_t>(g.columns)),
                        reversed);
            }
            if (reversed) frame += caps.sgr0;
            status_row = g.rows;
        } else if (dirty) {
            const CellGeometry g = geometry(CellMode::TextSmall);
            const std::string too_small = "Too small for the display: " + std::to_string(g.columns) + " x " +
                                          std::to_string(g.rows + 1) + " needed";
            put_text(0, 0, too_small);
        }
        if (dirty && rows > status_row) {
            // Under the picture: the status line, our note, the program's console line; where
            // rows are short the console line stays longest, then the status line.
            std::vector<const std::string*> lines{&status};
            if (!note.empty()) lines.push_back(&note);
            if (!console_line.empty()) lines.push_back(&console_line);
            const std::size_t room = static_cast<std::size_t>(rows - status_row);
            if (lines.size() > room && !note.empty()) lines.erase(lines.begin() + 1);
            if (lines.size() > room) lines.erase(lines.begin());
            for (int row = status_row; row < rows && row < status_row + 3; ++row) {
                if (!clear_first) clear_line(row);
                const std::size_t i = static_cast<std::size_t>(row - status_row);
                if (i >= lines.size()) continue;
                const std::string& text = *lines[i];
                // Under the picture's left edge, or further left when that cuts the line short.
                const int x = std::max(0, std::min(origin_x, columns - static_cast<int>(text.size())));
                put_text(row, x, text);
            }
        }
        send(frame);
        clear_first = false;
        dirty = false;
        drawn_version = surface.version();
        drawn_bits = surface.bits();
        drawn_font = font;
        pacer.drawn();
    }

    // What gives the terminal back: plain text, the cursor shown at the start of the bottom
    // row (where a terminal without an alternate screen goes on), keys and screen as they were.
    std::string leaving() const {
        std::string bytes = caps.sgr0;
        caps.move(bytes, rows - 1, 0);
        return bytes + caps.cnorm + caps.rmkx + caps.rmcup;
    }

    // Out to the terminal; what it cannot take yet goes once it has room, and no new frame is
    // made before.
    void send(std::string_view bytes) {
        if (bytes.empty()) return;
        out->write(bytes);
        if (out->waiting() && !watching_output) {
            machine.add_waitable(HostWaitable{out->fd(), POLLOUT, [this](short revents) { on_output_room(revents); }});
            watching_output = true;
        }
    }

    void on_output_room(short) {
        if (!out->flush()) return;
        machine.remove_waitable(out->fd());
        watching_output = false;
        present();
    }
};

std::unique_ptr<Terminal> Terminal::open(Machine& machine, bool draw_surface, std::optional<CellMode> mode,
                                         std::string& error) {
    error.clear();
    if (!isatty(STDOUT_FILENO)) return nullptr;
    std::unique_ptr<Terminal> t(new Terminal(machine, draw_surface, mode, error));
    if (!t->impl_->open) return nullptr;
    return t;
}

Terminal::Terminal(Machine& machine, bool draw_surface, std::optional<CellMode> mode, std::string& error)
    : impl_(std::make_unique<Impl>(machine, draw_surface, mode)) {
    Impl& m = *impl_;
    if (tcgetattr(STDOUT_FILENO, &m.saved_tty) != 0) {
        error = "cannot draw the display: the terminal's settings cannot be read; " + std::string(kDisplayFix);
        return;
    }
    const bool utf8 = user_codeset_is_utf8();
    const char* term = std::getenv("TERM");
    const bool linux_console = term && std::strcmp(term, "linux") == 0;
    m.charset = !utf8 ? Charset::Ascii : linux_console ? Charset::LinuxConsole : Charset::Unicode;
    const std::string term_name = term ? term : "";
    LoadedTerm loaded;
    if (term_name.empty()) {
        error = std::string("cannot draw the display: TERM is not set; ") + kDisplayFix;
    } else {
        loaded = load_term_caps(term_name.c_str(), STDOUT_FILENO);
        if (loaded.lookup == TermLookup::NoEntry) {
            // Over ssh from a terminal this host has no description of: every terminal in use
            // speaks at least the VT100's sequences.
            loaded = load_term_caps("vt100", STDOUT_FILENO);
            if (loaded.lookup == TermLookup::Found) m.note = "TERM=" + term_name + " is unknown here: drawn as a VT100";
            else
                error = "cannot draw the display: the terminal type TERM=" + term_name +
                        " has no terminfo entry here; " + kDisplayFix;
        } else if (loaded.lookup == TermLookup::Unusable) {
            error = "cannot draw the display on the terminal type TERM=" + term_name + "; " + kDisplayFix;
        } else if (loaded.caps.cup.empty()) {
            error =
                "cannot draw the display: the terminal TERM=" + term_name + " cannot move its cursor; " + kDisplayFix;
        }
    }
    if (!error.empty()) return;
    m.caps = std::move(loaded.caps);
    m.description = std::move(loaded.holder);
    m.open = true;
    m.winch = std::make_unique<SignalPipe>(std::initializer_list<int>{SIGWINCH});
    // Keys one at a time without echo; Ctrl-C still interrupts: that is how the terminal
    // program is left. Output is left as it was, so cursor moves mean what they say.
    termios t = m.saved_tty;
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    t.c_lflag |= ISIG;
    t.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(STDOUT_FILENO, TCSANOW, &t);
    if (!m.read_size() && m.caps.described_lines && m.caps.described_columns) {
        m.rows = m.caps.described_lines;  // as described, when the terminal tells no size
        m.columns = m.caps.described_columns;
    }
    const std::string reset = m.leaving();
    m.restore_slot =
        register_restore(STDOUT_FILENO, m.saved_tty, -1, reset.data(), static_cast<unsigned>(reset.size()));
    m.out.emplace(STDOUT_FILENO);
    m.out->write(m.caps.smcup + m.caps.civis + m.caps.smkx);
    m.layout();

    // Keys only from a terminal: stdin from a file or /dev/null would be ready for ever.
    if (isatty(STDIN_FILENO)) m.keys.emplace(machine, STDIN_FILENO);
    if (m.winch->ok())
        machine.add_waitable(HostWaitable{m.winch->read_fd(), POLLIN, [this](short) { impl_->on_resize(); }});
    m.presenting = machine.add_idle_hook([this] { impl_->present(); });
}

Terminal::~Terminal() {
    Impl& m = *impl_;
    m.presenting.reset();
    if (!m.open) return;
    m.pacer.cancel();
    m.keys.reset();
    if (m.winch && m.winch->ok()) m.machine.remove_waitable(m.winch->read_fd());
    if (m.watching_output) m.machine.remove_waitable(m.out->fd());
    m.out->write(m.leaving());
    m.out->drain(kLeavingMs);
    tcsetattr(STDOUT_FILENO, TCSANOW, &m.saved_tty);
    unregister_restore(m.restore_slot);
    m.winch.reset();
}

std::optional<KeyPress> Terminal::poll_key() {
    if (!impl_->keys) return std::nullopt;
    return impl_->keys->next();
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
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            continue;  // bells, spinners' art
        if (m.console_line_ended) {
            m.console_line.clear();
            m.console_line_ended = false;
        }
        if (m.console_line.size() < 200) m.console_line += c;
    }
    m.dirty = true;
}

}  // namespace pc::host
