// The main() of a program on this host: parse host options, build the machine (clock, COM
// ports, drives, display, keys, trace, speaker), run the program, write the screenshot and the
// text dump, and restore the terminal.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "pc/host/options.h"
#include "pc/peer.h"
#include "pc/run.h"

namespace pc::host {

// Makes the built-in peer for "--comN=sim" or "--comN=replay:FILE" (index 0..3; the value is
// in options.com); nullptr when the program has none.
// A peer that cannot be made from the options throws, and the run is refused with its message.
using PeerFactory = std::function<std::unique_ptr<PeerCore>(int com_index, const HostOptions& options)>;

// Called after the machine is built and before the program runs (a program registers its
// font for text read-back, say).
using MachineSetup = std::function<void(Machine& machine, const HostOptions& options)>;

int host_main(int argc, char** argv, const ProgramInfo& info, const ProgramMain& program, const PeerFactory& peers = {},
              const MachineSetup& setup = {});

}  // namespace pc::host
