/*
 * Carries out file operations with POSIX calls, using the plain descriptor as the handle. Opening
 * and creating record each descriptor in open_, closing takes it out, and the destructor closes
 * what remains. Most failures pass through failed(), which keeps the errno for last_error() and
 * returns the DOS code negated, so a negative result means an error. Success does not reset the
 * kept errno, so it has meaning only after a failure or a short write. Path queries such as
 * status() and free_space() report failure in their return value alone.
 */
#include "pc/host/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "pc/dos.h"

namespace pc::host {

bool can_write_file(const std::string& path, int& err) {
    // Noted before fopen(), which creates a missing file; without it a file that was already there
    // would be unlinked below.
    const bool existed = ::access(path.c_str(), F_OK) == 0;
    // Append mode leaves the contents of an existing file as they are, where "wb" would empty it.
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) {
        err = errno;
        return false;
    }
    std::fclose(f);
    if (!existed) ::unlink(path.c_str());
    return true;
}

namespace {

int dos_error(int err) {
    switch (err) {
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kDosPathNotFound;
    case EMFILE:
    case ENFILE: return kDosTooManyFiles;
    case EBADF: return kDosBadHandle;
    case ENOMEM: return kDosNoMemory;
    case ENOSPC:
    case EDQUOT: return kDosDiskFull;
    case EEXIST: return kDosFileExists;
    case EXDEV: return kDosNotSameDevice;
    case EIO: return kDosWriteFault;
    case EINVAL: return kDosInvalidFunction;
    default: return kDosAccessDenied;  // EACCES, EPERM, EISDIR, EROFS, ETXTBSY, ...
    }
}

}  // namespace

int PosixFiles::failed(int err) {
    last_error_ = err;
    return -dos_error(err);
}

PosixFiles::~PosixFiles() {
    for (int fd : open_) ::close(fd);
}

// A failed stat gives a default HostFileInfo. Without follow_links a symlink itself is described:
// kind Other, symlink true. With it, symlink is never true, as stat() reports the link's target.
HostFileInfo PosixFiles::status(const std::string& path, bool follow_links) {
    HostFileInfo info;
    struct stat st {};
    if ((follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return info;
    info.kind = S_ISREG(st.st_mode)   ? HostFileKind::Regular
                : S_ISDIR(st.st_mode) ? HostFileKind::Directory
                                      : HostFileKind::Other;
    info.symlink = S_ISLNK(st.st_mode);
    // The owner's write bit from the mode, not a test of whether this process may write.
    info.writable = (st.st_mode & S_IWUSR) != 0;
    info.size = st.st_size;
    info.modified = st.st_mtime;
    info.device = st.st_dev;
    info.inode = st.st_ino;
    return info;
}

std::optional<std::string> PosixFiles::real_path(const std::string& path) {
    char buf[PATH_MAX];
    if (!::realpath(path.c_str(), buf)) return std::nullopt;
    return std::string(buf);
}

// Names come in the directory's own order, unsorted; on failure `names` is left empty.
int PosixFiles::list(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    DIR* d = ::opendir(folder.c_str());
    if (!d) return failed(errno);
    while (const dirent* e = ::readdir(d)) {
        const std::string_view n = e->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
    }
    ::closedir(d);
    return 0;
}

std::string PosixFiles::current_directory() {
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string("/");
}

std::optional<std::uint64_t> PosixFiles::free_space(const std::string& folder) {
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) != 0) return std::nullopt;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 give 4096000 bytes. The cast makes the product 64 bits wide.
    return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

int PosixFiles::open(const std::string& path, OpenMode mode) {
    // O_NONBLOCK keeps the open itself from hanging on a FIFO or a serial line; it is cleared
    // afterwards so that reads and writes wait as usual.
    const int flags = (mode == OpenMode::Read    ? O_RDONLY
                       : mode == OpenMode::Write ? O_WRONLY
                                                 : O_RDWR) |
                      O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) return failed(errno);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    open_.push_back(fd);
    return fd;
}

int PosixFiles::create(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return failed(errno);
    open_.push_back(fd);
    return fd;
}

int PosixFiles::create_new(const std::string& path) {
    // O_EXCL makes the existence check and the creation one step: a name already taken fails with
    // EEXIST, which becomes kDosFileExists.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return failed(errno);
    open_.push_back(fd);
    return fd;
}

int PosixFiles::set_modified(int handle, std::int64_t seconds) {
    // The first entry is the access time, left alone by UTIME_OMIT; the second is the modification
    // time.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    return ::futimens(handle, times) == 0 ? 0 : failed(errno);
}

int PosixFiles::read(int handle, std::span<std::uint8_t> into) {
    // Capped so that the count fits the int result, whose negative values are errors.
    const std::size_t want = std::min<std::size_t>(into.size(), INT_MAX);
    std::size_t got = 0;
    while (got < want) {
        const ssize_t n = ::read(handle, into.data() + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return got ? static_cast<int>(got) : failed(errno);
        // End of file: the count so far is returned, 0 when nothing was left.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<int>(got);
}

int PosixFiles::write(int handle, std::span<const std::uint8_t> from) {
    const std::size_t want = std::min<std::size_t>(from.size(), INT_MAX);
    std::size_t put = 0;
    while (put < want) {
        const ssize_t n = ::write(handle, from.data() + put, want - put);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Kept even when a short count is returned: if 200 of 512 bytes go out before ENOSPC,
            // the result is 200 and last_error() tells why.
            last_error_ = errno;
            if (put) break;  // DOS reports a short count when the disk fills
            return failed(errno);
        }
        put += static_cast<std::size_t>(n);
    }
    return static_cast<int>(put);
}

int PosixFiles::truncate_at_position(int handle) {
    const off_t pos = ::lseek(handle, 0, SEEK_CUR);
    // A position beyond the end lengthens the file with zeros instead of cutting it.
    if (pos < 0 || ::ftruncate(handle, pos) != 0) return failed(errno);
    return 0;
}

std::int64_t PosixFiles::seek(int handle, std::int64_t offset, SeekFrom from) {
    const int whence = from == SeekFrom::Start ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
    const off_t pos = ::lseek(handle, static_cast<off_t>(offset), whence);
    if (pos < 0) return failed(errno);
    return pos;
}

std::int64_t PosixFiles::size(int handle) {
    struct stat st {};
    if (::fstat(handle, &st) != 0) return failed(errno);
    return st.st_size;
}

int PosixFiles::close(int handle) {
    // Forgotten first, so the destructor cannot close the same number again after it has been
    // reused.
    std::erase(open_, handle);
    const int r = ::close(handle);
    // Linux has released the descriptor even when close() reports EINTR, so that counts as success
    // and is not retried.
    return r == 0 || errno == EINTR ? 0 : failed(errno);
}

int PosixFiles::remove(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : failed(errno); }

int PosixFiles::rename(const std::string& from, const std::string& to) {
    // An existing file at `to` is replaced; a move to another file system fails with EXDEV, given
    // as kDosNotSameDevice.
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : failed(errno);
}

}  // namespace pc::host
