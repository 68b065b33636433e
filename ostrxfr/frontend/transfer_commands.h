// The operations the queue dispatches: the software download, the connect search, the
// refresh of what is known about the handheld, transmit, receive, delete, free space, the
// drive list and the change of drive or directory. Each returns a ResultCode.
#pragma once
#include <cstdint>
#include <string_view>

#include "ostrxfr/frontend/result_codes.h"

namespace ostrxfr {

class App;

ResultCode download_software(App& app, int model);
ResultCode connect_handheld(App& app);
// Ends the run with exit code 9 when the listing finds no memory.
ResultCode refresh_remote_state(App& app, std::string_view pattern, bool print, bool fetch);
ResultCode transmit_files(App& app, std::string_view mask);
ResultCode receive_files(App& app, std::string_view mask);
ResultCode delete_files(App& app, std::string_view mask);
ResultCode show_free_space(App& app);
ResultCode list_drives(App& app);
ResultCode change_directory(App& app, std::string_view argument);
// The run's last line: files sent, received and skipped, the bytes and the time they took.
void write_summary(App& app, std::int64_t run_ms);

}  // namespace ostrxfr
