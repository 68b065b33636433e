// Everything the program keeps for one run, owned by program_main.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "pc/cpu.h"
#include "pc/machine.h"
#include "quendal/core/dispatcher.h"
#include "quendal/core/message_table.h"
#include "quendal/core/screen_stack.h"
#include "quendal/core/soft_timer.h"
#include "quendal/receiver/receiver.h"
#include "quendal/screens/date_time_state.h"
#include "quendal/screens/home_state.h"
#include "quendal/screens/output_ports.h"
#include "quendal/screens/position.h"
#include "quendal/screens/satellite_state.h"
#include "quendal/ui/display.h"
#include "quendal/ui/ui_receiver_hooks.h"
#include "quendal/ui/ui_state.h"

namespace quendal {

// Ways for a caller (tests, tools) to watch or stand in for parts of a run.
struct RunHooks {
    // Called once start-up has finished, before the dispatcher runs its first screen.
    std::function<void(struct App&)> after_startup;
    // When set, every sentence the program sends to the receiver goes here instead of the
    // serial link; the result is the send's code (0 = sent).
    std::function<int(std::string_view sentence)> send;
    // Screens that run in place of the table's entries with the same number (tests of the
    // core stand in for the receiver start-up this way).
    std::vector<ScreenEntry> screens;
};

struct App {
    explicit App(pc::Machine& m, RunHooks h = {}) : machine(m), hooks(std::move(h)), receiver_hooks(*this) {}
    // A run that ends early (the platform ends it) still gives its interrupts back.
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    pc::Machine& machine;
    RunHooks hooks;

    ScreenStack screens;
    MessageTable messages;
    SoftTimers timers;
    Display display;
    UiState ui;   // pending key, open notices, progress, status column
    HomeState home;   // the home screen's icons, highlight and list to reopen
    PositionScreenState position_screen;   // the position screen's page and what it last showed
    SatelliteState satellites;   // satellite list slots, bar graph blocks while it runs
    DateTimeState date_time;     // date-and-time screen timers and reply flag
    OutputPortsState output_ports;   // the output-ports screen's port settings

    pc::InterruptVector saved_timer_vector;
    bool tick_handler_installed = false;

    // The receiver link, made once the serial port is chosen (start-up step 7).
    UiReceiverHooks receiver_hooks;          // before the link, which points at them
    std::unique_ptr<Receiver> receiver;
    pc::InterruptVector link_vector_before;   // the port's vector before the link took it

    std::int16_t on_handheld = 1;      // 0 when the desktop marker file exists
    std::int16_t com_port_index = 1;   // 0 first serial port, 1 second

    // Start values of settings that later screens own.
    std::int16_t bar_channel_choice = 7;     // channel bar graph: count choice
    std::int16_t bar_display_mode = 1;       // channel bar graph: elevation
    std::int16_t low_supply_threshold = 90;  // tenths of a volt
};

// Message k of the language file ("" outside the table).
inline const char* msg(const App& app, int k) { return app.messages.text(k); }

}  // namespace quendal
