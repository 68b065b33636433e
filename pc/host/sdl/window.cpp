// The display in an SDL2 window: the surface scaled by whole pixels into a frame buffer that
// is copied to the window's own surface (no renderer: crisp pixels, little work per frame).
#include "pc/host/window.h"

#include <SDL2/SDL.h>
#include <poll.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "pc/host/frame_pacer.h"
#include "pc/host/sdl/sdl_subsystem.h"
#include "pc/host/sdl/window_keys.h"
#include "pc/host/sdl/x11_connection.h"
#include "pc/machine.h"
#include "pc/run.h"

namespace pc::host {
namespace {

constexpr std::size_t kKeyBuffer = 32;
constexpr int kInterruptStatus = 128 + SIGINT;  // what Ctrl-C in a terminal gives
constexpr int kClosedStatus = 0;                // closing the window is the user quitting

struct Colours {
    Uint32 ink, paper, frame;
};

Colours colours(WindowTheme theme) {
    // 0xRRGGBB: a reflective LCD's dark segments on grey-green, or black on white.
    if (theme == WindowTheme::Mono) return {0x000000, 0xFFFFFF, 0xFFFFFF};
    return {0x1F2A22, 0xA9B889, 0x7E8A66};
}

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { sdl().FreeSurface(s); }
};
struct WindowFree {
    void operator()(SDL_Window* w) const { sdl().DestroyWindow(w); }
};

}  // namespace

struct Window::Impl {
    Machine& machine;
    WindowSettings settings;
    SdlSubsystem video{SDL_INIT_VIDEO};
    std::unique_ptr<SDL_Window, WindowFree> window;
    std::unique_ptr<SDL_Surface, SurfaceFree> frame;  // the surface at the scale drawn
    int scale = 0;
    int x11_fd = -1;
    IdleHook presenting;  // draws when the program is about to wait
    bool dirty = true;    // the whole window needs drawing
    std::uint64_t drawn_version = 0;
    std::array<std::uint8_t, Surface::kWidth * Surface::kHeight / 8> shown{};  // the surface as drawn
    FramePacer pacer{machine, [this] { render(); }};
    std::optional<Micros> last_pump;
    std::deque<KeyPress> keys;

    Impl(Machine& m, const WindowSettings& s) : machine(m), settings(s) {}

    void push(const KeyPress& k) {
        if (keys.size() < kKeyBuffer) keys.push_back(k);
    }

    // Handles the events queued (after reading the window system when `pump`); may end the run.
    void take_events(bool pump = true) {
        if (pump) {
            sdl().PumpEvents();
            last_pump = machine.now();
        }
        SDL_Event e;
        while (sdl().PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(e);
    }

    void handle(const SDL_Event& e) {
        switch (e.type) {
        case SDL_QUIT: terminate_process(kClosedStatus);
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) terminate_process(kClosedStatus);
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                e.window.event == SDL_WINDOWEVENT_RESTORED)
                dirty = true;
            return;
        case SDL_KEYDOWN:
            if ((e.key.keysym.mod & KMOD_CTRL) && e.key.keysym.sym == SDLK_c) terminate_process(kInterruptStatus);
            if (auto k = key_from_sdl(e.key.keysym.sym)) push(*k);
            return;
        case SDL_TEXTINPUT: keys_from_text(e.text.text, [this](const KeyPress& k) { push(k); }); return;
        default: return;
        }
    }

    // With the X11 connection watched, the window system is read when it has something (and
    // after a frame, which may have read events off the connection); else at every wake-up.
    void present() {
        take_events(x11_fd < 0);
        if (render()) take_events();
    }

    bool render() {
        const Surface& surface = machine.video().surface();
        if (!dirty && surface.version() == drawn_version) return false;
        if (!pacer.ready()) return false;
        draw(surface);
        drawn_version = surface.version();
        dirty = false;
        pacer.drawn();
        return true;
    }

    // The whole window after a resize or expose; otherwise only the band of rows that changed.
    void draw(const Surface& surface) {
        SDL_Surface* target = sdl().GetWindowSurface(window.get());
        if (!target) return;
        const int fit = std::min(target->w / Surface::kWidth, target->h / Surface::kHeight);
        const int s = std::max(1, fit);
        bool whole = dirty;
        if (!frame || s != scale) {
            frame.reset(sdl().CreateRGBSurfaceWithFormat(0, Surface::kWidth * s, Surface::kHeight * s, 32,
                                                         SDL_PIXELFORMAT_RGB888));
            if (!frame) return;
            scale = s;
            whole = true;
        }
        constexpr int kRowBytes = Surface::kWidth / 8;
        const auto& bits = surface.bits();
        int first = whole ? 0 : Surface::kHeight, last = whole ? Surface::kHeight - 1 : -1;
        for (int y = 0; !whole && y < Surface::kHeight; ++y)
            if (std::memcmp(&bits[std::size_t(y * kRowBytes)], &shown[std::size_t(y * kRowBytes)], kRowBytes) != 0) {
                first = std::min(first, y);
                last = y;
            }
        if (first > last) return;
        shown = bits;

        const Colours c = colours(settings.theme);
        std::vector<Uint32> row(static_cast<std::size_t>(frame->w));
        auto* pixels = static_cast<std::uint8_t*>(frame->pixels);
        for (int y = first; y <= last; ++y) {
            for (int x = 0; x < Surface::kWidth; ++x)
                std::fill_n(row.begin() + x * s, s, surface.pixel(x, y) ? c.ink : c.paper);
            for (int k = 0; k < s; ++k)
                std::memcpy(pixels + static_cast<std::ptrdiff_t>(y * s + k) * frame->pitch, row.data(),
                            row.size() * sizeof(Uint32));
        }
        const int x0 = (target->w - frame->w) / 2, y0 = (target->h - frame->h) / 2;
        if (whole && (x0 > 0 || y0 > 0)) {
            sdl().FillRect(target, nullptr,
                           sdl().MapRGB(target->format, Uint8(c.frame >> 16), Uint8(c.frame >> 8), Uint8(c.frame)));
        }
        SDL_Rect band{0, first * s, frame->w, (last - first + 1) * s};
        SDL_Rect where{x0, y0 + band.y, band.w, band.h};
        sdl().UpperBlit(frame.get(), &band, target, &where);
        if (whole) sdl().UpdateWindowSurface(window.get());
        else sdl().UpdateWindowSurfaceRects(window.get(), &where, 1);
    }

    // On X11 the connection can be waited on, so a key wakes the idle wait at once; elsewhere
    // events are taken at each wake-up (the tick comes at least 18 times a second).
    void watch_connection() {
        x11_fd = x11_connection_fd(window.get());
        if (x11_fd < 0) return;
        // Removed by the destructor, before anything it uses goes.
        machine.add_waitable(HostWaitable{x11_fd, POLLIN, [this](short) { take_events(); }});
    }
};

bool window_built() { return true; }

std::unique_ptr<Window> Window::open(Machine& machine, const WindowSettings& settings, std::string& error) {
    std::unique_ptr<Window> w(new Window(machine, settings));
    Impl& m = *w->impl_;
    if (!m.video.ok()) {
        error = m.video.error();
        return nullptr;
    }
    // With no display server to talk to, SDL falls back on a driver that draws nowhere; that
    // is a window only when asked for by name (tests).
    const char* driver = sdl().GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(asked && strcasecmp(asked, driver) == 0)) {
        const char* display = std::getenv("DISPLAY");
        error = std::string("no display server answered (DISPLAY=") + (display ? display : "") + ")";
        return nullptr;
    }
    const int s = std::clamp(settings.scale, 1, 16);
    m.window.reset(sdl().CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                      Surface::kWidth * s, Surface::kHeight * s, SDL_WINDOW_RESIZABLE));
    if (!m.window) {
        error = sdl().GetError();
        return nullptr;
    }
    sdl().SetWindowMinimumSize(m.window.get(), Surface::kWidth, Surface::kHeight);
    sdl().StartTextInput();
    m.watch_connection();
    Impl* impl = w->impl_.get();
    m.presenting = machine.add_idle_hook([impl] { impl->present(); });
    m.present();
    return w;
}

Window::Window(Machine& machine, const WindowSettings& settings) : impl_(std::make_unique<Impl>(machine, settings)) {}

Window::~Window() {
    Impl& m = *impl_;
    m.presenting.reset();
    m.pacer.cancel();
    if (m.x11_fd >= 0) m.machine.remove_waitable(m.x11_fd);
    if (m.window) sdl().StopTextInput();
}

std::optional<KeyPress> Window::poll_key() {
    Impl& m = *impl_;
    // Programs ask often; the window system is read again only when time has moved on.
    if (m.keys.empty()) m.take_events(!m.last_pump || m.machine.now() != *m.last_pump);
    if (m.keys.empty()) return std::nullopt;
    KeyPress k = m.keys.front();
    m.keys.pop_front();
    return k;
}

void Window::present() { impl_->present(); }

SDL_Window* Window::sdl_window() const { return impl_->window.get(); }

int Window::scale() const { return impl_->scale; }

}  // namespace pc::host
