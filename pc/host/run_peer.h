// The main loop of a peer that is its own command (the simulated receiver and handheld).
#pragma once
#include <cstdint>
#include <string>

#include "pc/peer.h"
#include "pc/trace.h"

namespace pc::host {

// What a peer's line is traced to: `file` readable (--trace), `bytes_file` one byte a line
// (--trace-bytes); "" for none, "-" for standard error. `header` is the readable trace's first line.
struct PeerTrace {
    std::string file;
    std::string bytes_file;
    TraceForm form = TraceForm::kSentences;
    std::string header;
};

// Runs a peer on a tty or pty with the host clock until it asks to stop or a signal arrives.
// `device` is a path or "pty" (then the pty's name is printed on stdout). With `burst`, what
// the core writes at once goes to the device in one write(), as a USB adapter hands over a
// whole frame, instead of paced a character at a time.
int run_peer(PeerCore& core, const std::string& device, const PeerTrace& trace, std::uint32_t baud, bool burst = false);

}  // namespace pc::host
