// Where quendal's display goes when started from a terminal: with no --display, a window when
// a display server answers (Xvfb here) and this terminal when none is named or the one named
// does not answer; --display=terminal with standard output not a terminal ends at once with
// status 69 and one line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "tests/e2e_quendal/scratch_drive.h"
#include "tests/e2e_quendal/tmux_pane.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;

const fs::path kQuendal = fs::path(BINARY_ROOT) / "quendal" / "quendal";

bool have(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// A display number no server uses, from `first` on. Tests run side by side: each process starts
// at its own number, and the server this file starts never takes one from the unserved range.
int free_display(int first) {
    for (int n = first + static_cast<int>(getpid() % 200);; ++n)
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) && !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            return n;
}

// Xvfb on a display of its own while it lives.
class Xvfb {
public:
    Xvfb() : display_(":" + std::to_string(free_display(100))) {
        std::string path = e2e::output_of("command -v Xvfb");
        path.erase(path.find_last_not_of('\n') + 1);
        server_.emplace(std::vector<std::string>{path, display_, "-screen", "0", "1280x400x24", "-nolisten", "tcp"},
                        fs::temp_directory_path());
        for (int i = 0; i < 100 && !answers(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string& display() const { return display_; }
    bool answers() const {
        return std::system(("xwininfo -root -display " + display_ + " >/dev/null 2>&1").c_str()) == 0;
    }
    // The names of the windows on the server.
    std::string windows() const { return e2e::output_of("xwininfo -root -tree -display " + display_ + " 2>/dev/null"); }

private:
    std::string display_;
    std::optional<e2e::Child> server_;
};

std::string quendal_in_terminal(const std::string& environment, const fs::path& drive_c) {
    return "env -u DISPLAY -u WAYLAND_DISPLAY " + environment +
           " LANG=C.UTF-8 TERM=tmux-256color SDL_AUDIODRIVER=dummy " + e2e::shell_quote(kQuendal.string()) +
           " --com2=sim --drive=C:" + e2e::shell_quote(drive_c.string()) + " 2>" +
           e2e::shell_quote((drive_c.parent_path() / "stderr").string());
}

bool terminal_shows_display(const std::vector<std::string>& screen) {
    return e2e::dump(screen).find("Ctrl-C quits") != std::string::npos;
}

class DisplayChoice : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kQuendal)) GTEST_SKIP() << "quendal not built";
        drive_.emplace("quendal-display-");
    }
    fs::path drive_c() const { return drive_->dir() / "c"; }
    std::string stderr_text() const {
        std::ifstream in(drive_->dir() / "stderr");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::optional<e2e::ScratchDrive> drive_;
};

TEST_F(DisplayChoice, FromATerminalAWindowWhenADisplayServerAnswers) {
    if (!e2e::have_tmux()) GTEST_SKIP() << "tmux not installed";
    if (!have("Xvfb") || !have("xwininfo")) GTEST_SKIP() << "Xvfb or xwininfo not installed: a window cannot be tried";
    if (std::system(("\"" + kQuendal.string() + "\" --help | grep -q -- '--display=auto|window'").c_str()) != 0)
        GTEST_SKIP() << "quendal built without SDL2";
    Xvfb x;
    ASSERT_TRUE(x.answers()) << "Xvfb did not start";
    e2e::Tmux t(quendal_in_terminal("DISPLAY=" + x.display(), drive_c()));
    bool window = false;
    for (int i = 0; i < 200 && !window; ++i) {
        window = x.windows().find("\"quendal") != std::string::npos;
        if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(window) << x.windows();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(terminal_shows_display(t.screen())) << e2e::dump(t.screen());
}

TEST_F(DisplayChoice, FromATerminalThisTerminalWhenNoDisplayServerAnswers) {
    if (!e2e::have_tmux()) GTEST_SKIP() << "tmux not installed";
    // None named (ssh without forwarding), and one named that nothing serves.
    for (const std::string& environment : {std::string(), "DISPLAY=:" + std::to_string(free_display(400))}) {
        {
            e2e::Tmux t(quendal_in_terminal(environment, drive_c()));
            const std::vector<std::string> screen = t.wait_for(terminal_shows_display);
            EXPECT_TRUE(terminal_shows_display(screen)) << environment << "\n" << e2e::dump(screen);
        }  // the terminal gone, quendal ends and gives back what it held of stderr
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(stderr_text(), "") << environment << ": a display server that does not answer is passed over quietly";
    }
}

TEST_F(DisplayChoice, TerminalDisplayWithoutATerminalEndsWithOneLine) {
    const fs::path out = drive_->dir() / "out", err = drive_->dir() / "err";
    // Standard output to a file, and to a pipe.
    for (const std::string& to : {"> " + e2e::shell_quote(out.string()), "| cat > " + e2e::shell_quote(out.string())}) {
        const std::string command = "{ " + e2e::shell_quote(kQuendal.string()) +
                                    " --display=terminal --com2=sim --drive=C:" + e2e::shell_quote(drive_c().string()) +
                                    " </dev/null 2>" + e2e::shell_quote(err.string()) + "; echo $? >" +
                                    e2e::shell_quote((drive_->dir() / "status").string()) + "; } " + to;
        ASSERT_EQ(std::system(("sh -c " + e2e::shell_quote(command)).c_str()), 0);
        std::ifstream status_file(drive_->dir() / "status");
        int status = -1;
        status_file >> status;
        EXPECT_EQ(status, 69) << to;
        std::ifstream in(err);
        const std::string said(std::istreambuf_iterator<char>(in), {});
        EXPECT_NE(said.find("standard output is not a terminal"), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(fs::file_size(out), 0u) << to << ": nothing drawn";
    }
}

}  // namespace
