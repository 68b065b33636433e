// Real processes for the end-to-end tests: a program started with its output on a pipe.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// A child process with its stdout and stderr on a pipe, ended (SIGTERM, then SIGKILL) when
// the test lets go of it.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::dup2(fds[1], STDERR_FILENO);
            const int null_in = ::open("/dev/null", O_RDONLY);
            if (null_in >= 0) ::dup2(null_in, STDIN_FILENO);
            if (::chdir(cwd.c_str()) != 0) ::_exit(126);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        out_fd_ = fds[0];
    }
    ~Child() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGTERM);
            wait(5000);
            if (!status_) {
                ::kill(pid_, SIGKILL);
                wait(5000);
            }
        }
        if (out_fd_ >= 0) ::close(out_fd_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Reads output until `pred` holds or the time runs out.
    template <class Pred>
    bool read_until(Pred pred, int timeout_ms) {
        for (int waited = 0; !pred(output_) && waited < timeout_ms; waited += 50) {
            pollfd p{out_fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char buf[4096];
                const ssize_t n = ::read(out_fd_, buf, sizeof buf);
                if (n <= 0) return pred(output_);
                output_.append(buf, static_cast<std::size_t>(n));
            }
        }
        return pred(output_);
    }
    // Waits for the exit; its status, or nothing when it did not end in time.
    std::optional<int> wait(int timeout_ms) {
        for (int waited = 0; !status_ && waited <= timeout_ms; waited += 10) {
            read_until([](const std::string&) { return false; }, 0);
            int st = 0;
            const pid_t r = ::waitpid(pid_, &st, WNOHANG);
            if (r == pid_) status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            else ::usleep(10000);
        }
        if (status_) read_until([](const std::string&) { return false; }, 100);
        return status_;
    }
    void terminate() {
        if (pid_ > 0 && !status_) ::kill(pid_, SIGTERM);
    }
    // Ends it with no way out of its own (SIGKILL).
    void kill_now() {
        if (pid_ > 0 && !status_) ::kill(pid_, SIGKILL);
    }
    // Sends `sig` while it runs (SIGSTOP and SIGCONT: a peer that falls silent, then answers).
    void send(int sig) {
        if (pid_ > 0 && !status_) ::kill(pid_, sig);
    }
    const std::string& output() const { return output_; }
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    int out_fd_ = -1;
    std::string output_;
    std::optional<int> status_;
};

}  // namespace e2e
