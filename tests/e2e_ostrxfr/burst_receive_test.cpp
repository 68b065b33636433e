// A handheld that writes each frame to the pty in one write(), as a USB adapter delivers data,
// against ostrxfr on a host that is slow to take each byte: every correct frame is taken whole
// (no NAK) and the file arrives byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_files.h"
#include "ostrxfr/frontend/app.h"
#include "pc/host/poll_wait.h"
#include "pc/host/posix_files.h"
#include "pc/host/posix_serial.h"
#include "pc/machine.h"
#include "pc/run.h"
#include "pc/trace.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;

TEST(BurstReceive, SlowHostTakesEveryBurstFrameWithoutNak) {
    if (!fs::exists(kOlnkEmu)) GTEST_SKIP() << "olnk-emu not built";
    if (::access("/dev/ptmx", R_OK | W_OK) != 0) GTEST_SKIP() << "no ptys here";
    char pattern[] = "/tmp/ostrxfr-burst-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    const fs::path pc_dir = root / "pc", hh = root / "hh";
    std::string data(24000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131 + (i >> 7)) & 0xFF);
    write_all(hh / "C" / "BURST.BIN", data);
    // 38400 baud on COM1 at 3F8 / IRQ 4.
    const unsigned char cfg[20] = {0, 0, 0xF8, 3, 0xF8, 2, 0xE8, 3, 0xE8, 2, 4, 0, 3, 0, 4, 0, 3, 0, 5, 0};
    write_all(pc_dir / "OSTRXFR.CFG", std::string(reinterpret_cast<const char*>(cfg), sizeof cfg));

    int status = -1;
    std::string screen;
    const fs::path trace_file = root / "trace.txt";
    {
        pc::Machine machine(std::make_unique<pc::HostClock>(), std::make_unique<pc::host::PollWait>());
        std::string error;
        auto serial = pc::host::PosixSerial::open_new_pty(machine, error);
        ASSERT_TRUE(serial) << error;
        // The host stalls after each byte it hands over, longer than a character time at
        // 38400: the program falls behind the line and must catch up without losing a byte.
        serial->set_delivery_stall(300);
        e2e::Child emu({kOlnkEmu.string(), "--device", serial->path(), "--burst", "--root", hh.string()}, root);
        ASSERT_TRUE(emu.started());
        std::FILE* trace = std::fopen(trace_file.c_str(), "w");
        ASSERT_TRUE(trace);
        pc::TracingEndpoint tracing(*serial, machine.clock(), trace, pc::TraceForm::kFrames, "COM1");
        machine.install_uart(0, &tracing);
        machine.dos().use_files(std::make_shared<pc::host::PosixFiles>());
        machine.dos().set_native(true);
        machine.dos().change_directory(pc_dir.string());
        machine.console().capture(true);
        const ostrxfr::ProgramPaths paths{pc_dir.string() + "/", pc_dir.string() + "/"};
        ::usleep(200000);  // olnk-emu opens its side
        status = pc::run(
            machine,
            [&](pc::Machine& m, const std::vector<std::string>& a) { return ostrxfr::program_main(m, a, paths); },
            {"/RX=BURST.BIN"});
        machine.install_uart(0, nullptr);
        std::fclose(trace);
        screen = machine.console().output();
    }
    EXPECT_EQ(status, 0) << screen;
    EXPECT_EQ(read_all(pc_dir / "BURST.BIN"), data);
    int naks = 0, acks = 0;
    // An answer opens each run (a command frame may follow an ACK at once).
    for (const std::string& run : transmitted_runs(read_all(trace_file))) {
        naks += run[0] == '\x15';
        acks += run[0] == '\x06';
    }
    EXPECT_EQ(naks, 0);
    EXPECT_GE(acks, static_cast<int>(data.size() / 1024));
    std::error_code ec;
    if (!HasFailure()) fs::remove_all(root, ec);
}

}  // namespace
