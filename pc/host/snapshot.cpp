/*
 * Turns the display's state into host files: a PNG built pixel by pixel, a text dump of the
 * character grid, and a list of the texts still shown. Both text writers build their whole output
 * in memory and hand it to one shared routine, which opens, writes and closes the file. Failures
 * travel back as a false return plus a message, and the snap function prints that message to
 * stderr.
 */
#include "pc/host/snapshot.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace pc::host {

bool write_png(const Surface& surface, const std::string& path, std::string& error) {
    // Starts all white, one byte a pixel, so the loop only has to touch the ink.
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(Surface::kWidth) * Surface::kHeight, 0xFF);
    for (int y = 0; y < Surface::kHeight; ++y)
        for (int x = 0; x < Surface::kWidth; ++x)
            if (surface.pixel(x, y))
                grey[static_cast<std::size_t>(y) * Surface::kWidth + static_cast<std::size_t>(x)] = 0;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = Surface::kWidth;
    image.height = Surface::kHeight;
    image.format = PNG_FORMAT_GRAY;
    // Cleared so that an errno left by an earlier call is not reported; if it is still 0 after a
    // failure, libpng's own message is used.
    errno = 0;
    if (png_image_write_to_file(&image, path.c_str(), 0, grey.data(), Surface::kWidth, nullptr)) return true;
    error = errno ? std::strerror(errno) : std::string(image.message);
    png_image_free(&image);
    return false;
}

namespace {

bool write_whole(const std::string& path, const std::string& text, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const int saved = errno;
    // Buffered bytes may reach the file only at fclose, so its failure counts too. Otherwise the
    // errno of the open or write is put back, as a successful fclose may have changed it.
    if (f && std::fclose(f) != 0) ok = false;
    else errno = saved;
    if (!ok) error = std::strerror(errno);
    return ok;
}

}  // namespace

bool write_text_dump(const Surface& surface, const FontRows* font, const std::string& path, std::string& error) {
    const FontRows blank{};
    return write_whole(path, text_grid_utf8(surface, font ? *font : blank), error);
}

bool write_shown_texts(const Video& video, const std::string& path, std::string& error) {
    std::string out;
    for (const Video::ShownText& t : video.shown_texts()) {
        out += std::to_string(t.x) + " " + std::to_string(t.y) + " " + t.inverted + " ";
        // Through an unsigned byte: where char is signed, codes from 0x80 up would be negative.
        for (char c : t.codes) out += cp437_to_utf8(static_cast<std::uint8_t>(c));
        out += '\n';
    }
    return write_whole(path, out, error);
}

// A failed file does not stop the ones after it; the result is true only when all three were
// written.
bool write_snap(const Video& video, const std::string& path) {
    bool ok = true;
    std::string error;
    if (!write_png(video.surface(), path + ".png", error)) {
        std::fprintf(stderr, "snap: cannot write %s.png: %s\n", path.c_str(), error.c_str());
        ok = false;
    }
    if (!write_text_dump(video.surface(), video.text_font(), path + ".txt", error)) {
        std::fprintf(stderr, "snap: cannot write %s.txt: %s\n", path.c_str(), error.c_str());
        ok = false;
    }
    if (!write_shown_texts(video, path + ".texts", error)) {
        std::fprintf(stderr, "snap: cannot write %s.texts: %s\n", path.c_str(), error.c_str());
        ok = false;
    }
    return ok;
}

}  // namespace pc::host
