// One line given to the dispatcher and its handlers, with every screen and box in front in
// turn, so the screens' updaters run on what the receiver sent.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "pc/run.h"
#include "quendal/app/app.h"
#include "quendal/core/receiver_commands.h"
#include "quendal/core/screen_stack.h"

namespace {

using quendal::Screen;
constexpr quendal::ScreenId kScreens[] = {
    Screen::PowerOffConfirm,   Screen::Home,
    Screen::Startup,           Screen::Differential,
    Screen::SatelliteList,     Screen::About,
    Screen::Position,          Screen::DateTime,
    Screen::FixMode,           Screen::ReferencePosition,
    Screen::SatelliteDeselect, Screen::StationPosition,
    Screen::ChannelBars,       Screen::OutputPorts,
    Screen::GgaView,           Screen::ChoiceListShown,
    Screen::MessageBoxShown,   Screen::ProgressShown,
    Screen::EditorShown,       Screen::KeyHelpShown,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    pc::Machine machine;
    // A box a handler opens waits for a key that never comes: the run ends at this limit.
    machine.set_time_limit(pc::Micros{30} * pc::kMicrosPerSecond);
    // As the program runs it: a fatal path ends the run, not the process.
    pc::run(
        machine,
        [&](pc::Machine& m, const std::vector<std::string>&) {
        quendal::App app(m);
        app.messages.allocate(m.dos());
        quendal::open_receiver_link(app);
        for (int handheld = 1; handheld >= 0; --handheld) {
            app.receiver->on_handheld = static_cast<std::int16_t>(handheld);
            for (quendal::ScreenId id : kScreens) {
                quendal::push_screen(app, id);
                app.receiver->dispatch_sentence(line);
                quendal::pop_screen(app);
            }
        }
        return 0;
        },
        {});
    return 0;
}
