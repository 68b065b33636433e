#include "ostrxfr/frontend/transfer_commands.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>

#include "ostrxfr/frontend/app.h"
#include "ostrxfr/frontend/handheld_models.h"
#include "ostrxfr/frontend/listing_line.h"
#include "ostrxfr/frontend/program_identity.h"
#include "ostrxfr/frontend/result_codes.h"
#include "ostrxfr/frontend/transfer_config.h"
#include "ostrxfr/link/link_commands.h"
#include "pc/console.h"
#include "pc/dos.h"
#include "pc/dos_names.h"

namespace ostrxfr {
namespace {

constexpr char kBackspace = 8;

// The words put after the command's name in an error line, together with the code the command
// returns. The functions below set both at once, so message and exit status stay in step.
struct Failure {
    std::string reason;
    ResultCode code;
};

// The host's reason, for a failure of a host call the message table has no fitting text for.
std::string host_reason(App& app) {
    // An error number of 0 gives an empty string, so callers append the result without a test:
    // "Unable to open file" stays as it is or becomes "Unable to open file (Permission denied)".
    const int err = app.dos().last_host_error();
    return err ? std::string(" (") + std::strerror(err) + ")" : std::string();
}

// A transfer that a stop ended: ESC, or the signal that asked for it.
Failure stopped(App& app) {
    const int sig = app.link.stop.signal;
    if (sig == 0) return {"User pressed ESC", kResultUserEsc};
    return {std::string("Interrupted by ") + signal_name(sig), kResultUserEsc};
}

// A frame exchange that failed, with its cause.
Failure comms_failure(App& app) {
    return {"Communications Failure (" + describe_failure(app.link.last_failure) + ")", kResultCommsFailure};
}

Failure download_failure(App& app, int r) {
    switch (r) {
    case kDownloadNoBuffer: return {"Insufficient Memory", kResultNoMemory};
    case kDownloadCannotOpen: return {"Unable to open file", kResultOpenFailed};
    case kDownloadReadFailed: return {"Unable to read file", kResultReadFailed};
    case kDownloadSendFailed: return {"Communications Failure", kResultCommsFailure};
    case kDownloadStopped: return stopped(app);
    default: return {"General Failure", kResultGeneralFailure};
    }
}

Failure send_failure(App& app, int r) {
    switch (r) {
    case kSendCannotOpen: return {"Unable to open file" + host_reason(app), kResultOpenFailed};
    case kSendReadFailed: return {"Unable to read file" + host_reason(app), kResultReadFailed};
    case kSendLinkFailed: return comms_failure(app);
    case kSendNoBuffer: return {"Insufficient Memory", kResultNoMemory};
    case kSendRemoteStatus: return {"Remote Ostra unable to create or write file", kResultRemoteWriteFailed};
    case kSendEsc: return stopped(app);
    default: return {"General Failure", kResultGeneralFailure};
    }
}

// The handheld refused the file with its status: the texts and codes of the message table,
// with nothing of the PC's added (nothing here failed).
Failure refusal(int status) {
    switch (status) {
    case 1: return {"Unable to open file", kResultOpenFailed};
    case 2: return {"Unable to read file", kResultReadFailed};
    case 3: return {"Insufficient remote memory", kResultRemoteNoMemory};
    case 4: return {"Insufficient Memory", kResultNoMemory};
    case 5: return {"Communications Failure", kResultCommsFailure};
    case 6: return {"Unable to write file", kResultWriteFailed};
    case 7: return {"User pressed ESC", kResultUserEsc};
    default: return {"General Failure", kResultGeneralFailure};
    }
}

Failure receive_failure(App& app, int r, const RemoteDirEntry& e) {
    if (refused_by_handheld(app.link, static_cast<std::int16_t>(r))) return refusal(r);
    switch (r) {
    case kReceiveCannotOpen: return {"Unable to open file", kResultOpenFailed};
    case kReceiveReadFailed: return {"Unable to read file" + host_reason(app), kResultReadFailed};
    case kReceiveNoBuffer: return {"Insufficient remote memory", kResultRemoteNoMemory};
    // The local file could not be made or written: a read-only or full folder, not memory.
    case kReceiveCannotCreate:
    case kReceiveWriteFailed: return {"Unable to write file" + host_reason(app), kResultWriteFailed};
    case kReceiveTargetNotPlain:
        return {"Unable to write file (" + printable(e.name) + " here is not a plain file; left as it is)",
                kResultWriteFailed};
    case kReceiveTargetReadOnly:
        return {"Unable to write file (" + printable(e.name) + " here is read-only; left as it is)",
                kResultWriteFailed};
    case kReceiveSizeMismatch:
        return {"Communications Failure (the size differs from the listed " + std::to_string(e.size) + " bytes)",
                kResultCommsFailure};
    case kReceiveLinkFailed: return comms_failure(app);
    case kReceiveEsc: return stopped(app);
    default: return {"General Failure", kResultGeneralFailure};
    }
}

// Counts the repeats after the first attempt, so a file is moved at most 1 + 3 = 4 times before
// the command gives up.
constexpr int kVerifyRepeats = 3;

// One file on the move: shows its progress as the run's feedback asks, counts the bytes of
// the transfer itself (not of a read-back) and times it.
class FileWatch {
public:
    FileWatch(App& app, std::uint64_t total) : app_(app), started_ms_(app.now_ms()), total_(total) {
        switch (app.feedback()) {
        case Feedback::None: app.link.on_block = [this](const BlockDone& b) { count(b); }; break;
        case Feedback::Spinner:
            app.link.on_block = [this](const BlockDone& b) {
                count(b);
                app_.console().put_char_at_cursor(b.spinner);
            };
            break;
        case Feedback::Progress:
            app.progress.start(total, false, started_ms_);
            app.link.on_block = [this](const BlockDone& b) {
                count(b);
                app_.progress.update(b.bytes_done, b.spinner, b.checking, app_.now_ms());
            };
            break;
        }
    }
    ~FileWatch() { app_.link.on_block = nullptr; }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Wipes the progress line before a message is written on the line.
    void hide_progress() {
        if (app_.feedback() == Feedback::Progress) app_.progress.clear();
    }
    // A new attempt at the file.
    void again() {
        bytes_ = 0;
        if (app_.feedback() == Feedback::Progress) app_.progress.start(total_, false, app_.now_ms());
    }
    // Takes the feedback off the line: the progress line wiped, or a blank over the spinner
    // with the cursor back (straight to the console); nothing when there is no feedback.
    void wipe() {
        switch (app_.feedback()) {
        case Feedback::None: break;
        case Feedback::Spinner: {
            const char text[] = {' ', kBackspace, '\0'};
            app_.console().write(text);
            break;
        }
        case Feedback::Progress: app_.progress.clear(); break;
        }
    }
    // The line and log entry of a file that arrived: name, bytes, seconds, bytes per second,
    // and whether its copy was read back and found the same.
    void report(const char* verb, const std::string& name, bool verified) {
        const std::int64_t ms = std::max<std::int64_t>(app_.now_ms() - started_ms_, 0);
        const std::uint64_t rate = ms > 0 ? bytes_ * 1000 / static_cast<std::uint64_t>(ms) : bytes_;
        app_.log.emitf(1, 1, "%s %s: %llu bytes in %.1f s, %llu bytes/s%s\n", verb, name.c_str(),
                       static_cast<unsigned long long>(bytes_), static_cast<double>(ms) / 1000.0,
                       static_cast<unsigned long long>(rate), verified ? ", verified" : "");
        app_.tally.bytes += bytes_;
    }

private:
    void count(const BlockDone& b) {
        // bytes_done is a running total, so it is assigned and not added up.
        if (!b.checking) bytes_ = b.bytes_done;
    }

    App& app_;
    std::int64_t started_ms_;
    std::uint64_t total_;
    std::uint64_t bytes_ = 0;
};

// What a read-back of a sent file means for the transmit: kSendOk when the copies are the
// same, kSendRemoteStatus when the handheld's copy differs or cannot be read (send again),
// else the failure that ends the transmit.
int read_back_result(int r) {
    switch (r) {
    case kReceiveOk: return kSendOk;
    case kReceiveLinkFailed: return kSendLinkFailed;
    case kReceiveEsc: return kSendEsc;
    case kReceiveNoBuffer: return kSendNoBuffer;
    case kReceiveReadFailed: return kSendReadFailed;
    default: return kSendRemoteStatus;
    }
}

// What is said when a verified copy differs: the operation, the file as shown, and the two
// texts of the failure and of the repeat.
struct Mismatch {
    const char* verb;
    const std::string& shown;
    const char* failure;
    std::string repeating;
};

// After a copy that differs: the warning and the new start line of one more attempt (true),
// or, once the repeats are used up, the communications failure (false, `result` set).
bool another_attempt(App& app, FileWatch& watch, int repeat, const Mismatch& m, ResultCode& result) {
    // The progress line has to go before the line break, because its backspaces reach the old text
    // only while the cursor is at its end.
    watch.hide_progress();
    app.log.emit_message(1, 1, "\n");
    // repeat counts from 0: the values 0, 1 and 2 announce repeats 1, 2 and 3, and 3 means that
    // the fourth attempt differed too.
    if (repeat == kVerifyRepeats) {
        app.log.emitf(1, 1, "ERROR: %s - Communications Failure (%s after %d repeats).", m.verb, m.failure,
                      kVerifyRepeats);
        // A result set here also tells the caller that the error is already reported, so it writes
        // no second message for the same file.
        result = kResultCommsFailure;
        return false;
    }
    app.log.emitf(1, 1, "WARNING: %s - %s again (repeat %d of %d).\n", m.verb, m.repeating.c_str(), repeat + 1,
                  kVerifyRepeats);
    app.log.emitf(1, 1, "%s %s ", m.verb, m.shown.c_str());
    watch.again();
    return true;
}

// The error line of a file whose transfer failed, the feedback off the line first; the
// failure's result code.
ResultCode report_failure(App& app, FileWatch& watch, const char* verb, const Failure& f) {
    watch.hide_progress();
    app.log.emit_message(1, 1, "\n");
    app.log.emitf(1, 1, "ERROR: %s - %s.", verb, f.reason.c_str());
    return f.code;
}

bool local_file_exists(pc::Dos& dos, const std::string& name) {
    const int h = dos.open(name, pc::OpenMode::Read);
    if (h < 0) return false;
    dos.close(h);
    return true;
}

bool same_name(std::string_view a, std::string_view b) { return pc::equal_ignoring_case(a, b); }

bool has_wildcard(std::string_view mask) { return mask.find_first_of("*?") != std::string_view::npos; }

// The length for a "%.*s", which takes an int. A string_view need not end in a terminator, so a
// plain "%s" could read past it.
int dos_printable(std::string_view s) { return static_cast<int>(s.size()); }

// refresh_remote_state relies on this not returning: after the call it goes on as if the memory
// were there.
[[noreturn]] void out_of_memory(App& app) {
    app.log.emit_message(1, 1, "ERROR: Insufficient memory.  (Directory)\n");
    app.abort_run(kResultNoMemory);
}

}  // namespace

// Why `name` in the working folder belongs to this program (its log, the log's backup, its
// configuration, a receive's temporary file), or nullptr for a name of the user's.
const char* own_file(std::string_view name) {
    // Derived from the log's name by changing the last letter, OSTRXFR.LOG giving OSTRXFR.LOA, so
    // it follows kLogFileName if that changes.
    std::string backup(kLogFileName);
    backup.back() = 'A';
    if (same_name(name, kLogFileName) || same_name(name, backup)) return "the program's own log file";
    if (same_name(name, kConfigFileName)) return "the program's own configuration file";
    if (is_receive_temp_name(name)) return "the program's own temporary file";
    return nullptr;
}

ResultCode download_software(App& app, int model) {
    const HandheldModel& m = kHandheldModels[static_cast<std::size_t>(std::clamp(model, 1, 4) - 1)];
    const std::string image = app.where.program_dir + std::string(m.image_file);
    const int h = app.dos().open(image, pc::OpenMode::Read);
    if (h < 0) {
        const std::string why = host_reason(app);
        app.log.emitf(1, 1, "ERROR: Could not open '%.*s'.\n", dos_printable(m.image_file), m.image_file.data());
        // Where it was looked for, and why it could not be read.
        app.log.emitf(1, 1, "Looked for it in %s%s.\n",
                      app.where.program_dir.empty() ? "the current folder" : printable(app.where.program_dir).c_str(),
                      why.c_str());
        return kResultImageMissing;
    }
    app.dos().close(h);
    olink_set_speed(app.link, 1, 0);
    const int r = olink_download(app.link, image);
    olink_set_speed(app.link, static_cast<std::uint16_t>(app.config.speed_index), 0);
    if (r != kDownloadOk) {
        const Failure f = download_failure(app, r);
        app.log.emitf(1, 1, "ERROR: Software dowload - %s.\n", f.reason.c_str());
        return f.code;
    }
    app.log.emitf(1, 1, "Software download to %.*s completed.\n", dos_printable(m.name), m.name.data());
    return kResultOk;
}

ResultCode connect_handheld(App& app) {
    app.log.emit_message(1, 0, "Please wait ... Connecting ... ");
    int found = -1;
    for (int index = 5; index >= 0; --index) {
        olink_set_speed(app.link, static_cast<std::uint16_t>(index), 0);
        if (stop_requested(app.link)) break;  // ESC or a signal during a probe: the search is off
        if (olink_probe(app.link) == kOlinkOk) {
            found = index;
            app.config.speed_index = static_cast<std::int16_t>(index);
            break;
        }
    }
    // Backspaces over the prompt only where they move a cursor.
    if (app.feedback() != Feedback::None) app.console().write(std::string(51, kBackspace));
    else app.log.emit_message(1, 0, "\n");
    if (found < 0) return kResultNoConnect;
    const std::string_view speed = kSpeedTexts[static_cast<std::size_t>(found)];
    app.log.emitf(1, 1, "Connected at %.*s                \n", dos_printable(speed), speed.data());
    return kResultOk;
}

ResultCode refresh_remote_state(App& app, std::string_view pattern, bool print, bool fetch) {
    RemoteState& rs = app.remote;
    if (olink_get_path(app.link, rs.current_path) != 0) {
        rs.current_path.back() = '\0';
        app.log.emit_message(1, 1, "ERROR: OLINK,  Get path error\n");
        return kResultGetPathError;
    }
    rs.current_path.back() = '\0';
    rs.current_drive = static_cast<std::uint8_t>(rs.current_path[0] - 'A');

    const std::int32_t free_bytes = olink_free_space(app.link, rs.current_drive);
    if (free_bytes == -1) {
        rs.free_bytes = 0;
        app.log.emit_message(1, 1, "ERROR: OLINK,  Free space error\n");
        return kResultFreeSpaceError;
    }
    rs.free_bytes = free_bytes;

    if (olink_list_drives(app.link, rs.drive_letters) != 0) {
        rs.drive_letters.back() = '\0';
        app.log.emit_message(1, 1, "ERROR: OLINK,  List drives error\n");
        return kResultListDrivesError;
    }
    rs.drive_letters.back() = '\0';
    if (!fetch) return kResultOk;

    const std::int16_t n = olink_dir(app.link, pattern, {}, 0);
    if (n < 0) {
        rs.entry_count = 0;
        app.log.emit_message(1, 1, "ERROR: OLINK,  Dir error\n");
        return kResultDirError;
    }
    rs.release_listing();
    rs.entry_count = static_cast<std::uint16_t>(n);
    const auto count = static_cast<std::size_t>(n);

    if (count > 0) {
        rs.entries_block = app.dos().allocate(count * kRemoteDirEntrySize);
        if (!rs.entries_block) out_of_memory(app);
    }
    rs.entries.resize(count);
    if (olink_dir(app.link, pattern, rs.entries, rs.entry_count) < 0) {
        rs.release_listing();
        rs.entry_count = 0;
        app.log.emit_message(1, 1, "ERROR: OLINK,  Dir error\n");
        return kResultDirError;
    }
    rs.file_count =
        static_cast<std::uint16_t>(std::count_if(rs.entries.begin(), rs.entries.end(), [](const RemoteDirEntry& e) {
            return (e.attributes & kRemoteDirAttribute) == 0;
        }));

    rs.table_block = app.dos().allocate((count + 1) * sizeof(char*));
    if (count > 0) rs.lines_block = app.dos().allocate(count * kListingLineSize);
    if (!rs.table_block || (count > 0 && !rs.lines_block)) out_of_memory(app);
    rs.lines.reserve(count);
    for (const RemoteDirEntry& e : rs.entries) {
        rs.lines.push_back(
            format_listing_line(e.mark, e.name, e.size, (e.attributes & kRemoteDirAttribute) != 0, e.date, e.time));
        if (print) app.log.emitf(1, 0, "%s\n", rs.lines.back().c_str());
    }
    return kResultOk;
}

ResultCode transmit_entry(App& app, const std::string& name, const std::string& dos_name, std::uint32_t size) {
    ResultCode result = kResultOk;
    const std::string shown = printable(name);
    app.log.emitf(1, 1, "Transmit %s ", shown.c_str());
    FileWatch watch(app, size);
    int r = kSendOk;
    bool unchecked = false;  // a copy sent earlier is on the handheld, not known to be good
    for (int repeat = 0;; ++repeat) {
        r = olink_send_file(app.link, name, dos_name);
        if (r != kSendOk || !app.options.verify) break;
        r = read_back_result(olink_compare_file(app.link, dos_name, name));
        unchecked = r != kSendOk;
        if (r != kSendRemoteStatus) break;
        // The handheld's copy differs (or cannot be read back): send it again.
        if (!another_attempt(
                app, watch, repeat,
                {"Transmit", shown, "the handheld's copy differs", shown + " differs on the handheld, sending"},
                result))
            break;
    }
    if (result == kResultOk && r != kSendOk) result = report_failure(app, watch, "Transmit", send_failure(app, r));
    watch.wipe();
    app.log.emit_message(1, 1, "\n");
    if (unchecked) {
        // A copy that may be damaged is not left on the handheld as if it were good. A
        // send that failed part way is abandoned first, so that the handheld takes the
        // delete as a command and not as more of the file.
        if (r != kSendOk && r != kSendRemoteStatus) olink_abandon_send(app.link);
        const bool deleted = olink_delete(app.link, dos_name) == 0;
        app.log.emitf(1, 1, "WARNING: Transmit - %s on the handheld could not be checked%s.\n", shown.c_str(),
                      deleted ? " and was deleted" : " (and may be damaged)");
    }
    if (result == kResultOk) {
        watch.report("Sent", shown, app.options.verify);
        ++app.tally.sent;
    }
    return result;
}

ResultCode transmit_files(App& app, std::string_view mask) {
    pc::FindState search;
    pc::FindData found;
    ResultCode result = kResultOk;
    bool any = app.dos().find_first(mask, 0, search, found) == 0;
    bool matched = false;
    // The DOS name of each file taken, and the host file it came from: a folder here can hold
    // names that DOS would see as one (A.DAT and a.dat), and the handheld keeps only one.
    std::map<std::string, std::string> taken;
    for (; any && result == kResultOk; any = app.dos().find_next(search, found) == 0) {
        const std::string name = found.name;
        const std::string shown = printable(name);
        const char* why = own_file(name);
        if (why && has_wildcard(mask)) continue;  // never part of what a mask means
        matched = true;
        app.tally.any_transfer = true;
        if (!why && !pc::is_83_name(name)) why = "not an 8.3 name, which the handheld cannot store";
        if (why) {
            app.log.emitf(1, 1, "WARNING: Transmit - %s skipped: %s.\n", shown.c_str(), why);
            ++app.tally.skipped;
            continue;
        }
        // The name as DOS gives it, and as it goes on the wire.
        const std::string dos_name = pc::ascii_upper(name);
        if (const auto first = taken.find(dos_name); first != taken.end()) {
            app.log.emitf(1, 1, "WARNING: Transmit - %s skipped: it and %s are one DOS name (%s).\n", shown.c_str(),
                          printable(first->second).c_str(), dos_name.c_str());
            ++app.tally.skipped;
            continue;
        }
        taken.emplace(dos_name, name);
        result = transmit_entry(app, name, dos_name, found.size);
    }
    if (!matched) {
        app.log.emitf(1, 1, "WARNING: Transmit - file not found '%s'.\n", printable(mask).c_str());
        result = kResultNotFound;
    }
    return result;
}

namespace {

// The file entries of the last listing (the handheld lists its directories first, so these
// are the entries after them).
std::vector<const RemoteDirEntry*> listed_files(const RemoteState& rs) {
    // The pointers lead into rs.entries, so they hold only until the listing is released or
    // fetched again. The loops that use them must do neither.
    std::vector<const RemoteDirEntry*> files;
    for (const RemoteDirEntry& e : rs.entries)
        if ((e.attributes & kRemoteDirAttribute) == 0) files.push_back(&e);
    return files;
}

}  // namespace

ResultCode receive_entry(App& app, const RemoteDirEntry& e) {
    ResultCode result = kResultOk;
    const std::string shown = printable(e.name);
    app.log.emitf(1, 1, "Receive %s ", shown.c_str());
    FileWatch watch(app, e.size);
    ReceiveOptions options;
    options.verify = app.options.verify;
    options.stamp = ReceiveOptions::Stamp{e.date, e.time};
    options.expected_size = e.size;
    int r = kReceiveOk;
    for (int repeat = 0;; ++repeat) {
        r = olink_receive_file(app.link, e.name, options);
        if (r != kReceiveDiffers) break;
        if (!another_attempt(app, watch, repeat,
                             {"Receive", shown, "two copies differ", "two copies of " + shown + " differ, receiving"},
                             result))
            break;
    }
    if (result == kResultOk && r != kReceiveOk)
        result = report_failure(app, watch, "Receive", receive_failure(app, r, e));
    watch.wipe();
    app.log.emit_message(1, 1, "\n");
    if (result == kResultOk) {
        watch.report("Received", shown, app.options.verify);
        ++app.tally.received;
    }
    return result;
}

ResultCode receive_files(App& app, std::string_view mask) {
    ResultCode result = kResultOk;
    remove_stale_receive_files(app.dos());
    const auto files = listed_files(app.remote);
    app.tally.any_transfer = app.tally.any_transfer || !files.empty();
    for (const RemoteDirEntry* e : files) {
        if (result != kResultOk) break;
        const std::string shown = printable(e->name);
        // The program writes these itself: a file received under such a name would not keep
        // the bytes that arrived.
        const char* why = own_file(e->name);
        // A name of the handheld's that cannot be a plain file here (a long name, blanks,
        // dots, control bytes) is not fetched; the files after it are.
        if (!why && !pc::is_83_name(e->name)) why = "not an 8.3 name, which cannot be a file here";
        if (why) {
            app.log.emitf(1, 1, "WARNING: Receive - %s skipped: %s.\n", shown.c_str(), why);
            ++app.tally.skipped;
            continue;
        }
        if (app.options.no_clobber && local_file_exists(app.dos(), e->name)) {
            app.log.emitf(1, 1, "Skip %s: a file of that name is here already.\n", shown.c_str());
            ++app.tally.skipped;
            continue;
        }
        result = receive_entry(app, *e);
    }
    if (files.empty()) {
        app.log.emitf(1, 1, "WARNING: Receive - file not found '%s'.\n", printable(mask).c_str());
        result = kResultNotFound;
    }
    return result;
}

// Works from the last listing as receive_files does and leaves directories alone. It stops at the
// first file that cannot be deleted; those before it stay deleted. The entries remain in
// app.remote, so the listing needs a new fetch before it is used again.
ResultCode delete_files(App& app, std::string_view mask) {
    ResultCode result = kResultOk;
    const auto files = listed_files(app.remote);
    for (const RemoteDirEntry* e : files) {
        if (result != kResultOk) break;
        app.log.emitf(1, 1, "Delete %s\n", printable(e->name).c_str());
        if (olink_delete(app.link, e->name) != 0) {
            result = kResultDeleteFailed;
            app.log.emit_message(1, 1, "ERROR: Delete - Unable to delete file.\n");
        }
    }
    if (files.empty()) {
        app.log.emitf(1, 1, "WARNING: Delete - file not found '%s'.\n", printable(mask).c_str());
        result = kResultNotFound;
    }
    return result;
}

ResultCode show_free_space(App& app) {
    const std::string bytes = std::to_string(static_cast<std::uint32_t>(app.remote.free_bytes));
    const char drive = static_cast<char>('A' + app.remote.current_drive);
    app.log.emitf(1, 1, "Free disk space on %c: %s bytes\n", printable(std::string_view(&drive, 1))[0], bytes.c_str());
    return kResultOk;
}

ResultCode list_drives(App& app) {
    const std::string letters = printable(app.remote.drive_letters.data());
    // If the path's letter is not in the list, find gives npos, which no index equals, and no
    // drive is marked as current.
    const std::size_t current = letters.find(app.remote.current_path[0]);
    std::string text = "List of valid drives are :-\n";
    for (std::size_t i = 0; i < letters.size(); ++i) {
        text += (i == current) ? format_text("\n         > %c: <   (current drive)", letters[i])
                               : format_text("\n           %c:", letters[i]);
    }
    text += "\n";
    app.log.emit_message(1, 0, text);
    return kResultOk;
}

ResultCode change_directory(App& app, std::string_view argument) {
    ResultCode result = kResultOk;
    bool drive_given = false;
    std::uint8_t remembered_drive = app.remote.current_drive;
    std::string_view path = argument;
    // "C:\DATA" splits into drive C and the path "\DATA". "C:" alone leaves the path empty and
    // changes only the drive; without a colon in second place the whole argument is a path.
    if (argument.size() >= 2 && argument[1] == ':') {
        char letter = argument[0];
        letter = pc::ascii_upper(letter);
        remembered_drive = app.remote.current_drive;
        drive_given = true;
        // The link counts drives from 1 and current_drive from 0: 'C' is 67, and 67 - 64 = 3,
        // where current_drive holds 2. That is why 1 is added when the old drive is selected again
        // below.
        const int r = olink_select_drive(app.link, static_cast<std::uint8_t>(letter - 64));
        // -1 is a failure of the link and returns without a message here; another nonzero value
        // means the drive was refused.
        if (r == -1) return kResultCommsFailure;
        if (r != 0) {
            app.log.emitf(1, 1, "ERROR: Unable to log onto drive %c:\n", printable(std::string_view(&letter, 1))[0]);
            return kResultDriveFailed;
        }
        result = refresh_remote_state(app, "*.*", false, false);
        if (result != kResultOk) return result;
        path = argument.substr(2);
    }
    if (!path.empty()) {
        const int r = olink_set_path(app.link, path);
        if (r == -1) {
            result = kResultCommsFailure;
        } else if (r != 0) {
            app.log.emitf(1, 1, "ERROR: Unable to change directory to %s\n", printable(path).c_str());
            // The drive had already changed when the directory was refused, so the earlier one is
            // selected again. Without a drive in the argument there is nothing to undo.
            if (drive_given) olink_select_drive(app.link, static_cast<std::uint8_t>(remembered_drive + 1));
            result = kResultChdirFailed;
        } else {
            result = refresh_remote_state(app, "*.*", false, false);
        }
    }
    if (result == kResultOk) result = refresh_remote_state(app, "*.*", false, false);
    // Written after a refused directory too, so it shows the path refresh_remote_state last read,
    // not the one asked for.
    app.log.emitf(1, 1, "Path is %s\n", printable(app.remote.path()).c_str());
    return result;
}

// The byte total grows only in FileWatch::report, so it leaves out files that failed part way. A
// run_ms of 2500 prints as 2.5 s.
void write_summary(App& app, std::int64_t run_ms) {
    const RunTally& t = app.tally;
    app.log.emitf(1, 1, "Files sent %d, received %d, skipped %d; %llu bytes in %.1f s.\n", t.sent, t.received,
                  t.skipped, static_cast<unsigned long long>(t.bytes), static_cast<double>(run_ms) / 1000.0);
}

}  // namespace ostrxfr
