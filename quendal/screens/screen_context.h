// What the screens keep for one run, and how the dispatcher knows a screen: its number, the
// function that runs it and what it does with each kind of sentence while it is in front.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "quendal/receiver/dispatcher.h"
#include "quendal/screens/date_time_state.h"
#include "quendal/screens/home_state.h"
#include "quendal/screens/output_ports_state.h"
#include "quendal/screens/position_state.h"
#include "quendal/screens/satellite_state.h"
#include "quendal/ui/ui_context.h"

namespace quendal {

// What the GGA view shows of each of its five lines.
struct GgaViewState {
    bool redraw = false;  // the next sentence repaints every character
    std::array<std::array<char, 30>, 5> lines{};
};

struct ScreenContext : UiContext {
    using UiContext::UiContext;

    HomeState home;                       // the home screen's icons, highlight and list to reopen
    PositionScreenState position_screen;  // the position screen's page and what it last showed
    SatelliteState satellites;            // satellite list slots, bar graph blocks while it runs
    DateTimeState date_time;              // date-and-time screen timers and reply flag
    OutputPortsState output_ports;        // the output-ports screen's port settings
    GgaViewState gga_view;

    // Start values of settings that the channel bar graph owns.
    std::int16_t bar_channel_choice = 7;  // count choice
    std::int16_t bar_display_mode = 1;    // elevation
};

// A screen draws itself, runs its key loop, changes the stack and returns.
using ScreenFunction = void (*)(ScreenContext&);
// Brings the screen in front up to date after a sentence of one kind was decoded.
using ScreenUpdater = void (*)(ScreenContext&);

struct SentenceUpdater {
    SentenceKind kind;
    ScreenUpdater update;
};

struct ScreenEntry {
    ScreenId id;
    ScreenFunction run;
    std::span<const SentenceUpdater> updaters = {};  // none: the screen shows nothing live
};

}  // namespace quendal
