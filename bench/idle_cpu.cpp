// What an idle program costs: a program on the host clock that programs COM1 for receive
// interrupts on a pty and waits for a key and for serial input, as the terminal program does
// between events. Prints the CPU time used over the wall time (getrusage).
//
//   idle_cpu [SECONDS] [host options, e.g. --display=terminal]
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/host/host_main.h"
#include "pc/machine.h"

namespace {

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int idle_program(pc::Machine& m, const std::vector<std::string>& args) {
    const double seconds = args.empty() ? 5.0 : std::atof(args[0].c_str());
    const std::uint16_t base = 0x3F8;
    int received = 0;
    m.set_vector(pc::irq_vector(4), pc::InterruptVector([&] {
                     while (m.inb(base + 5) & 1) {
                         m.inb(base);
                         ++received;
                     }
                     m.outb(0x20, 0x20);
                 }));
    m.video().rectangle(0, 0, pc::Surface::kWidth - 1, 63, false);  // something for a presenter to show
    m.outb(base + 3, 0x83);                                         // 9600 baud, 8N1
    m.outw(base, 12);
    m.outb(base + 3, 0x03);
    m.outb(base + 4, 0x0B);  // DTR, RTS, OUT2
    m.outb(base + 1, 0x01);  // receive interrupts
    m.outb(0x21, m.inb(0x21) & ~0x10);

    const double cpu_before = cpu_seconds();
    const std::int32_t start = m.elapsed_ms();
    int keys = 0;
    while (m.elapsed_ms() - start < seconds * 1000) {
        if (m.keyboard().key_waiting()) {
            m.keyboard().read_key();
            ++keys;
        } else {
            m.idle();
        }
    }
    const double wall = (m.elapsed_ms() - start) / 1000.0;
    const double cpu = cpu_seconds() - cpu_before;
    m.console().printf("idle for %.1f s wall: %.3f s CPU = %.2f %% of one core (%d serial bytes, %d keys)\n", wall, cpu,
                       100.0 * cpu / wall, received, keys);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    pc::host::ProgramInfo info;
    info.name = "idle_cpu";
    info.version = "1";
    info.summary = "measures the CPU an idle program uses";
    info.usage = "[SECONDS]";
    info.default_com = {"pty", "", "", ""};
    info.default_display = "none";
    info.native_dos = true;
    return pc::host::host_main(argc, argv, info, idle_program);
}
