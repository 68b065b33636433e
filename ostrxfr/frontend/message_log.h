// The message writer: every message goes to the console, to the time-stamped log file
// OSTRXFR.LOG, or both; and the log's preparation at the start of a run (create or trim).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {
class Console;
class Dos;
}  // namespace pc

namespace ostrxfr {

constexpr std::int64_t kLogTrimThreshold = 20480;
constexpr std::int64_t kLogKeepFrom = 15360;

class MessageLog {
public:
    MessageLog(pc::Dos& dos, pc::Console& console) : dos_(dos), console_(console) {}

    // Chooses the log (working directory first, then the program directory), creates it with
    // its header when there is none, trims it when it has grown past the threshold. Both
    // directories end in a path separator (or are empty for the current directory).
    void prepare_log(std::string_view program_dir, std::string_view working_dir);
    // The same with the log at `path`, wherever that is (created or trimmed there alike).
    void prepare_log_at(std::string_view path);

    // Writes `text` (never used as a format) to the console when to_screen is set and screen
    // output is on, and to the log when to_log is set.
    void emit_message(int to_screen, int to_log, std::string_view text);
    // emit_message of a formatted text.
    void emitf(int to_screen, int to_log, const char* format, ...) __attribute__((format(printf, 4, 5)));

    void set_screen_output(bool on) { screen_output_ = on ? 1 : 0; }
    bool screen_output() const { return screen_output_ != 0; }
    const std::string& log_path() const { return log_path_; }

private:
    enum class Start { New, Keep, Trim };
    // Opens the chosen log (log_path_) for its case: a fresh header, or a trimmed copy.
    void start_log(Start what, std::string_view program_dir);
    void append_to_log(std::string_view text);
    void write_header(int handle);
    void copy_tail(std::string_view backup, int log_handle);

    pc::Dos& dos_;
    pc::Console& console_;
    std::int16_t screen_output_ = 1;
    std::string log_path_;
};

// printf into a std::string (bounded: the buffer is sized from the formatted length).
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace ostrxfr
