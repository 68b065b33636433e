// The operations the queue dispatches: the software download, the connect search, the
// refresh of what is known about the handheld, transmit, receive, delete, free space, the
// drive list and the change of drive or directory. Each returns a ResultCode.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "ostrxfr/frontend/result_codes.h"

namespace ostrxfr {

class App;
struct RemoteDirEntry;

ResultCode download_software(App& app, int model);
ResultCode connect_handheld(App& app);
// Ends the run with exit code 9 when the listing finds no memory.
ResultCode refresh_remote_state(App& app, std::string_view pattern, bool print, bool fetch);
ResultCode transmit_files(App& app, std::string_view mask);
ResultCode receive_files(App& app, std::string_view mask);
// One file of each: the lines, the feedback, --verify and the tally of /TX= and /RX=. A
// local file `name` goes to the handheld as `dos_name`; a listed file comes into the current
// directory with its listed time.
ResultCode transmit_entry(App& app, const std::string& name, const std::string& dos_name, std::uint32_t size);
ResultCode receive_entry(App& app, const RemoteDirEntry& entry);
// Why `name` in the working folder belongs to this program (its log, the log's backup, its
// configuration, a receive's temporary file), or nullptr for a name of the user's.
const char* own_file(std::string_view name);
ResultCode delete_files(App& app, std::string_view mask);
ResultCode show_free_space(App& app);
ResultCode list_drives(App& app);
ResultCode change_directory(App& app, std::string_view argument);
// The run's last line: files sent, received and skipped, the bytes and the time they took.
void write_summary(App& app, std::int64_t run_ms);

}  // namespace ostrxfr
