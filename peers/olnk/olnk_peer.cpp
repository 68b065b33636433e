// The simulated handheld (being filled in).
#include "peers/olnk/olnk_peer.h"

namespace peers::olnk {

struct OlnkPeer::Impl {
    OlnkConfig config;
    OlnkStats stats;
    std::vector<std::uint8_t> image;
};

OlnkPeer::OlnkPeer(OlnkConfig config) : impl_(std::make_unique<Impl>()) { impl_->config = std::move(config); }
OlnkPeer::~OlnkPeer() = default;
void OlnkPeer::on_attached() {}
void OlnkPeer::on_bytes(std::span<const std::uint8_t>, std::int64_t) {}
void OlnkPeer::on_modem_lines(bool, bool, std::int64_t) {}
std::optional<std::int64_t> OlnkPeer::next_wakeup() const { return std::nullopt; }
void OlnkPeer::on_wakeup(std::int64_t) {}
void OlnkPeer::on_output_drained(std::int64_t) {}
bool OlnkPeer::has_quit() const { return false; }
const OlnkStats& OlnkPeer::stats() const { return impl_->stats; }
const std::vector<std::uint8_t>& OlnkPeer::loaded_image() const { return impl_->image; }
bool OlnkPeer::image_stored() const { return false; }
std::int64_t OlnkPeer::local_seconds(std::int64_t) const { return 0; }
std::string OlnkPeer::current_path() const { return "C:\\"; }
std::optional<pc::FaultSettings> parse_fault_spec(std::string_view) { return std::nullopt; }

}  // namespace peers::olnk
