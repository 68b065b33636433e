// Start-up, dispatching and shut-down.
#include "quendal/app/program.h"

#include <cstdlib>

#include "pc/run.h"
#include "quendal/app/dispatcher.h"
#include "quendal/core/fatal.h"
#include "quendal/core/handheld.h"
#include "quendal/core/receiver_commands.h"
#include "quendal/ui/font.h"

namespace quendal {

namespace {

constexpr const char* kDesktopMarker = "c:\\Desktop.$$$";

// A language file that cannot be used: say why on the console, wait for a key, leave.
[[noreturn]] void language_file_failure(App& app, std::int16_t code) {
    if (code == kLanguageNotGood) app.machine.console().write("\nThe language file is not good\n");
    else if (code == kLanguageNotFound) app.machine.console().write("\nLanguage file is not found\n");
    app.machine.keyboard().read_key();
    restore_tick_handler(app);
    pc::terminate_process(kExitFailure);
}

void start_up(App& app, const std::vector<std::string>& args) {
    pc::Machine& machine = app.machine;
    install_tick_handler(app);
    machine.dos().setenv("TZ", "KVR0");  // local time is UTC

    // The desktop marker file says the program runs on a PC, not on the handheld.
    const int marker = machine.dos().open(kDesktopMarker, pc::OpenMode::Read);
    if (marker >= 0) {
        machine.dos().close(marker);
        app.on_handheld = 0;
    } else {
        app.on_handheld = 1;
    }

    // The font, then the texts of the language file.
    set_display_font(app.display, program_font());
    if (!app.messages.allocate(machine.dos())) fatal_out_of_memory(app);
    const std::int16_t loaded = load_messages(machine.dos(), app.messages, 1);
    if (loaded != kLanguageLoaded) language_file_failure(app, loaded);

    handheld_setup(app);
    app.com_port_index = choose_com_port(args);
    open_receiver_link(app);

    // A blank display with the right and bottom edges drawn.
    pc::Video& video = machine.video();
    video.surface().clear();
    video.set_line_style(0xFFFF);
    video.set_fill_mask({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    video.line(240, 0, 240, 64);
    video.line_to(0, 64);

    // Start values of the settings that screens keep for the run.
    app.bar_channel_choice = 7;
    app.bar_display_mode = 1;
    app.low_supply_threshold = 90;

    video.line(225, 5, 225, 64);  // the status column's left edge

    // Start-up runs first, the home screen after it.
    app.screens.clear();
    app.screens.push(Screen::Home);
    app.screens.push(Screen::Startup);
}

}  // namespace

std::int16_t choose_com_port(const std::vector<std::string>& args) {
    if (args.size() == 1 && std::atoi(args[0].c_str()) == 1) return 0;
    return 1;
}

int program_main(pc::Machine& machine, const std::vector<std::string>& args) {
    return program_main(machine, args, RunHooks{});
}

int program_main(pc::Machine& machine, const std::vector<std::string>& args, RunHooks hooks) {
    App app(machine, std::move(hooks));
    start_up(app, args);
    if (app.hooks.after_startup) app.hooks.after_startup(app);
    run_dispatcher(app);
    screen_dissolve(app);
    exit_program(app, kExitNormal);
}

}  // namespace quendal
