// Makes the seeds of olink_replies and olnk_peer: runs each link operation against the
// simulated handheld and records what it answered, cut where the fuzz target's peer cuts its
// answers, and what the PC sent it.
//   olink_seedgen REPLIES_DIR PEER_DIR
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/olink_ops.h"
#include "pc/host/posix_files.h"
#include "pc/machine.h"
#include "pc/null_modem.h"
#include "pc/run.h"
#include "peers/olnk/olnk_peer.h"

namespace {

// Passes everything through to the simulated handheld and records its answers.
class Recorder final : public pc::PeerCore, public pc::PeerOutput {
public:
    // Starts with one empty chunk: it takes whatever the handheld sends before the PC's first
    // event, and write() can rely on chunks.back() existing.
    explicit Recorder(pc::PeerCore& inner) : inner_(inner) { chunks.emplace_back(); }
    std::vector<std::string> chunks;
    std::string from_pc;

    void on_bytes(std::span<const std::uint8_t> bytes, std::int64_t now_ms) override {
        // Bytes are passed on one at a time, so that each answer is recorded under the byte that
        // caused it, even when several frames arrive in one call.
        for (std::uint8_t b : bytes) {
            from_pc += static_cast<char>(b);
            // The new chunk is opened before the handheld sees the byte, so an answer given at
            // once lands in it. For a frame with a one-byte payload, the tracker reports the event
            // on the fifth byte: start, two length bytes, payload, end. ChunkPeer uses the same
            // tracker, so playback releases its answers at the same points.
            if (tracker_.event(b)) chunks.emplace_back();
            inner_.on_bytes(std::span(&b, 1), now_ms);
        }
    }
    void on_modem_lines(bool dtr, bool rts, std::int64_t now_ms) override { inner_.on_modem_lines(dtr, rts, now_ms); }
    std::optional<std::int64_t> next_wakeup() const override { return inner_.next_wakeup(); }
    void on_wakeup(std::int64_t now_ms) override { inner_.on_wakeup(now_ms); }
    void on_output_drained(std::int64_t now_ms) override { inner_.on_output_drained(now_ms); }

    // The handheld's output arrives here because it is attached to this object; it is recorded
    // first, then sent on down the real line.
    void write(std::span<const std::uint8_t> bytes) override {
        chunks.back().append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        out().write(bytes);
    }
    std::size_t pending() const override { return const_cast<Recorder*>(this)->out().pending(); }
    void set_modem_outputs(bool dtr, bool rts) override { out().set_modem_outputs(dtr, rts); }
    void set_format(const pc::LineFormat& f) override { out().set_format(f); }

protected:
    // The handheld is attached only once this object has its own output, since anything it sends
    // or sets while attaching is forwarded there.
    void on_attached() override { inner_.attach(*this); }

private:
    pc::PeerCore& inner_;
    fuzz::PcFrameTracker tracker_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s REPLIES_DIR PEER_DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out_dir(argv[1]), peer_dir(argv[2]);
    std::filesystem::create_directories(out_dir);
    std::filesystem::create_directories(peer_dir);
    for (int op = 0; op < fuzz::kOlinkOps; ++op) {
        // Both folders are new for each operation, so a deleted or received file cannot affect the
        // seeds that follow.
        fuzz::ScratchDir pc_side, handheld;
        pc_side.write("PUT.TXT", fuzz::bytes_of("a small file to send\r\n"));
        std::filesystem::create_directories(std::filesystem::path(handheld.path()) / "C" / "SURVEY");
        std::filesystem::create_directories(std::filesystem::path(handheld.path()) / "D");
        // The names match those run_olink_op uses: GET.TXT is fetched, OLD.TXT deleted, and SURVEY
        // is the path it sets.
        handheld.write("C/GET.TXT", fuzz::bytes_of("fetched from the handheld\r\n"));
        handheld.write("C/OLD.TXT", fuzz::bytes_of("old\r\n"));
        handheld.write("C/README.TXT", fuzz::bytes_of("readme\r\n"));

        pc::Machine machine;
        machine.set_time_limit(pc::Micros{3600} * pc::kMicrosPerSecond);
        machine.console().capture(true);
        machine.dos().use_files(std::make_shared<pc::host::PosixFiles>());
        machine.dos().map_drive('C', pc_side.path());
        machine.dos().set_current_drive(2);
        auto& modem = machine.adopt(std::make_unique<pc::NullModem>(machine.scheduler(), machine.clock()));
        machine.install_uart(0, &modem.a());
        peers::olnk::OlnkConfig config;
        config.root = handheld.path();
        config.start_local_seconds = 1735725845;
        // GET.TXT holds 27 bytes, more than one block of this size.
        config.block_size = 16;
        auto& sim = machine.adopt(std::make_unique<peers::olnk::OlnkPeer>(config));
        auto& rec = machine.adopt(std::make_unique<Recorder>(sim));
        machine.adopt(std::make_unique<pc::InProcessPeer>(machine.scheduler(), machine.clock(), modem.b(), rec));
        pc::run(
            machine,
            [&](pc::Machine& m, const std::vector<std::string>&) {
            ostrxfr::Olink link(m);
            if (ostrxfr::olink_open(link, 0x3F8, 4) != 0) return 1;
            ostrxfr::olink_set_speed(link, 5, 0);
            fuzz::run_olink_op(link, op);
            // Idles for 200 ms of machine time before closing, so that answers still on their way
            // are recorded too.
            const auto until = m.now() + 200 * pc::kMicrosPerMs;
            while (m.now() < until) m.idle();
            ostrxfr::olink_close(link);
            return 0;
            },
            {});

        std::string seed(1, static_cast<char>(op));
        for (std::size_t i = 0; i < rec.chunks.size(); ++i) {
            // Separators go between chunks only, so that split gives chunk k back as answer k.
            // Chunks "A", "" and "B" become the selector, A, two separators and B; the empty one
            // must keep its place or B would be sent one event early.
            if (i) seed += fuzz::kChunkSeparator;
            seed += rec.chunks[i];
        }
        // Trailing separators only mark empty answers at the end. ChunkPeer sends nothing for an
        // empty answer or a missing one, so dropping them leaves playback unchanged. The size test
        // keeps the selector byte.
        while (seed.size() > 1 && seed.ends_with(fuzz::kChunkSeparator))
            seed.resize(seed.size() - fuzz::kChunkSeparator.size());
        // Numbers below 10 get a leading zero so the names sort in selector order: operation 3
        // gives op-03-dir-raw.
        const std::string name =
            std::string("op-") + (op < 10 ? "0" : "") + std::to_string(op) + "-" + fuzz::olink_op_name(op);
        const auto file = out_dir / name;
        std::ofstream(file, std::ios::binary) << seed;
        // The peer's target: mode byte 0x20 (link mode, 17-byte blocks), then the PC's bytes.
        std::ofstream(peer_dir / name, std::ios::binary) << '\x20' << rec.from_pc;
        // The answer count includes the empty ones trimmed from the end of the seed, while the
        // byte count is taken after trimming.
        std::printf("%s: %zu answers, %zu bytes\n", file.c_str(), rec.chunks.size(), seed.size());
    }
    return 0;
}
