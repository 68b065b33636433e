// Pictures of the display written to host files: the PNG, the text read back with the
// program's font, and the two together as a key script's snap.
#pragma once
#include <string>

#include "pc/video.h"

namespace pc::host {

// The surface as an 8-bit grey PNG, ink black on white. False, with `error` set, when the
// file cannot be written.
bool write_png(const Surface& surface, const std::string& path, std::string& error);

// The surface's 30 x 8 character cells read back with `font` (a blank font when there is
// none), UTF-8, one line a row. False, with `error` set, when the file cannot be written.
bool write_text_dump(const Surface& surface, const FontRows* font, const std::string& path, std::string& error);

// The texts the program drew that the display still shows whole (Video::shown_texts), one a
// line: "X Y MASK TEXT", the top-left pixel, one '0' (plain) or '1' (inverted) a character,
// and the text in UTF-8. False, with `error` set, when the file cannot be written.
bool write_shown_texts(const Video& video, const std::string& path, std::string& error);

// A key script's snap: PATH.png, PATH.txt and PATH.texts of the video's surface. False, with
// a message on stderr, when a file cannot be written.
bool write_snap(const Video& video, const std::string& path);

}  // namespace pc::host
