// The command line: the switch table, its validation, the usage text and the /SHOW report.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ostrxfr/frontend/result_codes.h"

namespace ostrxfr {

class App;

// What the switches asked for, before the port is opened.
struct ParsedSwitches {
    bool show_config = false;
    bool hardware_changed = false;
    std::int16_t pending_irq = 0;   // 0: not given
    std::int16_t pending_base = 0;  // 0: not given
};

// Validates and applies every switch, fills the queue, saves or re-reads the configuration,
// prints the /SHOW report and opens the serial port. Returns the ResultCode.
ResultCode parse_command_line(App& app, const std::vector<std::string>& args);

// The usage text, straight to the console.
void show_usage(App& app);

// The /SHOW report (screen only).
void show_config_report(App& app);

// True when `arg` begins with `switch_text`, letters compared without case and ':' standing
// for '='.
bool matches_switch(std::string_view arg, std::string_view switch_text);

// DOS-style case-insensitive equality.

}  // namespace ostrxfr
