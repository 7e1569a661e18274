// This build draws no pictures.
#include "displays.h"

namespace pccon {
bool write_png_picture(const Screen&, std::int64_t, const std::string&) { return false; }
}  // namespace pccon
