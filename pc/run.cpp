// Running a program: the one place where ProcessExit is caught.
#include "pc/run.h"

#include "pc/machine.h"

namespace pc {

void terminate_process(int status) { throw ProcessExit{status}; }

int run(Machine& machine, const ProgramMain& main, const std::vector<std::string>& args) {
    int status = 0;
    try {
        status = main(machine, args);
    } catch (const ProcessExit& exit) {
        status = exit.status;
    } catch (...) {
        // A fatal error: what the program wrote to its ports still reaches the line.
        machine.finish_serial_lines();
        machine.cpu().set_interrupt_flag(true);
        throw;
    }
    machine.finish_serial_lines();
    // A program that ended inside cli() leaves the next run a CPU with interrupts on.
    machine.cpu().set_interrupt_flag(true);
    return status;
}

}  // namespace pc
