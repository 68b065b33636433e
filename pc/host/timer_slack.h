// Timed waits that end when they are due: the kernel may otherwise let a sleep run on by up
// to 50 us, which a transfer pays at every turnaround of the line and a line model at every
// character. Programs that idle for long keep the default, which saves wake-ups.
#pragma once

namespace pc::host {

void use_precise_timers();

}  // namespace pc::host
