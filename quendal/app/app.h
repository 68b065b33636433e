// Everything the program keeps for one run, owned by program_main: the state of every layer,
// the caller's hooks and the receiver's listener.
#pragma once
#include <functional>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "quendal/app/receiver_events.h"
#include "quendal/screens/screen_context.h"

namespace quendal {

// Ways for a caller (tests, tools) to watch or stand in for parts of a run.
struct RunHooks {
    // Called once start-up has finished, before the dispatcher runs its first screen.
    std::function<void(struct App&)> after_startup;
    // When set, the one-shot sentences of send_command go here instead of the serial link;
    // the result is the send's code (0 = sent). Start-up and the exchanges still use the link.
    // The run starts with it as its send_override, which a caller may change later.
    std::function<int(std::string_view sentence)> send;
    // Screens that run in place of the table's entries with the same number (tests of the
    // core stand in for the receiver start-up this way).
    std::vector<ScreenEntry> screens;
};

struct App : ScreenContext {
    explicit App(pc::Machine& m, RunHooks h = {});
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    RunHooks hooks;
    ReceiverEvents receiver_events;  // before the link is made, which points at it
};

}  // namespace quendal
