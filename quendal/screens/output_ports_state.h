// The output-ports screen's port settings, kept for the run.
#pragma once
#include <cstdint>

namespace quendal {

struct OutputPortsState {
    std::int16_t port_a_state = 0;  // 1 on, 0 off
    std::int16_t port_b_state = 0;
    std::int16_t port_a_period = 10;  // tenths of a second
    std::int16_t port_b_period = 10;
};

}  // namespace quendal
