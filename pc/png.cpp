// PNG and PBM writers for the surface.
#include "pc/video.h"

namespace pc {

bool write_png(const Surface&, const std::string&, int) { return false; }
bool write_pbm(const Surface&, const std::string&) { return false; }

}  // namespace pc
