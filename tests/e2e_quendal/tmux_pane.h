// A program in a real terminal: a detached tmux session of its own server, of a given size,
// and its pane read back cell by cell (the character and whether it is in reverse video).
#pragma once
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

inline std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline std::string output_of(const std::string& command) {
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

inline bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// One terminal cell as the pane shows it: a UTF-8 character.
struct PaneCell {
    std::string text = " ";
    bool reverse = false;
};
using Pane = std::vector<std::vector<PaneCell>>;  // rows of cells, each row as wide as the pane

// The cells of `capture-pane -e` output: characters one a cell, SGR 7 / 27 / 0 for reverse.
inline Pane parse_pane(const std::string& text, int columns) {
    Pane pane;
    std::vector<PaneCell> row;
    bool reverse = false;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            row.resize(static_cast<std::size_t>(columns));
            pane.push_back(std::move(row));
            row.clear();
            ++i;
        } else if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
            const std::size_t end = text.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
            if (end == std::string::npos) break;
            if (text[end] == 'm') {
                std::string params = text.substr(i + 2, end - i - 2);
                if (params.empty()) reverse = false;
                for (std::size_t at = 0; at <= params.size();) {
                    const std::size_t semi = std::min(params.find(';', at), params.size());
                    const std::string p = params.substr(at, semi - at);
                    if (p == "0" || p.empty()) reverse = false;
                    else if (p == "7") reverse = true;
                    else if (p == "27") reverse = false;
                    at = semi + 1;
                }
            }
            i = end + 1;
        } else {
            const std::size_t size = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            row.push_back(PaneCell{text.substr(i, size), reverse});
            i += size;
        }
    }
    return pane;
}

class Tmux {
public:
    // Runs `command` (a shell command line) in a session of `columns` x `rows`; the session
    // stays for a minute after it ends so that its last screen can be read.
    Tmux(const std::string& command, int columns = 80, int rows = 24) : columns_(columns) {
        std::random_device seed;
        socket_ = "quendal-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(seed());
        tmux("-f /dev/null new-session -d -s q -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
             shell_quote(command + "; sleep 60"));
    }
    ~Tmux() { tmux("kill-server"); }
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    std::vector<std::string> screen() {
        std::vector<std::string> lines;
        const std::string text = tmux("capture-pane -p -t q");
        std::size_t start = 0;
        for (std::size_t nl = text.find('\n'); nl != std::string::npos; start = nl + 1, nl = text.find('\n', start))
            lines.push_back(text.substr(start, nl - start));
        return lines;
    }
    Pane pane() { return parse_pane(tmux("capture-pane -p -e -N -t q"), columns_); }
    void keys(const std::string& names) { tmux("send-keys -t q " + names); }

    // The screen once `done` holds for it (or the last one seen within about 20 s).
    template <class Pred>
    std::vector<std::string> wait_for(Pred done) {
        std::vector<std::string> s;
        for (int i = 0; i < 200; ++i) {
            s = screen();
            if (done(s)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return s;
    }

private:
    std::string tmux(const std::string& args) { return output_of("tmux -L " + socket_ + " " + args + " 2>/dev/null"); }
    std::string socket_;
    int columns_;
};

inline std::string dump(const std::vector<std::string>& screen) {
    std::string out;
    for (const std::string& l : screen) out += l + "\n";
    return out;
}

}  // namespace e2e
