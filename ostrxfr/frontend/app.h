// One run of the transfer utility: every piece of per-run state, and the main flow.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrxfr/frontend/config_file.h"
#include "ostrxfr/frontend/message_log.h"
#include "ostrxfr/frontend/operations.h"
#include "ostrxfr/frontend/progress_line.h"
#include "ostrxfr/frontend/remote_state.h"
#include "ostrxfr/frontend/result_codes.h"
#include "ostrxfr/frontend/sync.h"
#include "ostrxfr/frontend/transfer_config.h"
#include "ostrxfr/link/olink.h"

namespace pc {
class Machine;
class Console;
class Dos;
}  // namespace pc

namespace ostrxfr {

// Where the program lives and runs; each ends in a path separator (or is empty for the
// current directory).
struct ProgramPaths {
    std::string program_dir;
    std::string working_dir;
    std::string program_dir_note = {};  // which folder the program directory is, and why; /SHOW says it
};

// How a run shows a file on the move: not at all (output is not a terminal, or quiet), the
// spinner alone, or the progress line.
enum class Feedback { None, Spinner, Progress };

// What the host chooses for a run: its own options and what the output is.
struct RunOptions {
    Feedback feedback = Feedback::Spinner;
    bool verify = false;                      // read every transferred file back and compare
    bool no_clobber = false;                  // a receive skips a file that exists here
    bool quiet = false;                       // no banner: the screen shows only what the switches asked for
    std::optional<std::string> log_file;      // the log instead of OSTRXFR.LOG; empty: no log
    std::array<std::string, 4> port_devices;  // what COM1..COM4 are on, for the messages
    std::optional<SyncRequest> sync;          // --sync or --sync-up, after the switches' operations
    // --mount=DIR: serve the handheld as a file system there instead of running switches.
    std::optional<std::string> mount_point;
};

// Files and bytes of a run, for its summary.
struct RunTally {
    bool any_transfer = false;  // a transmit or receive found a file
    int sent = 0, received = 0, skipped = 0;
    std::uint64_t bytes = 0;
};

class App {
    pc::Machine& machine_;  // first: the members below are built on it

public:
    App(pc::Machine& machine, ProgramPaths paths, RunOptions options = {});
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The main flow: returns the exit code.
    int run(const std::vector<std::string>& args);

    pc::Machine& machine() { return machine_; }
    pc::Dos& dos();
    pc::Console& console();

    // Opens the serial port at `base` / `irq`: 0, or the link's failure code.
    int open_port(std::uint16_t base, std::uint16_t irq);
    // Ends the whole run (out of memory while building a listing): closes the port, removes
    // the critical-error handler and terminates with `code`.
    [[noreturn]] void abort_run(int code);
    // Milliseconds on the machine's clock.
    std::int64_t now_ms();
    // The feedback in effect now (the progress line needs screen output on).
    Feedback feedback() const;

    MessageLog log;
    TransferConfig config;
    OperationQueue queue;
    ConfigLocations where;
    std::string program_dir_note;
    std::int16_t download_model = 0;
    bool banner_on_screen = false;
    RemoteState remote;
    Olink link;
    RunOptions options;
    RunTally tally;
    ProgressLine progress;
    int stopped_by_signal = 0;  // the signal that stopped the run; it ends with 128 + it

private:
    bool banner_visible();
    // After "Could not connect": the device and the speeds tried, and what to check.
    void explain_no_connection();
    // Takes a stop asked for during an operation: the run's result becomes 22 (ESC or a
    // signal), with a line that says so unless the operation's own line did (`reported`).
    ResultCode end_of_stop(ResultCode result, bool reported);
    ResultCode run_queue();
    ResultCode dispatch(const Operation& op);
};

// The program's entry on a machine, with the folder of the executable as program directory
// and the current directory as working directory.
int program_main(pc::Machine& machine, const std::vector<std::string>& args);
int program_main(pc::Machine& machine, const std::vector<std::string>& args, const ProgramPaths& paths,
                 const RunOptions& options = {});

// Whether an earlier run's banner is still at the left edge of one of the text screen's
// `rows` rows (read with `row_text`).
bool rows_show_banner(int rows, const std::function<std::string(int)>& row_text);

// "SIGINT", "SIGTERM", "SIGHUP".
const char* signal_name(int signal);

// The DOS current drive and directory as a directory prefix.
std::string working_directory(pc::Dos& dos);

}  // namespace ostrxfr
