// Running a program on a machine. DOS "terminate process" and every fatal path unwind to
// run() by the one exception of the platform, which never leaves pc/.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace pc {

class Machine;

struct ProcessExit {
    int status;
};

// Ends the running program with `status` (DOS terminate process).
[[noreturn]] void terminate_process(int status);

// The program's entry: the machine and its DOS command-line arguments (argv[1..]).
using ProgramMain = std::function<int(Machine&, const std::vector<std::string>& args)>;

// Runs `main` and returns its exit status (the returned value, or a terminate's status).
int run(Machine& machine, const ProgramMain& main, const std::vector<std::string>& args);

}  // namespace pc
