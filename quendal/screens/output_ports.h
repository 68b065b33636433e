// The output-ports screen: the receiver's periodic GGA output (message 14) on its serial ports
// A and B, switched on or off and given its period with the OUTMES command.
#pragma once
#include <cstdint>

namespace quendal {

struct App;

// The port settings, kept for the run and read back from the receiver each time the screen
// opens.
struct OutputPortsState {
    std::int16_t port_a_state = 0;     // 1 on, 0 off
    std::int16_t port_b_state = 0;
    std::int16_t port_a_period = 10;   // tenths of a second
    std::int16_t port_b_period = 10;
};

void output_ports_screen(App& app);

// "$PKVR,OUTMES,<port>,<A|B>,<1|-1>,<tenths>,14": port 1 is A, any other B; on 1 sends 1,
// anything else -1. The send's code: 0 when it went out.
std::int16_t send_port_output(App& app, int port, int on, int tenths);

// Validators of the four fields: 1 accepts (the command went out), 0 refuses.
int port_a_state_changed(App& app, int choice);
int port_b_state_changed(App& app, int choice);
int port_a_period_changed(App& app, double seconds);
int port_b_period_changed(App& app, double seconds);

// The output message the ports carry.
constexpr int kPortOutputMessage = 14;

}  // namespace quendal
