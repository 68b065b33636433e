/*
 * Carries one session from start to exit code: check the DOS version, prepare the log, apply the
 * command line, reach the handheld, do the work, close the port and save the configuration. The
 * parser fills the queue and opens the port; run_queue then hands the entries to dispatch in order
 * until one returns something other than kResultOk. The operations share their state through the
 * App they are given. A stop by ESC or signal is recorded in the link, end_of_stop turns it into a
 * result between operations, and run turns a signal into the exit code.
 */
#include "ostrxfr/frontend/app.h"

#include <csignal>
#include <cstring>
#include <optional>

#include "ostrxfr/frontend/command_line.h"
#include "ostrxfr/frontend/operations.h"
#include "ostrxfr/frontend/program_identity.h"
#include "ostrxfr/frontend/result_codes.h"
#include "ostrxfr/frontend/sync.h"
#include "ostrxfr/frontend/transfer_commands.h"
#include "ostrxfr/link/link_commands.h"
#include "ostrxfr/mount/fuse_mount.h"
#include "pc/machine.h"
#include "pc/run.h"

namespace ostrxfr {
namespace {

// Upper limit on the keyboard checks run makes before it closes the link; the first waiting key
// ends the loop sooner.
constexpr int kKeyPolls = 250;

// For the run, a termination signal (Ctrl-C on a terminal is SIGINT) stops the session as ESC
// does, and the run ends with 128 + the signal once the handheld has been told; a second
// signal ends it at once.
class SignalsStopTheLink {
public:
    explicit SignalsStopTheLink(App& app) : machine_(app.machine()) {
        machine_.set_host_signal_handler([&app](int sig) {
            // A stop that ESC asked for has signal 0, so a first signal after ESC is still taken
            // and recorded. Only a stop that already carries a signal makes the handler decline.
            if (app.link.stop.requested && app.link.stop.signal != 0) return false;
            request_stop(app.link, sig);
            return true;
        });
    }
    // The handler holds a reference to the App, so it must be gone before the App is.
    ~SignalsStopTheLink() { machine_.set_host_signal_handler(nullptr); }
    SignalsStopTheLink(const SignalsStopTheLink&) = delete;
    SignalsStopTheLink& operator=(const SignalsStopTheLink&) = delete;

private:
    pc::Machine& machine_;
};

}  // namespace

App::App(pc::Machine& machine, ProgramPaths paths, RunOptions run_options)
    : machine_(machine), log(machine.dos(), machine.console()), link(machine), options(run_options),
      progress(machine.console()) {
    where.program_dir = std::move(paths.program_dir);
    where.working_dir = std::move(paths.working_dir);
    program_dir_note = std::move(paths.program_dir_note);
}

App::~App() = default;

pc::Dos& App::dos() { return machine_.dos(); }
pc::Console& App::console() { return machine_.console(); }

// The machine's clock is divided by 1000 and the remainder dropped: 2500999 becomes 2500.
std::int64_t App::now_ms() { return machine_.now() / 1000; }

// Only Progress depends on the log's screen output; None and Spinner are returned as chosen.
Feedback App::feedback() const {
    if (options.feedback == Feedback::Progress && !log.screen_output()) return Feedback::Spinner;
    return options.feedback;
}

int App::open_port(std::uint16_t base, std::uint16_t irq) { return olink_open(link, base, irq); }

// terminate_process does not come back, so the cleanup at the end of run is not reached and has to
// be done here first. The swap call both installs and removes the handler, hence the check that
// one is in place: an unconditional call could install it instead.
void App::abort_run(int code) {
    olink_close(link);
    if (link.port.critical_handler) olink_swap_critical_handler(link);
    pc::terminate_process(code);
}

bool rows_show_banner(int rows, const std::function<std::string(int)>& row_text) {
    for (int row = 0; row < rows; ++row) {
        const std::string text = row_text(row);
        // A row shorter than the title yields a shorter view and simply compares unequal. The
        // title must start in column 0.
        if (std::string_view(text).substr(0, kTitle.size()) == kTitle) return true;
    }
    return false;
}

bool App::banner_visible() {
    const pc::Console& con = console();
    return rows_show_banner(con.text_rows(), [&con](int row) { return con.text_screen_row(row); });
}

// Runs one queue entry. Commands that depend on the handheld's state refresh it first, and a
// failed refresh becomes the result without the command being tried. Receive and delete refresh
// with their own mask, the others with "*.*".
ResultCode App::dispatch(const Operation& op) {
    const std::string_view arg = op.text();
    switch (op.code) {
    case OperationCode::Transmit: return transmit_files(*this, arg);
    case OperationCode::Receive: {
        const ResultCode r = refresh_remote_state(*this, arg, false, true);
        return r != kResultOk ? r : receive_files(*this, arg);
    }
    case OperationCode::Delete: {
        const ResultCode r = refresh_remote_state(*this, arg, false, true);
        return r != kResultOk ? r : delete_files(*this, arg);
    }
    case OperationCode::FreeSpace: {
        const ResultCode r = refresh_remote_state(*this, "*.*", false, false);
        return r != kResultOk ? r : show_free_space(*this);
    }
    case OperationCode::ChangeDirectory: {
        const ResultCode r = refresh_remote_state(*this, "*.*", false, false);
        return r != kResultOk ? r : change_directory(*this, arg);
    }
    case OperationCode::ListDrives: {
        const ResultCode r = refresh_remote_state(*this, "*.*", false, false);
        return r != kResultOk ? r : list_drives(*this);
    }
    case OperationCode::DirectoryListing: return refresh_remote_state(*this, "*.*", true, true);
    // Returning kResultAborted instead of kResultOk ends the loop in run_queue, so nothing queued
    // after /ABORT is sent to a handheld that has left the link, and no sync follows.
    case OperationCode::Leave:
        log.emit_message(1, 1, "Data transfer completed on handheld.\n");
        olink_quit(link);
        return kResultAborted;
    case OperationCode::SetDate:
        log.emit_message(1, 1, "Date set on handheld.\n");
        olink_set_date(link);
        return kResultOk;
    case OperationCode::SetTime:
        log.emit_message(1, 1, "Time set on handheld.\n");
        olink_set_time(link);
        return kResultOk;
    }
    // Reached only by a code that matches none of the cases; every case above returns.
    return kResultGeneralFailure;
}

void App::explain_no_connection() {
    // The index counts from 0, so index 0 is shown as COM1. It must be 0 to 3, the range on_port
    // and sanitize keep.
    const auto port = static_cast<std::size_t>(config.port_index);
    std::string device = "COM" + std::to_string(port + 1);
    if (!options.port_devices[port].empty()) device += " (" + options.port_devices[port] + ")";
    // The saved speed was probed first, then the search went from the fastest down.
    std::vector<std::size_t> tried{static_cast<std::size_t>(config.speed_index)};
    // Counts the unsigned index down to 0 without wrapping. With four speeds and saved index 1,
    // the order becomes 1, 3, 2, 0.
    for (std::size_t i = kSpeedTexts.size(); i-- > 0;)
        if (i != tried.front()) tried.push_back(i);
    std::string speeds;
    // Three speeds read "A, B and C". The test for the first entry comes before the one for the
    // last, so a single speed gets no separator.
    for (std::size_t n = 0; n < tried.size(); ++n)
        speeds += (n == 0 ? "" : n + 1 == tried.size() ? " and " : ", ") + std::string(kSpeedTexts[tried[n]]);
    log.emitf(1, 1, "No answer on %s at %s baud.\n", device.c_str(), speeds.c_str());
    log.emit_message(1, 0,
                     "Check the cable, that the link software (OLNK) is running on the handheld, and the\n"
                     "speed it expects (/BAUD=); ostrxfr --list-ports lists this PC's serial ports.\n");
}

const char* signal_name(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

// A pending stop replaces any result, even kResultOk, because the command may have finished
// normally before the stop was noticed. Without a stop the result passes through unchanged. A
// nonzero signal is also kept in stopped_by_signal, which run needs for the exit code.
ResultCode App::end_of_stop(ResultCode result, bool reported) {
    const std::optional<LinkStop> stop = take_stop(link);
    if (!stop) return result;
    if (stop->signal) stopped_by_signal = stop->signal;
    if (!reported) {
        if (stop->signal) log.emitf(1, 1, "ERROR: Interrupted by %s.\n", signal_name(stop->signal));
        else log.emit_message(1, 1, "ERROR: User pressed ESC.\n");
    }
    return kResultUserEsc;
}

ResultCode App::run_queue() {
    ResultCode result = kResultOk;
    for (std::int16_t i = 0; i < queue.count && result == kResultOk; ++i) {
        // No command starts once a stop is asked for (during the connect, say).
        if (!stop_requested(link)) result = dispatch(queue.entries[static_cast<std::size_t>(i)]);
        // A stop during a command: the command ended, and so does the run.
        result = end_of_stop(result, result == kResultUserEsc);
        // A blank line goes between entries, not after the last: three entries give two.
        if (i + 1 < queue.count) log.emit_message(1, 0, "\n");
    }
    // The sync works on the handheld's folder that the switches (/CD=) left current.
    if (options.sync && result == kResultOk) {
        if (queue.count > 0) log.emit_message(1, 0, "\n");
        if (!stop_requested(link)) result = sync_folder(*this, *options.sync);
        result = end_of_stop(result, result == kResultUserEsc);
    }
    return result;
}

int App::run(const std::vector<std::string>& args) {
    const auto [major, minor] = dos().version();
    (void)minor;
    // Only the low four bits of the major version count, so 0x12 is taken as 2 and turned away.
    // This return comes before the log, signal handler and critical handler are set up, so there
    // is nothing to undo.
    if ((major & 0x0F) < 3) {
        console().write("\nSorry, this program requires DOS 3.x or greater\n");
        return kResultDosTooOld;
    }

    const std::int64_t started_ms = now_ms();
    // No log_file means the default places; a log_file that is present but empty means no log is
    // prepared.
    if (!options.log_file) log.prepare_log(where.program_dir, where.working_dir);
    else if (!options.log_file->empty()) log.prepare_log_at(*options.log_file);
    // Must look at the screen before parse_command_line, which prints the banner only when this is
    // false.
    banner_on_screen = banner_visible();

    SignalsStopTheLink signals(*this);

    olink_swap_critical_handler(link);
    // A result other than kResultOk means the port was not opened, because opening it is the
    // parser's last step. That is why closing the link and saving the configuration sit inside the
    // next block.
    ResultCode result = parse_command_line(*this, args);
    if (result == kResultOk) {
        olink_set_speed(link, static_cast<std::uint16_t>(config.speed_index), 0);
        if (download_model != 0) {
            result = download_software(*this, download_model);
            // The download runs first, and other work is refused only if it succeeded, so a failed
            // download keeps its own code.
            if (result == kResultOk && (queue.count > 0 || options.sync || options.mount_point)) {
                log.emit_message(1, 1, "ERROR: Cannot do communications after downloading software.\n");
                result = kResultCommsAfterDownload;
            }
        } else if (options.mount_point && (queue.count > 0 || options.sync)) {
            log.emit_message(1, 1,
                             "ERROR: --mount serves the handheld alone: no /TX=, /RX=, /DEL=, other command or --sync "
                             "goes with it.\n");
            result = kResultUsage;
        } else if (options.mount_point && check_mount_point(*this, *options.mount_point) != kResultOk) {
            result = kResultGeneralFailure;
        } else if (queue.count > 0 || options.sync || options.mount_point) {
            // The search in connect_handheld starts only when the probe at the configured speed
            // gets no answer.
            if (olink_probe(link) != kOlinkOk && connect_handheld(*this) != kResultOk) {
                // A stop during the search turns the result into kResultUserEsc, and then the
                // advice about cable and speed is not printed.
                result = end_of_stop(kResultNoConnect, false);
                if (result == kResultNoConnect) {
                    log.emit_message(1, 1, "ERROR: Could not connect to handheld.\n");
                    explain_no_connection();
                }
            }
            if (result == kResultOk)
                result = options.mount_point ? run_mount(*this, *options.mount_point) : run_queue();
            // Printed after a failed run too, as long as a transfer found a file.
            if (tally.any_transfer) write_summary(*this, now_ms() - started_ms);
            // Skipped files change only a successful result; an earlier error keeps its code.
            if (result == kResultOk && tally.skipped > 0) result = kResultSkipped;
        }
        for (int i = 0; i < kKeyPolls; ++i)
            if (machine_.keyboard().key_waiting()) break;
        olink_close(link);
        // The parser saved the configuration before it accepted an IRQ or address from the
        // switches, so this second write is the one that stores them.
        write_config(dos(), where, config);
    }
    if (link.port.critical_handler) olink_swap_critical_handler(link);
    // A signal that came when nothing waited for the handheld ends the run all the same.
    if (const std::optional<LinkStop> late = take_stop(link); late && late->signal) stopped_by_signal = late->signal;
    // The signal outranks any other result: SIGINT, number 2, gives 130.
    if (stopped_by_signal) return 128 + stopped_by_signal;
    return result;
}

std::string working_directory(pc::Dos& dos) {
    const int drive = dos.current_drive();
    std::string dir = std::string(1, static_cast<char>('A' + drive)) + ":\\" + dos.current_directory(drive);
    if (dir.back() != '\\') dir += '\\';
    return dir;
}

int program_main(pc::Machine& machine, const std::vector<std::string>& args, const ProgramPaths& paths,
                 const RunOptions& options) {
    App app(machine, paths, options);
    return app.run(args);
}

// The short form uses the current directory for both prefixes.
int program_main(pc::Machine& machine, const std::vector<std::string>& args) {
    const std::string here = working_directory(machine.dos());
    return program_main(machine, args, ProgramPaths{here, here});
}

}  // namespace ostrxfr
