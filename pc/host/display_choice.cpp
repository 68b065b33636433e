/*
 * Tries to open a window with standard error muted, and checks whether standard output is a
 * terminal.
 */
#include "pc/host/display_choice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace pc::host {
namespace {

// Standard error sent nowhere for as long as it lives.
class MutedStderr {
public:
    MutedStderr() {
        std::fflush(stderr);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        // When /dev/null or the duplicate cannot be had, `saved_` stays -1, standard error is left
        // alone and the destructor does nothing.
        saved_ = null >= 0 ? ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0) : -1;
        if (saved_ >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~MutedStderr() {
        if (saved_ < 0) return;
        // Text still buffered goes to /dev/null before the real stream is put back.
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    MutedStderr(const MutedStderr&) = delete;
    MutedStderr& operator=(const MutedStderr&) = delete;

private:
    int saved_ = -1;
};

}  // namespace

std::unique_ptr<Window> open_window_if_answering(Machine& machine, const WindowSettings& settings) {
    if (!window_built() || !display_server_named()) return nullptr;
    std::string error;
    // Lives until the return, so it covers the whole of Window::open.
    MutedStderr quiet;
    return Window::open(machine, settings, error);
}

bool terminal_can_show(std::string& error) {
    if (isatty(STDOUT_FILENO)) return true;
    error =
        "cannot draw the display: standard output is not a terminal (a file or a pipe); run with "
        "--display=none, or without redirecting it";
    return false;
}

}  // namespace pc::host
