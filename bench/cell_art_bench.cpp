// The terminal presenter's cost per frame: host time to turn a full 240 x 64 screen (quendal's
// font, every character cell holding a glyph or a picture) into terminal cells, per mode; and
// one band of it, all a frame converts when only one strip of the screen changed (the clock
// on the home screen). A frame is drawn at most 30 times a second and only when the screen
// changed.
#include <benchmark/benchmark.h>

#include "pc/host/cell_art.h"
#include "pc/video.h"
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
    std::vector<pc::host::DrawnCell> cells;   // reused, as the terminal does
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

using pc::host::Charset;
using pc::host::CellMode;
BENCHMARK_CAPTURE(render, quadrants, CellMode::Quadrants, Charset::Unicode);
BENCHMARK_CAPTURE(render, braille, CellMode::Braille, Charset::Unicode);
BENCHMARK_CAPTURE(render, text_unicode, CellMode::Text, Charset::Unicode);
BENCHMARK_CAPTURE(render, text_small_unicode, CellMode::TextSmall, Charset::Unicode);
BENCHMARK_CAPTURE(render, text_ascii, CellMode::Text, Charset::Ascii);
BENCHMARK_CAPTURE(render_one_band, quadrants, CellMode::Quadrants, Charset::Unicode);
BENCHMARK_CAPTURE(render_one_band, text_unicode, CellMode::Text, Charset::Unicode);

}  // namespace
