// A recording to play back as the receiver: a plain log of sentences (one a line, '#' comment
// lines, as receivers' captures are kept) or a readable trace of a program's receiver line.
//
// A trace is answered command by command: the RX lines that followed a command in the
// recording are its answer, timed from the command's end; RX lines before the first command
// play on their own timing. A plain log has no commands: every line plays on the timing of its
// own time fields (one burst per fix, the bursts as far apart as their times).
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/serial_line.h"

namespace peers::receiver {

// Bytes that go out together, `at` microseconds after the moment they are timed from.
struct ReplayChunk {
    std::int64_t at_us = 0;
    std::string bytes;
};

// What one sending of a command was answered with in the recording.
using ReplayAnswer = std::vector<ReplayChunk>;

struct ReplayLog {
    bool is_trace = false;
    std::string port;                                          // the trace's receiver port ("COM2")
    pc::LineFormat format{};                                   // from the port's first SPEED line
    std::vector<ReplayChunk> free;                             // timed from the start of the replay
    std::map<std::string, std::vector<ReplayAnswer>> answers;  // by command text, in order sent
    std::vector<std::string> commands;                         // every command in the order recorded
    std::size_t skipped_lines = 0;                             // trace lines not understood (ignored)
};

// The command text a line is known by: its bytes without the line end.
std::string command_key(std::string_view line);

// Reads a recording. A file that holds nothing to play: nothing, and `error` says why.
std::optional<ReplayLog> read_replay_log(std::string_view text, std::string& error);

// Adds `more` to `into`: its free lines play alongside, its answers serve commands `into` has
// none for.
void merge_replay_logs(ReplayLog& into, ReplayLog more);

// Reads the files named and merges them in that order (a trace's answers with a log's
// sentences, say). A file that cannot be read or holds nothing to play: nothing, and `error`
// names it and why.
std::optional<ReplayLog> load_replay_files(const std::vector<std::string>& paths, std::string& error);

// A trace line's text unescaped: \r \n \t \\ \xHH; \! (a framing error) is dropped.
std::string unescape_trace_text(std::string_view text);

}  // namespace peers::receiver
