// A virtual PC with COM1 on a null modem, a peer at the far end, and the link library.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ostrxfr/link/link_commands.h"
#include "ostrxfr/link/olink.h"
#include "pc/machine.h"
#include "pc/null_modem.h"
#include "pc/peer.h"
#include "pc/run.h"

namespace link_test {

inline std::vector<std::uint8_t> frame_bytes(const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> f = {0x02, static_cast<std::uint8_t>(data.size() & 0xFF),
                                   static_cast<std::uint8_t>(data.size() >> 8)};
    std::uint8_t sum = 0;
    for (std::uint8_t b : data) {
        f.push_back(b);
        sum = static_cast<std::uint8_t>(sum + b);
    }
    f.push_back(sum);
    return f;
}

inline std::vector<std::uint8_t> bytes_of(std::string_view s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

// `a` followed by `b`.
inline std::vector<std::uint8_t> cat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A far end driven by the test: records every byte, sees the PC's frames, answers as told,
// and can send bytes at set times.
class ScriptedPeer final : public pc::PeerCore {
public:
    explicit ScriptedPeer(std::uint32_t baud = 38400) : baud_(baud) {}

    std::vector<std::uint8_t> received;             // every byte from the PC
    std::vector<std::vector<std::uint8_t>> frames;  // every frame from the PC
    std::function<void(ScriptedPeer&, const std::vector<std::uint8_t>&)> on_frame;
    std::function<void(ScriptedPeer&, std::uint8_t)> on_other;  // bytes outside frames

    void send(const std::vector<std::uint8_t>& bytes) { out().write(bytes); }
    void send_at(std::int64_t ms, std::vector<std::uint8_t> bytes) { timed_.emplace_back(ms, std::move(bytes)); }
    std::int64_t now() const { return now_; }

    void on_bytes(std::span<const std::uint8_t> bytes, std::int64_t now_ms) override {
        now_ = now_ms;
        for (std::uint8_t b : bytes) {
            received.push_back(b);
            take(b);
        }
    }
    void on_modem_lines(bool, bool, std::int64_t) override {}
    std::optional<std::int64_t> next_wakeup() const override {
        std::optional<std::int64_t> t;
        for (auto& [ms, _] : timed_) t = t ? std::min(*t, ms) : ms;
        return t;
    }
    void on_wakeup(std::int64_t now_ms) override {
        now_ = now_ms;
        for (std::size_t i = 0; i < timed_.size();) {
            if (timed_[i].first <= now_ms) {
                std::vector<std::uint8_t> b = std::move(timed_[i].second);
                timed_.erase(timed_.begin() + static_cast<std::ptrdiff_t>(i));
                out().write(b);
            } else {
                ++i;
            }
        }
    }

protected:
    void on_attached() override {
        pc::LineFormat f;
        f.baud = baud_;
        out().set_format(f);
    }

private:
    void take(std::uint8_t b) {
        switch (state_) {
        case 0:
            if (b == 0x02) {
                state_ = 1;
                current_.clear();
            } else if (on_other) {
                on_other(*this, b);
            }
            return;
        case 1:
            length_ = b;
            state_ = 2;
            return;
        case 2:
            length_ |= static_cast<std::size_t>(b) << 8;
            state_ = length_ ? 3 : 4;
            return;
        case 3:
            current_.push_back(b);
            if (current_.size() == length_) state_ = 4;
            return;
        default:
            state_ = 0;
            frames.push_back(current_);
            if (on_frame) on_frame(*this, current_);
        }
    }
    std::uint32_t baud_;
    int state_ = 0;
    std::size_t length_ = 0;
    std::vector<std::uint8_t> current_;
    std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> timed_;
    std::int64_t now_ = 0;
};

struct LinkRig {
    explicit LinkRig(pc::FaultSettings faults = {})
        : modem(machine.adopt(std::make_unique<pc::NullModem>(machine.scheduler(), machine.clock(), faults))) {
        machine.install_uart(0, &modem.a());
        machine.console().capture(true);
        machine.set_time_limit(pc::Micros{3600} * pc::kMicrosPerSecond);
    }

    template <class Core>
    Core& attach(std::unique_ptr<Core> core) {
        Core& c = machine.adopt(std::move(core));
        machine.adopt(std::make_unique<pc::InProcessPeer>(machine.scheduler(), machine.clock(), modem.b(), c));
        return c;
    }

    // Runs `body` as the program, then lets the line settle; its exit status (0 unless the
    // run was ended).
    int run(const std::function<void()>& body) {
        return pc::run(
            machine,
            [&](pc::Machine&, const std::vector<std::string>&) {
            body();
            settle();
            return 0;
            },
            {});
    }

    // Lets the virtual clock run on for a while (bytes on their way arrive).
    void settle(pc::Micros ms = 50) {
        const pc::Micros until = machine.now() + ms * pc::kMicrosPerMs;
        while (machine.now() < until) machine.idle();
    }

    // Opens COM1 at 38400 baud.
    void open() {
        ASSERT_EQ(ostrxfr::olink_open(link, 0x3F8, 4), 0);
        ASSERT_EQ(ostrxfr::olink_set_speed(link, 5, 0), 0);
    }

    pc::Machine machine;
    pc::NullModem& modem;
    ostrxfr::Olink link{machine};
};

}  // namespace link_test
