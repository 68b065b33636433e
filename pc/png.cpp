// PNG and PBM writers for the surface. The PNG is written uncompressed: a zlib stream of
// stored blocks, with its own CRC-32 and Adler-32.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "pc/video.h"

namespace pc {

namespace {

// Bounds the picture size: for a 240 by 64 surface the largest image is 3840 by 1024.
constexpr int kMaxScale = 16;

// Entry n is the CRC remainder of the single byte n, bits taken lowest first, so crc32 can step a
// byte at a time. For n = 128 seven shifts bring the bit down to 1, and the eighth step gives
// 0xEDB88320.
constexpr std::array<std::uint32_t, 256> make_crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

std::uint32_t crc32(std::span<const std::uint8_t> data) {
    static constexpr std::array<std::uint32_t, 256> table = make_crc_table();
    // Starting from all ones makes leading zero bytes change the result.
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(std::span<const std::uint8_t> data) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : data) {
        // Reducing both sums at each byte keeps them under 65521, so each fits its 16-bit half of
        // the result. The single byte 97 gives a = b = 98, or 0x00620062; empty input gives 1.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// High byte first, the order PNG lengths and CRCs and the zlib Adler-32 all use.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// `type` must have at least four characters, as exactly four are copied.
void chunk(std::vector<std::uint8_t>& out, const char* type, std::span<const std::uint8_t> data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    // Taken after the length is written, because the chunk's CRC covers the type and data but not
    // the length.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(std::span<const std::uint8_t>(out).subspan(start)));
}

// zlib stream (no compression): header, stored blocks of at most 65535 bytes, Adler-32.
std::vector<std::uint8_t> zlib_stored(std::span<const std::uint8_t> raw) {
    std::vector<std::uint8_t> z{0x78, 0x01};
    std::size_t pos = 0;
    // The body runs at least once, so empty input still yields a final block and a valid stream.
    do {
        // The block length is a 16-bit field. A 3840 by 1024 image at 8 bits has 3,933,184 raw
        // bytes and needs 61 blocks.
        const std::size_t n = std::min<std::size_t>(raw.size() - pos, 65535);
        const bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        // The length goes low byte first, unlike put32, then its complement: n = 5 gives 05 00 FA
        // FF.
        z.push_back(static_cast<std::uint8_t>(n & 0xFF));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n & 0xFF));
        z.push_back(static_cast<std::uint8_t>((~n >> 8) & 0xFF));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos), raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    put32(z, adler32(raw));
    return z;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& data) {
    // An empty buffer is how encode_png refuses its arguments. Failing before fopen leaves an
    // existing file untouched.
    if (data.empty()) {
        errno = EINVAL;
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool wrote = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose may overwrite errno, so the write's own error is kept and put back below.
    const int saved = errno;
    // Buffered bytes may only reach the disk here, so a failed close counts as a failed write.
    const bool closed = std::fclose(f) == 0;
    if (!wrote) errno = saved;
    return wrote && closed;
}

}  // namespace

// Returns an empty vector for a scale outside 1 to 16 or a depth other than 1 or 8.
std::vector<std::uint8_t> encode_png(const Surface& surface, int scale, int bit_depth) {
    if (scale < 1 || scale > kMaxScale || (bit_depth != 1 && bit_depth != 8)) return {};
    const int w = Surface::kWidth * scale, h = Surface::kHeight * scale;
    const std::size_t row_bytes = bit_depth == 1 ? static_cast<std::size_t>((w + 7) / 8) : static_cast<std::size_t>(w);

    // Filter byte 0 then the row; grey 0 is black (ink), all ones white.
    std::vector<std::uint8_t> raw;
    raw.reserve((row_bytes + 1) * static_cast<std::size_t>(h));
    std::vector<std::uint8_t> row(row_bytes);
    for (int y = 0; y < h; ++y) {
        // The row buffer is reused, so it must go back to white before ink is cleared into it.
        std::fill(row.begin(), row.end(), 0xFF);
        for (int x = 0; x < w; ++x) {
            // Integer division repeats each surface pixel `scale` times both ways: at scale 3, x =
            // 9 to 11 all read column 3.
            if (!surface.pixel(x / scale, y / scale)) continue;
            // At one bit the leftmost pixel is the high bit: x = 10 clears 0x20 in byte 1.
            if (bit_depth == 8) row[static_cast<std::size_t>(x)] = 0;
            else row[static_cast<std::size_t>(x / 8)] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
        }
        raw.push_back(0);
        raw.insert(raw.end(), row.begin(), row.end());
    }

    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    put32(ihdr, static_cast<std::uint32_t>(w));
    put32(ihdr, static_cast<std::uint32_t>(h));
    ihdr.push_back(static_cast<std::uint8_t>(bit_depth));
    ihdr.push_back(0);  // greyscale
    ihdr.push_back(0);  // deflate
    ihdr.push_back(0);  // adaptive filtering (every row: none)
    ihdr.push_back(0);  // no interlace
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", zlib_stored(raw));
    chunk(out, "IEND", {});
    return out;
}

std::vector<std::uint8_t> encode_pbm(const Surface& surface) {
    // The size is spelled out here, so it must be kept equal to Surface::kWidth and kHeight.
    const std::string_view header = "P4\n240 64\n";
    std::vector<std::uint8_t> out(header.size() + surface.bits().size());
    std::copy(header.begin(), header.end(), out.begin());
    // The surface's bytes go out unchanged, so their layout must stay that of P4: rows of whole
    // bytes, leftmost pixel in the high bit.
    std::copy(surface.bits().begin(), surface.bits().end(), out.begin() + static_cast<std::ptrdiff_t>(header.size()));   // 1 = black = ink
    return out;
}

bool write_png(const Surface& surface, const std::string& path, int scale) {
    return write_png(surface, path, scale, 1);
}

bool write_png(const Surface& surface, const std::string& path, int scale, int bit_depth) {
    // A bad scale or depth comes back as false with errno set to EINVAL.
    return write_file(path, encode_png(surface, scale, bit_depth));
}

bool write_pbm(const Surface& surface, const std::string& path) {
    return write_file(path, encode_pbm(surface));
}

}  // namespace pc
