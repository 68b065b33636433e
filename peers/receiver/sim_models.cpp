// The receiver models the simulator can be: every row of the handheld's model tables.
#include <array>

#include "peers/receiver/sim_receiver.h"

namespace peers::receiver {

namespace {
constexpr std::array<SimModel, 12> kModels{{
    // number  radio  family       label       CM08   option 1
    {"4102", 1, "MELDRAK", "4102 W", true, false},
    {"2102", 1, "ORVANTIS", "2102 W", true, true},
    {"4101", 1, "MELDRAK", "4101 W", false, false},
    {"2101", 1, "ORVANTIS", "2101 W", false, true},
    {"2102", 0, "ORVANTIS", "2102 PX", true, true},
    {"4102", 0, "MELDRAK", "4102 PX", true, false},
    {"2101", 0, "ORVANTIS", "2101 PY", false, true},
    {"4101", 0, "MELDRAK", "4101 PX", false, false},
    {"4102", 2, "MELDRAK", "4102 PZ", true, false},
    {"2102", 2, "ORVANTIS", "2102 PZ", true, true},
    {"4101", 2, "MELDRAK", "4101 PZ", false, false},
    {"2101", 2, "ORVANTIS", "2101 PZ", false, true},
}};
}  // namespace

std::span<const SimModel> sim_models() { return kModels; }

const SimModel* find_model(std::string_view number, int radio_type) {
    for (const SimModel& m : kModels)
        if (m.number == number && m.radio_type == radio_type) return &m;
    return nullptr;
}

}  // namespace peers::receiver
