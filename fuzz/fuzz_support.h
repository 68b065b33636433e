// Helpers the fuzz targets share: a scratch folder per input, a far end that sends the
// input's bytes down a null modem, a peer output that swallows what a peer sends, and a
// splitter for inputs that carry several parts.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "pc/peer.h"
#include "pc/serial_line.h"

namespace fuzz {

// A fresh folder under the temporary directory, removed with everything in it at the end.
class ScratchDir {
public:
    ScratchDir() {
        std::error_code ec;
        std::string tmpl = (std::filesystem::temp_directory_path(ec) / "harden-fuzz-XXXXXX").string();
        if (ec) tmpl = "/tmp/harden-fuzz-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (::mkdtemp(buf.data()) != nullptr) path_ = buf.data();
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // Writes `bytes` as the file `name` in the folder.
    bool write(const std::string& name, std::span<const std::uint8_t> bytes) const {
        std::ofstream out(std::filesystem::path(path_) / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(out);
    }

private:
    std::string path_;
};

// The parts of an input cut at a separator byte sequence.
inline std::vector<std::string_view> split(std::string_view input, std::string_view separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = input.find(separator);
        if (at == std::string_view::npos) {
            parts.push_back(input);
            return parts;
        }
        parts.push_back(input.substr(0, at));
        input.remove_prefix(at + separator.size());
    }
}

inline std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A far end that sends a fixed byte stream as soon as it is attached, at `baud`, with its
// modem lines up, and ignores what it hears.
class StreamPeer final : public pc::PeerCore {
public:
    StreamPeer(std::span<const std::uint8_t> bytes, std::uint32_t baud)
        : bytes_(bytes.begin(), bytes.end()), baud_(baud) {}
    void on_bytes(std::span<const std::uint8_t>, std::int64_t) override {}
    void on_modem_lines(bool, bool, std::int64_t) override {}
    std::optional<std::int64_t> next_wakeup() const override { return std::nullopt; }
    void on_wakeup(std::int64_t) override {}
    bool drained() const { return drained_; }
    void on_output_drained(std::int64_t) override { drained_ = true; }

protected:
    void on_attached() override {
        pc::LineFormat f;
        f.baud = baud_;
        out().set_format(f);
        out().set_modem_outputs(true, true);
        if (bytes_.empty()) drained_ = true;
        else out().write(bytes_);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint32_t baud_;
    bool drained_ = false;
};

// Where a peer driven directly (no cable) writes: kept only as a count.
class SwallowOutput final : public pc::PeerOutput {
public:
    void write(std::span<const std::uint8_t> bytes) override { written += bytes.size(); }
    std::size_t pending() const override { return 0; }
    void set_modem_outputs(bool, bool) override {}
    void set_format(const pc::LineFormat&) override {}
    std::size_t written = 0;
};

}  // namespace fuzz
