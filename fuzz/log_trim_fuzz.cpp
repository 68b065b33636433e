// OSTRXFR.LOG as an earlier run (or anyone) left it, prepared at the start of a run: created,
// kept or trimmed. An input whose first byte is odd is repeated past the trim threshold.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "ostrxfr/frontend/message_log.h"
#include "pc/host/posix_files.h"
#include "pc/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> log(data, data + size);
    if (size > 0 && (data[0] & 1)) {
        while (log.size() <= static_cast<std::size_t>(ostrxfr::kLogTrimThreshold) + data[0] * 7u)
            log.insert(log.end(), data, data + size);
    }
    fuzz::ScratchDir scratch;
    if (!scratch.ok()) return 0;
    const bool existing = size > 0 && (data[0] & 2) == 0;
    if (existing && !scratch.write("OSTRXFR.LOG", log)) return 0;
    pc::Machine machine;
    machine.console().capture(true);
    machine.dos().use_files(std::make_shared<pc::host::PosixFiles>());
    machine.dos().map_drive('C', scratch.path());
    machine.dos().set_current_drive(2);
    ostrxfr::MessageLog writer(machine.dos(), machine.console());
    writer.prepare_log("C:\\", "C:\\");
    writer.emit_message(1, 1, "a message after the trim\n");
    return 0;
}
