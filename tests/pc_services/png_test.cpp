// PNG and PBM files written from the surface and read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "pc/video.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, which parse_png then reports through its
// signature and size checks. Binary mode keeps line-end bytes unchanged.
std::vector<std::uint8_t> slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// PNG numbers are stored high byte first. Each shifted byte is widened to unsigned beforehand, and
// at() throws on an offset past the end instead of reading beyond it.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t{b.at(at)} << 24) | (std::uint32_t{b.at(at + 1)} << 16) | (std::uint32_t{b.at(at + 2)} << 8) |
           b.at(at + 3);
}

// Bit by bit, independent of the writer's table.
std::uint32_t reference_crc(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // The mask is all ones when the low bit is set and zero otherwise, so the polynomial is
        // mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// The colour type starts at -1 because 0 is a real value, greyscale; a file without IHDR then
// cannot pass as one. The scanlines keep their leading filter byte.
struct Png {
    std::uint32_t width = 0, height = 0;
    int depth = 0, colour = -1;
    std::vector<std::uint8_t> raw;   // inflated scanlines
    std::vector<std::string> chunks;
};

// Parses the file, checking every chunk's CRC and the zlib stream (stored blocks only).
Png parse_png(const std::vector<std::uint8_t>& f) {
    Png png;
    const std::uint8_t sig[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(f.size() > 8 && std::equal(sig, sig + 8, f.begin()));
    std::vector<std::uint8_t> idat;
    std::size_t at = 8;
    // Twelve bytes are the least a chunk can take: length, type and CRC at four bytes each, with
    // no data, as in IEND.
    while (at + 12 <= f.size()) {
        const std::uint32_t len = be32(f, at);
        const std::string type(f.begin() + static_cast<long>(at) + 4, f.begin() + static_cast<long>(at) + 8);
        EXPECT_LE(at + 12 + len, f.size());
        // The CRC covers the type and the data but not the length field, hence len + 4 bytes
        // starting at the type.
        EXPECT_EQ(be32(f, at + 8 + len), reference_crc(f.data() + at + 4, len + 4)) << type;
        png.chunks.push_back(type);
        if (type == "IHDR") {
            EXPECT_EQ(len, 13u);
            png.width = be32(f, at + 8);
            png.height = be32(f, at + 12);
            png.depth = f[at + 16];
            png.colour = f[at + 17];
            EXPECT_EQ(f[at + 18], 0);
            EXPECT_EQ(f[at + 19], 0);
            EXPECT_EQ(f[at + 20], 0);
        } else if (type == "IDAT") {
            // The data of all IDAT chunks is joined before decoding, since one zlib stream may be
            // split between them at any byte.
            idat.insert(idat.end(), f.begin() + static_cast<long>(at) + 8, f.begin() + static_cast<long>(at + 8 + len));
        }
        at += 12 + len;
    }
    EXPECT_EQ(at, f.size());
    // zlib: CMF/FLG, stored blocks, Adler-32.
    EXPECT_GE(idat.size(), 6u);
    if (idat.size() < 6) return png;
    EXPECT_EQ(idat[0] & 0x0F, 8);
    EXPECT_EQ(((idat[0] << 8) | idat[1]) % 31, 0);
    std::size_t p = 2;
    for (bool last = false; !last && p + 5 <= idat.size();) {
        last = idat[p] & 1;
        EXPECT_EQ((idat[p] >> 1) & 3, 0) << "stored block";
        // Stored-block lengths are low byte first, unlike the other numbers in the file, and are
        // followed by their ones' complement as a check.
        const unsigned n = idat[p + 1] | (idat[p + 2] << 8);
        const unsigned nn = idat[p + 3] | (idat[p + 4] << 8);
        EXPECT_EQ(n ^ 0xFFFF, nn);
        p += 5;
        png.raw.insert(png.raw.end(), idat.begin() + static_cast<long>(p), idat.begin() + static_cast<long>(p + n));
        p += n;
    }
    // Adler-32 starts with a at 1 and b at 0, runs over the uncompressed bytes of all blocks, and
    // is stored high byte first right after the last block.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t x : png.raw) { a = (a + x) % 65521; b = (b + a) % 65521; }
    EXPECT_EQ(be32(idat, p), (b << 16) | a);
    EXPECT_EQ(p + 4, idat.size());
    return png;
}

class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes running at the same time from deleting
        // each other's files.
        dir_ = fs::temp_directory_path() / ("pc_png_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        surface_.set_pixel(0, 0, true);
        surface_.set_pixel(239, 63, true);
        // This pixel lies in the second byte of the second row, so a wrong row length or bit order
        // shows up where the two corner pixels might not.
        surface_.set_pixel(9, 1, true);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    pc::Surface surface_;
};

TEST_F(ImageFiles, OneBitPngInkBlackOnWhite) {
    const fs::path path = dir_ / "a.png";
    ASSERT_TRUE(pc::write_png(surface_, path.string()));
    const Png png = parse_png(slurp(path));
    EXPECT_EQ(png.width, 240u);
    EXPECT_EQ(png.height, 64u);
    EXPECT_EQ(png.depth, 1);
    EXPECT_EQ(png.colour, 0);
    EXPECT_EQ((std::vector<std::string>{"IHDR", "IDAT", "IEND"}), png.chunks);
    // Each row is one filter byte plus 240 / 8 = 30 bytes of pixels.
    ASSERT_EQ(png.raw.size(), 64u * 31u);
    EXPECT_EQ(png.raw[0], 0);             // filter none
    EXPECT_EQ(png.raw[1], 0x7F);          // x 0 ink = black = 0
    // x 9 is bit 1 from the left of pixel byte 1, so 0x40 is cleared from 0xFF. The index is 31
    // for row 0, 1 for the filter byte and 1 for the pixel byte.
    EXPECT_EQ(png.raw[31 + 2], 0xBF);     // x 9 of row 1
    EXPECT_EQ(png.raw[63 * 31 + 30], 0xFE);
    EXPECT_EQ(png.raw[5], 0xFF);
}

TEST_F(ImageFiles, EightBitScaledPngSpansSeveralStoredBlocks) {
    const fs::path path = dir_ / "b.png";
    ASSERT_TRUE(pc::write_png(surface_, path.string(), 3, 8));
    const Png png = parse_png(slurp(path));
    EXPECT_EQ(png.width, 720u);
    EXPECT_EQ(png.height, 192u);
    EXPECT_EQ(png.depth, 8);
    // 192 * 721 = 138432 bytes, and a stored block holds at most 65535, so at least three are
    // needed.
    ASSERT_EQ(png.raw.size(), 192u * 721u);   // > 65535: more than one block
    auto px = [&](int x, int y) { return png.raw[static_cast<std::size_t>(y) * 721 + 1 + static_cast<std::size_t>(x)]; };
    EXPECT_EQ(px(0, 0), 0);
    EXPECT_EQ(px(2, 2), 0);
    EXPECT_EQ(px(3, 0), 255);
    EXPECT_EQ(px(27, 3), 0);    // (9, 1) scaled
    EXPECT_EQ(px(719, 191), 0);
    // At scale 3 the ink of x 239 covers 717 to 719, so 716 is the last white pixel before it.
    EXPECT_EQ(px(716, 191), 255);
}

TEST_F(ImageFiles, BadScaleOrUnwritablePathFails) {
    EXPECT_FALSE(pc::write_png(surface_, (dir_ / "c.png").string(), 0));
    EXPECT_FALSE(pc::write_png(surface_, (dir_ / "c.png").string(), 1, 4));
    // Refused arguments must not leave a file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(dir_ / "c.png"));
    EXPECT_FALSE(pc::write_png(surface_, (dir_ / "no" / "c.png").string()));
    EXPECT_FALSE(pc::write_pbm(surface_, (dir_ / "no" / "c.pbm").string()));
}

TEST_F(ImageFiles, PbmIsRawBitsWithHeader) {
    const fs::path path = dir_ / "a.pbm";
    ASSERT_TRUE(pc::write_pbm(surface_, path.string()));
    const auto f = slurp(path);
    const std::string header = "P4\n240 64\n";
    ASSERT_EQ(f.size(), header.size() + 30u * 64u);
    EXPECT_EQ(std::string(f.begin(), f.begin() + static_cast<long>(header.size())), header);
    // Here a set bit is ink, the reverse of the PNG, and rows have no filter byte. Pixel (9, 1) is
    // therefore at 30 + 1 after the header, as 0x40.
    EXPECT_EQ(f[header.size()], 0x80);
    EXPECT_EQ(f[header.size() + 31], 0x40);
    EXPECT_EQ(f.back(), 0x01);
}

}  // namespace
