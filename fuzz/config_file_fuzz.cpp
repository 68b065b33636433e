// OSTRXFR.CFG as found on disk (any length, any values): what is loaded indexes its tables
// safely, and saving it back gives a 20-byte image that loads as the same values.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz/fuzz_support.h"
#include "ostrxfr/frontend/config_file.h"
#include "pc/host/posix_files.h"
#include "pc/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ostrxfr::TransferConfig decoded;
    ostrxfr::decode_config(std::span(data, size), decoded);

    fuzz::ScratchDir scratch;
    if (!scratch.ok() || !scratch.write("OSTRXFR.CFG", std::span(data, size))) return 0;
    pc::Machine machine;
    machine.dos().use_files(std::make_shared<pc::host::PosixFiles>());
    machine.dos().map_drive('C', scratch.path());
    machine.dos().set_current_drive(2);
    const ostrxfr::ConfigLocations where{"C:\\", "C:\\", ""};
    ostrxfr::TransferConfig config;
    if (ostrxfr::read_config(machine.dos(), where, config) != 0) return 0;
    if (config.port_index < 0 || config.port_index > 3) std::abort();
    if (config.speed_index < 0 || config.speed_index >= static_cast<int>(ostrxfr::kSpeedTexts.size())) std::abort();

    if (ostrxfr::write_config(machine.dos(), where, config) != 0) return 0;
    ostrxfr::TransferConfig again;
    if (ostrxfr::read_config(machine.dos(), where, again) != 0) std::abort();
    if (ostrxfr::encode_config(again) != ostrxfr::encode_config(config)) std::abort();
    return 0;
}
