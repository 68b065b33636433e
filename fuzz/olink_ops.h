// The handheld's side of a link conversation as a fuzz input, and the link operations of the
// PC utility that parse its replies. An input is a selector byte (which operation) and the
// handheld's answers, cut at kChunkSeparator: answer 0 is sent at once, answer k + 1 when the
// PC has finished its k-th frame or sent its k-th byte outside a frame.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ostrxfr/link/link_commands.h"
#include "ostrxfr/link/olink.h"
#include "pc/peer.h"

namespace fuzz {

inline constexpr std::string_view kChunkSeparator = "\xA5\x5A\xC3";

// Follows the PC's bytes: true when `b` ends a frame or is a byte outside one.
class PcFrameTracker {
public:
    bool event(std::uint8_t b) {
        switch (state_) {
        case 0:
            if (b == ostrxfr::kStx) {
                state_ = 1;
                return false;
            }
            return true;
        case 1:
            length_ = b;
            state_ = 2;
            return false;
        case 2:
            length_ |= static_cast<std::size_t>(b) << 8;
            seen_ = 0;
            state_ = length_ ? 3 : 4;
            return false;
        case 3:
            if (++seen_ == length_) state_ = 4;
            return false;
        default: state_ = 0; return true;
        }
    }

private:
    int state_ = 0;
    std::size_t length_ = 0, seen_ = 0;
};

// The handheld, played from the input's answers.
class ChunkPeer final : public pc::PeerCore {
public:
    explicit ChunkPeer(std::vector<std::string_view> chunks) : chunks_(std::move(chunks)) {}
    void on_bytes(std::span<const std::uint8_t> bytes, std::int64_t) override {
        for (std::uint8_t b : bytes)
            if (tracker_.event(b)) send_next();
    }
    void on_modem_lines(bool, bool, std::int64_t) override {}
    std::optional<std::int64_t> next_wakeup() const override { return std::nullopt; }
    void on_wakeup(std::int64_t) override {}

protected:
    void on_attached() override {
        pc::LineFormat f;
        f.baud = 38400;
        out().set_format(f);
        out().set_modem_outputs(true, true);
        send_next();
    }

private:
    void send_next() {
        if (next_ >= chunks_.size()) return;
        const std::string_view c = chunks_[next_++];
        if (!c.empty()) out().write(std::span(reinterpret_cast<const std::uint8_t*>(c.data()), c.size()));
    }
    std::vector<std::string_view> chunks_;
    std::size_t next_ = 0;
    PcFrameTracker tracker_;
};

// The operations, by selector. `op` runs one on an open link at 38400 baud; the DOS drive C is
// a scratch folder holding PUT.TXT.
inline constexpr int kOlinkOps = 16;
inline const char* olink_op_name(int op) {
    static constexpr std::array<const char*, kOlinkOps> kNames{
        "probe",    "dir-count", "dir-list", "dir-raw",  "get-path", "free-space",   "list-drives", "select-drive",
        "set-path", "delete",    "set-date", "set-time", "quit",     "receive-file", "send-file",   "set-speed"};
    return kNames[static_cast<std::size_t>(op % kOlinkOps)];
}

// The operation's result (a size or count for the listing and free-space calls).
inline long run_olink_op(ostrxfr::Olink& link, int op) {
    using namespace ostrxfr;
    switch (op % kOlinkOps) {
    case 0: return olink_probe(link);
    case 1: {
        std::array<RemoteDirEntry, 1> none{};
        return olink_dir(link, "*.*", std::span(none).first(0), 0);
    }
    case 2: {
        std::array<RemoteDirEntry, 4> entries{};
        return olink_dir(link, "*.*", entries, 4);
    }
    case 3: {
        std::array<std::uint8_t, 4 * kRemoteDirEntrySize> raw{};
        return olink_dir_raw(link, "*.*", raw, 4);
    }
    case 4: {
        std::array<char, kRemotePathSize> path{};
        return olink_get_path(link, path);
    }
    case 5: return olink_free_space(link, 2);
    case 6: {
        std::array<char, kDriveLettersSize> letters{};
        return olink_list_drives(link, letters);
    }
    case 7: return olink_select_drive(link, 3);
    case 8: return olink_set_path(link, "\\SURVEY");
    case 9: return olink_delete(link, "OLD.TXT");
    case 10: return olink_set_date(link);
    case 11: return olink_set_time(link);
    case 12: return olink_quit(link);
    case 13: return olink_receive_file(link, "GET.TXT");
    case 14: return olink_send_file(link, "PUT.TXT");
    default: return olink_set_speed(link, 3, 1);
    }
}

}  // namespace fuzz
