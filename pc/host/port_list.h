// The serial ports of this host, for --list-ports: the by-id links of USB adapters with the
// device each points to, then the ttyS, ttyUSB and ttyACM devices; for each, its driver and
// USB vendor:product from sysfs, whether this user can open it, and whether another process
// holds its lock (and which one, where /proc/locks tells).
#pragma once
#include <string>
#include <vector>

namespace pc::host {

// The folders looked in (a test points them at a temporary tree).
struct PortScanRoots {
    std::string by_id = "/dev/serial/by-id";
    std::string dev = "/dev";
    std::string sys_tty = "/sys/class/tty";
    std::string proc = "/proc";
};

struct LockHolder {
    int pid = 0;          // 0: not known
    std::string command;  // its command name, when /proc tells
};

struct PortInfo {
    std::string path;       // as found: a by-id link or /dev/ttyUSB0
    std::string target;     // the device a by-id link points to; empty for a plain device
    std::string driver;     // e.g. ftdi_sio; empty when sysfs does not tell
    std::string usb_id;     // e.g. 0403:6001; empty when not a USB device
    bool can_open = false;  // this user could open it for reading and writing
    std::string refused;    // why not, when it could not be opened
    bool held = false;      // another open file holds its lock (or it is opened exclusively)
    LockHolder holder;
};

// Scans `roots`. A device is opened only to probe its lock (O_NONBLOCK, closed at once),
// which on a real port may pulse its modem lines.
std::vector<PortInfo> list_ports(const PortScanRoots& roots);
std::string format_port_list(const std::vector<PortInfo>& ports);

// The process holding a flock on the file `path`, from <proc>/locks; pid 0 when none is found.
LockHolder lock_holder(const std::string& path, const std::string& proc_root = "/proc");

}  // namespace pc::host
