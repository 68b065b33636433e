// The simulated handheld: frame layer, command set, transfers and the loader.
#include "peers/olnk/olnk_peer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <random>

#include "pc/dos.h"
#include "pc/dos_names.h"
#include "peers/olnk/olnk_files.h"

namespace peers::olnk {

namespace {

constexpr std::uint8_t kStx = 0x02, kEot = 0x04, kEnq = 0x05, kAck = 0x06, kNak = 0x15;
constexpr std::int64_t kInterByteMs = 2000;  // a frame that stalls this long is bad
// A frame must arrive within half as long again as its bytes take on the line, plus the
// wait for one more byte: one that a dead PC left half sent is not kept alive by the bytes
// of the next session (its probes, a second apart).
constexpr double kFrameSlack = 1.5;
// After a bad frame in a transfer the PC sends it again at once, or after its 3 s wait for
// an answer when it missed ours; with nothing by then, the PC has gone.
constexpr std::int64_t kResendWithinMs = 4000;
constexpr std::int64_t kRepeatAfterMs = 1500;    // the PC resends about 3 s after our last byte
constexpr std::int64_t kCommitAfterMs = 10000;   // a final status never answered still counts
constexpr std::int64_t kTransferIdleMs = 60000;  // a transfer silent this long is abandoned
constexpr std::int64_t kLoaderSilenceMs = 2000;
constexpr std::uint32_t kLoaderBaud = 2400;
// The PC probes with a lone ENQ and waits about a second for the answer; an image never
// pauses this long.
constexpr std::int64_t kLoaderProbeQuietMs = 500;
constexpr int kMaxResends = 8;
constexpr std::size_t kMaxBlock = 1024;
constexpr std::size_t kMinBlock = 64;
constexpr int kGrowAfter = 8;

// Handheld status values.
constexpr std::uint8_t kDone = 0, kCannotOpen = 1, kCannotReadOrWrite = 2, kNoRoom = 3;
constexpr std::uint16_t kNotFound = 2, kPathNotFound = 3, kAccessDenied = 5, kInvalidDrive = 15, kBadValue = 1;

enum class Mode { Command, Receiving /* a "T" file comes in */, Sending /* an "R" file goes out */ };
enum class ReplyKind { Plain, FinalStatus /* after the empty frame of a "T" */ };
enum class Verdict { Unknown, New, Repeat };

std::vector<std::uint8_t> frame_of(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> f;
    f.reserve(data.size() + 4);
    f.push_back(kStx);
    f.push_back(static_cast<std::uint8_t>(data.size() & 0xFF));
    f.push_back(static_cast<std::uint8_t>(data.size() >> 8));
    std::uint8_t sum = 0;
    for (std::uint8_t b : data) {
        f.push_back(b);
        sum = static_cast<std::uint8_t>(sum + b);
    }
    f.push_back(sum);
    return f;
}

std::vector<std::uint8_t> le(std::uint32_t v, int bytes) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
    return out;
}

std::string text_param(std::span<const std::uint8_t> d) {
    std::string s;
    for (std::size_t i = 1; i < d.size() && d[i] != 0; ++i) s.push_back(static_cast<char>(d[i]));
    return s;
}

std::int64_t host_local_now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return static_cast<std::int64_t>(t) + tm.tm_gmtoff;
}

}  // namespace

struct OlnkPeer::Impl {
    OlnkPeer& self;
    OlnkConfig config;
    OlnkStats stats;
    Drives drives;
    std::mt19937_64 rng;
    std::int64_t clock_base = 0;  // local seconds at clock zero
    bool quit = false;

    // Loader.
    bool loading = false;
    std::vector<std::uint8_t> image;
    bool image_stored = false;
    std::int64_t last_loader_byte = 0;
    std::size_t lone_enqs = 0;           // ENQs at the image's end, each followed by a pause: probes
    std::int64_t image_end_at = 0;       // the last byte that is surely the image's
    std::int64_t pause_before_last = 0;  // quiet before the last byte taken

    // Frame parser.
    enum class Parse { Idle, LenLo, LenHi, Data, Sum } parse = Parse::Idle;
    std::vector<std::uint8_t> frame;
    std::size_t frame_length = 0;
    std::uint8_t frame_sum = 0;
    std::int64_t last_byte_ms = 0;
    std::int64_t frame_started_ms = 0;
    std::int64_t frame_due_ms = 0;          // the frame in progress must be complete by then
    std::optional<std::int64_t> broken_at;  // a bad frame in a transfer, not yet sent again

    // Replies: the one on the line waits for ACK; the rest follow it.
    std::deque<std::vector<std::uint8_t>> replies;  // whole frames; front is on the line
    bool awaiting_ack = false;
    ReplyKind reply_kind = ReplyKind::Plain;
    int resends = 0;
    std::int64_t drained_at = 0;
    bool draining = false;  // our bytes are still going out
    std::int64_t line_free_at = 0;
    Verdict verdict = Verdict::Unknown;
    bool garbage_after_reply = false;
    std::vector<std::uint8_t> last_request;

    std::optional<std::uint8_t> pending_speed;
    std::int64_t speed_changed_at = -1000000;
    std::int64_t last_rx_ms = -1000000;
    std::optional<std::int64_t> probe_at;

    // Transfers.
    Mode mode = Mode::Command;
    std::int64_t last_activity = 0;
    Fd transfer_dir;
    Fd transfer_file;
    std::string temp_name, target_name;
    bool eof_sent = false;
    bool write_failed = false;
    std::uint64_t block_offset = 0;  // of the block on the line, in the file sent
    std::size_t block_length = 0;
    std::size_t block_size = kMaxBlock;
    int clean_blocks = 0;

    Impl(OlnkPeer& s, OlnkConfig c) : self(s), config(std::move(c)), drives(config.root), rng(config.faults.seed) {
        clock_base = config.start_local_seconds ? *config.start_local_seconds : host_local_now();
        loading = config.loader;
        config.block_size = std::clamp<std::size_t>(config.block_size, 1, kMaxBlock);
    }
    // A file still coming in when the handheld stops (a signal, say) is not kept half.
    ~Impl() { end_transfer(); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    std::uint32_t baud() const { return loading ? kLoaderBaud : config.baud; }
    double char_ms() const { return 10000.0 / static_cast<double>(baud()); }

    bool chance(double p) { return p > 0 && std::uniform_real_distribution<double>(0, 1)(rng) < p; }
    // The peer's own line faults: nothing when the byte is lost.
    std::optional<std::uint8_t> fault(std::uint8_t b) {
        if (chance(config.faults.drop)) return std::nullopt;
        if (chance(config.faults.corrupt))
            b ^= static_cast<std::uint8_t>(1u << std::uniform_int_distribution<int>(0, 7)(rng));
        return b;
    }

    void send(std::span<const std::uint8_t> bytes, std::int64_t now) {
        std::vector<std::uint8_t> out;
        out.reserve(bytes.size());
        for (std::uint8_t b : bytes)
            if (std::optional<std::uint8_t> f = fault(b)) out.push_back(*f);
        line_free_at =
            std::max(line_free_at, now) + static_cast<std::int64_t>(char_ms() * static_cast<double>(bytes.size()) + 1);
        drained_at = line_free_at;
        if (!out.empty()) {
            draining = true;
            self.out().write(out);
        }
    }
    void send_byte(std::uint8_t b, std::int64_t now) { send(std::span<const std::uint8_t>(&b, 1), now); }

    void set_format() {
        pc::LineFormat f;
        f.baud = baud();
        self.out().set_format(f);
    }

    // ---- replies ----

    void put_reply_on_line(std::int64_t now) {
        awaiting_ack = true;
        resends = 0;
        verdict = Verdict::Unknown;
        garbage_after_reply = false;
        ++stats.frames_sent;
        send(replies.front(), now);
    }
    void queue_reply(std::vector<std::uint8_t> data, std::int64_t now, ReplyKind kind = ReplyKind::Plain) {
        replies.push_back(frame_of(data));
        if (!awaiting_ack) {
            reply_kind = kind;
            put_reply_on_line(now);
        }
    }
    void resend_reply(std::int64_t now) {
        ++stats.frames_resent;
        verdict = Verdict::Unknown;
        garbage_after_reply = false;
        send(replies.front(), now);
    }
    // The PC took the frame on the line; the next queued one follows unless the PC has
    // already moved on to a new request.
    void reply_taken(std::int64_t now, bool send_next = true) {
        awaiting_ack = false;
        if (!replies.empty()) replies.pop_front();
        if (reply_kind == ReplyKind::FinalStatus) {
            commit_receiving();
            reply_kind = ReplyKind::Plain;
        }
        if (!send_next) replies.clear();
        if (!replies.empty()) put_reply_on_line(now);
    }
    void drop_replies() {
        replies.clear();
        awaiting_ack = false;
        reply_kind = ReplyKind::Plain;
    }

    // ---- session ----

    void end_transfer() {
        transfer_file = Fd();
        if (!temp_name.empty() && transfer_dir.ok()) ::unlinkat(transfer_dir.get(), temp_name.c_str(), 0);
        temp_name.clear();
        transfer_dir = Fd();
        mode = Mode::Command;
        eof_sent = false;
        write_failed = false;
    }
    void reset_session() {
        if (reply_kind == ReplyKind::FinalStatus) commit_receiving();
        drop_replies();
        end_transfer();
        parse = Parse::Idle;
        broken_at.reset();
        last_request.clear();
    }

    // ---- bytes ----

    // Quiet on the line, in ms, that sets a probe apart from a stray 0x05 inside a stream
    // whose start byte was lost: the PC sends ENQ alone and then waits for the answer.
    std::int64_t quiet_ms(double chars) const {
        return std::max<std::int64_t>(2, static_cast<std::int64_t>(char_ms() * chars) + 1);
    }

    void on_byte(std::uint8_t b, std::int64_t now) {
        last_activity = now;
        const std::int64_t previous = last_rx_ms;
        last_rx_ms = now;
        if (loading) {
            loader_byte(b, now);
            return;
        }
        if (probe_at) {
            // More came right behind the ENQ: it was part of a stream, not a probe.
            probe_at.reset();
            idle_byte(kEnq, now);
        }
        // A frame whose time ran out before this byte is over; the byte is taken afresh.
        if (frame_overdue(now)) frame_bad(now);
        if (parse != Parse::Idle) {
            parse_byte(b, now);
            return;
        }
        if (b == kEnq && (now - previous >= quiet_ms(2) || now - speed_changed_at <= quiet_ms(4))) {
            probe_at = now;
            return;
        }
        idle_byte(b, now);
    }

    // The image is a plain stream; but a PC that probes the loader (it does not answer) sends
    // lone ENQs, each followed by a wait for the answer. Such ENQs before the image or after
    // its end are not part of it.
    void loader_byte(std::uint8_t b, std::int64_t now) {
        if (!image.empty()) {
            const bool lone = image.back() == kEnq && now - last_loader_byte >= kLoaderProbeQuietMs;
            lone_enqs = lone ? lone_enqs + 1 : 0;
            if (lone_enqs == image.size()) {  // nothing but probes so far: the image has not begun
                image.clear();
                lone_enqs = 0;
            }
            // A byte right behind an ENQ shows the ENQ was the image's.
            if (!lone) image_end_at = now;
        }
        if (b != kEnq || image.empty()) image_end_at = now;
        if (b != kEnq) lone_enqs = 0;
        pause_before_last = image.empty() ? kLoaderProbeQuietMs : now - last_loader_byte;
        image.push_back(b);
        last_loader_byte = now;
    }

    // Probes at the end are dropped: the lone ENQs, and a last ENQ that came after a pause
    // (an image's own last byte follows the rest closely).
    void drop_trailing_probes() {
        if (image.empty()) return;
        const bool last_is_probe = image.back() == kEnq && pause_before_last >= kLoaderProbeQuietMs;
        const std::size_t tail = lone_enqs + (last_is_probe ? 1 : 0);
        image.resize(image.size() - std::min(tail, image.size()));
        lone_enqs = 0;
    }

    void probe(std::int64_t now) {
        probe_at.reset();
        ++stats.probes;
        reset_session();
        send_byte(kAck, now);
    }

    // A byte outside a frame.
    void idle_byte(std::uint8_t b, std::int64_t now) {
        if (awaiting_ack) {
            if (b == kAck) {
                block_taken();
                reply_taken(now);
                return;
            }
            if (b == kNak) {
                if (garbage_after_reply && replies.size() > 1) {
                    // The byte right after our frame was its ACK, garbled; this NAK is for
                    // the next frame the PC waited for in vain.
                    reply_taken(now);
                    return;
                }
                if (++resends > kMaxResends) {
                    drop_replies();
                    return;
                }
                shrink_block();
                resend_reply(now);
                return;
            }
            if (b == kEot && reply_kind == ReplyKind::FinalStatus) {
                // The PC's user gave up: the file that came in is not kept.
                replies.clear();
                awaiting_ack = false;
                reply_kind = ReplyKind::Plain;
                end_transfer();
                return;
            }
            if (verdict == Verdict::Unknown) {
                // The PC answers at once when it has our frame, or sends again about three
                // seconds after our last byte when it never saw our ACK. Anything that comes
                // while our frame is still going out cannot answer it: a stray NAK inside our
                // data made the PC send its request again.
                verdict = (draining || now - drained_at >= kRepeatAfterMs) ? Verdict::Repeat : Verdict::New;
                if (verdict == Verdict::New) garbage_after_reply = true;
            }
        }
        if (b == kStx) {
            parse = Parse::LenLo;
            frame.clear();
            frame_sum = 0;
            last_byte_ms = now;
            frame_started_ms = now;
            frame_due_ms = now + frame_ms(0);
            broken_at.reset();
        }
    }

    // What a frame of `length` data bytes may take, from its start byte.
    std::int64_t frame_ms(std::size_t length) const {
        return static_cast<std::int64_t>(char_ms() * static_cast<double>(length + 4) * kFrameSlack) + kInterByteMs;
    }
    bool frame_overdue(std::int64_t now) const {
        return parse != Parse::Idle && (now >= last_byte_ms + kInterByteMs || now >= frame_due_ms);
    }

    void parse_byte(std::uint8_t b, std::int64_t now) {
        last_byte_ms = now;
        switch (parse) {
        case Parse::LenLo:
            frame_length = b;
            parse = Parse::LenHi;
            break;
        case Parse::LenHi:
            frame_length |= static_cast<std::size_t>(b) << 8;
            parse = frame_length ? Parse::Data : Parse::Sum;
            frame_due_ms = frame_started_ms + frame_ms(frame_length);
            break;
        case Parse::Data:
            frame.push_back(b);
            frame_sum = static_cast<std::uint8_t>(frame_sum + b);
            if (frame.size() == frame_length) parse = Parse::Sum;
            break;
        case Parse::Sum:
            parse = Parse::Idle;
            if (b == frame_sum) frame_good(now);
            else frame_bad(now);
            break;
        case Parse::Idle: break;
        }
    }

    void frame_bad(std::int64_t now) {
        ++stats.frames_bad;
        parse = Parse::Idle;
        send_byte(kNak, now);
        if (mode != Mode::Command) broken_at = now;
    }

    void frame_good(std::int64_t now) {
        ++stats.frames_received;
        if (awaiting_ack) {
            if (verdict == Verdict::Repeat && frame == last_request) {
                // Our ACK of this request was lost: the PC never took our reply.
                ++stats.repeats_detected;
                send_byte(kAck, now);
                resend_reply(now);
                return;
            }
            // A reply still queued belongs to a request the PC has given up on.
            reply_taken(now, false);
        }
        if (config.record_requests) stats.requests.push_back(frame);
        last_request = frame;
        handle(frame, now);
    }

    // ---- requests ----

    void handle(const std::vector<std::uint8_t>& d, std::int64_t now) {
        if (mode == Mode::Receiving) return receiving_block(d, now);
        if (mode == Mode::Sending) return sending_request(d, now);
        send_byte(kAck, now);
        dispatch(d, now);
    }

    // A command, already acknowledged.
    void dispatch(const std::vector<std::uint8_t>& d, std::int64_t now) {
        if (d.empty()) return;
        switch (d[0]) {
        case 'B':
            if (d.size() >= 2 && d[1] < 6) pending_speed = d[1];
            return;
        case 'C': return listing(d, now, false);
        case 'D': return listing(d, now, true);
        case 'F': return free_space(d, now);
        case 'G': return text_reply(drives.path_text(drives.current()), now);
        case 'L': return text_reply(drives.letters(), now);
        case 'Q': quit = true; return;
        case 'R': return start_sending(text_param(d), now);
        case 'S': return set_path(text_param(d), now);
        case 'T': return start_receiving(text_param(d), now);
        case 'U': return delete_file(text_param(d), now);
        case 'X': return select_drive(d, now);
        case 'Y': return set_date(d, now);
        case 'Z': return set_time(d, now);
        default: return;  // acknowledged and ignored
        }
    }

    void text_reply(const std::string& text, std::int64_t now) {
        std::vector<std::uint8_t> data(text.begin(), text.end());
        data.push_back(0);
        queue_reply(std::move(data), now);
    }
    void status16(std::uint16_t status, std::int64_t now) { queue_reply(le(status, 2), now); }

    // Opens the directory a path names (its leaf aside) on the drive it names.
    Fd directory_of(const DosPath& p, int& drive) {
        drive = drives.drive_of(p);
        if (!drives.valid(drive)) return Fd();
        std::optional<std::vector<std::string>> comps = apply_components(drives.cwd(drive), p);
        if (!comps) return Fd();
        return drives.open_directory(drive, *comps);
    }

    void listing(const std::vector<std::uint8_t>& d, std::int64_t now, bool entries) {
        DosPath p = parse_dos_path(text_param(d), true);
        std::string mask = p.leaf.empty() ? std::string("*.*") : p.leaf;
        int drive = 0;
        Fd dir = directory_of(p, drive);
        std::vector<HostEntry> found;
        if (dir.ok())
            for (HostEntry& e : list_directory(dir.get()))
                if (pc::dos_wildcard_match(mask, e.dos_name)) found.push_back(std::move(e));
        if (found.size() > 0xFFFF) found.resize(0xFFFF);
        if (!entries) return status16(static_cast<std::uint16_t>(found.size()), now);
        for (const HostEntry& e : found) {
            std::vector<std::uint8_t> b(23, 0);
            std::memcpy(b.data(), e.dos_name.data(), std::min<std::size_t>(e.dos_name.size(), 12));
            for (int i = 0; i < 4; ++i) b[13 + i] = static_cast<std::uint8_t>(e.size >> (8 * i));
            b[17] = e.directory ? 0x10 : (e.read_only ? 0x21 : 0x20);
            b[18] = static_cast<std::uint8_t>(e.date & 0xFF);
            b[19] = static_cast<std::uint8_t>(e.date >> 8);
            b[20] = static_cast<std::uint8_t>(e.time & 0xFF);
            b[21] = static_cast<std::uint8_t>(e.time >> 8);
            b[22] = e.read_only ? '*' : ' ';
            queue_reply(std::move(b), now);
        }
    }

    void free_space(const std::vector<std::uint8_t>& d, std::int64_t now) {
        std::uint32_t value = 0;
        if (d.size() >= 2) {
            std::optional<std::uint64_t> bytes = drives.free_bytes(d[1]);
            // All bits set would read as a failure on the PC: cap below it.
            if (bytes) value = static_cast<std::uint32_t>(std::min<std::uint64_t>(*bytes, 0x7FFFFFFF));
        }
        queue_reply(le(value, 4), now);
    }

    void set_path(const std::string& text, std::int64_t now) {
        DosPath p = parse_dos_path(text, false);
        int drive = drives.drive_of(p);
        std::optional<std::vector<std::string>> comps =
            drives.valid(drive) ? apply_components(drives.cwd(drive), p) : std::nullopt;
        if (!comps || !drives.open_directory(drive, *comps).ok()) return status16(kPathNotFound, now);
        std::vector<std::string> old = drives.cwd(drive);
        drives.set_cwd(drive, *comps);
        if (drives.path_text(drive).size() > 66) {
            drives.set_cwd(drive, std::move(old));
            return status16(kPathNotFound, now);
        }
        status16(kDone, now);
    }

    void select_drive(const std::vector<std::uint8_t>& d, std::int64_t now) {
        std::uint8_t status = static_cast<std::uint8_t>(kInvalidDrive);
        if (d.size() >= 2 && d[1] >= 1 && drives.valid(d[1] - 1)) {
            drives.select(d[1] - 1);
            status = kDone;
        }
        queue_reply({status}, now);
    }

    void delete_file(const std::string& name, std::int64_t now) {
        DosPath p = parse_dos_path(name, true);
        int drive = 0;
        Fd dir = pc::is_83_name(p.leaf) ? directory_of(p, drive) : Fd();
        std::optional<HostEntry> e = dir.ok() ? find_entry(dir.get(), p.leaf) : std::nullopt;
        if (!e) return status16(kNotFound, now);
        if (e->directory || e->read_only) return status16(kAccessDenied, now);
        status16(::unlinkat(dir.get(), e->host_name.c_str(), 0) == 0 ? kDone : kAccessDenied, now);
    }

    std::tm broken_down(std::int64_t now) const {
        std::time_t t = static_cast<std::time_t>(local_seconds(now));
        std::tm tm{};
        gmtime_r(&t, &tm);
        return tm;
    }
    void set_clock(std::tm tm, std::int64_t now) {
        clock_base += static_cast<std::int64_t>(timegm(&tm)) - local_seconds(now);
    }
    void set_date(const std::vector<std::uint8_t>& d, std::int64_t now) {
        if (d.size() < 5) return status16(kBadValue, now);
        int day = d[1], month = d[2], year = (d[3] << 8) | d[4];
        const std::chrono::year_month_day date{std::chrono::year{year},
                                               std::chrono::month{static_cast<unsigned>(month)},
                                               std::chrono::day{static_cast<unsigned>(day)}};
        if (year < 1980 || year > 2099 || !date.ok()) return status16(kBadValue, now);
        std::tm tm = broken_down(now);
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        set_clock(tm, now);
        status16(kDone, now);
    }
    void set_time(const std::vector<std::uint8_t>& d, std::int64_t now) {
        if (d.size() < 4 || d[1] > 23 || d[2] > 59 || d[3] > 59) return status16(kBadValue, now);
        std::tm tm = broken_down(now);
        tm.tm_hour = d[1];
        tm.tm_min = d[2];
        tm.tm_sec = d[3];
        set_clock(tm, now);
        status16(kDone, now);
    }
    std::int64_t local_seconds(std::int64_t now) const { return clock_base + now / 1000; }

    // ---- "R": a file goes to the PC ----

    void start_sending(const std::string& name, std::int64_t now) {
        DosPath p = parse_dos_path(name, true);
        int drive = 0;
        Fd dir = pc::is_83_name(p.leaf) ? directory_of(p, drive) : Fd();
        std::optional<HostEntry> e = dir.ok() ? find_entry(dir.get(), p.leaf) : std::nullopt;
        if (!e || e->directory) return queue_reply({kCannotOpen}, now);
        Fd file(::openat(dir.get(), e->host_name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!file.ok()) return queue_reply({kCannotOpen}, now);
        transfer_file = std::move(file);
        mode = Mode::Sending;
        eof_sent = false;
        block_offset = 0;
        block_length = 0;
        block_size = config.block_size;
        clean_blocks = 0;
        queue_reply({kDone}, now);
    }

    void sending_request(const std::vector<std::uint8_t>& d, std::int64_t now) {
        if (d.size() == 1 && d[0] == 0xFF) {  // the PC's user gave up
            send_byte(kAck, now);
            end_transfer();
            return;
        }
        if (d.size() <= 1 && (d.empty() || d[0] != 0x00)) {
            // No request of a transfer is empty or another single byte: a request whose
            // length byte was lost on the way. Asked again, it comes whole.
            --stats.frames_received;
            ++stats.frames_bad;
            if (config.record_requests && !stats.requests.empty()) stats.requests.pop_back();
            send_byte(kNak, now);
            return;
        }
        if (d.size() != 1) {  // a new command: the PC has left the transfer
            send_byte(kAck, now);
            end_transfer();
            return dispatch(d, now);
        }
        if (eof_sent) {  // the closing answer
            send_byte(kAck, now);
            end_transfer();
            return;
        }
        // The block on the line was taken: the next one starts behind it.
        block_offset += block_length;
        block_length = 0;
        std::optional<std::vector<std::uint8_t>> block = read_block(block_size);
        if (!block) {
            // A block that cannot be read is never sent as an end of file: the PC's
            // attempts run out and it reports the failure.
            send_byte(kNak, now);
            return;
        }
        send_byte(kAck, now);
        if (block->empty()) eof_sent = true;
        queue_reply(std::move(*block), now);
    }

    std::optional<std::vector<std::uint8_t>> read_block(std::size_t size) {
        std::vector<std::uint8_t> block(size);
        ssize_t got = ::pread(transfer_file.get(), block.data(), block.size(), static_cast<off_t>(block_offset));
        if (got < 0) return std::nullopt;
        block.resize(static_cast<std::size_t>(got));
        block_length = block.size();
        return block;
    }

    // The PC refused the data block on the line: on a noisy line a shorter one has a
    // better chance, so it goes again with half the data (the rest follows in later blocks).
    void shrink_block() {
        if (mode != Mode::Sending || block_length <= kMinBlock || replies.size() != 1) return;
        block_size = std::max(kMinBlock, block_length / 2);
        clean_blocks = 0;
        if (std::optional<std::vector<std::uint8_t>> block = read_block(block_size)) replies.front() = frame_of(*block);
    }
    // A block taken at once: after a run of them the blocks grow again.
    void block_taken() {
        if (mode != Mode::Sending || resends != 0) return;
        if (++clean_blocks >= kGrowAfter && block_size < config.block_size) {
            block_size = std::min(config.block_size, block_size * 2);
            clean_blocks = 0;
        }
    }

    // ---- "T": a file comes from the PC ----

    void start_receiving(const std::string& name, std::int64_t now) {
        DosPath p = parse_dos_path(name, true);
        std::optional<std::string> dos = dos_name_of(p.leaf);
        int drive = 0;
        Fd dir = dos ? directory_of(p, drive) : Fd();
        if (!dir.ok()) return queue_reply({kCannotOpen}, now);
        std::optional<HostEntry> existing = find_entry(dir.get(), *dos);
        if (existing && (existing->directory || existing->read_only)) return queue_reply({kCannotOpen}, now);
        target_name = existing ? existing->host_name : *dos;
        // The file comes into a name of its own and replaces the target only when complete.
        for (int n = 0; n < 1000 && !transfer_file.ok(); ++n) {
            char tmp[32];
            std::snprintf(tmp, sizeof tmp, ".olnk-%03d.part", n);
            int fd = ::openat(dir.get(), tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd >= 0) {
                transfer_file = Fd(fd);
                temp_name = tmp;
            } else if (errno != EEXIST) {
                break;
            }
        }
        if (!transfer_file.ok()) return queue_reply({kCannotOpen}, now);
        transfer_dir = std::move(dir);
        mode = Mode::Receiving;
        write_failed = false;
        queue_reply({kDone}, now);
    }

    void receiving_block(const std::vector<std::uint8_t>& d, std::int64_t now) {
        send_byte(kAck, now);
        if (d.empty()) {
            // The end of the file (or the PC's user gave up: then EOT answers this status).
            // The file is dated by the handheld's own clock, as "Y" and "Z" have set it.
            stamp(transfer_file.get(), now);
            transfer_file = Fd();
            mode = Mode::Command;
            if (write_failed) {
                end_transfer();
                return queue_reply({kCannotReadOrWrite}, now);
            }
            return queue_reply({kDone}, now, ReplyKind::FinalStatus);
        }
        std::size_t done = 0;
        while (!write_failed && done < d.size()) {
            ssize_t w = ::write(transfer_file.get(), d.data() + done, d.size() - done);
            if (w <= 0) write_failed = true;
            else done += static_cast<std::size_t>(w);
        }
        if (!write_failed) return queue_reply({kDone}, now);
        end_transfer();
        queue_reply({kNoRoom}, now);
    }

    // Sets a file's modification time to the handheld's clock at `now` (its calendar shown
    // in the host's local time, as listings show it back).
    void stamp(int fd, std::int64_t now) const {
        std::tm tm = broken_down(now);
        tm.tm_isdst = -1;
        const std::time_t t = std::mktime(&tm);
        if (t == static_cast<std::time_t>(-1)) return;
        const struct timespec times[2] = {{0, UTIME_OMIT}, {t, 0}};
        ::futimens(fd, times);
    }

    void commit_receiving() {
        if (temp_name.empty() || !transfer_dir.ok()) return end_transfer();
        if (::renameat(transfer_dir.get(), temp_name.c_str(), transfer_dir.get(), target_name.c_str()) == 0)
            temp_name.clear();
        end_transfer();
    }

    // ---- time ----

    std::optional<std::int64_t> next_wakeup() const {
        std::optional<std::int64_t> t;
        auto take = [&t](std::int64_t v) { t = t ? std::min(*t, v) : v; };
        if (loading && !image.empty()) take(image_end_at + kLoaderSilenceMs);
        if (!loading && parse != Parse::Idle) take(std::min(last_byte_ms + kInterByteMs, frame_due_ms));
        if (broken_at) take(*broken_at + kResendWithinMs);
        if (probe_at) take(*probe_at + quiet_ms(3));
        if (awaiting_ack && reply_kind == ReplyKind::FinalStatus) take(drained_at + kCommitAfterMs);
        if (mode != Mode::Command) take(last_activity + kTransferIdleMs);
        return t;
    }

    void on_wakeup(std::int64_t now) {
        if (loading && !image.empty() && now >= image_end_at + kLoaderSilenceMs) store_image();
        if (!loading && frame_overdue(now)) frame_bad(now);
        if (broken_at && now >= *broken_at + kResendWithinMs) {
            // The PC gave up on the transfer (or is gone): a file coming in is not kept.
            broken_at.reset();
            drop_replies();
            end_transfer();
        }
        if (probe_at && now >= *probe_at + quiet_ms(3)) probe(now);
        if (awaiting_ack && reply_kind == ReplyKind::FinalStatus && now >= drained_at + kCommitAfterMs) {
            replies.pop_front();
            awaiting_ack = false;
            reply_kind = ReplyKind::Plain;
            commit_receiving();
        }
        if (mode != Mode::Command && now >= last_activity + kTransferIdleMs) {
            drop_replies();
            end_transfer();
        }
    }

    void store_image() {
        drop_trailing_probes();
        if (image.empty()) return;  // only probes came: still waiting for the image
        std::string path = config.loader_image.empty() ? config.root + "/LOADED.BIN" : config.loader_image;
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(image.data(), 1, image.size(), f);
            image_stored = std::fclose(f) == 0;
        }
        loading = false;
        set_format();
    }
};

OlnkPeer::OlnkPeer(OlnkConfig config) : impl_(std::make_unique<Impl>(*this, std::move(config))) {}
OlnkPeer::~OlnkPeer() = default;

void OlnkPeer::on_attached() { impl_->set_format(); }

void OlnkPeer::on_bytes(std::span<const std::uint8_t> bytes, std::int64_t now_ms) {
    for (std::uint8_t b : bytes)
        if (std::optional<std::uint8_t> f = impl_->fault(b)) impl_->on_byte(*f, now_ms);
}

void OlnkPeer::on_modem_lines(bool, bool, std::int64_t) {}

std::optional<std::int64_t> OlnkPeer::next_wakeup() const { return impl_->next_wakeup(); }

void OlnkPeer::on_wakeup(std::int64_t now_ms) { impl_->on_wakeup(now_ms); }

void OlnkPeer::on_output_drained(std::int64_t now_ms) {
    impl_->drained_at = now_ms;
    impl_->draining = false;
    impl_->line_free_at = now_ms;
    if (impl_->pending_speed) {
        static constexpr std::uint32_t kBauds[6] = {1200, 2400, 4800, 9600, 19200, 38400};
        impl_->config.baud = kBauds[*impl_->pending_speed];
        impl_->pending_speed.reset();
        impl_->speed_changed_at = now_ms;
        impl_->set_format();
    }
}

bool OlnkPeer::has_quit() const { return impl_->quit; }
const OlnkStats& OlnkPeer::stats() const { return impl_->stats; }
const std::vector<std::uint8_t>& OlnkPeer::loaded_image() const { return impl_->image; }
bool OlnkPeer::image_stored() const { return impl_->image_stored; }
std::int64_t OlnkPeer::local_seconds(std::int64_t now_ms) const { return impl_->local_seconds(now_ms); }
std::string OlnkPeer::current_path() const { return impl_->drives.path_text(impl_->drives.current()); }

std::optional<pc::FaultSettings> parse_fault_list(std::string_view text) {
    pc::FaultSettings f;
    if (text.empty()) return f;
    for (bool more = true; more;) {
        std::size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        more = comma != std::string_view::npos;
        if (more) text = text.substr(comma + 1);
        std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        std::string_view key = item.substr(0, eq);
        std::string value(item.substr(eq + 1));
        char* end = nullptr;
        if (key == "seed") {
            unsigned long long v = std::strtoull(value.c_str(), &end, 10);
            if (value.empty() || *end) return std::nullopt;
            f.seed = v;
        } else if (key == "drop" || key == "corrupt") {
            double v = std::strtod(value.c_str(), &end);
            if (value.empty() || *end || !(v >= 0 && v <= 1)) return std::nullopt;
            (key == "drop" ? f.drop : f.corrupt) = v;
        } else {
            return std::nullopt;
        }
    }
    return f;
}

}  // namespace peers::olnk
