// Start-up, dispatching and shut-down.
#include "quendal/core/program.h"

#include <cstdlib>
#include <random>

#include "pc/run.h"
#include "quendal/core/dispatcher.h"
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
    install_tick_handler(app);                          // 1
    machine.dos().setenv("TZ", "KVR0");                 // 2: local time is UTC
    const int marker = machine.dos().open(kDesktopMarker, pc::OpenMode::Read);   // 3
    if (marker >= 0) {
        machine.dos().close(marker);
        app.on_handheld = 0;
    } else {
        app.on_handheld = 1;
    }
    set_display_font(app.display, program_font());     // 4
    if (!app.messages.allocate(machine.dos())) fatal_out_of_memory(app);   // 5
    const std::int16_t loaded = load_messages(machine.dos(), app.messages, 1);
    if (loaded != kLanguageLoaded) language_file_failure(app, loaded);
    handheld_setup(app);                                // 6
    app.com_port_index = choose_com_port(args);         // 7
    open_receiver_link(app);
    pc::Video& video = machine.video();                 // 8
    video.surface().clear();
    video.set_line_style(0xFFFF);
    video.set_fill_mask({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    video.line(240, 0, 240, 64);
    video.line_to(0, 64);
    app.bar_channel_choice = 7;                         // 9
    app.bar_display_mode = 1;
    app.low_supply_threshold = 90;
    video.line(225, 5, 225, 64);                        // 10
    app.screens.clear();                                // 11
    app.screens.push(Screen::Home);
    app.screens.push(Screen::Startup);
}

}  // namespace

std::int16_t choose_com_port(const std::vector<std::string>& args) {
    if (args.size() == 1 && std::atoi(args[0].c_str()) == 1) return 0;
    return 1;
}

void screen_dissolve(App& app) {
    constexpr int kCells = 240;
    std::minstd_rand random(static_cast<std::minstd_rand::result_type>(app.machine.dos().local_seconds()));
    std::array<bool, kCells> done{};
    const pc::Image blank = pc::Image::make(8, 8);
    for (;;) {
        const int r = static_cast<int>(random() % 239);
        int cell = r;
        int looked = 0;
        while (done[static_cast<std::size_t>(cell)] && looked < kCells) {
            cell = (cell + 1) % kCells;
            ++looked;
        }
        if (looked == kCells) return;
        app.machine.video().put_image((cell % 30) * 8, (cell / 30) * 8, blank, pc::PutAction::Overwrite);
        done[static_cast<std::size_t>(cell)] = true;
    }
}

void fatal_out_of_memory(App& app) {
    pc::Console& console = app.machine.console();
    console.write("\a\n---------------------");
    console.write("\a\n|    FATAL ERROR!   |");
    console.write("\a\n| NOT ENOUGH MEMORY |");
    console.write("\a\n---------------------");
    restore_tick_handler(app);
    pc::terminate_process(kExitFailure);
}

void exit_program(App& app, int status) {
    restore_tick_handler(app);
    handheld_exit(app);
    close_receiver_link(app);
    pc::terminate_process(status);
}

void leave_now(App& app) {
    screen_dissolve(app);
    exit_program(app, kExitNormal);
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
