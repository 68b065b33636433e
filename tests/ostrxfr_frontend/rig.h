// A whole ostrxfr run in-process: a machine on the virtual clock, COM1 on a null-modem cable
// to the simulated handheld serving a temporary folder, the PC's working directory and the
// program directory in temporary folders too.
#pragma once
#include <csignal>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ostrxfr/frontend/app.h"
#include "ostrxfr/frontend/config_file.h"
#include "ostrxfr/frontend/program_identity.h"
#include "pc/host/posix_files.h"
#include "pc/machine.h"
#include "pc/null_modem.h"
#include "pc/peer.h"
#include "pc/run.h"
#include "peers/olnk/olnk_peer.h"
#include "temp_dir.h"

namespace ostrxfr_test {

// `size` bytes of every value, different for each seed: file contents for transfers.
inline std::string blob(std::size_t size, unsigned seed) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 31 + seed * 7 + (i >> 8)) & 0xFF);
    return s;
}

// Passes everything to the handheld, and lets a test act just before a request reaches it.
class PeerTap final : public pc::PeerCore {
public:
    explicit PeerTap(pc::PeerCore& inner) : inner_(inner) {}
    std::function<void(std::span<const std::uint8_t>)> before_bytes;
    void on_bytes(std::span<const std::uint8_t> bytes, std::int64_t now_ms) override {
        if (before_bytes) before_bytes(bytes);
        inner_.on_bytes(bytes, now_ms);
    }
    void on_modem_lines(bool dtr, bool rts, std::int64_t now_ms) override { inner_.on_modem_lines(dtr, rts, now_ms); }
    std::optional<std::int64_t> next_wakeup() const override { return inner_.next_wakeup(); }
    void on_wakeup(std::int64_t now_ms) override { inner_.on_wakeup(now_ms); }
    void on_output_drained(std::int64_t now_ms) override { inner_.on_output_drained(now_ms); }

protected:
    void on_attached() override { inner_.attach(out()); }

private:
    pc::PeerCore& inner_;
};

class Rig {
public:
    // `drives`: the handheld's drive letters (folders under its root), known from its start.
    explicit Rig(peers::olnk::OlnkConfig config = {}, const std::string& drives = "C") {
        std::filesystem::create_directories(pc_dir());
        std::filesystem::create_directories(prog_dir());
        for (char d : drives) std::filesystem::create_directories(handheld_dir() / std::string(1, d));
        config.root = handheld_dir().string();
        if (!config.start_local_seconds) config.start_local_seconds = kStart;
        machine.dos().use_files(std::make_shared<pc::host::PosixFiles>());
        machine.dos().set_native(true);
        machine.dos().set_start_time(kStart);
        machine.dos().change_directory(pc_dir().string());
        machine.console().capture(true);
        machine.set_time_limit(600 * pc::kMicrosPerSecond);
        auto& cable = machine.adopt(std::make_unique<pc::NullModem>(machine.scheduler(), machine.clock()));
        peer = &machine.adopt(std::make_unique<peers::olnk::OlnkPeer>(config));
        tap = &machine.adopt(std::make_unique<PeerTap>(*peer));
        machine.adopt(std::make_unique<pc::InProcessPeer>(machine.scheduler(), machine.clock(), cable.b(), *tap));
        machine.install_uart(0, &cable.a());
    }

    static constexpr std::int64_t kStart = 1735725845;  // 2025-01-01 10:04:05
    std::string program_dir_note;                       // passed to the run as it is

    std::filesystem::path pc_dir() const { return tmp.path() / "pc"; }
    std::filesystem::path prog_dir() const { return tmp.path() / "prog"; }
    std::filesystem::path handheld_dir() const { return tmp.path() / "hh"; }

    int run(const std::vector<std::string>& args) {
        machine.console().clear_output();
        const ostrxfr::ProgramPaths paths{prog_dir().string() + "/", ostrxfr::working_directory(machine.dos()),
                                          program_dir_note};
        const int status = pc::run(
            machine,
            [&](pc::Machine& m, const std::vector<std::string>& a) {
            return ostrxfr::program_main(m, a, paths, options);
            },
            args);
        settle();
        return status;
    }

    // Lets the line and the handheld finish what is in flight (the last ACK of a run).
    void settle() {
        const pc::Micros until = machine.now() + 3 * pc::kMicrosPerSecond;
        while (machine.now() < until) machine.idle();
    }

    // Whether screen_without_spinner and log_lines keep the per-file and run-summary lines
    // ("Sent ...", "Received ...", "Files sent ..."); the tests of those lines set it.
    bool keep_tallies = false;
    static bool is_tally(std::string_view line) {
        for (std::string_view start : {"Sent ", "Received ", "Files sent "})
            if (line.substr(0, start.size()) == start) return true;
        return false;
    }
    std::string without_tallies(const std::string& s) const {
        if (keep_tallies) return s;
        std::string out;
        for (std::size_t at = 0; at < s.size();) {
            std::size_t end = s.find('\n', at);
            end = end == std::string::npos ? s.size() : end + 1;
            const std::string_view line(s.data() + at, end - at);
            if (!is_tally(line)) out += line;
            at = end;
        }
        return out;
    }

    // The screen without the progress spinner's characters (each written as itself and a
    // backspace).
    std::string screen_without_spinner() {
        const std::string s = without_tallies(screen_after_banner());
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const bool spinner = std::string_view("|/-\\").find(s[i]) != std::string_view::npos;
            if (spinner && i + 1 < s.size() && s[i + 1] == '\b') {
                ++i;
                continue;
            }
            out += s[i];
        }
        return out;
    }

    std::string screen() { return machine.console().output(); }

    // What this run printed after the banner.
    std::string screen_after_banner() {
        const std::string& s = machine.console().output();
        const std::string banner = banner_text();
        return s.compare(0, banner.size(), banner) == 0 ? s.substr(banner.size()) : s;
    }
    static std::string banner_text() {
        return std::string(ostrxfr::kTitle) + "  Version 2.00\n" + std::string(ostrxfr::kNotice) + "\n\n";
    }

    // The log's entries without their time stamps and line ends (the header line dropped).
    std::vector<std::string> log_lines() const {
        std::vector<std::string> out;
        std::istringstream in(read_file(pc_dir() / "OSTRXFR.LOG"));
        std::string line;
        bool header = true;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (header) {
                header = false;
                continue;
            }
            const std::string entry = without_stamp(line);
            if (!keep_tallies && is_tally(entry)) continue;
            out.push_back(entry);
        }
        return out;
    }

    // "dd/mm/yy hh:mm:ss  " (the year has three digits from 2000 on) taken off an entry.
    static std::string without_stamp(const std::string& line) {
        const std::string_view shape3 = "dd/dd/ddd Dd:dd:dd  ", shape2 = "dd/dd/dd Dd:dd:dd  ";
        for (std::string_view shape : {shape3, shape2}) {
            if (line.size() < shape.size()) continue;
            bool fits = true;
            for (std::size_t i = 0; i < shape.size() && fits; ++i) {
                const char c = line[i];
                const bool digit = c >= '0' && c <= '9';
                fits = shape[i] == 'd' ? digit : shape[i] == 'D' ? (digit || c == ' ') : c == shape[i];
            }
            if (fits) return line.substr(shape.size());
        }
        return line;
    }
    void clear_log() { std::filesystem::remove(pc_dir() / "OSTRXFR.LOG"); }

    // The saved configuration, if any, in the program directory or the working directory.
    std::optional<ostrxfr::TransferConfig> saved_config(const std::filesystem::path& dir) const {
        if (!std::filesystem::exists(dir / "OSTRXFR.CFG")) return std::nullopt;
        const std::string bytes = read_file(dir / "OSTRXFR.CFG");
        ostrxfr::TransferConfig c;
        ostrxfr::decode_config({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, c);
        return c;
    }

    // Requests the handheld received whose command letter is `letter`.
    std::vector<std::string> requests(char letter) const {
        std::vector<std::string> out;
        for (const auto& r : peer->stats().requests)
            if (!r.empty() && r[0] == static_cast<std::uint8_t>(letter)) out.emplace_back(r.begin() + 1, r.end());
        return out;
    }

    TempDir tmp;
    pc::Machine machine;
    ostrxfr::RunOptions options;  // what the host would choose (default: the spinner)
    peers::olnk::OlnkPeer* peer = nullptr;
    PeerTap* tap = nullptr;
};

}  // namespace ostrxfr_test
