// What each link command of the PC utility receives from a handheld: its replies, frames,
// directory entries, paths, drive lists and file blocks, played from the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/olink_ops.h"
#include "pc/host/posix_files.h"
#include "pc/machine.h"
#include "pc/null_modem.h"
#include "pc/run.h"

// Runs one link operation of the PC utility against a scripted far end, all inside a simulated
// machine. The first byte selects the operation, and the rest is split into answers that a
// ChunkPeer plays back through a null modem. Each answer after the first is released by what the
// PC sends, so the operation itself paces the conversation. The result is not checked: the run
// looks for crashes and memory errors in parsing the replies.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 16384) return 0;
    // Declared before the machine, so the folder is removed only after the machine that maps it is
    // destroyed.
    fuzz::ScratchDir scratch;
    if (!scratch.ok()) return 0;
    static constexpr std::string_view kPut = "a small file to send\r\n";
    scratch.write("PUT.TXT", fuzz::bytes_of(kPut));

    const int op = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    pc::Machine machine;
    machine.set_time_limit(pc::Micros{3600} * pc::kMicrosPerSecond);
    machine.console().capture(true);
    machine.dos().use_files(std::make_shared<pc::host::PosixFiles>());
    machine.dos().map_drive('C', scratch.path());
    machine.dos().set_current_drive(2);
    auto& modem = machine.adopt(std::make_unique<pc::NullModem>(machine.scheduler(), machine.clock()));
    machine.install_uart(0, &modem.a());
    // The answers are views into `data`, which outlives the machine. With nothing after the
    // selector, split still gives one empty part, and the peer stays silent.
    auto& far = machine.adopt(std::make_unique<fuzz::ChunkPeer>(fuzz::split(rest, fuzz::kChunkSeparator)));
    machine.adopt(std::make_unique<pc::InProcessPeer>(machine.scheduler(), machine.clock(), modem.b(), far));

    pc::run(
        machine,
        [&](pc::Machine& m, const std::vector<std::string>&) {
        ostrxfr::Olink link(m);
        if (ostrxfr::olink_open(link, 0x3F8, 4) != 0) return 0;
        ostrxfr::olink_set_speed(link, 5, 0);
        const long result = fuzz::run_olink_op(link, op);
        if (std::getenv("FUZZ_VERBOSE")) std::fprintf(stderr, "%s: %ld\n", fuzz::olink_op_name(op), result);
        ostrxfr::olink_close(link);
        return 0;
        },
        {});
    return 0;
}
