// The link commands: request frames built in the command buffer, their replies, the file
// transfers in both directions with the spinner, and the raw image download.
#include "ostrxfr/link/link_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pc/io_registers.h"
#include "pc/machine.h"
#include "pc/dos_names.h"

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
    explicit Request(Olink& link, char letter) : buf_(link.command_buffer) { buf_[0] = static_cast<std::uint8_t>(letter); }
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
    explicit KeyboardMasked(pc::Machine& m) : m_(m) { m_.outb(pc::kPicMaskPort, static_cast<std::uint8_t>(m_.inb(pc::kPicMaskPort) | kKeyboardIrqBit)); }
    ~KeyboardMasked() { m_.outb(pc::kPicMaskPort, static_cast<std::uint8_t>(m_.inb(pc::kPicMaskPort) & ~kKeyboardIrqBit)); }
    KeyboardMasked(const KeyboardMasked&) = delete;
    KeyboardMasked& operator=(const KeyboardMasked&) = delete;
private:
    pc::Machine& m_;
};

// Sends the request and, unless `expect_reply` is false, receives one reply
// frame into `reply`. False when either frame failed.
// frame into `reply`, at least `min_length` bytes of it. False when either frame failed.
bool exchange(Olink& link, const Request& request, std::span<std::uint8_t> reply, std::uint16_t& length,
              std::size_t min_length, bool expect_reply = true) {
    length = 0;
    if (!request.ok()) return false;
    KeyboardMasked masked(link.machine);
    if (!send_frame(link, request.frame())) return false;
    if (!expect_reply) return true;
    return receive_frame(link, reply, length, min_length);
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

void spin(Olink& link, int step) {
    link.spinner_index = static_cast<std::uint8_t>((link.spinner_index + step) & 3);
    link.machine.console().put_char_at_cursor(kSpinner[link.spinner_index]);
}

bool esc_pressed(pc::Machine& m) {
    if (!m.keyboard().key_waiting()) return false;
    return m.keyboard().read_key().ascii == kEsc;
}

bool file_exists(pc::Dos& dos, const std::string& path) {
    int h = dos.open(path, pc::OpenMode::Read);
    if (h < 0) return false;
    dos.close(h);
    return true;
}

// A free name for the file a receive writes before it replaces the target.
std::string temporary_name(pc::Dos& dos) {
    for (unsigned n = 0; n < 10000; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "OLRX%04u.$$$", n);
        if (!file_exists(dos, name)) return name;
    }
    return {};
}

std::int16_t send_file_body(Olink& link, int handle, std::span<std::uint8_t> buffer, std::string_view name) {
    pc::Machine& m = link.machine;
    std::uint16_t length = 0;
    Request request(link, 'T');
    request.text(name);
    if (!request.ok() || !send_frame(link, request.frame())) return kSendLinkFailed;
    if (!receive_frame(link, command_room(link), length, 1)) return kSendLinkFailed;
    if (link.command_buffer[0] != 0) return kSendRemoteStatus;
    for (;;) {
        if (esc_pressed(m)) {
            if (!send_frame(link, {})) return kSendLinkFailed;
            receive_final_frame(link, command_room(link), length);
            return kSendEsc;
        }
        int got = m.dos().read(handle, buffer.first(kSendBlock));
        if (got < 0) return kSendReadFailed;
        if (got == 0) {
            if (!send_frame(link, {})) return kSendLinkFailed;
            if (!receive_frame(link, command_room(link), length, 1)) return kSendLinkFailed;
            return link.command_buffer[0] != 0 ? kSendRemoteStatus : kSendOk;
        }
        spin(link, +1);
        if (!send_frame(link, buffer.first(static_cast<std::size_t>(got)))) return kSendLinkFailed;
        if (!receive_frame(link, command_room(link), length, 1)) return kSendLinkFailed;
        if (link.command_buffer[0] != 0) return kSendRemoteStatus;
    }
}

std::int16_t receive_file_body(Olink& link, int handle, std::span<std::uint8_t> buffer, std::string_view name) {
    pc::Machine& m = link.machine;
    std::uint16_t length = 0;
    Request request(link, 'R');
    request.text(name);
    if (!request.ok() || !send_frame(link, request.frame())) return kReceiveLinkFailed;
    if (!receive_frame(link, command_room(link), length, 1)) return kReceiveLinkFailed;
    if (link.command_buffer[0] != 0) return link.command_buffer[0];
    const std::uint8_t next[1] = {kNextBlock};
    const std::uint8_t abort[1] = {kAbortReceive};
    for (;;) {
        if (!send_frame(link, next)) return kReceiveLinkFailed;
        if (!receive_frame(link, buffer, length)) return kReceiveLinkFailed;
        if (length == 0) return send_frame(link, next) ? kReceiveOk : kReceiveLinkFailed;
        int written = m.dos().write(handle, buffer.first(length));
        if (written != static_cast<int>(length)) return kReceiveWriteFailed;
        if (esc_pressed(m)) {
            send_frame(link, abort);
            return kReceiveEsc;
        }
        spin(link, -1);
    }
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
        entries[i] = decode_remote_dir_entry(
            std::span<const std::uint8_t, kRemoteDirEntrySize>(raw.data() + i * kRemoteDirEntrySize, kRemoteDirEntrySize));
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

std::int16_t olink_send_file(Olink& link, std::string_view name) {
    pc::Dos& dos = link.machine.dos();
    std::optional<pc::MemoryBlock> buffer = dos.allocate(kFileBufferSize);
    if (!buffer || buffer->size() < kFileBufferSize) return kSendNoBuffer;
    int handle = dos.open(name, pc::OpenMode::Read);
    if (handle < 0) return kSendCannotOpen;
    std::int16_t result = send_file_body(link, handle, buffer->bytes(), name);
    dos.close(handle);
    return result;
}

std::int16_t olink_receive_file(Olink& link, std::string_view name) {
    // The name comes from the handheld and becomes a file here: nothing but a plain name in
    // the current directory is taken.
    if (!pc::is_83_name(name)) return kReceiveCannotOpen;
    pc::Dos& dos = link.machine.dos();
    std::optional<pc::MemoryBlock> buffer = dos.allocate(kFileBufferSize);
    if (!buffer || buffer->size() < kFileBufferSize) return kReceiveNoBuffer;
    // The transfer goes into a file of its own and replaces the target only when complete,
    // so a failed receive leaves the copy already here as it was.
    std::string temp = temporary_name(dos);
    int handle = temp.empty() ? -1 : dos.create(temp);
    if (handle < 0) return kReceiveCannotCreate;
    std::int16_t result = receive_file_body(link, handle, buffer->bytes(), name);
    if (dos.close(handle) < 0 && result == kReceiveOk) result = kReceiveWriteFailed;
    if (result == kReceiveOk) {
        const std::string target(name);
        if (dos.rename(temp, target) < 0) {
            // A rename that will not replace an existing file: make room, then rename.
            if (!file_exists(dos, target) || dos.remove(target) < 0 || dos.rename(temp, target) < 0)
                result = kReceiveWriteFailed;
        }
    }
    if (result != kReceiveOk) dos.remove(temp);
    return result;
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
        if (!send_raw(link, buffer->bytes().first(static_cast<std::size_t>(got)))) {
            result = kDownloadSendFailed;
            break;
        }
    }
    dos.close(handle);
    return result;
}

}  // namespace ostrxfr
