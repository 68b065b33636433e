// Link commands and file transfers (being filled in).
#include "ostrxfr/link/link_commands.h"

namespace ostrxfr {

RemoteDirEntry decode_remote_dir_entry(std::span<const std::uint8_t, kRemoteDirEntrySize>) { return {}; }
std::int16_t olink_dir(Olink&, std::string_view, std::span<RemoteDirEntry>, std::uint16_t) { return -1; }
std::int16_t olink_dir_raw(Olink&, std::string_view, std::span<std::uint8_t>, std::uint16_t) { return -1; }
std::int16_t olink_get_path(Olink&, std::span<char>) { return 5; }
std::int32_t olink_free_space(Olink&, std::uint8_t) { return -1; }
std::int16_t olink_list_drives(Olink&, std::span<char>) { return 5; }
std::int16_t olink_select_drive(Olink&, std::uint8_t) { return -1; }
std::int16_t olink_set_path(Olink&, std::string_view) { return -1; }
std::int16_t olink_delete(Olink&, std::string_view) { return -1; }
std::int16_t olink_set_date(Olink&) { return -1; }
std::int16_t olink_set_time(Olink&) { return -1; }
std::int16_t olink_quit(Olink&) { return -1; }
std::int16_t olink_send_file(Olink&, std::string_view) { return kSendLinkFailed; }
std::int16_t olink_receive_file(Olink&, std::string_view) { return kReceiveLinkFailed; }
std::int16_t olink_download(Olink&, std::string_view) { return kDownloadSendFailed; }
bool is_plain_83_name(std::string_view) { return false; }

}  // namespace ostrxfr
