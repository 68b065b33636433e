// Whole-program runs for the satellite and date-time screens: the setup tests' run of the
// program against the simulated receiver on an in-process cable, on the virtual clock.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/quendal_setup/setup_rig.h"

namespace timesat_program_test {

class ScreensRun : public quendal_setup_test::SetupRun {
public:
    using SetupRun::SetupRun;
    // Runs the program; `after` runs once the start-up steps are done.
    int run_screens(std::function<void(quendal::App&)> after = {}) {
        quendal::RunHooks hooks;
        hooks.after_startup = std::move(after);
        return run(hooks);
    }
    // Bodies of the sentences the receiver got that begin with `prefix`.
    std::vector<std::string> received(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const auto& r : sim->received())
            if (r.body.rfind(prefix, 0) == 0) out.push_back(r.body);
        return out;
    }
};

}  // namespace timesat_program_test
