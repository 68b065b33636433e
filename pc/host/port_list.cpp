#include "pc/host/port_list.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace pc::host {
namespace {

namespace fs = std::filesystem;

std::string first_line(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// Names in `folder` beginning with one of `prefixes` and going on with a digit, sorted by
// prefix and then by number (ttyS2 before ttyS10).
std::vector<std::string> numbered_entries(const std::string& folder, std::initializer_list<std::string_view> prefixes) {
    std::vector<std::pair<std::size_t, std::pair<unsigned long, std::string>>> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::size_t rank = 0;
        for (std::string_view p : prefixes) {
            unsigned long number = 0;
            const char* digits = name.data() + std::min(name.size(), p.size());
            const char* end = name.data() + name.size();
            if (name.size() > p.size() && name.compare(0, p.size(), p) == 0 &&
                std::from_chars(digits, end, number) == std::from_chars_result{end, std::errc{}}) {
                found.push_back({rank, {number, name}});
                break;
            }
            ++rank;
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (const auto& f : found) names.push_back(f.second.second);
    return names;
}

// Driver and USB vendor:product of tty `name` from sysfs.
void read_sysfs(const std::string& sys_tty, const std::string& name, PortInfo& port) {
    std::error_code ec;
    const fs::path device = fs::path(sys_tty) / name / "device";
    if (!fs::exists(device, ec)) return;
    // The nearest driver up the device's path that is not the serial core's own port and
    // controller layer (newer kernels put one between a UART and its driver).
    fs::path at = fs::canonical(device, ec);
    for (int depth = 0; !ec && depth < 4 && at.has_relative_path(); ++depth, at = at.parent_path()) {
        std::error_code dec;
        const fs::path driver = fs::read_symlink(at / "driver", dec);
        if (dec || driver.parent_path().parent_path().filename() == "serial-base") continue;
        port.driver = driver.filename().string();
        break;
    }
    // The USB device is the nearest parent folder with idVendor and idProduct.
    at = fs::canonical(device, ec);
    for (int depth = 0; !ec && depth < 8 && at.has_relative_path(); ++depth, at = at.parent_path()) {
        if (fs::exists(at / "idVendor", ec) && fs::exists(at / "idProduct", ec)) {
            port.usb_id = first_line(at / "idVendor") + ":" + first_line(at / "idProduct");
            break;
        }
    }
}

// A ttyS port with no UART behind it (sysfs says type 0): present as a node only.
bool is_empty_serial_slot(const std::string& sys_tty, const std::string& name) {
    if (name.rfind("ttyS", 0) != 0) return false;
    const fs::path type = fs::path(sys_tty) / name / "type";
    std::error_code ec;
    return fs::exists(type, ec) && first_line(type) == "0";
}

// Whether this user can open `port.path`, and whether another open file holds its lock.
void probe(const std::string& proc_root, PortInfo& port) {
    const std::string& path = port.path;
    if (::access(path.c_str(), R_OK | W_OK) != 0) {
        port.refused = errno == EACCES ? "no permission (the 'dialout' group)" : std::strerror(errno);
    } else {
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == EBUSY) {
                port.can_open = true;
                port.held = true;  // opened exclusively by another program
            } else {
                port.refused = std::strerror(errno);
            }
        } else {
            port.can_open = true;
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) port.held = errno == EWOULDBLOCK;
            else ::flock(fd, LOCK_UN);
            ::close(fd);
        }
    }
    // /proc/locks tells the holder even when this user cannot open the port.
    port.holder = lock_holder(path, proc_root);
    if (port.holder.pid > 0) port.held = true;
}

// "driver ftdi_sio, USB 0403:6001, in use by PID 1234 (quendal)"
std::string describe(const PortInfo& p) {
    std::vector<std::string> parts;
    if (!p.driver.empty()) parts.push_back("driver " + p.driver);
    if (!p.usb_id.empty()) parts.push_back("USB " + p.usb_id);
    if (!p.can_open) parts.push_back("cannot open: " + p.refused);
    if (p.held) {
        std::string held = "in use";
        if (p.holder.pid > 0) {
            held += " by PID " + std::to_string(p.holder.pid);
            if (!p.holder.command.empty()) held += " (" + p.holder.command + ")";
        }
        parts.push_back(held);
    } else if (p.can_open) {
        parts.push_back("free");
    }
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : ", ") + part;
    return out;
}

}  // namespace

LockHolder lock_holder(const std::string& path, const std::string& proc_root) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    std::ifstream locks(proc_root + "/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF"; a waiter has "->" after the number.
        std::istringstream in(line);
        std::string id, kind, mode, access, where;
        long pid = 0;
        if (!(in >> id >> kind) || kind != "FLOCK") continue;
        if (!(in >> mode >> access >> pid >> where)) continue;
        unsigned major_no = 0, minor_no = 0;
        unsigned long long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major_no, &minor_no, &inode) != 3) continue;
        if (major_no != major(st.st_dev) || minor_no != minor(st.st_dev) || inode != st.st_ino) continue;
        if (pid <= 0) continue;  // a holder in another PID namespace
        LockHolder h;
        h.pid = static_cast<int>(pid);
        h.command = first_line(fs::path(proc_root) / std::to_string(pid) / "comm");
        return h;
    }
    return {};
}

std::vector<PortInfo> list_ports(const PortScanRoots& roots) {
    std::vector<PortInfo> ports;
    std::error_code ec;
    std::vector<fs::path> links;
    for (fs::directory_iterator it(roots.by_id, ec), end; !ec && it != end; it.increment(ec))
        links.push_back(it->path());
    std::sort(links.begin(), links.end());
    for (const fs::path& link : links) {
        PortInfo p;
        p.path = link.string();
        std::error_code lec;
        const fs::path to = fs::read_symlink(link, lec);
        if (!lec) p.target = (to.is_absolute() ? to : (link.parent_path() / to)).lexically_normal().string();
        const std::string name = fs::path(p.target.empty() ? p.path : p.target).filename().string();
        read_sysfs(roots.sys_tty, name, p);
        probe(roots.proc, p);
        ports.push_back(std::move(p));
    }
    for (const std::string& name : numbered_entries(roots.dev, {"ttyS", "ttyUSB", "ttyACM"})) {
        if (is_empty_serial_slot(roots.sys_tty, name)) continue;
        PortInfo p;
        p.path = (fs::path(roots.dev) / name).string();
        read_sysfs(roots.sys_tty, name, p);
        probe(roots.proc, p);
        ports.push_back(std::move(p));
    }
    return ports;
}

std::string format_port_list(const std::vector<PortInfo>& ports) {
    if (ports.empty()) return "No serial ports found (no /dev/serial/by-id/*, ttyS*, ttyUSB* or ttyACM*).\n";
    std::string out;
    for (const PortInfo& p : ports) {
        out += p.path;
        if (!p.target.empty()) out += " -> " + p.target;
        out += "\n    " + describe(p) + "\n";
    }
    return out;
}

}  // namespace pc::host
