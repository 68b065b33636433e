// A simulated handheld running the link software: serves a host folder as its drives over the
// frames and commands the PC utility speaks, answers the probe at its own speed, and in
// loader mode takes a raw image download. It never reads or writes outside its folder.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pc/null_modem.h"
#include "pc/peer.h"

namespace peers::olnk {

struct OlnkConfig {
    // Its single-letter subfolders ("A", "C", "D" ...) are the drives; without any, the folder
    // itself is drive C.
    std::string root;
    std::uint32_t baud = 38400;  // the speed the link software listens at
    // Loader mode: the first thing taken is a raw image at 2400 baud; after 2 s of silence it
    // is stored as `loader_image` (default: LOADED.BIN in the root) and the link starts.
    bool loader = false;
    std::string loader_image;
    // Faults on the peer's own side of the line, both directions.
    pc::FaultSettings faults{};
    // The handheld's clock at start: local time as seconds since 1970 (taken as UTC). Unset:
    // the host's local time.
    std::optional<std::int64_t> start_local_seconds;
    // Most data bytes in one frame of a file sent to the PC (1 to 1024).
    std::size_t block_size = 1024;
    // Keep every good frame in `OlnkStats::requests` (tests read them back). A long-running
    // peer turns this off, so its memory does not grow with the files it takes.
    bool record_requests = true;
};

// What the peer has done, for tests and traces.
struct OlnkStats {
    std::uint64_t frames_received = 0, frames_bad = 0, frames_sent = 0, frames_resent = 0;
    std::uint64_t repeats_detected = 0;  // a request sent again after our ACK was lost
    std::uint64_t probes = 0;
    std::vector<std::vector<std::uint8_t>> requests;  // every good frame received, in order (if recorded)
};

class OlnkPeer final : public pc::PeerCore {
public:
    explicit OlnkPeer(OlnkConfig config);
    ~OlnkPeer() override;

    void on_bytes(std::span<const std::uint8_t> bytes, std::int64_t now_ms) override;
    void on_modem_lines(bool dtr, bool rts, std::int64_t now_ms) override;
    std::optional<std::int64_t> next_wakeup() const override;
    void on_wakeup(std::int64_t now_ms) override;
    void on_output_drained(std::int64_t now_ms) override;

    // "Q" was taken: the link software has left.
    bool has_quit() const;
    const OlnkStats& stats() const;
    // Loader mode: the image taken so far / whether it has been stored.
    const std::vector<std::uint8_t>& loaded_image() const;
    bool image_stored() const;
    // The handheld's clock (local seconds since 1970) at `now_ms`.
    std::int64_t local_seconds(std::int64_t now_ms) const;
    // Current drive letter and path as "G" would answer.
    std::string current_path() const;

protected:
    void on_attached() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Parses "drop=P,corrupt=P,seed=N" (any subset, any order). Nothing on a bad item.
std::optional<pc::FaultSettings> parse_fault_list(std::string_view text);

}  // namespace peers::olnk
