// quendal on this host: host options, the machine, the simulated receiver for --com2=sim.
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/host/data_paths.h"
#include "pc/host/host_main.h"
#include "pc/machine.h"
#include "peers/receiver/replay_receiver.h"
#include "peers/receiver/sim_receiver.h"
#include "quendal/app/program.h"
#include "quendal/ui/font.h"
#include "suite_version.h"

// Hands host_main a description of the program and three callbacks: `program` runs it, `peers`
// builds what answers on a simulated or replayed port, and `setup` prepares the machine's text
// display. The argument check travels inside `info`. The exit status is whatever host_main
// returns.
int main(int argc, char** argv) {
    pc::host::ProgramInfo info;
    info.name = "quendal";
    info.version = SUITE_VERSION;
    info.summary = "handheld terminal for a GPS receiver on a serial cable";
    info.usage = "[1]   (1: the receiver is on COM1; else on COM2)";
    // Entries go by port index, COM1 first, so only COM2 has a device by default.
    info.default_com = {"", "/dev/ttyS1", "", ""};
    // The sample drive beside the executable: share/quendal/drive_c of the build or install tree.
    info.default_drives = {{'C', pc::host::shared_data_path("drive_c")}};
    info.default_display = "auto";  // the window on a desktop, else this terminal
    info.sim_peer = "the built-in simulated receiver";
    info.replay_peer =
        "the receiver played back from a recording, as *receiver-sim --replay* plays it: _FILE_ is a log of one "
        "sentence a line, whose commands the built-in simulated receiver answers (its own sentences off), or a "
        "trace written by *--trace*, whose commands are answered as recorded; several files joined with commas "
        "play together, and once a trace is among them it alone answers, e.g. _replay:startup.trace,capture.nmea_";
    info.man_details["drive"] =
        "The host folder that is a DOS drive (repeatable). Default: the sample drive C: beside the executable, "
        "_../share/quendal/drive\\_c_ from its folder; it never depends on the current folder.";
    info.help_epilogue =
        "Keys: F1 key help, F2 position, F4 power off, Esc back, Enter accept,\n"
        "      Del no/delete, arrows and PgUp/PgDn move, 1-6 open the home screen's\n"
        "      groups. The same keys in the window; closing it quits (status 0, as\n"
        "      power-off), Ctrl-C interrupts (status 130).\n"
        "Example: quendal --com2=sim   (a window on a desktop, else this terminal)\n";
    // The receiver's port is the program's choice: COM1 with the argument 1, else COM2.
    info.check_arguments = [](const pc::host::HostOptions& o) -> std::string {
        const std::vector<std::string>& args = o.dos_args;
        // The check gives the text of the first complaint, or an empty string when arguments and
        // wiring fit together. Testing the size first keeps args[1] and args[0] within the vector.
        if (args.size() > 1) return "one argument at most: 1 (the receiver on COM1), not '" + args[1] + "'";
        if (args.size() == 1 && args[0] != "1")
            return "unknown argument '" + args[0] + "' (1 puts the receiver on COM1)";
        const bool on_com1 = args.size() == 1;
        // Index 0 is COM1 and 1 is COM2; an empty setting and the word none both count as not
        // wired.
        const auto wired = [&](int i) {
            return !o.com[static_cast<std::size_t>(i)].empty() && o.com[static_cast<std::size_t>(i)] != "none";
        };
        // COM1 wired alone, without the argument, is refused; with COM2 wired as well it passes.
        // For --com1=sim alone the message ends with the command to type: quendal --com1=sim 1.
        if (!on_com1 && wired(0) && !wired(1))
            return "--com1=" + o.com[0] +
                   " wires COM1, but the receiver is on COM2 unless the argument 1 chooses COM1: quendal --com1=" +
                   o.com[0] + " 1";
        if (on_com1 && !wired(0))
            return "the argument 1 puts the receiver on COM1, which is not wired: add --com1=DEV (a device, pty or "
                   "sim)";
        return "";
    };

    // Builds the peer for one port from that port's setting. Only the prefix replay: is tested, so
    // any other setting that reaches this point gets the simulated receiver.
    const pc::host::PeerFactory peers = [](int com, const pc::host::HostOptions& o) -> std::unique_ptr<pc::PeerCore> {
        const std::string& given = o.com[static_cast<std::size_t>(com)];
        if (given.starts_with("replay:")) {
            std::vector<std::string> files;
            // The prefix is 7 characters long, so names start at index 7. In
            // replay:startup.trace,capture.nmea the comma is at 20: the first name is the 13
            // characters from 7, the second runs from 21 to the end. Because of <=, a trailing
            // comma, or nothing after the prefix, adds an empty name instead of being skipped.
            for (std::size_t start = 7; start <= given.size();) {
                const std::size_t comma = given.find(',', start);
                files.push_back(given.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            std::string error;
            std::optional<peers::receiver::ReplayLog> log = peers::receiver::load_replay_files(files, error);
            // The factory returns only a peer, so a load failure leaves it as an exception
            // carrying the loader's text.
            if (!log) throw std::runtime_error(error);
            peers::receiver::ReplayOptions options;
            // A log's commands are answered by the simulated receiver, on the host's time.
            options.answerer.utc_start = static_cast<std::int64_t>(std::time(nullptr));
            options.log = [](const std::string& line) { std::fprintf(stderr, "quendal: replay: %s\n", line.c_str()); };
            // The log is moved into the receiver, so `log` must not be used after this.
            return std::make_unique<peers::receiver::ReplayReceiver>(std::move(*log), std::move(options));
        }
        // On the host the simulated receiver keeps the real time, as a receiver with a fix does,
        // and watches a sky that moves.
        peers::receiver::SimConfig config;
        config.utc_start = static_cast<std::int64_t>(std::time(nullptr));
        config.moving_constellation = true;  // satellites rise, set and change channel
        return std::make_unique<peers::receiver::SimReceiver>(config);
    };
    const pc::host::MachineSetup setup = [](pc::Machine& machine, const pc::host::HostOptions&) {
        machine.video().set_text_font(quendal::program_font());
        // The codes are gathered from the program's own glyph table, so a glyph added there is
        // passed on without a second list to keep in step.
        std::vector<std::uint8_t> pictograms;
        for (const quendal::ProgramGlyph& g : quendal::kProgramGlyphs) pictograms.push_back(g.code);
        machine.video().set_text_pictograms(pictograms);
    };
    const pc::ProgramMain program = [](pc::Machine& machine, const std::vector<std::string>& args) {
        return quendal::program_main(machine, args);
    };
    return pc::host::host_main(argc, argv, info, program, peers, setup);
}
