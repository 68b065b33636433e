// The command set spoken with the handheld's link software over the frames of olink.h, the
// block-wise file transfers in both directions and the unframed download of its image.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ostrxfr/link/olink.h"

namespace pc {
class Dos;
}

namespace ostrxfr {

// One directory entry as the handheld sends it (23 bytes on the wire).
struct RemoteDirEntry {
    std::string name;  // at most 12 characters (8.3)
    std::uint32_t size = 0;
    std::uint8_t attributes = 0;  // 0x10: directory
    std::uint16_t date = 0;       // DOS packed: day 0-4, month 5-8, year - 1980 9-15
    std::uint16_t time = 0;       // DOS packed: minute 5-10, hour 11-15
    char mark = ' ';              // printed in front of the name in listings
};
constexpr std::size_t kRemoteDirEntrySize = 23;
constexpr std::uint8_t kRemoteDirAttribute = 0x10;

// Decodes one wire entry (bounded: the name stops at its terminator or after 12 characters).
RemoteDirEntry decode_remote_dir_entry(std::span<const std::uint8_t, kRemoteDirEntrySize> bytes);

// Buffer sizes the callers provide.
constexpr std::size_t kRemotePathSize = 94;
constexpr std::size_t kDriveLettersSize = 28;

// Results of olink_send_file.
enum SendFileResult : std::int16_t {
    kSendOk = 0,
    kSendCannotOpen = 1,
    kSendReadFailed = 2,
    kSendLinkFailed = 3,
    kSendNoBuffer = 4,
    kSendRemoteStatus = 5,
    kSendEsc = 6,
};
// Results of olink_receive_file (1, 2 and other values can also be the handheld's status).
enum ReceiveFileResult : std::int16_t {
    kReceiveOk = 0,
    kReceiveCannotOpen = 1,
    kReceiveReadFailed = 2,
    kReceiveNoBuffer = 3,
    kReceiveCannotCreate = 4,
    kReceiveLinkFailed = 5,
    kReceiveWriteFailed = 6,
    kReceiveEsc = 7,
    kReceiveDiffers = 8,  // with verify: two copies, or the copy and the local file, differ
    // Beyond any status byte of the handheld:
    kReceiveSizeMismatch = 0x100,    // more or fewer bytes came than the listing gave
    kReceiveTargetNotPlain = 0x101,  // the local name is a symlink, a directory or a device
    kReceiveTargetReadOnly = 0x102,  // the local name is a read-only file
};
// Whether `result` of the last receive is the handheld's own status (it refused the file),
// and not the PC's outcome of the same value.
inline bool refused_by_handheld(const Olink& link, std::int16_t result) {
    return link.refused_with != 0 && result == link.refused_with;
}
// Results of olink_download.
enum DownloadResult : std::int16_t {
    kDownloadOk = 0,
    kDownloadNoBuffer = 1,
    kDownloadCannotOpen = 2,
    kDownloadReadFailed = 3,
    kDownloadSendFailed = 4,
    kDownloadStopped = 5,  // ESC or a signal
};

// Listing: with count 0 sends "C" and returns the number of matching entries; with a count
// sends "D" and receives that many entries into `entries` (which must hold count of them),
// returning the count. -1 on any failure.
std::int16_t olink_dir(Olink& link, std::string_view pattern, std::span<RemoteDirEntry> entries, std::uint16_t count);
// The same, with the entries as they came off the wire (count * 23 bytes of room).
std::int16_t olink_dir_raw(Olink& link, std::string_view pattern, std::span<std::uint8_t> buffer, std::uint16_t count);

// Current path ("C:\..."), zero-terminated into `path` (94 bytes): 0, or 5.
std::int16_t olink_get_path(Olink& link, std::span<char> path);
// Free bytes on a drive (A = 0), -1 on failure.
std::int32_t olink_free_space(Olink& link, std::uint8_t drive);
// Letters of the valid drives, zero-terminated into `letters` (28 bytes): 0, or 5.
std::int16_t olink_list_drives(Olink& link, std::span<char> letters);
// Drive A = 1: the handheld's status byte (0 done), -1 on failure.
std::int16_t olink_select_drive(Olink& link, std::uint8_t drive);
std::int16_t olink_set_path(Olink& link, std::string_view path);
std::int16_t olink_delete(Olink& link, std::string_view name);
// Date and time from DOS: the handheld's status, -1 on failure.
std::int16_t olink_set_date(Olink& link);
std::int16_t olink_set_time(Olink& link);
// The handheld's link software leaves; always -1.
std::int16_t olink_quit(Olink& link);

// Transfers: result codes above. A stop asked for (ESC, a signal) ends a transfer at the end
// of the block in flight, with the handheld told, as kSendEsc or kReceiveEsc.
std::int16_t olink_send_file(Olink& link, std::string_view name);
// The local file `local` goes to the handheld as `remote` (a host name and its DOS name).
std::int16_t olink_send_file(Olink& link, std::string_view local, std::string_view remote);
// Ends a send that failed part way as ESC does (an empty frame, its final status answered
// with EOT), so that the handheld discards the file it was taking.
void olink_abandon_send(Olink& link);
// `name` must be a plain 8.3 file name (it becomes a file in the current directory);
// anything else gives kReceiveCannotOpen before anything is sent. The file arrives under a
// temporary name of its own and replaces the target only when complete, and only when the
// target is a plain file or absent.
std::int16_t olink_receive_file(Olink& link, std::string_view name);

// What a receive does beyond moving the bytes.
struct ReceiveOptions {
    // Receive the file a second time and compare before it replaces the target.
    bool verify = false;
    // DOS packed date and time the file gets as its modification time.
    struct Stamp {
        std::uint16_t date = 0, time = 0;
    };
    std::optional<Stamp> stamp;
    // The size a listing gave: a file of another size fails with kReceiveSizeMismatch, and
    // one that grows past it is abandoned at once.
    std::optional<std::uint32_t> expected_size;
};
std::int16_t olink_receive_file(Olink& link, std::string_view name, const ReceiveOptions& options);
// Receives the handheld's file `name` into memory and compares it with the local file of
// the same name: kReceiveOk, kReceiveDiffers, or a receive's failure code.
std::int16_t olink_compare_file(Olink& link, std::string_view name);
std::int16_t olink_compare_file(Olink& link, std::string_view remote, std::string_view local);
std::int16_t olink_download(Olink& link, std::string_view path);

// Whether `name` has the form of a receive's temporary file ("OLRX" four hex digits ".$$$").
bool is_receive_temp_name(std::string_view name);
// Removes files of that form from the current directory: what a crashed run left behind.
void remove_stale_receive_files(pc::Dos& dos);

}  // namespace ostrxfr
