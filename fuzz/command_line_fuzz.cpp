// The utility's command line (arguments cut at NUL or newline) with whatever OSTRXFR.CFG it
// finds, on a DOS whose only drive is a scratch folder: no switch can reach outside it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "ostrxfr/frontend/app.h"
#include "ostrxfr/frontend/command_line.h"
#include "pc/host/posix_files.h"
#include "pc/machine.h"
#include "pc/run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // An optional configuration file first, ahead of a "\x01" byte.
    std::string_view config;
    if (const std::size_t at = input.find('\x01'); at != std::string_view::npos) {
        config = input.substr(0, at);
        input.remove_prefix(at + 1);
    }
    std::vector<std::string> args;
    std::string current;
    for (char c : input) {
        if (c == '\0' || c == '\n') {
            args.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty() || args.empty()) args.push_back(current);
    if (args.size() == 1 && args[0].empty()) args.clear();

    fuzz::ScratchDir scratch;
    if (!scratch.ok()) return 0;
    if (!config.empty()) scratch.write("OSTRXFR.CFG", fuzz::bytes_of(config));
    pc::Machine machine;
    machine.set_time_limit(pc::Micros{600} * pc::kMicrosPerSecond);
    machine.console().capture(true);
    machine.dos().use_files(std::make_shared<pc::host::PosixFiles>());
    machine.dos().map_drive('C', scratch.path());
    machine.dos().set_current_drive(2);
    pc::run(
        machine,
        [&](pc::Machine& m, const std::vector<std::string>& a) {
        ostrxfr::App app(m, ostrxfr::ProgramPaths{"C:\\", "C:\\"});
        ostrxfr::parse_command_line(app, a);
        ostrxfr::olink_close(app.link);
        return 0;
        },
        args);
    return 0;
}
