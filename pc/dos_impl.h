// Private state of the DOS services, shared by their source files.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos.h"
#include "pc/host_files.h"

namespace pc {

// Where a DOS path lands on the host.
struct DosTarget {
    int drive = 0;                   // 0 = A
    bool native = false;             // a host path of native mode (no drive folder)
    std::string root;                // drive folder (real path); empty when native
    std::vector<std::string> names;  // host names below the root (drive-map mode)
    std::string host;                // the host path
    bool exists = false;
    HostFileInfo info;  // of the target (symlinks followed) when it exists
};

struct OpenFile {
    int fd = -1;
    OpenMode mode = OpenMode::Read;
};

struct Dos::Impl {
    explicit Impl(const Clock& c);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Resolves a DOS path; 0 or a negative DosError. A missing last component is not an
    // error (target.exists says so); a missing directory on the way is.
    int resolve(std::string_view path, DosTarget& target) const;
    // Splits "X:" off a path; the drive (0 = A) or -1 for none.
    static int split_drive(std::string_view& path);
    bool drive_valid(int drive) const;
    int drive_or_current(int drive) const { return drive < 0 ? current_drive : drive; }

    const Clock& clock;
    std::shared_ptr<HostFiles> files;             // never null
    std::map<int, std::string> drives;            // drive -> host folder
    std::map<int, std::vector<std::string>> cwd;  // drive -> host names below its root
    bool native = false;
    std::string native_cwd = "/";
    int current_drive = 2;  // C:

    std::optional<std::int64_t> start_seconds;  // local time at clock zero
    Micros offset = 0;                          // set_date / set_time

    std::shared_ptr<std::size_t> memory_in_use = std::make_shared<std::size_t>(0);
    std::optional<std::size_t> memory_limit = std::size_t{640} * 1024;

    std::map<std::string, std::string> environment;
    std::map<int, OpenFile> open_files;  // DOS handle -> host handle
    int last_errno = 0;                  // of the last failed file call

    // Keeps the host's error of a failed call (result < 0) for last_host_error().
    int host_failed(int result);
    int add_handle(int fd, OpenMode mode);

    Micros local_micros() const;  // local time, microseconds since 1970
};

constexpr int kNativeDrive = 2;  // C: in native mode is the host's file system
constexpr int kFirstHandle = 5;
constexpr int kMaxOpenFiles = 50;

}  // namespace pc
