#define FUSE_USE_VERSION 31
#include "ostrxfr/mount/fuse_mount.h"

#include <fcntl.h>
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ostrxfr/frontend/app.h"
#include "ostrxfr/mount/handheld_fs.h"
#include "pc/machine.h"

namespace ostrxfr {
namespace {

namespace fs = std::filesystem;
using mount::HandheldFs;
using mount::NodeInfo;

constexpr unsigned kBlock = 512;

HandheldFs& handheld() { return *static_cast<HandheldFs*>(fuse_get_context()->private_data); }

void fill_stat(const NodeInfo& n, struct stat* st) {
    std::memset(st, 0, sizeof *st);
    st->st_mode = n.directory ? (S_IFDIR | 0755) : (S_IFREG | (n.read_only ? 0444 : 0644));
    st->st_nlink = n.directory ? 2 : 1;
    st->st_uid = ::getuid();
    st->st_gid = ::getgid();
    st->st_size = static_cast<off_t>(n.size);
    st->st_blksize = kBlock;
    st->st_blocks = static_cast<blkcnt_t>((n.size + kBlock - 1) / kBlock);
    st->st_mtime = st->st_atime = st->st_ctime = n.mtime;
}

std::optional<std::uint64_t> handle_of(const fuse_file_info* fi) {
    return fi ? std::optional<std::uint64_t>(fi->fh) : std::nullopt;
}

void* fs_init(fuse_conn_info* conn, fuse_config* cfg) {
    // O_TRUNC comes with the open: otherwise the kernel empties the file by name first, and a
    // truncate by name is sent to the handheld at once, before the new content is there.
    if ((conn->capable & FUSE_CAP_ATOMIC_O_TRUNC) != 0) conn->want |= FUSE_CAP_ATOMIC_O_TRUNC;
    // Every change goes through here, but the handheld's own may not: the kernel keeps what it
    // learned for a second only, and never a file's pages across opens.
    cfg->attr_timeout = 1;
    cfg->entry_timeout = 1;
    cfg->negative_timeout = 0;
    cfg->kernel_cache = 0;
    cfg->hard_remove = 1;  // an open file that is deleted goes at once (no rename to hide it)
    cfg->use_ino = 0;
    return fuse_get_context()->private_data;
}

int fs_getattr(const char* path, struct stat* st, fuse_file_info*) {
    NodeInfo n;
    const int r = handheld().getattr(path, n);
    if (r == 0) fill_stat(n, st);
    return r;
}

int fs_readdir(const char* path, void* buf, fuse_fill_dir_t filler, off_t, fuse_file_info*, fuse_readdir_flags) {
    std::vector<std::pair<std::string, NodeInfo>> entries;
    if (const int r = handheld().list(path, entries); r != 0) return r;
    filler(buf, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    filler(buf, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    for (const auto& [name, info] : entries) {
        struct stat st;
        fill_stat(info, &st);
        if (filler(buf, name.c_str(), &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
    }
    return 0;
}

int fs_open(const char* path, fuse_file_info* fi) {
    const int mode = fi->flags & O_ACCMODE;
    std::uint64_t h = 0;
    const int r = handheld().open(path, mode != O_RDONLY, (fi->flags & O_TRUNC) != 0, h);
    if (r == 0) fi->fh = h;
    return r;
}

int fs_create(const char* path, mode_t, fuse_file_info* fi) {
    std::uint64_t h = 0;
    const int r = handheld().create(path, h);
    if (r == 0) fi->fh = h;
    return r;
}

int fs_read(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    return handheld().read(fi->fh, std::span<char>(buf, size), offset);
}

int fs_write(const char*, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    return handheld().write(fi->fh, std::span<const char>(buf, size), offset);
}

// close() reports what flush answers: a written file is sent here.
int fs_flush(const char*, fuse_file_info* fi) { return handheld().flush(fi->fh); }
int fs_fsync(const char*, int, fuse_file_info* fi) { return handheld().flush(fi->fh); }
int fs_release(const char*, fuse_file_info* fi) { return handheld().release(fi->fh); }

int fs_truncate(const char* path, off_t size, fuse_file_info* fi) {
    return handheld().truncate(path, handle_of(fi), size);
}
int fs_unlink(const char* path) { return handheld().unlink(path); }

int fs_utimens(const char* path, const struct timespec tv[2], fuse_file_info* fi) {
    if (tv && tv[1].tv_nsec == UTIME_OMIT) return 0;
    std::optional<std::time_t> mtime;
    if (tv && tv[1].tv_nsec != UTIME_NOW) mtime = tv[1].tv_sec;
    return handheld().set_time(path, handle_of(fi), mtime);
}

int fs_statfs(const char* path, struct statvfs* st) {
    std::uint64_t free = 0;
    if (const int r = handheld().free_bytes(path, free); r != 0) return r;
    std::memset(st, 0, sizeof *st);
    st->f_bsize = st->f_frsize = kBlock;
    // The handheld tells its free space only: the drive is shown as that much, all free.
    st->f_blocks = st->f_bfree = st->f_bavail = free / kBlock;
    st->f_namemax = 12;
    return 0;
}

// What the handheld's link software has no command for.
int fs_mkdir(const char*, mode_t) { return -ENOTSUP; }
int fs_rmdir(const char*) { return -ENOTSUP; }
int fs_rename(const char*, const char*, unsigned) { return -ENOTSUP; }
int fs_link(const char*, const char*) { return -ENOTSUP; }
int fs_symlink(const char*, const char*) { return -ENOTSUP; }
int fs_mknod(const char*, mode_t, dev_t) { return -ENOTSUP; }
// The handheld keeps no owner and no modes: only what is shown already is taken (cp -p, rsync).
int fs_chmod(const char* path, mode_t mode, fuse_file_info*) {
    NodeInfo n;
    if (const int r = handheld().getattr(path, n); r != 0) return r;
    struct stat st;
    fill_stat(n, &st);
    return (mode & 07777) == (st.st_mode & 07777) ? 0 : -ENOTSUP;
}
int fs_chown(const char* path, uid_t uid, gid_t gid, fuse_file_info*) {
    NodeInfo n;
    if (const int r = handheld().getattr(path, n); r != 0) return r;
    const bool same_user = uid == static_cast<uid_t>(-1) || uid == ::getuid();
    const bool same_group = gid == static_cast<gid_t>(-1) || gid == ::getgid();
    return same_user && same_group ? 0 : -ENOTSUP;
}

fuse_operations operations() {
    fuse_operations ops{};
    ops.init = fs_init;
    ops.getattr = fs_getattr;
    ops.readdir = fs_readdir;
    ops.open = fs_open;
    ops.create = fs_create;
    ops.read = fs_read;
    ops.write = fs_write;
    ops.flush = fs_flush;
    ops.fsync = fs_fsync;
    ops.release = fs_release;
    ops.truncate = fs_truncate;
    ops.unlink = fs_unlink;
    ops.utimens = fs_utimens;
    ops.statfs = fs_statfs;
    ops.mkdir = fs_mkdir;
    ops.rmdir = fs_rmdir;
    ops.rename = fs_rename;
    ops.link = fs_link;
    ops.symlink = fs_symlink;
    ops.mknod = fs_mknod;
    ops.chmod = fs_chmod;
    ops.chown = fs_chown;
    return ops;
}

// The private cache: a folder of this run's, only this user's, removed with everything in it.
class CacheFolder {
public:
    CacheFolder() {
        const char* tmp = std::getenv("TMPDIR");
        const std::string parent = tmp && *tmp ? tmp : "/tmp";
        remove_abandoned(parent);
        std::string pattern = parent + "/" + std::string(kPrefix) + "XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!::mkdtemp(name.data())) {  // made 0700
            error_ = errno;
            return;
        }
        path_ = name.data();
        // Held while the run lives: a folder whose lock nobody holds was left by a run that
        // was killed, and the next run removes it. Locked before it takes its name, so no
        // other run ever finds it unlocked.
        const std::string lock = path_ + "/" + kLock;
        lock_ = ::open((lock + ".new").c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (lock_ >= 0 && ::flock(lock_, LOCK_EX | LOCK_NB) == 0) ::rename((lock + ".new").c_str(), lock.c_str());
    }
    ~CacheFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
        if (lock_ >= 0) ::close(lock_);
    }
    CacheFolder(const CacheFolder&) = delete;
    CacheFolder& operator=(const CacheFolder&) = delete;
    const std::string& path() const { return path_; }
    int error() const { return error_; }

private:
    static constexpr std::string_view kPrefix = "ostrxfr-mount-";
    static constexpr const char* kLock = ".lock";

    // This user's cache folders (real folders, not links) whose runs are gone.
    static void remove_abandoned(const std::string& parent) {
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(parent, ec)) {
            const std::string name = e.path().filename().string();
            struct stat st {};
            if (name.rfind(kPrefix, 0) != 0 || ::lstat(e.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
                st.st_uid != ::getuid())
                continue;
            const int fd = ::open((e.path() / kLock).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) continue;  // no lock yet: a run that is only starting
            const bool abandoned = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            ::close(fd);
            if (abandoned) fs::remove_all(e.path(), ec);
        }
    }

    std::string path_;
    int error_ = 0;
    int lock_ = -1;
};

// The file system between fuse_new and fuse_destroy, mounted or not.
struct FuseDeleter {
    void operator()(fuse* f) const {
        if (f) fuse_destroy(f);
    }
};

}  // namespace

ResultCode check_mount_point(App& app, const std::string& mount_point) {
    std::error_code ec;
    if (!fs::is_directory(mount_point, ec)) {
        app.log.emitf(1, 1, "ERROR: Cannot mount the handheld on %s: not a folder.\n", mount_point.c_str());
        return kResultGeneralFailure;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        app.log.emitf(1, 1, "ERROR: Cannot mount the handheld on %s: /dev/fuse cannot be used (%s).\n",
                      mount_point.c_str(), std::strerror(errno));
        return kResultGeneralFailure;
    }
    return kResultOk;
}

ResultCode run_mount(App& app, const std::string& mount_point) {
    pc::Machine& machine = app.machine();
    if (const ResultCode r = check_mount_point(app, mount_point); r != kResultOk) return r;
    CacheFolder cache;
    if (cache.path().empty()) {
        app.log.emitf(1, 1, "ERROR: Cannot make a cache folder: %s.\n", std::strerror(cache.error()));
        return kResultWriteFailed;
    }
    HandheldFs handheld(app, cache.path());
    if (handheld.start() != 0) {
        app.log.emit_message(1, 1, "ERROR: OLINK,  List drives error\n");
        return kResultListDrivesError;
    }

    const fuse_operations ops = operations();
    // With auto_unmount a helper (fusermount3) unmounts even when the program is killed
    // outright; without fusermount3 the mount goes on without it.
    auto mount = [&](bool auto_unmount) {
        std::vector<std::string> words{
            "ostrxfr", "-o",
            std::string("fsname=handheld,subtype=ostrxfr,default_permissions") + (auto_unmount ? ",auto_unmount" : "")};
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());
        std::unique_ptr<fuse, FuseDeleter> made(fuse_new(&args, &ops, sizeof ops, &handheld));
        fuse_opt_free_args(&args);
        if (made && fuse_mount(made.get(), mount_point.c_str()) != 0) made.reset();
        return made;
    };
    std::unique_ptr<fuse, FuseDeleter> f = mount(true);
    if (!f) f = mount(false);
    if (!f) {
        app.log.emitf(1, 1, "ERROR: Cannot mount the handheld on %s.\n", mount_point.c_str());
        return kResultGeneralFailure;
    }
    fuse_session* session = fuse_get_session(f.get());
    const int fd = fuse_session_fd(session);
    app.log.emitf(1, 1, "The handheld is mounted on %s; fusermount3 -u %s or Ctrl-C unmounts it.\n",
                  mount_point.c_str(), mount_point.c_str());

    // A termination signal ends the transfer in flight (the handheld is told) and the mount.
    int signal = 0;
    machine.set_host_signal_handler([&](int sig) {
        if (signal == 0) signal = sig;
        request_stop(app.link, sig);
        fuse_session_exit(session);
        return true;
    });
    // A request is taken between the machine's waits, never inside one: while it is served the
    // descriptor is not watched, so the link's own waits never start a second request.
    bool ready = false;
    auto watch = [&] {
        machine.add_waitable(pc::HostWaitable{fd, POLLIN, [&](short) {
                                                  ready = true;
                                                  machine.remove_waitable(fd);
                                              }});
    };
    watch();
    fuse_buf buf{};
    while (!fuse_session_exited(session)) {
        machine.idle();
        if (!ready) continue;
        ready = false;
        const int got = fuse_session_receive_buf(session, &buf);
        if (got == -EINTR || got == -EAGAIN) {
            watch();
            continue;
        }
        if (got <= 0) break;  // unmounted (fusermount3 -u), or the device failed
        fuse_session_process_buf(session, &buf);
        // ESC ends the transfer in flight (its reader gets EINTR), not the mount.
        if (stop_requested(app.link) && app.link.stop.signal == 0) take_stop(app.link);
        watch();
    }
    machine.remove_waitable(fd);
    std::free(buf.mem);
    fuse_unmount(f.get());
    machine.set_host_signal_handler(nullptr);
    handheld.finish();
    if (signal) app.log.emitf(1, 1, "Unmounted %s (%s).\n", mount_point.c_str(), signal_name(signal));
    else app.log.emitf(1, 1, "Unmounted %s.\n", mount_point.c_str());
    return kResultOk;
}

}  // namespace ostrxfr
