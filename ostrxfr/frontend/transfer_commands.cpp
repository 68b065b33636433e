#include "ostrxfr/frontend/transfer_commands.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ostrxfr/frontend/app.h"
#include "ostrxfr/frontend/listing_line.h"
#include "ostrxfr/link/link_commands.h"
#include "ostrxfr/frontend/handheld_models.h"
#include "ostrxfr/frontend/result_codes.h"
#include "ostrxfr/frontend/transfer_config.h"
#include "pc/console.h"
#include "pc/dos.h"
#include "pc/dos_names.h"

namespace ostrxfr {
namespace {

constexpr char kBackspace = 8;

struct Failure {
    const char* reason;
    ResultCode code;
};

Failure download_failure(int r) {
    switch (r) {
        case kDownloadNoBuffer: return {"Insufficient Memory", kResultNoMemory};
        case kDownloadCannotOpen: return {"Unable to open file", kResultOpenFailed};
        case kDownloadReadFailed: return {"Unable to read file", kResultReadFailed};
        case kDownloadSendFailed: return {"Communications Failure", kResultCommsFailure};
        default: return {"General Failure", kResultGeneralFailure};
    }
}

Failure send_failure(int r) {
    switch (r) {
        case kSendCannotOpen: return {"Unable to open file", kResultOpenFailed};
        case kSendReadFailed: return {"Unable to read file", kResultReadFailed};
        case kSendLinkFailed: return {"Communications Failure", kResultCommsFailure};
        case kSendNoBuffer: return {"Insufficient Memory", kResultNoMemory};
        case kSendRemoteStatus: return {"Remote Ostra unable to create or write file", kResultRemoteWriteFailed};
        case kSendEsc: return {"User pressed ESC", kResultUserEsc};
        default: return {"General Failure", kResultGeneralFailure};
    }
}

Failure receive_failure(int r) {
    switch (r) {
        case kReceiveCannotOpen: return {"Unable to open file", kResultOpenFailed};
        case kReceiveReadFailed: return {"Unable to read file", kResultReadFailed};
        case kReceiveNoBuffer: return {"Insufficient remote memory", kResultRemoteNoMemory};
        case kReceiveCannotCreate: return {"Insufficient Memory", kResultNoMemory};
        case kReceiveLinkFailed: return {"Communications Failure", kResultCommsFailure};
        case kReceiveWriteFailed: return {"Unable to write file", kResultWriteFailed};
        case kReceiveEsc: return {"User pressed ESC", kResultUserEsc};
        default: return {"General Failure", kResultGeneralFailure};
    }
}

// A blank over the spinner, cursor back: straight to the console.
void clear_spinner(App& app) {
    const char text[] = {' ', kBackspace, '\0'};
    app.console().write(text);
}

int dos_printable(std::string_view s) { return static_cast<int>(s.size()); }

[[noreturn]] void out_of_memory(App& app) {
    app.log.emit_message(1, 1, "ERROR: Insufficient memory.  (Directory)\n");
    app.abort_run(kResultNoMemory);
}

}  // namespace

ResultCode download_software(App& app, int model) {
    const HandheldModel& m = kHandheldModels[static_cast<std::size_t>(std::clamp(model, 1, 4) - 1)];
    const std::string image = app.where.program_dir + std::string(m.image_file);
    const int h = app.dos().open(image, pc::OpenMode::Read);
    if (h < 0) {
        app.log.emitf(1, 1, "ERROR: Could not open '%.*s'.\n", dos_printable(m.image_file), m.image_file.data());
        return kResultImageMissing;
    }
    app.dos().close(h);
    olink_set_speed(app.link, 1, 0);
    const int r = olink_download(app.link, image);
    app.drain_transmitter();   // the image's last bytes are still in the UART
    olink_set_speed(app.link, static_cast<std::uint16_t>(app.config.speed_index), 0);
    if (r != kDownloadOk) {
        const Failure f = download_failure(r);
        app.log.emitf(1, 1, "ERROR: Software dowload - %s.\n", f.reason);
        return f.code;
    }
    app.log.emitf(0, 1, "Software download to %.*s completed.\n", dos_printable(m.name), m.name.data());
    return kResultOk;
}

ResultCode connect_handheld(App& app) {
    app.log.emit_message(1, 0, "Please wait ... Connecting ... ");
    int found = -1;
    for (int index = 5; index >= 0; --index) {
        olink_set_speed(app.link, static_cast<std::uint16_t>(index), 0);
        if (olink_probe(app.link) == kOlinkOk) {
            found = index;
            app.config.speed_index = static_cast<std::int16_t>(index);
            break;
        }
    }
    app.console().write(std::string(51, kBackspace));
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
    rs.file_count = static_cast<std::uint16_t>(
        std::count_if(rs.entries.begin(), rs.entries.end(),
                      [](const RemoteDirEntry& e) { return (e.attributes & kRemoteDirAttribute) == 0; }));

    rs.table_block = app.dos().allocate((count + 1) * sizeof(char*));
    if (count > 0) rs.lines_block = app.dos().allocate(count * kListingLineSize);
    if (!rs.table_block || (count > 0 && !rs.lines_block)) out_of_memory(app);
    rs.lines.reserve(count);
    for (const RemoteDirEntry& e : rs.entries) {
        rs.lines.push_back(format_listing_line(e.mark, e.name, e.size, (e.attributes & kRemoteDirAttribute) != 0,
                                               e.date, e.time));
        if (print) app.log.emitf(1, 0, "%s\n", rs.lines.back().c_str());
    }
    return kResultOk;
}

ResultCode transmit_files(App& app, std::string_view mask) {
    pc::FindState search;
    pc::FindData found;
    ResultCode result = kResultOk;
    bool any = app.dos().find_first(mask, 0, search, found) == 0;
    const bool matched = any;
    while (any && result == kResultOk) {
        app.log.emitf(1, 1, "Transmit %s ", found.name.c_str());
        const int r = olink_send_file(app.link, found.name);
        if (r != kSendOk) {
            const Failure f = send_failure(r);
            result = f.code;
            app.log.emit_message(1, 1, "\n");
            app.log.emitf(1, 1, "ERROR: Transmit - %s.", f.reason);
        }
        clear_spinner(app);
        any = app.dos().find_next(search, found) == 0;
        app.log.emit_message(1, 1, "\n");
    }
    if (!matched) {
        app.log.emitf(1, 1, "WARNING: Transmit - file not found '%.*s'.\n", dos_printable(mask), mask.data());
        result = kResultNotFound;
    }
    return result;
}

namespace {

// The file entries of the last listing (the handheld lists its directories first, so these
// are the entries after them).
std::vector<const RemoteDirEntry*> listed_files(const RemoteState& rs) {
    std::vector<const RemoteDirEntry*> files;
    for (const RemoteDirEntry& e : rs.entries)
        if ((e.attributes & kRemoteDirAttribute) == 0) files.push_back(&e);
    return files;
}

}  // namespace

ResultCode receive_files(App& app, std::string_view mask) {
    ResultCode result = kResultOk;
    const auto files = listed_files(app.remote);
    for (const RemoteDirEntry* e : files) {
        if (result != kResultOk) break;
        app.log.emitf(1, 1, "Receive %s ", e->name.c_str());
        const int r = olink_receive_file(app.link, e->name);
        if (r != kReceiveOk) {
            const Failure f = receive_failure(r);
            result = f.code;
            app.log.emit_message(1, 1, "\n");
            app.log.emitf(1, 1, "ERROR: Receive - %s.", f.reason);
        }
        clear_spinner(app);
        app.log.emit_message(1, 1, "\n");
    }
    if (files.empty()) {
        app.log.emitf(1, 1, "WARNING: Receive - file not found '%.*s'.\n", dos_printable(mask), mask.data());
        result = kResultNotFound;
    }
    return result;
}

ResultCode delete_files(App& app, std::string_view mask) {
    ResultCode result = kResultOk;
    const auto files = listed_files(app.remote);
    for (const RemoteDirEntry* e : files) {
        if (result != kResultOk) break;
        app.log.emitf(1, 1, "Delete %s\n", e->name.c_str());
        if (olink_delete(app.link, e->name) != 0) {
            result = kResultDeleteFailed;
            app.log.emit_message(1, 1, "ERROR: Delete - Unable to delete file.\n");
        }
    }
    if (files.empty()) {
        app.log.emitf(1, 1, "WARNING: Delete - file not found '%.*s'.\n", dos_printable(mask), mask.data());
        result = kResultNotFound;
    }
    return result;
}

ResultCode show_free_space(App& app) {
    const std::string bytes = std::to_string(static_cast<std::uint32_t>(app.remote.free_bytes));
    app.log.emitf(1, 1, "Free disk space on %c: %s bytes\n", static_cast<char>('A' + app.remote.current_drive),
                  bytes.c_str());
    return kResultOk;
}

ResultCode list_drives(App& app) {
    const std::string letters = app.remote.drive_letters.data();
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
    if (argument.size() >= 2 && argument[1] == ':') {
        char letter = argument[0];
        letter = pc::ascii_upper(letter);
        remembered_drive = app.remote.current_drive;
        drive_given = true;
        const int r = olink_select_drive(app.link, static_cast<std::uint8_t>(letter - 64));
        if (r == -1) return kResultCommsFailure;
        if (r != 0) {
            app.log.emitf(1, 1, "ERROR: Unable to log onto drive %c:\n", letter);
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
            app.log.emitf(1, 1, "ERROR: Unable to change directory to %.*s\n", dos_printable(path), path.data());
            if (drive_given) olink_select_drive(app.link, static_cast<std::uint8_t>(remembered_drive + 1));
            result = kResultChdirFailed;
        } else {
            result = refresh_remote_state(app, "*.*", false, false);
        }
    }
    if (result == kResultOk) result = refresh_remote_state(app, "*.*", false, false);
    app.log.emitf(1, 1, "Path is %s\n", app.remote.path().c_str());
    return result;
}

}  // namespace ostrxfr
