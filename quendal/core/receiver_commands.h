// The one-shot sentences the screens and the core send to the receiver, through one door
// (send_command) that a run's send_override may stand in for. Start-up and the exchanges,
// which wait on the link for a reply, use the Receiver directly.
#pragma once
#include <string_view>

namespace quendal {

struct CoreContext;

// Sends one sentence (without checksum) to the receiver; 0 when it went out, else the link's
// code (kNotSent).
int send_command(CoreContext& app, std::string_view sentence);
// "$PKVR,NAVSEL,<value>,1".
int send_nav_select(CoreContext& app, int value);
// Makes the run's receiver link for the chosen port (nothing is programmed yet).
void open_receiver_link(CoreContext& app);
// Closes the serial port at shut-down, when the link was installed.
void close_receiver_link(CoreContext& app);

}  // namespace quendal
