// ostrxfr on Linux: the virtual PC's COM1..COM4 are host serial devices (or the simulated
// handheld), DOS paths are host paths, and the program directory is the user's configuration
// folder, or the executable's own when it holds OSTRXFR.CFG (a portable copy). The simulated
// handheld serves the user's own copy of the sample handheld.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "ostrxfr/frontend/app.h"
#include "ostrxfr/frontend/program_identity.h"
#include "ostrxfr/frontend/sync.h"
#include "pc/host/data_paths.h"
#include "pc/host/exit_status.h"
#include "pc/host/host_main.h"
#include "pc/host/posix_files.h"
#include "pc/host/timer_slack.h"
#include "pc/machine.h"
#include "peers/olnk/olnk_peer.h"
#include "suite_version.h"

namespace {

// Passed to user_data_folder and program_folder as their way of looking up a variable. An unset
// variable comes back as null, not as an empty string.
const char* read_env(const char* name) { return std::getenv(name); }

// The simulated handheld's folder when --sim-root does not name one; empty when this user has
// no data folder.
std::string own_handheld_folder() {
    const std::string data = pc::host::user_data_folder("ostrxfr", read_env);
    // The empty case has to be caught before the join: an empty base plus "/handheld" would name a
    // folder at the root of the file system, and sim_root could no longer see that this user has
    // none.
    return data.empty() ? std::string() : data + "/handheld";
}

// The folder --comN=sim serves: --sim-root, else this user's own copy of the sample handheld
// (made on first use), so what a run sends or deletes never touches the sample. Throws when
// there is none.
std::string sim_root(const pc::host::HostOptions& options) {
    const auto given = options.extra.find("sim-root");
    // A given --sim-root is taken as it stands, even when its value is empty; such a value then
    // fails the directory test further down. With --sim-root=/tmp/hh the root is /tmp/hh and
    // own_handheld_folder is not called.
    std::string root = given != options.extra.end() ? given->second : own_handheld_folder();
    // Seeding is for the default folder only. A folder named by the user is neither made nor
    // filled here, so a mistyped --sim-root ends in the "does not exist" error instead of a new
    // copy of the sample.
    if (given == options.extra.end()) {
        if (root.empty())
            throw std::runtime_error(
                "no folder of this user's for the simulated handheld (neither XDG_DATA_HOME "
                "nor HOME is set): give one with --sim-root=DIR");
        std::string error;
        // On false, error holds the reason, and the hint about --sim-root is added to it, since
        // naming another folder is the way on when the copy cannot be made.
        if (!pc::host::seed_from_sample(pc::host::shared_data_path("handheld"), root, error))
            throw std::runtime_error(error + " (--sim-root=DIR serves another folder)");
    }
    // With an error_code, is_directory answers false instead of throwing its own exception, so a
    // missing path, a plain file and a path that cannot be reached all end in the one message
    // below.
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec))
        throw std::runtime_error("the simulated handheld's folder " + root + " does not exist (--sim-root)");
    // Only a warning, because listing and fetching work from a folder that is read-only. It goes
    // to stderr, so a listing sent through a pipe from stdout does not get mixed with it.
    if (::access(root.c_str(), W_OK) != 0)
        std::fprintf(stderr,
                     "ostrxfr: the simulated handheld's folder %s cannot be written: /TX= and /DEL= will fail there "
                     "(give a folder of your own with --sim-root=DIR)\n",
                     root.c_str());
    return root;
}

// The program directory (the configuration folder made when missing), and which it is.
ostrxfr::ProgramPaths program_paths(const std::string& exe_folder, pc::Dos& dos) {
    const pc::host::ProgramFolder folder =
        pc::host::program_folder(exe_folder, "ostrxfr", ostrxfr::kConfigFileName, read_env);
    // The path and the working directory are set here and the note by the switch below. For
    // Executable and User the path stays as program_folder gave it; None replaces it.
    ostrxfr::ProgramPaths paths{folder.path, ostrxfr::working_directory(dos)};
    std::error_code ec;
    switch (folder.kind) {
    case pc::host::ProgramFolder::Kind::Executable:
        paths.program_dir_note = "the executable's folder, which holds OSTRXFR.CFG";
        break;
    case pc::host::ProgramFolder::Kind::User: paths.program_dir_note = "this user's configuration folder"; break;
    case pc::host::ProgramFolder::Kind::None:
        // current_path gives no trailing slash, so one is added: /home/u/work becomes
        // /home/u/work/. The error_code overload keeps a failure here from throwing.
        paths.program_dir = std::filesystem::current_path(ec).string() + "/";
        // folder.why is put at the end of the note, so whoever reads it learns why the current
        // folder was taken.
        paths.program_dir_note = "the current folder, for want of a configuration folder: " + folder.why;
        break;
    }
    return paths;
}

// The sync a command line asks for: --sync or --sync-up, its MASK (the one argument that is
// not a switch), --delete and --dry-run. Nothing without either.
std::optional<ostrxfr::SyncRequest> sync_request(const pc::host::HostOptions& options) {
    const auto down = options.extra.find("sync");
    const auto up = options.extra.find("sync-up");
    // The empty optional is also what main's program step tests: without a sync it passes the
    // arguments on unfiltered and makes no folder.
    if (down == options.extra.end() && up == options.extra.end()) return std::nullopt;
    ostrxfr::SyncRequest request;
    // If both options were present, --sync-up would win here. check_sync_options answers that pair
    // with an error, so the choice is not meant to be relied on.
    request.up = up != options.extra.end();
    request.folder = request.up ? up->second : down->second;
    // The last argument without a leading '/' wins, and check_sync_options refuses a second one.
    // For "/CD=D:" "*.DAT" the mask becomes *.DAT; with no such argument the mask keeps the
    // default that SyncRequest gives it. The empty test comes first so that a[0] is read only from
    // a string that has characters.
    for (const std::string& a : options.dos_args)
        if (!a.empty() && a[0] != '/') request.mask = a;
    request.delete_extra = options.extra.count("delete") != 0;
    request.dry_run = options.extra.count("dry-run") != 0;
    return request;
}

// What is wrong with the sync options, or "".
std::string check_sync_options(const pc::host::HostOptions& options) {
    // The first failure found is the answer, and the order matters: past the next two tests
    // exactly one of down and up is true, which the choices between "sync" and "sync-up" below
    // depend on.
    const bool down = options.extra.count("sync") != 0, up = options.extra.count("sync-up") != 0;
    if (down && up) return "--sync and --sync-up go one way each: give one of them";
    if (!down && !up) {
        // Alone, these two would have no effect at all, since sync_request returns nothing without
        // a direction. Refusing them keeps someone who typed --dry-run without a sync from taking
        // a real run for a trial.
        for (const char* name : {"delete", "dry-run"})
            if (options.extra.count(name)) return std::string("--") + name + " goes with --sync or --sync-up";
        // Without a sync, arguments that lack a '/' are not judged here; they reach program_main
        // as they were typed.
        return {};
    }
    // at() cannot throw here: the tests above leave exactly one of the two options present, and
    // down tells which.
    const std::string& folder = options.extra.at(down ? "sync" : "sync-up");
    // Catches --sync= with nothing after it, before the empty name can get as far as mkdir or the
    // sync itself.
    if (folder.empty()) return std::string(down ? "--sync" : "--sync-up") + " needs a folder";
    int masks = 0;
    for (const std::string& a : options.dos_args) {
        // The same rule for what counts as a mask is used in sync_request and in main's switch
        // filter. The three must agree, or an argument could be checked here and then be lost or
        // passed on as a switch.
        if (a.empty() || a[0] == '/') continue;
        // The usual cause is an unquoted wildcard: the shell turns *.DAT into A.DAT B.DAT, the
        // second raises masks to 2, and the message names B.DAT with the advice to quote.
        if (++masks > 1)
            return std::string(down ? "--sync" : "--sync-up") + " takes one MASK, and '" + a +
                   "' is a second (quote a mask with wildcards)";
        // Each mask is checked as it is met, so a malformed first mask is reported before a second
        // one is counted. Empty text from check_sync_mask means the mask is acceptable.
        if (std::string wrong = ostrxfr::check_sync_mask(a); !wrong.empty()) return wrong;
    }
    return {};
}

// Builds the description that host_main works from: defaults, options and help texts. The option
// names are written without dashes and serve as keys: sim_root, sync_request, check_sync_options
// and main's setup look them up in HostOptions::extra, and man_details is filed under the same
// names. A renamed option has to be changed in all those places, as a missed lookup just reads as
// "not given".
pc::host::ProgramInfo program_info() {
    pc::host::ProgramInfo info;
    info.trace_form = pc::TraceForm::kFrames;  // the handheld line carries frames
    info.name = "ostrxfr";
    info.version = SUITE_VERSION;
    info.summary = "Moves files to and from the handheld over a serial cable.";
    info.usage = "[/switch ...] [MASK]   (ostrxfr /? lists the switches; a MASK goes with --sync)";
    // Index 0 is COM1. main's setup falls back to the entry at the same index when a port has no
    // device of its own, so the list needs an entry for each of the four ports.
    info.default_com = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
    info.native_dos = true;
    info.default_display = "none";
    info.ctrl_c_is_a_key = false;  // Ctrl-C is SIGINT, which stops a transfer as ESC does
    info.has_display = false;
    // The second field names the option's value, as DIR does here; it is empty for options such as
    // verify that are plain flags and are only tested for presence.
    info.extra.push_back({"sim-root", "DIR",
                          "folder the simulated handheld (--comN=sim) serves as its drives; default: "
                          "$XDG_DATA_HOME/ostrxfr/handheld, this user's copy of the sample handheld, made on first "
                          "use (delete it to start afresh)",
                          ""});
    info.extra.push_back(
        {"verify", "", "read every transferred file back and compare; costs about twice the time", ""});
    info.extra.push_back({"no-clobber", "", "/RX= skips files that exist here (exit code 30)", ""});
    info.extra.push_back({"quiet", "", "no banner, spinner or progress line, only the messages", "", 'q'});
    // Built as a variable because choices has to be filled in before the option is added. The word
    // "none" is compared literally in main's setup, which turns it into an empty log name; ./none
    // differs from it and so remains a file.
    pc::host::ExtraOption log{"log", "FILE",
                              "keep the log in FILE instead of OSTRXFR.LOG in the current folder; "
                              "none: no log",
                              ""};
    log.choices = {"none"};
    info.extra.push_back(log);
    // The handheld as a folder: --mount.
    info.extra.push_back({"mount", "DIR",
                          "serve the handheld's drives as folders at DIR (a FUSE mount) until fusermount3 -u DIR, "
                          "Ctrl-C or SIGTERM; no switch that moves files goes with it",
                          ""});
    // In these texts * and _ enclose marked words, and a backslash before either keeps it literal.
    // The errors promised here are produced by the mount's callbacks: making, removing and
    // renaming return ENOTSUP there, as do changes of mode or owner that differ from what is
    // shown. A change on one side needs the other.
    info.man_details["mount"] =
        "Serve the handheld at the folder _DIR_ until *fusermount3 -u* _DIR_, Ctrl-C, SIGINT or SIGTERM unmounts it "
        "(exit code 0); the program stays in the foreground meanwhile, and a program killed outright is unmounted "
        "by *fusermount3*'s helper. The connect, speed search and saved speed "
        "are those of every run; the DOS switches that set the port (*/PORT=*, */BAUD=* ...) go with it, those that "
        "move files do not.\n\n"
        "The handheld's drives are the top-level folders (_DIR/C_, _DIR/D_ ...), with their folders and files "
        "below, sizes and times as the handheld lists them; names are looked up with case folded as DOS does. A "
        "file is fetched whole once, when it is first opened, into a private cache (a folder of this run's, "
        "only this user's, removed at the end, or by the next mount when the run was killed) and read from there, so "
        "any number of readers read it at once; a "
        "file written goes to a copy there and is sent when it is closed: a send that fails is the close's error "
        "(EIO, ENOSPC when the drive is full, EACCES when the handheld refuses it), and the handheld's file is "
        "as it was; a file made or emptied and never written (*touch*, *: >*) is sent when its last descriptor "
        "closes, and a failure then shows on the screen and in the log only. *rm* deletes on the handheld, "
        "*df* shows the drive's free space (as the size of an empty drive). A name that is not 8.3 cannot be made "
        "(ENAMETOOLONG for one too long, EINVAL for any other); folders cannot be made or removed and nothing can "
        "be renamed (ENOTSUP): the handheld has no command for it; owners and modes other than those shown are "
        "refused alike. A file's time is set only while it is written "
        "(*cp -p*, *touch* of a new file): the handheld's clock is set to it for the send and set right after.\n\n"
        "One request is served at a time; listings are kept for 3 seconds and dropped after every change made "
        "here. When the handheld stops answering, every access answers EIO; the next access connects again. On "
        "a terminal each file on the move shows its progress line (not with *--quiet*), and each is named on "
        "the screen and in the log.";
    // --sync and --sync-up, with the options that go with them.
    info.extra.push_back({"sync", "DIR",
                          "make DIR hold every file of the handheld's current folder (current drive, as /CD= leaves "
                          "it; no subfolders) that matches MASK, the one argument without a '/' (default *.*; quote "
                          "it): only files that are new or differ in size or time are fetched, each with the "
                          "handheld's time",
                          ""});
    info.extra.push_back({"sync-up", "DIR",
                          "the other way: send the files of DIR matching MASK that the handheld lacks, has at another "
                          "size, or has older than here",
                          ""});
    info.extra.push_back({"delete", "",
                          "with --sync, delete DIR's files matching MASK that the handheld does not have; with "
                          "--sync-up, the handheld's files that DIR does not have",
                          ""});
    info.extra.push_back(
        {"dry-run", "", "with --sync or --sync-up, list what would move or be deleted, change nothing", ""});
    // "Made when only its last part is missing" describes the single mkdir in main's program step,
    // which makes no parent folders: --sync=a/b works when a exists and fails to make b when it
    // does not.
    info.man_details["sync"] =
        "Make the folder _DIR_ (made when only its last part is missing) hold every file of the handheld's current "
        "folder that matches _MASK_: the current drive and directory, as the handheld keeps them or as a */CD=* "
        "before it leaves them, without subfolders (*ostrxfr /CD=D: --sync=d-drive* syncs drive D). _MASK_ is "
        "the one argument that does not begin with */* (default _\\*.\\*_; quote it for the shell), at most 12 "
        "characters, a name without a drive or folder. A file is fetched when _DIR_ has none of that name, or one "
        "of another size or another date and time; it then gets the handheld's date and time, so the next sync "
        "finds it unchanged. A local file that differs is replaced by the handheld's copy; local files are never "
        "deleted (see *--delete*). Files come in the order the handheld lists them, each into a temporary file "
        "that replaces the local one only when complete: a sync stopped by ESC, Ctrl-C or a signal leaves every "
        "finished file in place and no partial one, and the next sync goes on at the first file not yet fetched. "
        "The sync runs after the switches' operations. It ends with a line: the handheld's folder and mask, _DIR_, "
        "the files fetched, unchanged and skipped, and the bytes and seconds.";
    info.man_details["sync-up"] =
        "The other way: send the files of _DIR_ that match _MASK_ to the handheld's current folder when the "
        "handheld has none of that name, one of another size, or one dated before the local file. The link cannot "
        "set a file's time on the handheld: it dates a file by its own clock when the file arrives, later than the "
        "local file's time, so the next *--sync-up* finds it unchanged. When the handheld's clock is behind this "
        "PC's, the copy is dated earlier and would be sent again; the run says so (*/DATE /TIME* set the clock). A "
        "*--sync* after a *--sync-up* fetches those files once, to take the handheld's times. Names are skipped as "
        "by */TX=*: not 8.3, one DOS name for two local files, the program's own files.";
    info.man_details["delete"] =
        "With *--sync*, delete the files of _DIR_ that match _MASK_ and that the handheld does not list, once every "
        "file has been fetched; only 8.3 names, never the program's own files. With *--sync-up*, delete the "
        "handheld's files that match _MASK_ and that _DIR_ does not have. Try it with *--dry-run* first.";
    // That nothing is made holds for the folder too: main skips its mkdir when dry_run is set.
    info.man_details["dry-run"] =
        "With *--sync* or *--sync-up*, list each file that would move (\"Would receive NAME (new, 1234 bytes)\", "
        "or *size differs*, *time differs*, *newer here*) and each that *--delete* would delete, then the summary; "
        "nothing is moved, deleted or made.";
    // The man page's text of the options above and of --comN=sim.
    info.sim_peer = "the built-in simulated handheld, serving *--sim-root*";
    info.man_details["sim-root"] =
        "The folder the simulated handheld serves: its single-letter subfolders are the handheld's drives. "
        "Default: this user's own copy of the sample handheld, _$XDG\\_DATA\\_HOME/ostrxfr/handheld/_ (by default "
        "_~/.local/share/ostrxfr/handheld/_), made from the sample beside the executable on first use; what a run "
        "sends or deletes changes the copy, never the sample. Delete the folder to start afresh from the sample.";
    // The limit of 3 repeats and exit code 12 are stated again in help_epilogue, so both texts
    // have to change together.
    info.man_details["verify"] =
        "Read every file back after moving it and compare: a */TX=* file is received back from the handheld into "
        "memory, an */RX=* file is received a second time before it replaces the local file. A copy that differs is "
        "moved again, up to 3 times, with a warning line each time; then the run ends with 12 (communications "
        "failure), the local file as it was, and a sent copy that could not be shown good is deleted on the "
        "handheld. Costs about twice the time.";
    info.man_details["no-clobber"] =
        "*/RX=* skips a file that exists in the current folder, with a line naming it, and fetches the rest; the "
        "run then ends with 30.";
    info.man_details["quiet"] =
        "No banner, no spinner and no progress line, only the messages (as when standard output is not a "
        "terminal): *ostrxfr --quiet --com1=sim /DIR* prints the listing and nothing else.";
    info.man_details["log"] =
        "Keep the log in _FILE_, made and trimmed there as _OSTRXFR.LOG_ would be (its backup while it is trimmed: "
        "the name with its last letter A, or B for a name that ends in A), instead of _OSTRXFR.LOG_ in the current "
        "folder; *none* keeps no log (_./none_ is a file of that name). A _FILE_ that cannot be written ends the "
        "run with 74.";
    // Unlike the man page texts, this one carries its own line breaks and is wrapped by hand, so
    // an edit has to keep the lines short. The doubled backslash in the last example prints as
    // one: C:\SURVEY.
    info.help_epilogue =
        "On a terminal a transfer shows its progress; through a pipe or with --quiet\n"
        "only the messages are written. --verify receives a sent file back from the\n"
        "handheld and a received one a second time before it replaces the local file; a\n"
        "copy that differs is moved again up to 3 times, then the run ends with exit\n"
        "code 12 (communications failure) and the local file is left as it was.\n"
        "The settings file OSTRXFR.CFG is kept in $XDG_CONFIG_HOME/ostrxfr/ (default\n"
        "~/.config/ostrxfr/), or beside the executable when one is there already.\n"
        "ESC aborts a transfer or any wait for the handheld (exit code 22). Ctrl-C,\n"
        "SIGINT and SIGTERM do the same and end with 128 + the signal (130 for Ctrl-C):\n"
        "the block on its way is answered, the handheld is told, no partial file is\n"
        "left. The exit code is the run's result (0 done, 1-29 as the README lists,\n"
        "30 files were skipped).\n"
        "--sync=DIR [MASK] fetches only the handheld's files that are new or changed\n"
        "(size or time) in its current folder, with their times; --sync-up=DIR sends\n"
        "DIR's new or newer files. --dry-run lists what would move, --delete removes\n"
        "what the other side does not have.\n"
        "Examples:\n"
        "  ostrxfr --com1=sim /DIR /FREE\n"
        "  ostrxfr --com1=/dev/ttyUSB0 /TX=*.DAT\n"
        "  ostrxfr --com1=/dev/ttyUSB0 --mount=$HOME/handheld   (fusermount3 -u to end)\n"
        "  ostrxfr --com1=/dev/ttyUSB0 '/CD=C:\\SURVEY' --sync=survey '*.DAT'\n";
    // Empty text accepts the command line; any other text is the complaint. sync_request relies on
    // this check for its choice of direction and mask.
    info.check_arguments = [](const pc::host::HostOptions& options) { return check_sync_options(options); };
    return info;
}

}  // namespace

// Prepares the signal handling and the description, then gives host_main three callbacks: setup
// turns the parsed options into run_options, program acts on them, and peers makes a simulated
// handheld. setup and program share run_options by reference, so setup must have run before
// program.
int main(int argc, char** argv) {
    pc::host::use_precise_timers();  // a transfer waits at every turnaround of the line
    // A file-size limit makes a write fail (EFBIG) instead of killing the run: the receive
    // then reports it and leaves the old copy.
    std::signal(SIGXFSZ, SIG_IGN);
    const pc::host::ProgramInfo info = program_info();
    const std::string exe_folder = pc::host::executable_folder();
    // Lives in main's frame and is captured by reference in setup and program, which is sound
    // because both are used within the host_main call at the end.
    ostrxfr::RunOptions run_options;
    // The host options the program acts on, taken once the command line is parsed.
    auto setup = [&run_options, &info](pc::Machine&, const pc::host::HostOptions& options) {
        auto flag = [&options](const char* name) { return options.extra.count(name) != 0; };
        run_options.verify = flag("verify");
        run_options.no_clobber = flag("no-clobber");
        run_options.quiet = flag("quiet");
        // Without --mount the mount point keeps its initial value, which is how the absence of a
        // mount is passed on.
        if (const auto mount = options.extra.find("mount"); mount != options.extra.end())
            run_options.mount_point = mount->second;
        // Backspaces and a line redrawn in place make sense only on a terminal.
        const bool terminal = isatty(STDOUT_FILENO) == 1 && options.display != "terminal";
        // The condition groups as (not a terminal, or quiet). With "ostrxfr /DIR | less" isatty
        // gives 0 and feedback is None even without --quiet; run_options.quiet is a separate
        // setting and stays false in that case.
        run_options.feedback = !terminal || flag("quiet") ? ostrxfr::Feedback::None : ostrxfr::Feedback::Progress;
        // log_file has three states: unset keeps the default OSTRXFR.LOG, an empty string means no
        // log, and other text is the file to use. So --log=none gives an empty string and
        // --log=./none gives ./none.
        if (const auto log = options.extra.find("log"); log != options.extra.end())
            run_options.log_file = log->second == "none" ? std::string() : log->second;
        for (std::size_t i = 0; i < 4; ++i) {
            // With --com1=sim and nothing for COM2, entry 0 becomes "the simulated handheld" and
            // entry 1 becomes /dev/ttyS1. For sim and pty the result is wording for people, not a
            // path that could be opened.
            const std::string& device = options.com[i].empty() ? info.default_com[i] : options.com[i];
            run_options.port_devices[i] = device == "sim"   ? "the simulated handheld"
                                          : device == "pty" ? "a new pty"
                                                            : device;
        }
        run_options.sync = sync_request(options);
    };
    // The steps run from the cheapest refusal to the real work: log check, switch filter, folder,
    // then the program. The return type is deduced, so the early exit and program_main must return
    // the same type.
    auto program = [exe_folder, &run_options](pc::Machine& machine, const std::vector<std::string>& args) {
        // Both an unset name and an empty one skip the check; only a file named with --log is
        // tried. This comes before anything is made or moved, so an unwritable log ends the run
        // with nothing changed by it.
        if (run_options.log_file && !run_options.log_file->empty()) {
            int err = 0;
            if (!pc::host::can_write_file(*run_options.log_file, err)) {
                std::fprintf(stderr, "ostrxfr: cannot write the log %s: %s\n", run_options.log_file->c_str(),
                             std::strerror(err));
                return pc::host::kExitIoError;
            }
        }
        // A sync's MASK is no switch of the program's.
        std::vector<std::string> switches;
        // With a sync, "/CD=D:" "*.DAT" leaves only /CD=D:, as the mask already travels in
        // run_options.sync. Without one every argument is kept, including those that are empty or
        // lack a '/'.
        for (const std::string& a : args)
            if (!run_options.sync || (!a.empty() && a[0] == '/')) switches.push_back(a);
        // A fetch makes its folder when only the last part is missing.
        if (run_options.sync && !run_options.sync->up && !run_options.sync->dry_run)
            ::mkdir(run_options.sync->folder.c_str(), 0777);
        // Chosen (and the configuration folder made) only when the program runs, not for --help.
        return ostrxfr::program_main(machine, switches, program_paths(exe_folder, machine.dos()), run_options);
    };
    // The port number is ignored, so each simulated port gets its own peer over the same folder.
    // sim_root is called only here: a run on real serial devices neither needs that folder nor
    // makes it, and what sim_root throws leaves through this callback.
    auto peers = [](int, const pc::host::HostOptions& options) -> std::unique_ptr<pc::PeerCore> {
        peers::olnk::OlnkConfig config;
        config.record_requests = false;
        config.root = sim_root(options);
        return std::make_unique<peers::olnk::OlnkPeer>(config);
    };
    // setup is the last argument although program depends on its results. The lambdas and info
    // must outlive this call, which they do as locals of main; its result is the exit status of
    // the process.
    return pc::host::host_main(argc, argv, info, program, peers, setup);
}
