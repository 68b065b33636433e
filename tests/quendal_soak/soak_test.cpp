// A long soak of the whole program on the virtual clock: quendal against the simulated
// receiver (moving sky) while an operator walks through every screen again and again, the
// receiver falls silent now and then, its supply and radio swing, and about 5 % of the bytes
// on the line are garbage put there by the simulator between its sentences (random bytes in
// bursts every 1 to 4 s, each burst ending in CR LF so that it spoils no sentence after it: a
// query reply lost that way, on a screen that pauses the receiver's output for the query,
// ends in a silence warning although the receiver never fell silent).
//
// Checks: the run ends only when the plan ends it (no crash, no hang: a time limit stops a
// stuck run), one silence warning (messages 118/119) and one melody 5 for every silence over
// 10 s and none for shorter ones, and, a few seconds after every silence, a status column that
// shows what the last status and radio sentences said.
//
// Plain build: 24 hours of virtual time (about 15 s of wall time). Under AddressSanitizer:
// 1 hour, so CI stays fast (the sanitized platform runs some 60 times slower).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host/posix_files.h"
#include "pc/machine.h"
#include "pc/null_modem.h"
#include "pc/peer.h"
#include "pc/run.h"
#include "pc/speaker.h"
#include "peers/receiver/sim_receiver.h"
#include "quendal/app/app.h"
#include "quendal/app/program.h"
#include "quendal/receiver/receiver.h"
#include "quendal/ui/font.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr std::int64_t kVirtualHours = 1;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::int64_t kVirtualHours = 1;
#else
constexpr std::int64_t kVirtualHours = 24;
#endif
#else
constexpr std::int64_t kVirtualHours = 24;
#endif

constexpr int kPlanEnded = 77;  // exit status when the soak's span is over
constexpr pc::Micros kSecond = pc::kMicrosPerSecond;
constexpr double kGarbageShare = 0.05;  // of all bytes on the line from the receiver

// One step of the walk: open a screen from Home's lists (icon 0..5, entry 0..2), or press a
// key on Home.
struct Step {
    enum Kind { Open, HelpOnHome, PositionByF2 } kind;
    int icon = 0, entry = 0;
    quendal::ScreenId screen = 0;
};

const std::vector<Step>& walk() {
    using S = quendal::Screen;
    static const std::vector<Step> steps = {
        // clang-format off
        {Step::Open, 0, 0, S::GgaView},         {Step::Open, 0, 1, S::OutputPorts},
        {Step::Open, 1, 0, S::Differential},    {Step::Open, 1, 1, S::StationPosition},
        {Step::Open, 2, 0, S::Position},        {Step::Open, 2, 1, S::ReferencePosition},
        {Step::Open, 3, 0, S::FixMode},         {Step::Open, 3, 1, S::SatelliteList},
        // clang-format on
        {Step::Open, 3, 2, S::SatelliteDeselect},
        {Step::Open, 4, 0, S::DateTime},
        {Step::Open, 5, 0, S::About},
        {Step::HelpOnHome, 0, 0, S::KeyHelpShown},
        {Step::PositionByF2, 0, 0, S::Position},
    };
    return steps;
}

struct Silence {
    std::int64_t start_ms = 0, end_ms = 0;
    bool long_one = false;  // over 10 s: must warn
    int warnings = 0;       // warning boxes seen while it lasted or just after
    std::int64_t warned_at = -1;
    std::string stack;      // the screens open when it began, front first
    bool disarmed = false;  // the watchdog was off a second into it
};

struct Figures {
    std::int64_t visits = 0;
    std::map<quendal::ScreenId, int> screens;
    std::int64_t page_switches = 0, help_boxes = 0, other_boxes = 0;
    std::int64_t garbage_bytes = 0, line_bytes = 0;
    std::int64_t recoveries_checked = 0, supply_swings = 0, radio_swings = 0;
    std::int64_t stray_warnings = 0;
};

class Soak {
public:
    explicit Soak(std::uint32_t seed) : rng(seed) {
        std::random_device rd;
        drive_c = std::filesystem::temp_directory_path() /
                  ("quendal-soak-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(drive_c);
        std::filesystem::copy_file(std::filesystem::path(SOURCE_ROOT) / "data/drive_c/vidav.lan",
                                   drive_c / "vidav.lan");
        machine.dos().use_files(std::make_shared<pc::host::PosixFiles>());
        machine.dos().map_drive('C', drive_c.string());
        machine.dos().set_start_time(1700000000);
        machine.console().capture(true);
        machine.video().set_text_font(quendal::program_font());
        machine.set_time_limit((kVirtualHours * 3600 + 1800) * kSecond);
        auto recorder = std::make_unique<pc::SpeakerRecorder>();
        notes = recorder.get();
        machine.speaker().set_backend(std::move(recorder));
        peers::receiver::SimConfig config;
        config.moving_constellation = true;
        cable = &machine.adopt(std::make_unique<pc::NullModem>(machine.scheduler(), machine.clock()));
        sim = &machine.adopt(std::make_unique<peers::receiver::SimReceiver>(std::move(config)));
        peer =
            &machine.adopt(std::make_unique<pc::InProcessPeer>(machine.scheduler(), machine.clock(), cable->b(), *sim));
        machine.install_uart(1, &cable->a());
    }
    ~Soak() {
        std::error_code ec;
        std::filesystem::remove_all(drive_c, ec);
    }
    Soak(const Soak&) = delete;
    Soak& operator=(const Soak&) = delete;

    int run() {
        quendal::RunHooks hooks;
        hooks.after_startup = [this](quendal::App& a) {
            app = &a;
            warning_text = quendal::msg(a, 118);
        };
        machine.keyboard().on_waiting_for_key = [this] { on_wait(); };
        const pc::ProgramMain main = [hooks](pc::Machine& m, const std::vector<std::string>& args) {
            return quendal::program_main(m, args, hooks);
        };
        const int status = pc::run(machine, main, {});
        machine.keyboard().on_waiting_for_key = nullptr;
        app = nullptr;
        return status;
    }

    std::int64_t now_ms() const { return machine.now() / pc::kMicrosPerMs; }
    std::int64_t uniform(std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
    }

    // --- the receiver's side of the scenario ---------------------------------------------

    void start_scenario() {
        end_ms = now_ms() + kVirtualHours * 3600 * 1000;
        const std::int64_t first = uniform(60, 300);
        next_silence_ms = now_ms() + first * 1000;
        at(first * kSecond, [this] { next_silence(); });
        at(uniform(120, 600) * kSecond, [this] { swing_supply(); });
        at(uniform(120, 600) * kSecond, [this] { swing_radio(); });
        at(2 * kSecond, [this] { inject_garbage(); });
    }

    void at(pc::Micros after, std::function<void()> fn) {
        machine.scheduler().schedule_at(machine.now() + after, std::move(fn));
    }

    // Silences of 5 to 7 s (no warning: the status sentences stay under 10 s apart) or 12 to
    // 30 s (a warning); lengths near 10 s are left out, where one sentence either way decides.
    void next_silence() {
        if (now_ms() > end_ms - 120000) return;
        const bool long_one = uniform(0, 1) == 1;
        const std::int64_t length = long_one ? uniform(12000, 30000) : uniform(5000, 7000);
        const std::int64_t start = now_ms();
        Silence silence;
        silence.start_ms = start;
        silence.end_ms = start + length;
        silence.long_one = long_one;
        silences.push_back(std::move(silence));
        if (app) {
            for (int i = 0; i <= app->screens.depth(); ++i) {
                silences.back().stack += ' ';
                silences.back().stack += std::to_string(app->screens.below_top(i));
            }
        }
        sim->silence_until(start + length);
        peer->reschedule();
        at((length + 2500) * pc::kMicrosPerMs, [this] { probe_recovery(0, 0, 0); });
        at(kSecond, [this, n = silences.size() - 1] {
            if (app && app->receiver && app->receiver->state().status_alarm != 0) silences[n].disarmed = true;
        });
        const std::int64_t next = length + uniform(60, 900) * 1000;
        next_silence_ms = start + next;
        at(next * pc::kMicrosPerMs, [this] { next_silence(); });
    }

    void swing_supply() {
        static constexpr double kVolts[] = {12.4, 11.8, 10.6, 9.4, 8.7, 13.1};
        const double v = kVolts[uniform(0, 5)];
        sim->set_supply_voltage(v);
        ++figures.supply_swings;
        at(uniform(60, 1200) * kSecond, [this] { swing_supply(); });
    }

    void swing_radio() {
        sim->set_radio(static_cast<int>(uniform(-126, -90)), static_cast<int>(uniform(0, 12)));
        ++figures.radio_swings;
        at(uniform(60, 1200) * kSecond, [this] { swing_radio(); });
    }

    // Every few seconds, as many random bytes as bring the garbage up to its share of what
    // the receiver has sent. None from 3 s before a silence to 4 s after it, so the sentences
    // around a silence arrive whole and the gap the watchdog sees is the silence's own.
    void inject_garbage() {
        const auto& sent = sim->sent();
        for (; sent_seen < sent.size(); ++sent_seen)
            figures.line_bytes += static_cast<std::int64_t>(sent[sent_seen].size() + 2);
        if (!near_silence()) {
            const auto want = static_cast<std::int64_t>(static_cast<double>(figures.line_bytes) * kGarbageShare /
                                                        (1.0 - kGarbageShare));
            std::int64_t n = want - figures.garbage_bytes;
            if (n > 0) {
                n = std::min<std::int64_t>(n, 400);
                std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
                for (auto& b : bytes) b = static_cast<std::uint8_t>(uniform(0, 255));
                if (n >= 2) bytes[bytes.size() - 2] = '\r';
                bytes.back() = '\n';
                sim->send_garbage(bytes);
                peer->reschedule();
                figures.garbage_bytes += n;
            }
        }
        at(uniform(1000, 4000) * pc::kMicrosPerMs, [this] { inject_garbage(); });
    }

    bool near_silence() const {
        const std::int64_t t = now_ms();
        if (!silences.empty() && t < silences.back().end_ms + 4000) return true;
        return t >= next_silence_ms - 3000;
    }

    // The index of the last sentence sent that begins with `head`, or SIZE_MAX.
    std::size_t last_sent(std::string_view head) const {
        const auto& sent = sim->sent();
        for (std::size_t i = sent.size(); i-- > 0;)
            if (sent[i].starts_with(head)) return i;
        return SIZE_MAX;
    }

    // A few seconds after a silence, once the last status and radio sentences have been on
    // their way for half a second without a newer one (so the program has read them): the
    // column shows what they said.
    void probe_recovery(std::size_t ubs_at, std::size_t uhf_at, int steady) {
        const std::size_t ubs = last_sent("$PKVR,UBS,"), uhf = last_sent("$PKVR,UHF,");
        steady = ubs == ubs_at && uhf == uhf_at ? steady + 1 : 0;
        if (steady < 5) {
            at(100 * pc::kMicrosPerMs, [this, ubs, uhf, steady] { probe_recovery(ubs, uhf, steady); });
            return;
        }
        check_recovery(sim->sent()[ubs], sim->sent()[uhf]);
    }

    void check_recovery(const std::string& ubs_line, const std::string& uhf_line) {
        if (!app) return;
        const std::string* ubs = &ubs_line;
        const std::string* uhf = &uhf_line;
        const auto f = fields(*ubs), r = fields(*uhf);
        ASSERT_GE(f.size(), 7u);
        ASSERT_GE(r.size(), 5u);
        const double volts = std::strtod(f[2].c_str(), nullptr);
        const int position_type = std::atoi(f[4].c_str()), sats = std::atoi(f[5].c_str()),
                  dsats = std::atoi(f[6].c_str());
        const int choice = position_type != 0 && dsats != 0 ? dsats : sats;
        const auto& column = app->ui.status_column;
        const auto& state = app->receiver->state();
        const std::int64_t t = now_ms();
        EXPECT_EQ(state.status_alarm, 0) << "at " << t << " ms: " << *ubs;
        EXPECT_EQ(column.shown_satellites, choice) << "at " << t << " ms: " << *ubs;
        EXPECT_EQ(column.shown_supply, static_cast<int>(volts * 10.0)) << "at " << t << " ms: " << *ubs;
        const int level = std::atoi(r[2].c_str()), age = std::atoi(r[4].c_str());
        const bool ok = age <= 8 && level >= -118;
        EXPECT_EQ(column.shown_radio_ok, ok ? 1 : 0) << "at " << t << " ms: " << *uhf;
        EXPECT_EQ(column.shown_radio_level, ok ? level : -119) << "at " << t << " ms: " << *uhf;
        ++figures.recoveries_checked;
    }

    static std::vector<std::string> fields(const std::string& line) {
        std::vector<std::string> out(1);
        for (char c : line.substr(0, line.find('*'))) {
            if (c == ',') out.emplace_back();
            else out.back() += c;
        }
        return out;
    }

    // --- the operator's side ---------------------------------------------------------------

    void press(std::string_view name) {
        const auto key = pc::key_from_name(name);
        ASSERT_TRUE(key) << name;
        machine.keyboard().push(*key);
    }

    bool dwelling() {
        if (!dwell_until) return false;
        if (machine.now() < *dwell_until) return true;
        dwell_until.reset();
        return false;
    }
    void dwell(std::int64_t lo_s, std::int64_t hi_s) {
        dwell_until = machine.now() + uniform(lo_s * 1000, hi_s * 1000) * pc::kMicrosPerMs;
    }

    void count_warning() {
        const std::int64_t t = now_ms();
        for (auto& s : silences)
            if (t >= s.start_ms && t <= s.end_ms + 5000) {
                ++s.warnings;
                s.warned_at = t;
                return;
            }
        ++figures.stray_warnings;
        ADD_FAILURE() << "silence warning outside a silence at " << t << " ms, in front: " << quendal::top_screen(*app)
                      << " below: " << app->screens.below_top(1) << " last status at "
                      << app->receiver->state().last_status_ms;
    }

    void on_wait() {
        if (!app) return;
        const quendal::ScreenId top = quendal::top_screen(*app);
        using S = quendal::Screen;
        if (top == S::Startup || top == S::ProgressShown) return;
        if (!started) {  // the scenario begins once start-up has reached Home
            if (top != S::Home) return;
            started = true;
            start_scenario();
        }
        if (now_ms() >= end_ms) pc::terminate_process(kPlanEnded);

        // Boxes open one above another (the watchdog's warning can open over another box):
        // each is counted once, when it first comes to the front.
        const int depth = app->screens.depth();
        while (!open_boxes.empty() && open_boxes.back() > depth) open_boxes.pop_back();
        if (top == S::MessageBoxShown) {
            if (open_boxes.empty() || open_boxes.back() < depth) {
                open_boxes.push_back(depth);
                bool warning = false;
                for (const auto& row : screen_text())
                    if (!warning_text.empty() && row.find(warning_text) != std::string::npos) warning = true;
                if (warning) {
                    count_warning();
                } else {
                    ++figures.other_boxes;
                }
                dwell(0, 3);
            }
            if (dwelling()) return;
            open_boxes.pop_back();
            press("Esc");
            return;
        }
        if (dwelling()) return;
        const Step& step = walk()[step_index];

        if (top == S::KeyHelpShown) {
            if (!help_seen) {
                help_seen = true;
                ++figures.help_boxes;
                arrive(S::KeyHelpShown);
                dwell(2, 10);
                return;
            }
            help_seen = false;
            if (step.kind == Step::HelpOnHome) advance();
            press("Esc");
            return;
        }
        if (top == S::ChoiceListShown) {
            const bool ours = step.kind == Step::Open && app->home.current_icon == step.icon && arrived != step.screen;
            if (ours) press(std::string(1, static_cast<char>('1' + step.entry)));
            else press("Esc");
            return;
        }
        if (top == S::EditorShown) {
            press("Esc");
            return;
        }
        if (top == S::Home) {
            arrived = -1;
            switch (step.kind) {
            case Step::HelpOnHome: press("F1"); return;
            case Step::PositionByF2: press("F2"); return;
            case Step::Open: press(std::string(1, static_cast<char>('1' + step.icon))); return;
            }
        }
        // A screen in front.
        if (arrived != top) {
            arrive(top);
            pages = 0;
            dwell(5, 60);
            return;
        }
        if ((top == S::Position || top == S::ChannelBars) && pages < 2) {
            ++pages;
            ++figures.page_switches;
            press(top == S::Position ? "PgDn" : (pages == 1 ? "Right" : "Left"));
            dwell(3, 20);
            return;
        }
        if (top == S::SatelliteList && !bars_done) {  // on to the channel bars
            bars_done = true;
            ++figures.page_switches;
            press("PgDn");
            return;
        }
        if (top == step.screen || (step.screen == S::SatelliteList && top == S::ChannelBars)) advance();
        press("Esc");
    }

    void arrive(quendal::ScreenId screen) {
        arrived = screen;
        ++figures.visits;
        ++figures.screens[screen];
    }
    void advance() {
        bars_done = false;
        step_index = (step_index + 1) % walk().size();
    }

    std::vector<std::string> screen_text() {
        return pc::read_text_grid(machine.video().surface(), quendal::program_font());
    }

    pc::Machine machine;
    std::filesystem::path drive_c;
    pc::NullModem* cable = nullptr;
    peers::receiver::SimReceiver* sim = nullptr;
    pc::InProcessPeer* peer = nullptr;
    pc::SpeakerRecorder* notes = nullptr;
    quendal::App* app = nullptr;
    std::mt19937 rng;
    std::string warning_text;
    std::int64_t end_ms = INT64_MAX;
    std::vector<Silence> silences;
    std::int64_t next_silence_ms = INT64_MAX;
    std::size_t sent_seen = 0;
    Figures figures;

    std::size_t step_index = 0;
    quendal::ScreenId arrived = -1;
    int pages = 0;
    bool help_seen = false;
    bool started = false;
    bool bars_done = false;
    std::vector<int> open_boxes;  // stack depths of the boxes seen open
    std::optional<pc::Micros> dwell_until;
};

TEST(QuendalSoak, WalksEveryScreenThroughSilencesGarbageAndSwings) {
    const auto wall_start = std::chrono::steady_clock::now();
    Soak soak(20261222);
    const int status = soak.run();
    const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();

    EXPECT_EQ(status, kPlanEnded) << "the run ended before the plan did (time limit or a fault)";

    // A silence over 10 s gives one warning, unless the program spent it in a command
    // exchange (a query that went unanswered): the key readers run the watchdog, an exchange
    // does not, and its own failure is what the operator sees then. Nor does one that began
    // with the watchdog disarmed (a ZDA reply disarms it until the next status sentence, so
    // that the clock's jump does not look like a silence).
    int long_silences = 0, short_silences = 0, warnings = 0, in_exchange = 0, melody5 = 0;
    for (const auto& s : soak.silences) {
        (s.long_one ? long_silences : short_silences) += 1;
        warnings += s.warnings;
        int unanswered = 0;
        for (const auto& r : soak.sim->received())
            if (r.time_ms >= s.start_ms && r.time_ms < s.end_ms && !r.acted) ++unanswered;
        const bool excused = s.long_one && s.warnings == 0 && (unanswered > 0 || s.disarmed);
        // Melody 5 (the only one with a note held 600 ms) just before the warning.
        int tunes = 0;
        for (const auto& n : soak.notes->notes())
            if (s.warned_at >= 0 && n.start >= s.start_ms * pc::kMicrosPerMs &&
                n.start <= s.warned_at * pc::kMicrosPerMs && n.end - n.start >= 550 * pc::kMicrosPerMs)
                ++tunes;
        EXPECT_EQ(tunes, s.warnings) << "silence at " << s.start_ms << " ms";
        melody5 += tunes;
        if (excused) ++in_exchange;
        EXPECT_EQ(s.warnings, s.long_one && !excused ? 1 : 0)
            << "silence of " << s.end_ms - s.start_ms << " ms at " << s.start_ms << " ms, warned at " << s.warned_at
            << ", screens then:" << s.stack << ", " << unanswered << " commands unanswered";
    }
    EXPECT_EQ(melody5, long_silences - in_exchange);

    const auto& f = soak.figures;
    EXPECT_EQ(f.recoveries_checked, static_cast<std::int64_t>(soak.silences.size()));
    EXPECT_EQ(f.screens.size(), 13u);  // the twelve screens (channel bars included) and the key help
    EXPECT_GT(f.garbage_bytes, 0);
    for (const auto& [screen, n] : f.screens) std::printf("soak: screen %d visited %d times\n", screen, n);
    std::printf(
        "soak: %lld virtual hours (%.1f h run), %zu screens, %lld visits, %lld page switches, %lld help boxes\n",
        static_cast<long long>(kVirtualHours), static_cast<double>(soak.now_ms()) / 3.6e6, f.screens.size(),
        static_cast<long long>(f.visits), static_cast<long long>(f.page_switches),
        static_cast<long long>(f.help_boxes));
    std::printf(
        "soak: %zu silences (%d over 10 s, %d of them spent in an exchange or begun disarmed; %d short), %d warnings, "
        "%d melody 5, %lld recoveries checked, %lld other boxes\n",
        soak.silences.size(), long_silences, in_exchange, short_silences, warnings, melody5,
        static_cast<long long>(f.recoveries_checked), static_cast<long long>(f.other_boxes));
    std::printf(
        "soak: %lld garbage bytes in %lld line bytes (%.2f %%), %lld supply and %lld radio swings, wall %.1f s\n",
        static_cast<long long>(f.garbage_bytes), static_cast<long long>(f.line_bytes + f.garbage_bytes),
        100.0 * static_cast<double>(f.garbage_bytes) /
            static_cast<double>(std::max<std::int64_t>(1, f.line_bytes + f.garbage_bytes)),
        static_cast<long long>(f.supply_swings), static_cast<long long>(f.radio_swings), wall_s);
}

}  // namespace
