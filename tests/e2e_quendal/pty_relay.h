// Stands between receiver-sim's pty and quendal, as a cable with a hand on it: quendal opens
// link(), a symbolic link to the slave of a pty pair whose master the relay holds. Bytes pass
// both ways; the test can add bytes for quendal at the next sentence boundary, cut quendal's
// side (its pty closes under it and the link goes, as a pulled adapter) and give it a new pty
// behind the same link.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "pc/host/posix_serial.h"

namespace e2e {

class PtyRelay {
public:
    PtyRelay(const std::string& sim_pty, std::filesystem::path link) : link_(std::move(link)) {
        sim_fd_ = ::open(sim_pty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        restore();
        thread_ = std::thread([this] { run(); });
    }
    ~PtyRelay() {
        stop_ = true;
        thread_.join();
        cut();
        if (sim_fd_ >= 0) ::close(sim_fd_);
    }
    PtyRelay(const PtyRelay&) = delete;
    PtyRelay& operator=(const PtyRelay&) = delete;

    bool ok() const { return sim_fd_ >= 0 && master_fd_ >= 0; }
    const std::filesystem::path& link() const { return link_; }

    // Bytes for quendal, written after the next line end from the receiver.
    void inject(const std::string& bytes) {
        std::lock_guard lock(mutex_);
        pending_ += bytes;
    }
    // quendal's side closes: its reads see a hang-up, and the link goes as a pulled adapter's
    // by-id link does (a pty's number is soon another pty's).
    void cut() {
        std::error_code ec;
        std::filesystem::remove(link_, ec);
        std::lock_guard lock(mutex_);
        for (int* fd : {&master_fd_, &held_slave_fd_})
            if (*fd >= 0) ::close(std::exchange(*fd, -1));
    }
    // A new pty for quendal, behind the same link.
    void restore() {
        std::string error;
        auto pty = pc::host::open_pty(error);
        if (!pty) return;
        // Held open here too, so the master reads no hang-up while quendal has the slave closed.
        const int held = ::open(pty->slave_name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        const std::filesystem::path fresh = link_.string() + ".new";
        std::error_code ec;
        std::filesystem::remove(fresh, ec);
        std::filesystem::create_symlink(pty->slave_name, fresh, ec);
        std::filesystem::rename(fresh, link_, ec);
        std::lock_guard lock(mutex_);
        master_fd_ = pty->master_fd;
        held_slave_fd_ = held;
    }

private:
    static void write_all(int fd, const char* data, std::size_t n) {
        while (n > 0 && fd >= 0) {
            const ssize_t w = ::write(fd, data, n);
            if (w > 0) {
                data += w;
                n -= static_cast<std::size_t>(w);
            } else if (w < 0 && errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 10);
            } else {
                return;
            }
        }
    }
    void run() {
        bool at_line_end = true;
        while (!stop_) {
            int master = -1;
            {
                std::lock_guard lock(mutex_);
                master = master_fd_;
                if (at_line_end && !pending_.empty() && master >= 0) {
                    write_all(master, pending_.data(), pending_.size());
                    pending_.clear();
                }
            }
            pollfd p[2] = {{sim_fd_, POLLIN, 0}, {master, POLLIN, 0}};
            if (::poll(p, 2, 20) <= 0) {
                at_line_end = true;  // a quiet line is between sentences
                continue;
            }
            char buf[512];
            std::lock_guard lock(mutex_);
            if (p[0].revents & POLLIN) {
                const ssize_t n = ::read(sim_fd_, buf, sizeof buf);
                if (n > 0) {
                    write_all(master_fd_, buf, static_cast<std::size_t>(n));
                    at_line_end = buf[n - 1] == '\n';
                }
            }
            if (master == master_fd_ && master >= 0 && (p[1].revents & POLLIN)) {
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0) write_all(sim_fd_, buf, static_cast<std::size_t>(n));
            }
        }
    }

    std::filesystem::path link_;
    int sim_fd_ = -1;
    int master_fd_ = -1;
    int held_slave_fd_ = -1;
    std::string pending_;
    std::mutex mutex_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace e2e
