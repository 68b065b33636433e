// The output-ports screen: the receiver's periodic GGA output (message 14) on its serial ports
// A and B, switched on or off and given its period with the OUTMES command.
#pragma once
#include <cstdint>

#include "quendal/screens/output_ports_state.h"

namespace quendal {

struct ScreenContext;

// The screen; its port settings are read back from the receiver each time it opens.
void output_ports_screen(ScreenContext& app);

// "$PKVR,OUTMES,<port>,<A|B>,<1|-1>,<tenths>,14": port 1 is A, any other B; on 1 sends 1,
// anything else -1. The send's code: 0 when it went out.
std::int16_t send_port_output(ScreenContext& app, int port, int on, int tenths);

// Validators of the four fields: 1 accepts (the command went out), 0 refuses.
int port_a_state_changed(ScreenContext& app, int choice);
int port_b_state_changed(ScreenContext& app, int choice);
int port_a_period_changed(ScreenContext& app, double seconds);
int port_b_period_changed(ScreenContext& app, double seconds);

// The output message the ports carry.
constexpr int kPortOutputMessage = 14;

}  // namespace quendal
