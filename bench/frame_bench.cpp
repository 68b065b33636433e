// The PC utility's frame layer: host time to send or receive one frame of 256 or 1024 data
// bytes at 38400 baud over a null-modem cable on the virtual clock, the far end answering
// each frame at once. The counter `line_ms` is the line time one frame takes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "ostrxfr/link/olink.h"
#include "pc/machine.h"
#include "pc/null_modem.h"
#include "pc/peer.h"
#include "pc/run.h"

namespace {

// The far end: acknowledges every frame it is sent (sink), or sends a frame of `size` bytes
// whenever it hears an ACK (source).
class FramePeer final : public pc::PeerCore {
public:
    // The frame is built once and sent unchanged each time. The length goes low byte first, so
    // 1024 becomes 0x00, 0x04, and the sum is the data bytes modulo 256, without STX or length.
    // For 256 bytes the pattern takes each byte value once, which adds up to 32640 and leaves
    // 0x80.
    FramePeer(bool source, std::size_t size) : source_(source) {
        std::uint8_t sum = 0;
        frame_ = {ostrxfr::kStx, static_cast<std::uint8_t>(size & 0xFF), static_cast<std::uint8_t>(size >> 8)};
        for (std::size_t i = 0; i < size; ++i) {
            const auto b = static_cast<std::uint8_t>(i * 7 + 3);
            frame_.push_back(b);
            sum = static_cast<std::uint8_t>(sum + b);
        }
        frame_.push_back(sum);
    }

    void on_bytes(std::span<const std::uint8_t> bytes, std::int64_t) override {
        // Bytes are taken singly and the position in a frame is kept in members, so a frame may
        // arrive split over several calls.
        for (std::uint8_t b : bytes) source_ ? on_source_byte(b) : on_sink_byte(b);
    }
    void on_modem_lines(bool, bool, std::int64_t) override {}
    // No timer is needed: this end speaks only in reply to a byte it hears.
    std::optional<std::int64_t> next_wakeup() const override { return std::nullopt; }
    void on_wakeup(std::int64_t) override {}

protected:
    void on_attached() override {
        pc::LineFormat f;
        f.baud = 38400;
        out().set_format(f);
    }

private:
    void on_source_byte(std::uint8_t b) {
        // An ACK brings the next frame and a NAK the same one again; as the frames are identical,
        // one write serves both.
        if (b == ostrxfr::kAck || b == ostrxfr::kNak) out().write(frame_);
    }
    // Counts its way through STX, length, data and sum; answers ACK after the sum.
    void on_sink_byte(std::uint8_t b) {
        switch (state_) {
        case 0:
            // Between frames, bytes other than STX are dropped.
            if (b == ostrxfr::kStx) state_ = 1;
            return;
        case 1:
            remaining_ = b;
            state_ = 2;
            return;
        case 2:
            remaining_ |= static_cast<std::size_t>(b) << 8;
            state_ = 3;
            return;
        default:
            // Data is told from the sum by count alone: after a length of 256, the 257th byte here
            // is the sum and brings the ACK. Its value is not compared. A length of 0 takes the
            // very next byte as the sum.
            if (remaining_ > 0) {
                --remaining_;
                return;
            }
            state_ = 0;
            static constexpr std::uint8_t kAckByte[] = {ostrxfr::kAck};
            out().write(kAckByte);
        }
    }

    bool source_;
    std::vector<std::uint8_t> frame_;
    // 0 waits for STX, 1 and 2 for the low and high length bytes, 3 for data and sum.
    int state_ = 0;
    std::size_t remaining_ = 0;
};

// The machine adopts modem and peer, so the references used to wire them together stay good after
// the constructor.
struct FrameRig {
    FrameRig(bool source, std::size_t size) {
        auto& modem = machine.adopt(std::make_unique<pc::NullModem>(machine.scheduler(), machine.clock()));
        machine.install_uart(0, &modem.a());
        auto& peer = machine.adopt(std::make_unique<FramePeer>(source, size));
        machine.adopt(std::make_unique<pc::InProcessPeer>(machine.scheduler(), machine.clock(), modem.b(), peer));
        machine.console().capture(true);
    }
    pc::Machine machine;
    // Declared after the machine because it is built from it, and so is destroyed before it.
    ostrxfr::Olink link{machine};
};

// The line time is virtual microseconds for the whole run. A 256-byte frame is 260 characters and
// its ACK one more, so about 68 ms at 10 bits a character is the least to expect. With no frame
// done the counter is left out rather than divided by zero.
void report(benchmark::State& state, pc::Micros line_time, std::int64_t frames, std::size_t size) {
    if (frames > 0) state.counters["line_ms"] = static_cast<double>(line_time) / 1000.0 / static_cast<double>(frames);
    state.SetBytesProcessed(frames * static_cast<std::int64_t>(size));
}

// The benchmark loop runs inside the program given to pc::run, so the port is opened once and only
// send_frame is repeated.
void BM_SendFrame(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    FrameRig rig(false, size);
    const std::vector<std::uint8_t> data(size, 0x5A);
    pc::run(
        rig.machine,
        [&](pc::Machine& m, const std::vector<std::string>&) {
        if (ostrxfr::olink_open(rig.link, 0x3F8, 4) != 0 || ostrxfr::olink_set_speed(rig.link, 5, 0) != 0) {
            state.SkipWithError("port did not open");
            return 1;
        }
        // Read after the port is set up, so that opening it does not count as line time.
        const pc::Micros t0 = m.now();
        std::int64_t frames = 0;
        for (auto _ : state) {
            if (!ostrxfr::send_frame(rig.link, data)) {
                state.SkipWithError("frame not acknowledged");
                break;
            }
            ++frames;
        }
        report(state, m.now() - t0, frames, size);
        ostrxfr::olink_close(rig.link);
        return 0;
        },
        {});
}
// A size has to fit the two length bytes of the frame.
BENCHMARK(BM_SendFrame)->Arg(256)->Arg(1024);

// The peer sends only when it hears an ACK. One is sent by hand to start it; after that the loop
// sends nothing itself, and the ACK receive_frame gives for one frame calls up the next.
void BM_ReceiveFrame(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    FrameRig rig(true, size);
    // As large as the largest size registered below; a bigger Arg needs more room here.
    std::vector<std::uint8_t> room(1024);
    pc::run(
        rig.machine,
        [&](pc::Machine& m, const std::vector<std::string>&) {
        if (ostrxfr::olink_open(rig.link, 0x3F8, 4) != 0 || ostrxfr::olink_set_speed(rig.link, 5, 0) != 0) {
            state.SkipWithError("port did not open");
            return 1;
        }
        ostrxfr::send_byte(rig.link, ostrxfr::kAck, ostrxfr::kTicksAnswer);  // asks for the first frame
        const pc::Micros t0 = m.now();
        std::int64_t frames = 0;
        for (auto _ : state) {
            std::uint16_t length = 0;
            // A frame of another length would falsify both the time per frame and the byte count,
            // so it ends the run.
            if (!ostrxfr::receive_frame(rig.link, room, length) || length != size) {
                state.SkipWithError("frame not received");
                break;
            }
            ++frames;
        }
        report(state, m.now() - t0, frames, size);
        ostrxfr::olink_close(rig.link);
        return 0;
        },
        {});
}
BENCHMARK(BM_ReceiveFrame)->Arg(256)->Arg(1024);

}  // namespace
