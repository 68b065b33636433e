// The link commands: request frames built in the command buffer, their replies, the file
// transfers in both directions with the spinner, and the raw image download.
#include "ostrxfr/link/link_commands.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "pc/dos.h"
#include "pc/dos_names.h"
#include "pc/io_registers.h"
#include "pc/machine.h"

namespace ostrxfr {

namespace {

constexpr std::uint8_t kKeyboardIrqBit = pc::pic_irq_bit(1);
constexpr std::uint8_t kEsc = 0x1B;
constexpr std::size_t kFileBufferSize = 1024;
constexpr std::size_t kSendBlock = 256;
constexpr std::size_t kDownloadBufferSize = 4096;
constexpr std::uint8_t kNextBlock = 0x00;
constexpr std::uint8_t kAbortReceive = 0xFF;
constexpr char kSpinner[4] = {'|', '/', '-', '\\'};

// A request in the command buffer: the letter and its parameters.
class Request {
public:
    explicit Request(Olink& link, char letter) : buf_(link.command_buffer) {
        buf_[0] = static_cast<std::uint8_t>(letter);
    }
    void byte(std::uint8_t b) {
        if (size_ < buf_.size()) buf_[size_++] = b;
        else ok_ = false;
    }
    // A text parameter with its terminating zero (up to its first zero, if any).
    void text(std::string_view s) {
        s = s.substr(0, std::min(s.find('\0'), s.size()));
        if (size_ + s.size() + 1 > buf_.size()) {
            ok_ = false;
            return;
        }
        std::memcpy(buf_.data() + size_, s.data(), s.size());
        size_ += s.size();
        buf_[size_++] = 0;
    }
    bool ok() const { return ok_; }
    std::span<const std::uint8_t> frame() const { return std::span<const std::uint8_t>(buf_.data(), size_); }

private:
    std::array<std::uint8_t, 68>& buf_;
    std::size_t size_ = 1;
    bool ok_ = true;
};

// Masks the keyboard interrupt for the life of a simple exchange.
class KeyboardMasked {
public:
    explicit KeyboardMasked(pc::Machine& m) : m_(m) {
        m_.outb(pc::kPicMaskPort, static_cast<std::uint8_t>(m_.inb(pc::kPicMaskPort) | kKeyboardIrqBit));
    }
    ~KeyboardMasked() {
        m_.outb(pc::kPicMaskPort, static_cast<std::uint8_t>(m_.inb(pc::kPicMaskPort) & ~kKeyboardIrqBit));
    }
    KeyboardMasked(const KeyboardMasked&) = delete;
    KeyboardMasked& operator=(const KeyboardMasked&) = delete;

private:
    pc::Machine& m_;
};

// Sends the request and, unless `expect_reply` is false, receives one reply frame into
// `reply`, at least `min_length` bytes of it. False when either frame failed.
bool exchange(Olink& link, const Request& request, std::span<std::uint8_t> reply, std::uint16_t& length,
              std::size_t min_length, bool expect_reply = true) {
    length = 0;
    if (!request.ok()) return false;
    KeyboardMasked masked(link.machine);
    if (!send_frame(link, request.frame())) return false;
    if (!expect_reply) return true;
    return static_cast<bool>(receive_frame(link, reply, length, min_length));
}

std::span<std::uint8_t> command_room(Olink& link) { return std::span<std::uint8_t>(link.command_buffer); }

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// A simple exchange whose reply is a 16-bit status: the status, or -1.
std::int16_t status_exchange(Olink& link, const Request& request) {
    std::uint16_t length = 0;
    if (!exchange(link, request, command_room(link), length, 2)) return -1;
    return static_cast<std::int16_t>(le16(link.command_buffer.data()));
}

// A reply of text into the caller's buffer, zero-terminated within it: 0, or 5.
std::int16_t text_exchange(Olink& link, char letter, std::span<char> out) {
    if (out.empty()) return 5;
    Request request(link, letter);
    std::uint16_t length = 0;
    std::span<std::uint8_t> room(reinterpret_cast<std::uint8_t*>(out.data()), out.size());
    if (!exchange(link, request, room, length, 1)) {
        out[0] = '\0';
        return 5;
    }
    std::size_t end = std::min<std::size_t>(length, out.size() - 1);
    const void* zero = std::memchr(out.data(), '\0', length);
    if (!zero) out[end] = '\0';
    return 0;
}

// Steps the spinner after a block the other side has taken, and shows it or tells the watcher.
void spin(Olink& link, int step, std::uint64_t bytes_done, bool checking = false) {
    link.spinner_index = static_cast<std::uint8_t>((link.spinner_index + step) & 3);
    const char c = kSpinner[link.spinner_index];
    if (link.on_block) link.on_block(BlockDone{checking, bytes_done, c});
    else link.machine.console().put_char_at_cursor(c);
}

// Between two blocks of a transfer: a waiting key is read, ESC asks for a stop; whether a
// stop (ESC now or during a wait, or a signal) has been asked for.
bool stop_at_block_end(Olink& link) {
    pc::Keyboard& keys = link.machine.keyboard();
    if (keys.key_waiting() && keys.read_key().ascii == kEsc) request_stop(link, 0);
    return stop_requested(link);
}

// The file a receive writes before it replaces the target: made exclusively under a name
// that cannot be known ahead, and removed on every way out (a signal ends the run by
// unwinding) unless it was put in place.
class ReceiveTemp {
public:
    explicit ReceiveTemp(pc::Dos& dos) : dos_(dos) {
        constexpr int kTries = 64;
        std::random_device random;
        for (int i = 0; i < kTries && handle_ < 0; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "OLRX%04X.$$$", static_cast<unsigned>(random() & 0xFFFF));
            handle_ = dos_.create_new(name);
            if (handle_ >= 0) name_ = name;
            else if (handle_ != -pc::kDosFileExists) break;
        }
    }
    ~ReceiveTemp() {
        if (handle_ >= 0) dos_.close(handle_);
        if (!name_.empty()) dos_.remove(name_);
    }
    ReceiveTemp(const ReceiveTemp&) = delete;
    ReceiveTemp& operator=(const ReceiveTemp&) = delete;

    int handle() const { return handle_; }
    const std::string& name() const { return name_; }
    // Closes the file: false when the data did not all reach the disk.
    bool close() {
        const int r = dos_.close(handle_);
        handle_ = -1;
        return r >= 0;
    }
    // Puts the file in place of `target`: 0, or a negative DosError.
    int commit(std::string_view target) {
        const int r = dos_.replace(name_, target);
        if (r >= 0) name_.clear();
        return r;
    }

private:
    pc::Dos& dos_;
    std::string name_;
    int handle_ = -1;
};

// A stop takes effect at the end of a block: the frame in flight and its answer are let
// through first, so the handheld is never left waiting for an answer when it is told.
std::int16_t send_file_body(Olink& link, int handle, std::span<std::uint8_t> buffer, std::string_view remote) {
    pc::Dos& dos = link.machine.dos();
    std::uint16_t length = 0;
    // The handheld is told the file ends, and its last status is answered with EOT.
    auto give_up = [&]() -> std::int16_t {
        begin_telling(link);
        if (!send_frame(link, {})) return kSendLinkFailed;
        receive_final_frame(link, command_room(link), length);
        return kSendEsc;
    };
    // A frame that failed: during a stop, the handheld is still told.
    auto failed = [&]() -> std::int16_t { return stop_requested(link) ? give_up() : std::int16_t{kSendLinkFailed}; };
    if (stop_requested(link)) return kSendEsc;  // nothing asked of the handheld yet
    Request request(link, 'T');
    request.text(remote);
    if (!request.ok()) return kSendLinkFailed;
    if (!send_frame(link, request.frame())) return failed();
    if (!receive_frame(link, command_room(link), length, 1)) return failed();
    if (link.command_buffer[0] != 0) return kSendRemoteStatus;
    std::uint64_t done = 0;
    for (;;) {
        if (stop_at_block_end(link)) return give_up();
        int got = dos.read(handle, buffer.first(kSendBlock));
        if (got < 0) return kSendReadFailed;
        if (got == 0) {
            if (!send_frame(link, {})) return failed();
            if (!receive_frame(link, command_room(link), length, 1)) return failed();
            return link.command_buffer[0] != 0 ? kSendRemoteStatus : kSendOk;
        }
        if (!send_frame(link, buffer.first(static_cast<std::size_t>(got)))) return failed();
        if (!receive_frame(link, command_room(link), length, 1)) return failed();
        if (link.command_buffer[0] != 0) return kSendRemoteStatus;
        done += static_cast<std::uint64_t>(got);
        spin(link, +1, done);
    }
}

// Where the blocks of a receive go: 0, or the result that ends the receive.
using BlockSink = std::function<std::int16_t(std::span<const std::uint8_t>)>;

// With `expected_size` (the size a listing gave) a file of another size fails with
// kReceiveSizeMismatch, and one that grows past it is abandoned at once. A stop takes
// effect at the end of a block, as for a send: the block in flight is answered first.
std::int16_t receive_file_body(Olink& link, std::span<std::uint8_t> buffer, std::string_view name,
                               const BlockSink& sink, bool checking, std::optional<std::uint32_t> expected_size) {
    std::uint16_t length = 0;
    const std::uint8_t next[1] = {kNextBlock};
    const std::uint8_t abort[1] = {kAbortReceive};
    // The handheld is told to stop sending; its answer does not matter.
    auto give_up = [&](std::int16_t result) -> std::int16_t {
        send_frame(link, abort);
        return result;
    };
    auto tell_stop = [&]() -> std::int16_t {
        begin_telling(link);
        return give_up(kReceiveEsc);
    };
    // A frame that failed: during a stop, the handheld is still told.
    auto failed = [&]() -> std::int16_t {
        return stop_requested(link) ? tell_stop() : std::int16_t{kReceiveLinkFailed};
    };
    link.refused_with = 0;
    if (stop_requested(link)) return kReceiveEsc;  // nothing asked of the handheld yet
    Request request(link, 'R');
    request.text(name);
    if (!request.ok()) return kReceiveLinkFailed;
    if (!send_frame(link, request.frame())) return failed();
    if (!receive_frame(link, command_room(link), length, 1)) return failed();
    if (link.command_buffer[0] != 0) {
        link.refused_with = link.command_buffer[0];
        return link.refused_with;
    }
    std::uint64_t done = 0;
    for (;;) {
        if (stop_at_block_end(link)) return tell_stop();
        if (!send_frame(link, next)) return failed();
        if (!receive_frame(link, buffer, length)) return failed();
        if (length == 0) {
            if (!send_frame(link, next)) return failed();
            return expected_size && done != *expected_size ? kReceiveSizeMismatch : kReceiveOk;
        }
        if (expected_size && done + length > *expected_size) return give_up(kReceiveSizeMismatch);
        // A block that cannot be kept (a write that failed, a copy that differs) ends the
        // transfer: the handheld is told to stop sending.
        if (const std::int16_t r = sink(buffer.first(length)); r != kReceiveOk) return give_up(r);
        done += length;
        spin(link, -1, done, checking);
    }
}

// Receives the handheld's `remote` once more and compares it with the local file `local`:
// kReceiveOk when they are the same byte for byte, kReceiveDiffers when not.
std::int16_t compare_with_remote(Olink& link, std::span<std::uint8_t> buffer, std::string_view remote,
                                 const std::string& local) {
    pc::Dos& dos = link.machine.dos();
    const int handle = dos.open(local, pc::OpenMode::Read);
    if (handle < 0) return kReceiveReadFailed;
    std::array<std::uint8_t, kFileBufferSize> here{};
    const BlockSink compare = [&](std::span<const std::uint8_t> block) -> std::int16_t {
        std::size_t got = 0;
        while (got < block.size()) {
            const int n = dos.read(handle, std::span<std::uint8_t>(here).first(block.size() - got));
            if (n < 0) return kReceiveReadFailed;
            if (n == 0) return kReceiveDiffers;  // the handheld's copy is longer
            if (std::memcmp(here.data(), block.data() + got, static_cast<std::size_t>(n)) != 0) return kReceiveDiffers;
            got += static_cast<std::size_t>(n);
        }
        return kReceiveOk;
    };
    std::int16_t result = receive_file_body(link, buffer, remote, compare, true, std::nullopt);
    if (result == kReceiveOk) {
        std::uint8_t one = 0;
        const int n = dos.read(handle, std::span<std::uint8_t>(&one, 1));
        if (n < 0) result = kReceiveReadFailed;
        else if (n > 0) result = kReceiveDiffers;  // the handheld's copy is shorter
    }
    dos.close(handle);
    return result;
}

}  // namespace

RemoteDirEntry decode_remote_dir_entry(std::span<const std::uint8_t, kRemoteDirEntrySize> b) {
    RemoteDirEntry e;
    const char* name = reinterpret_cast<const char*>(b.data());
    std::size_t n = 0;
    while (n < 12 && name[n] != '\0') ++n;
    e.name.assign(name, n);
    e.size = static_cast<std::uint32_t>(b[13]) | (static_cast<std::uint32_t>(b[14]) << 8) |
             (static_cast<std::uint32_t>(b[15]) << 16) | (static_cast<std::uint32_t>(b[16]) << 24);
    e.attributes = b[17];
    e.date = le16(&b[18]);
    e.time = le16(&b[20]);
    e.mark = static_cast<char>(b[22]);
    return e;
}

std::int16_t olink_dir_raw(Olink& link, std::string_view pattern, std::span<std::uint8_t> buffer, std::uint16_t count) {
    Request request(link, count == 0 ? 'C' : 'D');
    request.text(pattern);
    if (!request.ok()) return -1;
    if (count == 0) {
        std::uint16_t length = 0;
        if (!exchange(link, request, command_room(link), length, 2)) return -1;
        return static_cast<std::int16_t>(std::min<std::uint16_t>(le16(link.command_buffer.data()), 0x7FFF));
    }
    if (buffer.size() < static_cast<std::size_t>(count) * kRemoteDirEntrySize) return -1;
    KeyboardMasked masked(link.machine);
    if (!send_frame(link, request.frame())) return -1;
    for (std::size_t i = 0; i < count; ++i) {
        // One entry a frame, each exactly 23 bytes, stored one after the other.
        std::span<std::uint8_t> slot = buffer.subspan(i * kRemoteDirEntrySize, kRemoteDirEntrySize);
        std::uint16_t length = 0;
        if (!receive_frame(link, slot, length, kRemoteDirEntrySize)) return -1;
    }
    return static_cast<std::int16_t>(std::min<std::uint16_t>(count, 0x7FFF));
}

std::int16_t olink_dir(Olink& link, std::string_view pattern, std::span<RemoteDirEntry> entries, std::uint16_t count) {
    if (count == 0) return olink_dir_raw(link, pattern, {}, 0);
    if (entries.size() < count) return -1;
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(count) * kRemoteDirEntrySize);
    std::int16_t got = olink_dir_raw(link, pattern, raw, count);
    if (got < 0) return got;
    for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i)
        entries[i] = decode_remote_dir_entry(std::span<const std::uint8_t, kRemoteDirEntrySize>(
            raw.data() + i * kRemoteDirEntrySize, kRemoteDirEntrySize));
    return got;
}

std::int16_t olink_get_path(Olink& link, std::span<char> path) { return text_exchange(link, 'G', path); }

std::int16_t olink_list_drives(Olink& link, std::span<char> letters) { return text_exchange(link, 'L', letters); }

std::int32_t olink_free_space(Olink& link, std::uint8_t drive) {
    Request request(link, 'F');
    request.byte(drive);
    std::uint16_t length = 0;
    if (!exchange(link, request, command_room(link), length, 4)) return -1;
    const std::uint8_t* b = link.command_buffer.data();
    std::uint32_t value = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                          (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return static_cast<std::int32_t>(value);
}

std::int16_t olink_select_drive(Olink& link, std::uint8_t drive) {
    Request request(link, 'X');
    request.byte(drive);
    std::uint16_t length = 0;
    if (!exchange(link, request, command_room(link), length, 1)) return -1;
    return link.command_buffer[0];
}

std::int16_t olink_set_path(Olink& link, std::string_view path) {
    Request request(link, 'S');
    request.text(path);
    return status_exchange(link, request);
}

std::int16_t olink_delete(Olink& link, std::string_view name) {
    Request request(link, 'U');
    request.text(name);
    return status_exchange(link, request);
}

std::int16_t olink_set_date(Olink& link) {
    pc::DosDate date = link.machine.dos().get_date();
    Request request(link, 'Y');
    request.byte(static_cast<std::uint8_t>(date.day));
    request.byte(static_cast<std::uint8_t>(date.month));
    request.byte(static_cast<std::uint8_t>((date.year >> 8) & 0xFF));
    request.byte(static_cast<std::uint8_t>(date.year & 0xFF));
    return status_exchange(link, request);
}

std::int16_t olink_set_time(Olink& link) {
    pc::DosTime time = link.machine.dos().get_time();
    Request request(link, 'Z');
    request.byte(static_cast<std::uint8_t>(time.hour));
    request.byte(static_cast<std::uint8_t>(time.minute));
    request.byte(static_cast<std::uint8_t>(time.second));
    return status_exchange(link, request);
}

std::int16_t olink_quit(Olink& link) {
    Request request(link, 'Q');
    std::uint16_t length = 0;
    exchange(link, request, {}, length, 0, false);
    return -1;
}

std::int16_t olink_send_file(Olink& link, std::string_view name) { return olink_send_file(link, name, name); }

std::int16_t olink_send_file(Olink& link, std::string_view local, std::string_view remote) {
    pc::Dos& dos = link.machine.dos();
    std::optional<pc::MemoryBlock> buffer = dos.allocate(kFileBufferSize);
    if (!buffer || buffer->size() < kFileBufferSize) return kSendNoBuffer;
    int handle = dos.open(local, pc::OpenMode::Read);
    if (handle < 0) return kSendCannotOpen;
    std::int16_t result = send_file_body(link, handle, buffer->bytes(), remote);
    dos.close(handle);
    return result;
}

void olink_abandon_send(Olink& link) {
    std::uint16_t length = 0;
    if (send_frame(link, {})) receive_final_frame(link, command_room(link), length);
}

std::int16_t olink_receive_file(Olink& link, std::string_view name, const ReceiveOptions& options) {
    // The name comes from the handheld and becomes a file here: nothing but a plain name in
    // the current directory is taken.
    link.refused_with = 0;
    if (!pc::is_83_name(name)) return kReceiveCannotOpen;
    pc::Dos& dos = link.machine.dos();
    std::optional<pc::MemoryBlock> buffer = dos.allocate(kFileBufferSize);
    if (!buffer || buffer->size() < kFileBufferSize) return kReceiveNoBuffer;
    // The transfer goes into a file of its own and replaces the target only when complete,
    // so a failed receive leaves the copy already here as it was.
    ReceiveTemp temp(dos);
    if (temp.handle() < 0) return kReceiveCannotCreate;
    const BlockSink write = [&](std::span<const std::uint8_t> block) -> std::int16_t {
        const int written = dos.write(temp.handle(), block);
        return written == static_cast<int>(block.size()) ? kReceiveOk : kReceiveWriteFailed;
    };
    std::int16_t result = receive_file_body(link, buffer->bytes(), name, write, false, options.expected_size);
    if (result == kReceiveOk && options.stamp)
        dos.set_file_time(temp.handle(), options.stamp->date, options.stamp->time);
    if (!temp.close() && result == kReceiveOk) result = kReceiveWriteFailed;
    if (result == kReceiveOk && options.verify) result = compare_with_remote(link, buffer->bytes(), name, temp.name());
    if (result == kReceiveOk) {
        const int r = temp.commit(name);
        if (r == -pc::kDosAccessDenied)
            result = dos.last_host_error() == EACCES ? kReceiveTargetReadOnly : kReceiveTargetNotPlain;
        else if (r < 0) result = kReceiveWriteFailed;
    }
    return result;
}

std::int16_t olink_receive_file(Olink& link, std::string_view name) { return olink_receive_file(link, name, {}); }

std::int16_t olink_compare_file(Olink& link, std::string_view name) { return olink_compare_file(link, name, name); }

std::int16_t olink_compare_file(Olink& link, std::string_view remote, std::string_view local) {
    pc::Dos& dos = link.machine.dos();
    link.refused_with = 0;
    std::optional<pc::MemoryBlock> buffer = dos.allocate(kFileBufferSize);
    if (!buffer || buffer->size() < kFileBufferSize) return kReceiveNoBuffer;
    return compare_with_remote(link, buffer->bytes(), remote, std::string(local));
}

bool is_receive_temp_name(std::string_view name) {
    constexpr std::string_view kHead = "OLRX", kTail = ".$$$";
    if (name.size() != 12) return false;
    const std::string upper = pc::ascii_upper(name);
    if (upper.compare(0, kHead.size(), kHead) != 0 || upper.compare(8, kTail.size(), kTail) != 0) return false;
    return std::all_of(upper.begin() + 4, upper.begin() + 8,
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

void remove_stale_receive_files(pc::Dos& dos) {
    pc::FindState search;
    pc::FindData found;
    for (int r = dos.find_first("OLRX*.$$$", pc::kAttrHidden, search, found); r == 0; r = dos.find_next(search, found))
        if (is_receive_temp_name(found.name)) dos.remove(found.name);
}

std::int16_t olink_download(Olink& link, std::string_view path) {
    pc::Dos& dos = link.machine.dos();
    std::optional<pc::MemoryBlock> buffer = dos.allocate(kDownloadBufferSize);
    if (!buffer || buffer->size() < kDownloadBufferSize) return kDownloadNoBuffer;
    int handle = dos.open(path, pc::OpenMode::Read);
    if (handle < 0) return kDownloadCannotOpen;
    std::int16_t result = kDownloadOk;
    for (;;) {
        int got = dos.read(handle, buffer->bytes());
        if (got < 0) {
            result = kDownloadReadFailed;
            break;
        }
        if (got == 0) break;
        // In pieces, so that ESC or a signal ends even a slow download soon.
        constexpr std::size_t kPiece = 64;
        const std::span<const std::uint8_t> read = buffer->bytes().first(static_cast<std::size_t>(got));
        for (std::size_t at = 0; at < read.size() && result == kDownloadOk; at += kPiece) {
            if (stop_at_block_end(link)) result = kDownloadStopped;
            else if (!send_raw(link, read.subspan(at, std::min(kPiece, read.size() - at))))
                result = kDownloadSendFailed;
        }
        if (result != kDownloadOk) break;
    }
    dos.close(handle);
    return result;
}

}  // namespace ostrxfr
