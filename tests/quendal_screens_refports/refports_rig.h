// A whole quendal run against the simulated receiver for the reference-position, output-ports
// and GGA screens. Keys are given only when a screen or box waits for one (not while start-up
// runs):
//   "Esc", "Enter", "3" ...   a key
//   "@1500"                   let 1.5 s of program time pass at this wait
//   "do:NAME"                 run the action NAME (on the App) at this wait, before the screen
//                             is looked at and the next key is given
// When the keys have run out at a wait, the run ends with status 3.
//
// Until the link's handlers decode the sentences these screens live on, stand-ins written to
// the same rules take their place; each real handler is tried on a sample first and stood in
// for only while it leaves the receiver state untouched.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/null_modem.h"
#include "pc/peer.h"
#include "pc/run.h"
#include "peers/receiver/sim_receiver.h"
#include "quendal/core/app.h"
#include "quendal/core/program.h"
#include "quendal/receiver/angles.h"
#include "quendal/receiver/parse_area.h"
#include "quendal/receiver/receiver.h"
#include "quendal/ui/font.h"
#include "tests/quendal_setup/stand_in_handlers.h"

namespace qref_test {

constexpr int kKeysRanOut = 3;

namespace stand_in {

using quendal::Receiver;

inline std::int16_t alti(Receiver& rx) {
    rx.field_get(1, rx.state().altitude);
    return 0;
}
inline std::int16_t prefll(Receiver& rx) {
    auto& s = rx.state();
    s.ref_reply_lat = s.ref_reply_lon = s.ref_reply_height = 0.0;
    double v = 0.0;
    char h = 0;
    rx.field_get(1, v);
    rx.field_get(2, h);
    s.ref_reply_lat = quendal::nmea_to_latitude(v, h);
    v = 0.0;
    h = 0;
    rx.field_get(3, v);
    rx.field_get(4, h);
    s.ref_reply_lon = quendal::nmea_to_longitude(v, h);
    rx.field_get(5, s.ref_reply_height);
    return 0;
}
inline std::int16_t outmes(Receiver& rx) {
    auto& r = rx.state().outmes_reply;
    r = quendal::OutmesReply{};
    rx.field_get(0, r.number);
    rx.field_get(1, r.port);
    rx.field_get(2, r.value2);
    rx.field_get(3, r.value3);
    for (int i = 0; i < 10; ++i) rx.field_get(4 + i, r.codes[static_cast<std::size_t>(i)]);
    return 0;
}
inline std::int16_t gga(Receiver& rx) {
    if (rx.hooks().top_screen() != quendal::Screen::GgaView) return 0;
    auto& s = rx.state();
    if (s.gga_redraw == 1) {
        s.gga_redraw = 0;
        for (auto& l : s.gga_lines) l.fill('\0');
    }
    const auto& p = rx.parse_area();
    auto f = [&](int i) { return std::string(quendal::field_view(p, i)); };
    const std::string k(quendal::text_of(p.last_keyword));
    std::array<std::array<char, 30>, 5> lines{};
    std::snprintf(lines[0].data(), 30, "$%5s,%9s,", k.c_str(), f(0).c_str());
    std::snprintf(lines[1].data(), 30, "%11s,%1s,", f(1).c_str(), f(2).c_str());
    std::snprintf(lines[2].data(), 30, "%11s,%1s,", f(3).c_str(), f(4).c_str());
    std::snprintf(lines[3].data(), 30, "%1s,%2s,%3s,%4s,", f(5).c_str(), f(6).c_str(), f(7).c_str(), f(8).c_str());
    std::snprintf(lines[4].data(), 30, "%1s,%4s,%1s,%3s,%4s", f(9).c_str(), f(10).c_str(), f(11).c_str(),
                  f(12).c_str(), f(13).c_str());
    for (std::size_t k2 = 0; k2 < 5; ++k2)
        for (std::size_t i = 0; i < 29 && lines[k2][i] != '\0'; ++i)
            if (lines[k2][i] != s.gga_lines[k2][i]) {
                s.gga_lines[k2][i] = lines[k2][i];
                rx.hooks().draw_glyph(24 + 8 * static_cast<int>(i), 16 + 8 * static_cast<int>(k2), lines[k2][i]);
            }
    return 0;
}

// A scratch link whose screen in front is the GGA view.
struct GgaInFront final : quendal::ReceiverHooks {
    int top_screen() override { return quendal::Screen::GgaView; }
};

struct Probe {
    quendal::SentenceKind kind;
    std::string_view sentence;
    std::function<bool(Receiver&)> decoded;
    quendal::SentenceHandler stand_in;
};

inline const std::vector<Probe>& probes() {
    using K = quendal::SentenceKind;
    static const std::vector<Probe> p = {
        {K::kAlti, "$PKVR,ALTI,0,12.500", [](Receiver& r) { return r.state().altitude == 12.5; }, alti},
        {K::kPrefll, "$PKVR,PREFLL,0,4716.0,N,00129.0,W,100.0",
         [](Receiver& r) { return r.state().ref_reply_lat > 0.8 && r.state().ref_reply_lon < 0.0; }, prefll},
        {K::kOutmes, "$PKVR,OUTMES,2,B,1,23,14",
         [](Receiver& r) { return r.state().outmes_reply.port == 'B' && r.state().outmes_reply.value3 == 23; }, outmes},
        {K::kGga, "$GPGGA,120000.00,4706.1000,N,01253.8000,W,1,08,1.2,152.3,M,47.9,M,,",
         [](Receiver& r) { return r.state().gga_lines[0][0] == '$'; }, gga},
    };
    return p;
}

}  // namespace stand_in

// Start-up's routes with stand-ins, and ours wherever the real handler does not decode yet.
inline std::vector<quendal::SentenceRoute> routes_with_stand_ins() {
    std::vector<quendal::SentenceRoute> routes = quendal_setup_test::routes_with_stand_ins();
    for (const auto& probe : stand_in::probes()) {
        pc::Machine scratch;
        quendal::Receiver rx(scratch, 1);
        stand_in::GgaInFront hooks;
        rx.set_hooks(&hooks);
        rx.dispatch_sentence(probe.sentence);
        if (probe.decoded(rx)) continue;
        for (auto& r : routes)
            if (r.kind == probe.kind) r.handler = probe.stand_in;
    }
    return routes;
}

struct Wait {
    std::vector<std::string> text;   // the 30 x 8 text grid
    quendal::ScreenId top = 0;       // what was in front
    std::size_t received = 0;        // sentences the receiver had got by then
    std::vector<std::string> half;   // the grid read 4 pixels to the right (boxes' centred lines)
    pc::Surface surface;
};

// Whether a line appears anywhere on the screen of a wait.
inline bool shows(const Wait& w, std::string_view line) {
    for (const auto* grid : {&w.text, &w.half})
        for (const auto& r : *grid)
            if (r.find(line) != std::string::npos) return true;
    return false;
}

class RefPortsRun {
public:
    explicit RefPortsRun(peers::receiver::SimConfig config = {}) {
        std::random_device seed;
        drive_c = std::filesystem::temp_directory_path() /
                  ("quendal-qref-" + std::to_string(seed()) + "-" + std::to_string(seed()));
        std::filesystem::create_directories(drive_c);
        machine.dos().map_drive('C', drive_c.string());
        machine.dos().set_start_time(1700000000);
        machine.console().capture(true);
        machine.video().set_text_font(quendal::program_font());
        machine.set_time_limit(900 * pc::kMicrosPerSecond);
        std::filesystem::copy_file(std::filesystem::path(SOURCE_ROOT) / "data/drive_c/vidav.lan", drive_c / "vidav.lan");
        cable = &machine.adopt(std::make_unique<pc::NullModem>(machine.scheduler(), machine.clock()));
        sim = &machine.adopt(std::make_unique<peers::receiver::SimReceiver>(std::move(config)));
        peer = &machine.adopt(std::make_unique<pc::InProcessPeer>(machine.scheduler(), machine.clock(), cable->b(), *sim));
        machine.install_uart(1, &cable->a());
    }
    ~RefPortsRun() {
        std::error_code ec;
        std::filesystem::remove_all(drive_c, ec);
    }
    RefPortsRun(const RefPortsRun&) = delete;
    RefPortsRun& operator=(const RefPortsRun&) = delete;

    // Once start-up is over, sentences the screens send whose text begins with a prefix in
    // `failing` are not sent: the send reports 105.
    std::vector<std::string> failing;

    int run() {
        std::deque<std::string> pending(keys.begin(), keys.end());
        std::optional<std::int64_t> let_pass_until;
        quendal::RunHooks hooks;
        hooks.after_startup = [this](quendal::App& a) {
            app = &a;
            routes = routes_with_stand_ins();
            a.receiver->set_routes(routes);
            // From here on the screens' sends pass through `failing`.
            a.hooks.send = [this, &a](std::string_view s) -> int {
                for (const auto& f : failing)
                    if (s.starts_with(f)) return quendal::kNoReply;
                return a.receiver->send_sentence(s);
            };
        };
        machine.keyboard().on_waiting_for_key = [this, &pending, &let_pass_until] {
            if (!app) return;
            const quendal::ScreenId top = quendal::top_screen(*app);
            if (top == quendal::Screen::Startup || top == quendal::Screen::ProgressShown) return;
            while (!pending.empty() && (pending.front().starts_with("@") || pending.front().starts_with("do:"))) {
                if (pending.front().starts_with("do:")) {
                    const std::string name = pending.front().substr(3);
                    pending.pop_front();
                    auto it = actions.find(name);
                    ASSERT_NE(it, actions.end()) << name;
                    it->second(*app);
                    continue;
                }
                if (!let_pass_until) let_pass_until = machine.now() + std::atoll(pending.front().c_str() + 1) * 1000;
                if (machine.now() < *let_pass_until) return;
                let_pass_until.reset();
                pending.pop_front();
            }
            waits.push_back({screen_text(), quendal::top_screen(*app), sim->received().size(), half_cell_text(),
                             machine.video().surface()});
            if (pending.empty()) pc::terminate_process(kKeysRanOut);
            const std::string name = pending.front();
            pending.pop_front();
            const auto key = pc::key_from_name(name);
            ASSERT_TRUE(key) << name;
            machine.keyboard().push(*key);
        };
        const pc::ProgramMain main = [hooks](pc::Machine& m, const std::vector<std::string>& a) {
            return quendal::program_main(m, a, hooks);
        };
        status = pc::run(machine, main, {});
        machine.keyboard().on_waiting_for_key = nullptr;
        app = nullptr;
        return status;
    }

    // Hands a command to the simulated receiver as if it had come over the cable.
    void tell_receiver(const std::string& body) {
        const std::string line = body + "\r\n";
        sim->on_bytes(std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()), machine.elapsed_ms());
        peer->reschedule();
    }

    std::vector<std::string> screen_text() { return pc::read_text_grid(machine.video().surface(), quendal::program_font()); }
    std::vector<std::string> half_cell_text() {
        const pc::Surface& now = machine.video().surface();
        pc::Surface shifted;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 240; ++x) shifted.set_pixel(x, y, now.pixel(x + 4, y));
        return pc::read_text_grid(shifted, quendal::program_font());
    }

    // The sentences the receiver got (without checksums) that begin with `prefix`, from
    // sentence `from` on.
    std::vector<std::string> received_starting(std::string_view prefix, std::size_t from = 0) const {
        std::vector<std::string> out;
        for (std::size_t i = from; i < sim->received().size(); ++i)
            if (sim->received()[i].body.starts_with(prefix)) out.push_back(sim->received()[i].body);
        return out;
    }
    // The waits with `top` in front.
    std::vector<const Wait*> waits_on(quendal::ScreenId top) const {
        std::vector<const Wait*> out;
        for (const auto& w : waits)
            if (w.top == top) out.push_back(&w);
        return out;
    }

    pc::Machine machine;
    std::filesystem::path drive_c;
    pc::NullModem* cable = nullptr;
    peers::receiver::SimReceiver* sim = nullptr;
    pc::InProcessPeer* peer = nullptr;
    quendal::App* app = nullptr;
    std::vector<quendal::SentenceRoute> routes;
    std::vector<std::string> keys;
    std::map<std::string, std::function<void(quendal::App&)>> actions;
    std::vector<Wait> waits;
    int status = -1;
};

// The value cells of a row: columns 0 to 27 (the status column is not the screen's).
inline std::string work_cells(const std::vector<std::string>& text, int row) {
    std::string r = text.at(static_cast<std::size_t>(row)).substr(0, 28);
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
}

}  // namespace qref_test
