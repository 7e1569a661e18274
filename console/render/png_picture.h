// PNG files of rendered pictures, through libpng.
#pragma once

#include <optional>
#include <string>

#include "render/render.h"

namespace pccon {

// Writes an 8-bit RGB PNG. False when the file cannot be written.
bool write_png_file(const Image& image, const std::string& path);
// Reads a PNG as RGB (for tests and tools); none when it cannot be read.
std::optional<Image> read_png_file(const std::string& path);

}  // namespace pccon
