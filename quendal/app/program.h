// The program's entry: start-up, the dispatcher, shut-down.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "quendal/app/app.h"

namespace quendal {

// Runs quendal on `machine` with its DOS arguments. Run it through pc::run, which takes the
// process's end.
int program_main(pc::Machine& machine, const std::vector<std::string>& args);
int program_main(pc::Machine& machine, const std::vector<std::string>& args, RunHooks hooks);

// The serial port from the command line: 0 (the first) for exactly one argument that reads as
// the integer 1, else 1.
std::int16_t choose_com_port(const std::vector<std::string>& args);

}  // namespace quendal
