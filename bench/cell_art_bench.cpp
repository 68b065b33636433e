// The terminal presenter's cost per frame: host time to turn a full 240 x 64 screen (quendal's
// font, every character cell holding a glyph or a picture) into terminal cells, per mode, as
// a new presentation does (at a resize); and one band of a pixel mode, all a frame converts
// when only one strip of the screen changed (the clock on the home screen). A frame is drawn
// at most 30 times a second and only when the screen changed.
//
// And, in one run, the work the terminal does for a minute of quendal's channel bars screen
// (the frames recorded from quendal against the simulated receiver's moving sky, on the
// virtual clock, played over and over as one long run): 80 x 24 text, each change made into
// cells as the terminal makes it (the text found anywhere, the rows whose pixels changed made
// again), against 130 x 40 quadrants, each change's changed bands converted. Both count the
// cells that changed, about what the terminal then writes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "pc/host/cell_art.h"
#include "pc/host/key_script.h"
#include "pc/host/posix_files.h"
#include "pc/host/text_cells.h"
#include "pc/machine.h"
#include "pc/null_modem.h"
#include "pc/peer.h"
#include "pc/run.h"
#include "pc/video.h"
#include "peers/receiver/sim_receiver.h"
#include "quendal/app/program.h"
#include "quendal/ui/font.h"

namespace {

// Half the cells hold a glyph (some inverted), the other half a pattern no glyph matches.
pc::Surface busy_screen(const pc::FontRows& font) {
    pc::Surface s;
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 30; ++col) {
            const bool glyph = (row + col) % 2 == 0;
            const auto& rows = font[static_cast<std::size_t>('A' + (row * 30 + col) % 26)];
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    const bool ink = glyph ? ((rows[static_cast<std::size_t>(y)] >> (7 - x)) & 1) != (col % 3 == 0)
                                           : (x * y + col) % 5 == 0;
                    s.set_pixel(col * 8 + x, row * 8 + y, ink);
                }
        }
    return s;
}

void render(benchmark::State& state, pc::host::CellMode mode, pc::host::Charset charset) {
    const pc::FontRows font = quendal::program_font();
    const pc::Surface screen = busy_screen(font);
    std::vector<pc::host::DrawnCell> cells;  // reused, as the terminal does
    for (auto _ : state) {
        pc::host::render_cells(screen, mode, charset, &font, cells);
        benchmark::DoNotOptimize(cells.data());
    }
}

void render_one_band(benchmark::State& state, pc::host::CellMode mode, pc::host::Charset charset) {
    const pc::FontRows font = quendal::program_font();
    const pc::Surface screen = busy_screen(font);
    const pc::host::CellBand band = pc::host::band_of(mode);
    std::vector<pc::host::DrawnCell> cells(static_cast<std::size_t>(band.cell_rows * pc::host::geometry(mode).columns));
    for (auto _ : state) {
        pc::host::render_band(screen, mode, charset, &font, band.count / 2, cells);
        benchmark::DoNotOptimize(cells.data());
    }
}

std::bitset<256> program_pictograms() {
    std::bitset<256> codes;
    for (const quendal::ProgramGlyph& g : quendal::kProgramGlyphs) codes.set(g.code);
    return codes;
}

// A minute of the channel bars screen: every surface quendal showed while it waited there.
const std::vector<pc::Surface>& channel_bars_frames() {
    static const std::vector<pc::Surface> frames = [] {
        std::vector<pc::Surface> out;
        const std::filesystem::path drive = std::filesystem::temp_directory_path() / "quendal-cell-art-bench";
        std::filesystem::create_directories(drive);
        std::filesystem::copy_file(std::filesystem::path(SOURCE_ROOT) / "data/drive_c/vidav.lan", drive / "vidav.lan",
                                   std::filesystem::copy_options::overwrite_existing);
        pc::Machine machine;
        machine.dos().use_files(std::make_shared<pc::host::PosixFiles>());
        machine.dos().map_drive('C', drive.string());
        machine.console().capture(true);
        machine.video().set_text_font(quendal::program_font());
        machine.set_time_limit(200 * pc::kMicrosPerSecond);
        peers::receiver::SimConfig config;
        config.moving_constellation = true;
        auto& cable = machine.adopt(std::make_unique<pc::NullModem>(machine.scheduler(), machine.clock()));
        auto& sim = machine.adopt(std::make_unique<peers::receiver::SimReceiver>(config));
        machine.adopt(std::make_unique<pc::InProcessPeer>(machine.scheduler(), machine.clock(), cable.b(), sim));
        machine.install_uart(1, &cable.a());
        std::string error;
        auto script = pc::host::parse_key_script(
            "idle\ntype 4\nwait 1\nDown\nEnter\nwait 3\nPgDn\nwait 5\nsnap bars\nwait 60\n", error);
        pc::host::KeyScript keys(machine, std::move(*script));
        bool on_bars = false;
        keys.snap = [&](const std::string&) { on_bars = true; };
        machine.keyboard().attach(keys);
        machine.keyboard().on_waiting_for_key = [&] {
            const pc::Surface& now = machine.video().surface();
            if (on_bars && (out.empty() || !(out.back() == now))) out.push_back(now);
        };
        pc::run(machine, [](pc::Machine& m, const std::vector<std::string>& a) { return quendal::program_main(m, a); },
                {});
        machine.keyboard().detach(keys);
        std::filesystem::remove_all(drive);
        return out;
    }();
    return frames;
}

// Cells of `now` that differ from `shown`, which then shows them.
std::size_t changed_cells(const std::vector<pc::host::DrawnCell>& now, std::vector<pc::host::DrawnCell>& shown) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < now.size(); ++i)
        if (!(now[i] == shown[i])) {
            shown[i] = now[i];
            ++n;
        }
    return n;
}

// The text presentation through the minute, as the terminal draws it (80 x 24).
void channel_bars_text(benchmark::State& state) {
    const std::vector<pc::Surface>& frames = channel_bars_frames();
    const pc::FontRows font = quendal::program_font();
    const std::bitset<256> pictograms = program_pictograms();
    std::size_t cells = 0;
    pc::host::TextCells text;  // one for the run, as the terminal keeps it
    std::vector<pc::host::DrawnCell> shown(60 * 16);
    for (auto _ : state) {
        for (const pc::Surface& frame : frames)
            cells += changed_cells(
                text.render(frame, pc::host::CellMode::Text, pc::host::Charset::Unicode, &font, pictograms), shown);
    }
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["cells_per_run"] =
        benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kAvgIterations);
}

// Quadrant pictures through the same minute (130 x 40): the bands whose pixels changed.
void channel_bars_quadrants(benchmark::State& state) {
    const std::vector<pc::Surface>& frames = channel_bars_frames();
    const pc::FontRows font = quendal::program_font();
    const pc::host::CellMode mode = pc::host::CellMode::Quadrants;
    const pc::host::CellBand band = pc::host::band_of(mode);
    const int columns = pc::host::geometry(mode).columns;
    std::size_t cells = 0;
    std::vector<pc::host::DrawnCell> shown(static_cast<std::size_t>(columns * band.count * band.cell_rows));
    std::vector<pc::host::DrawnCell> band_cells(static_cast<std::size_t>(band.cell_rows * columns));
    const pc::Surface* last = nullptr;  // the frame drawn last, over the whole run
    for (auto _ : state) {
        for (const pc::Surface& frame : frames) {
            for (int b = 0; b < band.count; ++b) {
                const std::size_t from = static_cast<std::size_t>(b * band.pixel_rows * pc::Surface::kWidth / 8);
                const std::size_t size = static_cast<std::size_t>(band.pixel_rows * pc::Surface::kWidth / 8);
                if (last && std::memcmp(frame.bits().data() + from, last->bits().data() + from, size) == 0) continue;
                pc::host::render_band(frame, mode, pc::host::Charset::Unicode, &font, b, band_cells);
                for (std::size_t i = 0; i < band_cells.size(); ++i) {
                    pc::host::DrawnCell& s = shown[static_cast<std::size_t>(b) * band_cells.size() + i];
                    if (!(s == band_cells[i])) {
                        s = band_cells[i];
                        ++cells;
                    }
                }
            }
            last = &frame;
        }
    }
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["cells_per_run"] =
        benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kAvgIterations);
}

using pc::host::CellMode;
using pc::host::Charset;
BENCHMARK_CAPTURE(render, quadrants, CellMode::Quadrants, Charset::Unicode);
BENCHMARK_CAPTURE(render, braille, CellMode::Braille, Charset::Unicode);
BENCHMARK_CAPTURE(render, text_unicode, CellMode::Text, Charset::Unicode);
BENCHMARK_CAPTURE(render, text_small_unicode, CellMode::TextSmall, Charset::Unicode);
BENCHMARK_CAPTURE(render, text_ascii, CellMode::Text, Charset::Ascii);
BENCHMARK_CAPTURE(render_one_band, quadrants, CellMode::Quadrants, Charset::Unicode);
BENCHMARK(channel_bars_text)->Unit(benchmark::kMillisecond);
BENCHMARK(channel_bars_quadrants)->Unit(benchmark::kMillisecond);

}  // namespace
