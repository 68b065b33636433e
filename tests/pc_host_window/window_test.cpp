// The desktop window on SDL's offscreen driver (no display server): its pixels are the surface
// at the scale, on resize the largest whole scale that fits, centred; the keys it is sent reach
// the program as the terminal's do; closing it ends the run as quitting does, Ctrl-C in it as
// an interrupt.
#include <gtest/gtest.h>

#ifdef PC_HOST_SDL
#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/host/host_main.h"
#include "pc/host/window.h"
#include "pc/machine.h"
#include "pc/run.h"

namespace pc::host {
namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
};

// Something on every part of the surface: a border, a diagonal, a filled block.
void draw_pattern(Video& v) {
    v.rectangle(0, 0, Surface::kWidth - 1, Surface::kHeight - 1, false);
    v.line(0, 0, 63, 63);
    v.rectangle(100, 10, 130, 40, true);
    v.surface().set_pixel(238, 62, true);
}

Uint32 window_pixel(SDL_Window* w, int x, int y) {
    SDL_Surface* s = SDL_GetWindowSurface(w);
    Uint8 r = 0, g = 0, b = 0;
    const auto* row = static_cast<const Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
    Uint32 p = 0;
    std::memcpy(&p, row + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
    SDL_GetRGB(p, s->format, &r, &g, &b);
    return Uint32(r) << 16 | Uint32(g) << 8 | b;
}

// Every window pixel in the picture is the ink or paper colour of its surface pixel.
void expect_picture(SDL_Window* w, const Surface& surface, int scale, int x0, int y0) {
    const Uint32 ink = window_pixel(w, x0, y0);  // (0, 0) is ink: the border
    int wrong = 0;
    std::optional<Uint32> paper;
    for (int y = 0; y < Surface::kHeight * scale; ++y)
        for (int x = 0; x < Surface::kWidth * scale; ++x) {
            const Uint32 p = window_pixel(w, x0 + x, y0 + y);
            if (surface.pixel(x / scale, y / scale)) {
                wrong += p != ink;
            } else {
                if (!paper) paper = p;
                wrong += p != *paper;
            }
        }
    EXPECT_EQ(wrong, 0) << "scale " << scale;
    EXPECT_NE(paper.value_or(ink), ink);
}

TEST_F(WindowTest, PixelsAreTheSurfaceAtTheScaleInEitherTheme) {
    struct Case {
        int scale;
        WindowTheme theme;
        Uint32 ink;
    };
    for (const Case& c : {Case{1, WindowTheme::Mono, 0x000000}, Case{4, WindowTheme::Lcd, 0x1F2A22},
                          Case{3, WindowTheme::Lcd, 0x1F2A22}}) {
        Machine machine;
        draw_pattern(machine.video());
        std::string error;
        auto w = Window::open(machine, {c.scale, c.theme, "test"}, error);
        ASSERT_TRUE(w) << error;
        int width = 0, height = 0;
        SDL_GetWindowSize(w->sdl_window(), &width, &height);
        EXPECT_EQ(width, Surface::kWidth * c.scale);
        EXPECT_EQ(height, Surface::kHeight * c.scale);
        EXPECT_EQ(w->scale(), c.scale);
        EXPECT_EQ(window_pixel(w->sdl_window(), 0, 0), c.ink);
        expect_picture(w->sdl_window(), machine.video().surface(), c.scale, 0, 0);
    }
}

// Idle waits on the virtual clock until the next frame has been drawn.
void let_frame_pass(Machine& machine) {
    const Micros start = machine.now();
    while (machine.now() - start < kMicrosPerSecond / 10) machine.idle();
}

TEST_F(WindowTest, RedrawsWhatChangedAndKeepsTheAspectOnResize) {
    Machine machine;
    draw_pattern(machine.video());
    std::string error;
    auto w = Window::open(machine, {2, WindowTheme::Lcd, "test"}, error);
    ASSERT_TRUE(w) << error;
    SDL_Window* sw = w->sdl_window();
    // A change shows once the frame interval has passed (the presenter's own event on the clock).
    machine.video().rectangle(150, 20, 160, 30, true);
    let_frame_pass(machine);
    expect_picture(sw, machine.video().surface(), 2, 0, 0);

    struct Case {
        int width, height, scale;
    };
    for (const Case& c : {Case{1000, 400, 4}, Case{500, 300, 2}, Case{2000, 200, 3}, Case{240, 64, 1}}) {
        SDL_SetWindowSize(sw, c.width, c.height);
        let_frame_pass(machine);
        EXPECT_EQ(w->scale(), c.scale) << c.width << "x" << c.height;
        SDL_Surface* s = SDL_GetWindowSurface(sw);
        ASSERT_EQ(s->w, c.width);
        expect_picture(sw, machine.video().surface(), c.scale, (c.width - Surface::kWidth * c.scale) / 2,
                       (c.height - Surface::kHeight * c.scale) / 2);
    }
}

SDL_Event key_down(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    return e;
}

// A program that reads `count` keys through the BIOS and gives back their names' presses.
std::vector<KeyPress> keys_read(Machine& machine, std::size_t count, int& status) {
    std::vector<KeyPress> got;
    status = pc::run(
        machine,
        [&](Machine& m, const std::vector<std::string>&) {
        while (got.size() < count) got.push_back(m.keyboard().read_key());
        return 0;
        },
        {});
    return got;
}

TEST_F(WindowTest, KeysSentToTheWindowReachTheProgramAsTheTerminalsDo) {
    Machine machine;
    std::string error;
    auto w = Window::open(machine, {1, WindowTheme::Lcd, "test"}, error);
    ASSERT_TRUE(w) << error;
    machine.keyboard().attach(*w);
    struct Case {
        SDL_Event event;
        std::vector<const char*> keys;
    };
    const std::vector<Case> cases = {
        // clang-format off
        {key_down(SDLK_F1), {"F1"}},       {key_down(SDLK_F4), {"F4"}},
        {key_down(SDLK_UP), {"Up"}},       {key_down(SDLK_RIGHT), {"Right"}},
        // clang-format on
        {key_down(SDLK_PAGEDOWN), {"PgDn"}},
        {key_down(SDLK_PAGEUP), {"PgUp"}},
        {key_down(SDLK_ESCAPE), {"Esc"}},
        {key_down(SDLK_RETURN), {"Enter"}},
        {key_down(SDLK_KP_ENTER), {"Enter"}},
        {key_down(SDLK_DELETE), {"Del"}},
        {key_down(SDLK_BACKSPACE), {"Backspace"}},
        {key_down(SDLK_a), {}},  // a printable key comes as text, once
        {text("7aZ+-."), {"7", "a", "Z", "+", "-", "."}},
        {text("\xC3\xA9"), {}},  // no such key on the keypad
    };
    std::vector<KeyPress> want;
    for (const Case& c : cases) {
        SDL_Event e = c.event;
        SDL_PushEvent(&e);
        for (const char* k : c.keys) want.push_back(*key_from_name(k));
    }
    int status = -1;
    const std::vector<KeyPress> got = keys_read(machine, want.size(), status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i], want[i]) << "key " << i << ": ascii " << int(got[i].ascii) << " scan " << int(got[i].scan);
    machine.keyboard().detach(*w);
}

TEST_F(WindowTest, ClosingTheWindowEndsTheRunAsQuittingAndCtrlCInItAsAnInterrupt) {
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    const std::pair<SDL_Event, int> cases[] = {{close, 0}, {quit, 0}, {key_down(SDLK_c, KMOD_LCTRL), 130}};
    for (auto [e, want] : cases) {
        Machine machine;
        std::string error;
        auto w = Window::open(machine, {1, WindowTheme::Lcd, "test"}, error);
        ASSERT_TRUE(w) << error;
        machine.keyboard().attach(*w);
        SDL_PushEvent(&e);
        int status = -1;
        keys_read(machine, 1, status);
        EXPECT_EQ(status, want) << e.type;
        machine.keyboard().detach(*w);
    }
}

// The whole host: --display=window opens the window with the program's title, and closing it
// ends the program with status 0; the window is gone afterwards.
TEST_F(WindowTest, HostMainRunsTheProgramInTheWindowUntilItIsClosed) {
    ProgramInfo info;
    info.name = "prog";
    info.version = "1.0";
    info.default_display = "none";
    std::string title;
    const ProgramMain program = [&](Machine& m, const std::vector<std::string>&) {
        SDL_Window* w = SDL_GetWindowFromID(1);
        for (Uint32 id = 1; !w && id < 100; ++id) w = SDL_GetWindowFromID(id);
        if (w) title = SDL_GetWindowTitle(w);
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&e);
        for (;;) {
            if (m.keyboard().key_waiting()) m.keyboard().read_key();
            m.idle();
        }
        return 0;
    };
    std::vector<std::string> args = {"prog", "--display=window", "--scale=2", "--com2=pty"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    EXPECT_EQ(host_main(static_cast<int>(argv.size()), argv.data(), info, program), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(title.rfind("prog \u2014 COM2: /dev/pts/", 0), 0u) << title;
    EXPECT_NE(out.find(title.substr(title.find("COM2"))), std::string::npos) << out;
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

// --display=auto: the window when a display server is named (stdout is not a terminal under
// the test runner), else the terminal, which is nothing without one.
TEST_F(WindowTest, AutoTakesTheWindowOnlyWhenADisplayServerIsNamed) {
    ProgramInfo info;
    info.name = "prog";
    info.version = "1.0";
    info.default_display = "auto";
    const char* saved = std::getenv("DISPLAY");
    const std::string saved_display = saved ? saved : "";
    const char* saved_wayland_env = std::getenv("WAYLAND_DISPLAY");
    const std::string saved_wayland = saved_wayland_env ? saved_wayland_env : "";
    unsetenv("WAYLAND_DISPLAY");
    for (const bool named : {false, true}) {
        if (named) setenv("DISPLAY", ":99", 1);
        else unsetenv("DISPLAY");
        bool had_window = false;
        const ProgramMain program = [&](Machine&, const std::vector<std::string>&) {
            had_window = SDL_WasInit(SDL_INIT_VIDEO) != 0;
            return 0;
        };
        std::vector<std::string> args = {"prog", "--com2=none"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        EXPECT_EQ(host_main(static_cast<int>(argv.size()), argv.data(), info, program), 0);
        EXPECT_EQ(had_window, named);
    }
    if (saved) setenv("DISPLAY", saved_display.c_str(), 1);
    else unsetenv("DISPLAY");
    if (saved_wayland_env) setenv("WAYLAND_DISPLAY", saved_wayland.c_str(), 1);
}

}  // namespace
}  // namespace pc::host
#endif
