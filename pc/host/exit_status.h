// Exit codes of host-level failures, kept apart from the programs' own result codes (the
// values of sysexits.h). `describe_host_exit_codes` is the text --help and the README give.
#pragma once

namespace pc::host {

constexpr int kExitUsage = 64;    // a bad host option or key script
constexpr int kExitNoInput = 66;  // a device, folder or file that does not exist
constexpr int kExitUnavailable =
    69;                            // a port locked by another program, not a serial device, no permission; no terminal
constexpr int kExitSoftware = 70;  // an unexpected failure inside the program
constexpr int kExitOsError = 71;   // the host refused a resource (a pty, say)
constexpr int kExitIoError = 74;   // an output file (trace, screenshot, text dump) cannot be written

// The exit code for a serial device that could not be opened with `err` (an errno value).
int device_exit_status(int err);

constexpr const char* kHostExitCodesHelp =
    "Host failures exit with 64 (bad host option or key script), 66 (no such device,\n"
    "folder or file), 69 (port locked, not a serial device, no permission, or no\n"
    "terminal to draw the display on), 70 (internal error), 71 (the host refused a\n"
    "pty) or 74 (an output file cannot be written); a signal ends the run with\n"
    "128 + its number (130 for Ctrl-C).\n";

}  // namespace pc::host
