#include "ostrxfr/frontend/message_log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "ostrxfr/frontend/program_identity.h"
#include "pc/console.h"
#include "pc/dos.h"
#include "pc/format_text.h"

namespace ostrxfr {
namespace {

// The log is a DOS text file: a line ends in CR LF.
std::string to_dos_text(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 4);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

void write_all(pc::Dos& dos, int handle, std::string_view text) {
    dos.write(handle, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace

std::string format_text(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = pc::vformat_text(format, args);
    va_end(args);
    return out;
}

void MessageLog::emitf(int to_screen, int to_log, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = pc::vformat_text(format, args);
    va_end(args);
    emit_message(to_screen, to_log, text);
}

void MessageLog::emit_message(int to_screen, int to_log, std::string_view text) {
    if (to_screen && screen_output_) console_.write(text);
    if (to_log) append_to_log(text);
}

void MessageLog::append_to_log(std::string_view text) {
    if (log_path_.empty()) return;
    int handle = dos_.open(log_path_, pc::OpenMode::ReadWrite);
    if (handle < 0) handle = dos_.create(log_path_);
    if (handle < 0) return;  // not logged; the run goes on
    dos_.seek(handle, 0, pc::SeekFrom::End);
    if (text.size() <= 2) {
        write_all(dos_, handle, to_dos_text(text));
    } else {
        const pc::DosDate date = dos_.get_date();
        const pc::DosTime time = dos_.get_time();
        const std::string entry = format_text("%02d/%02d/%02d %2d:%02d:%02d  ", date.day, date.month, date.year - 1900,
                                              time.hour, time.minute, time.second);
        write_all(dos_, handle, to_dos_text(entry + std::string(text)));
    }
    dos_.close(handle);
}

void MessageLog::write_header(int handle) {
    const std::string header = format_text(
        "%.*s                Ver. %.*s        %.*s\n", static_cast<int>(kLogFileName.size()), kLogFileName.data(),
        static_cast<int>(kVersion.size()), kVersion.data(), static_cast<int>(kNotice.size()), kNotice.data());
    write_all(dos_, handle, to_dos_text(header));
}

void MessageLog::prepare_log(std::string_view program_dir, std::string_view working_dir) {
    log_path_ = std::string(working_dir) + std::string(kLogFileName);
    int handle = dos_.open(log_path_, pc::OpenMode::Read);
    if (handle < 0) {
        log_path_ = std::string(program_dir) + std::string(kLogFileName);
        handle = dos_.open(log_path_, pc::OpenMode::Read);
    }
    if (handle < 0) {
        log_path_ = std::string(working_dir) + std::string(kLogFileName);
        start_log(Start::New, program_dir);
        return;
    }
    const std::int64_t length = dos_.file_size(handle);
    dos_.close(handle);
    start_log(length > kLogTrimThreshold ? Start::Trim : Start::Keep, program_dir);
}

void MessageLog::prepare_log_at(std::string_view path) {
    log_path_ = std::string(path);
    const int handle = dos_.open(log_path_, pc::OpenMode::Read);
    if (handle < 0) {
        start_log(Start::New, {});
        return;
    }
    const std::int64_t length = dos_.file_size(handle);
    dos_.close(handle);
    start_log(length > kLogTrimThreshold ? Start::Trim : Start::Keep, {});
}

void MessageLog::start_log(Start what, std::string_view program_dir) {
    if (what == Start::Keep) return;
    std::string backup;
    if (what == Start::Trim) {
        // The old log, renamed with its last letter A (a name that ends in A already gets B).
        backup = log_path_;
        backup.back() = backup.back() == 'A' ? 'B' : 'A';
        dos_.remove(backup);  // a backup left over from an interrupted run
        if (dos_.rename(log_path_, backup) < 0) backup.clear();
    }
    int log = dos_.create(log_path_);
    if (log < 0 && what == Start::New && !program_dir.empty()) {
        // A working directory that cannot be written: start the log in the program directory
        // rather than lose the run's messages.
        const std::string other = std::string(program_dir) + std::string(kLogFileName);
        log = dos_.create(other);
        if (log >= 0) log_path_ = other;
    }
    if (log < 0) {
        if (!backup.empty()) dos_.rename(backup, log_path_);  // keep the old log rather than lose it
        return;
    }
    write_header(log);
    if (what == Start::Trim && !backup.empty()) copy_tail(backup, log);
    dos_.close(log);
}

// Appends the whole lines that begin after the keep-from offset of `backup`, then deletes it.
void MessageLog::copy_tail(std::string_view backup, int log_handle) {
    const int in = dos_.open(backup, pc::OpenMode::Read);
    if (in < 0) return;
    if (dos_.seek(in, kLogKeepFrom, pc::SeekFrom::Start) == kLogKeepFrom) {
        std::vector<std::uint8_t> chunk(4096);
        std::string pending;   // bytes read and not yet written: whole lines, then a part
        bool skipping = true;  // the rest of the line that straddles the offset
        for (;;) {
            const int got = dos_.read(in, chunk);
            if (got <= 0) break;
            for (int i = 0; i < got; ++i) {
                const char c = static_cast<char>(chunk[static_cast<std::size_t>(i)]);
                if (skipping) {
                    if (c == '\n') skipping = false;
                    continue;
                }
                pending += c;
            }
            // The whole lines go out in one write a chunk; a line not yet ended waits.
            const std::size_t end = pending.rfind('\n');
            if (end == std::string::npos) continue;
            write_all(dos_, log_handle, std::string_view(pending).substr(0, end + 1));
            pending.erase(0, end + 1);
        }
        // A last line without its line end is not a whole line and is dropped.
    }
    dos_.close(in);
    dos_.remove(backup);
}

}  // namespace ostrxfr
