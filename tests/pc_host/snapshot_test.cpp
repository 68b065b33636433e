// Pictures of the display: the PNG decoded again pixel by pixel, the text read back with the
// program's font, and the errors of a path that cannot be written.
#include "pc/host/snapshot.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// A row-major copy of the picture, one byte per pixel, so pixel (x, y) is grey[y * width + x]. ok
// stays false unless both libpng steps succeed, and the other members count only when it is true.
struct Decoded {
    bool ok = false;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> grey;
};

Decoded decode(const fs::path& path) {
    Decoded d;
    png_image image{};
    // libpng wants the version set and the rest of the struct zeroed before the first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return d;
    // Asking for 8-bit grey makes libpng convert whatever depth the file stores, so the tests do
    // not depend on that choice.
    image.format = PNG_FORMAT_GRAY;
    d.width = image.width;
    d.height = image.height;
    // The size macro multiplies by the channels of the chosen format, so the format has to be set
    // first: 240 x 64 x 1 gives 15360 bytes.
    d.grey.resize(PNG_IMAGE_SIZE(image));
    d.ok = png_image_finish_read(&image, nullptr, d.grey.data(), 0, nullptr) != 0;
    return d;
}

// A file that cannot be opened reads as an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Snapshot : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's files.
        dir_ = fs::temp_directory_path() / ("pc_snapshot_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(Snapshot, PngHoldsEveryPixelInkBlackOnWhiteAndIsCompressed) {
    pc::Surface surface;
    // A pattern that catches swapped axes, a lost row or column and inverted ink.
    for (int y = 0; y < pc::Surface::kHeight; ++y)
        for (int x = 0; x < pc::Surface::kWidth; ++x) surface.set_pixel(x, y, (x * 7 + y * 3) % 5 == 0 || x == y);
    // The last pixel is set by hand because the pattern leaves it blank: (239 * 7 + 63 * 3) % 5 is
    // 2.
    surface.set_pixel(239, 63, true);
    const fs::path path = dir_ / "a.png";
    std::string error;
    ASSERT_TRUE(pc::host::write_png(surface, path.string(), error)) << error;
    const Decoded d = decode(path);
    ASSERT_TRUE(d.ok);
    // The size is asserted before the loop, which indexes grey with a fixed width of 240.
    ASSERT_EQ(d.width, 240u);
    ASSERT_EQ(d.height, 64u);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 240; ++x)
            ASSERT_EQ(d.grey[static_cast<std::size_t>(y * 240 + x)], surface.pixel(x, y) ? 0 : 255) << x << "," << y;
    // Stored without compression the pixels alone would take 15 KB.
    EXPECT_LT(fs::file_size(path), 240u * 64u / 2);
}

TEST_F(Snapshot, SnapWritesPngAndTextWithTheProgramsFont) {
    pc::Video video;
    pc::FontRows font{};
    // One byte is one row from the top, highest bit leftmost: 0xCC is 11001100, ink in columns 0,
    // 1, 4 and 5.
    font['H'] = {0xCC, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0xCC, 0x00};
    font['i'] = {0x30, 0x00, 0x70, 0x30, 0x30, 0x30, 0x78, 0x00};
    video.set_text_font(font);
    video.put_image(0, 8, pc::Image::from_rows(8, 8, font['H']), pc::PutAction::Overwrite);
    video.put_image(8, 8, pc::Image::from_rows(8, 8, font['i']), pc::PutAction::Overwrite);
    const std::string base = (dir_ / "shot").string();
    ASSERT_TRUE(pc::host::write_snap(video, base));
    const std::string text = slurp(base + ".txt");
    // A text row is 240 / 8 = 30 characters and a newline, 31 bytes in all. The glyphs were put at
    // y = 8, so row 0 is blank and "Hi" starts at offset 31.
    EXPECT_EQ(text.substr(0, 31), std::string(30, ' ') + "\n");
    EXPECT_EQ(text.substr(31, 31), "Hi" + std::string(28, ' ') + "\n");
    const Decoded d = decode(base + ".png");
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.grey[8 * 240 + 0], 0);  // the H's top left
    EXPECT_EQ(d.grey[8 * 240 + 2], 255);
}

TEST_F(Snapshot, UnwritablePathsSayWhy) {
    pc::Surface surface;
    std::string error;
    // The directory "no" is never created, so opening a file in it fails.
    EXPECT_FALSE(pc::host::write_png(surface, (dir_ / "no" / "a.png").string(), error));
    EXPECT_FALSE(error.empty());
    // Emptied so that the next check cannot pass on the message left by write_png.
    error.clear();
    EXPECT_FALSE(pc::host::write_text_dump(surface, nullptr, (dir_ / "no" / "a.txt").string(), error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    testing::internal::CaptureStderr();
    pc::Video video;
    EXPECT_FALSE(pc::host::write_snap(video, (dir_ / "no" / "s").string()));
    const std::string err = testing::internal::GetCapturedStderr();
    // Both names must appear: a PNG that fails does not keep the text file from being tried and
    // reported.
    EXPECT_NE(err.find("s.png"), std::string::npos) << err;
    EXPECT_NE(err.find("s.txt"), std::string::npos) << err;
}

}  // namespace
