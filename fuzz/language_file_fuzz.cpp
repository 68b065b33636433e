// The language file C:\vidav.lan, in either language: whatever it holds, the table keeps
// 121 terminated texts of at most 29 characters.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "fuzz/fuzz_support.h"
#include "pc/host/posix_files.h"
#include "pc/machine.h"
#include "quendal/core/message_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ScratchDir scratch;
    if (!scratch.ok() || !scratch.write("vidav.lan", std::span(data, size))) return 0;
    pc::Machine machine;
    machine.dos().use_files(std::make_shared<pc::host::PosixFiles>());
    machine.dos().map_drive('C', scratch.path());
    for (int language = 0; language < 2; ++language) {
        quendal::MessageTable table;
        if (!table.allocate(machine.dos())) return 0;
        quendal::load_messages(machine.dos(), table, language);
        for (int k = -1; k <= quendal::MessageTable::kCount; ++k)
            if (std::strlen(table.text(k)) >= quendal::MessageTable::kRecord) std::abort();
    }
    return 0;
}
