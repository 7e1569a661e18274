/*
 * Converts between Image and PNG files with libpng's simplified interface, and saves a rendered
 * screen as such a file. An Image dot packs red, green and blue into one number, while libpng is
 * given three separate bytes a dot, in rows without padding.
 */
#include "render/png_picture.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "core/clock.h"
#include "run/outputs.h"

namespace pccon {

bool write_png_file(const Image& image, const std::string& path) {
  std::vector<png_byte> bytes;
  bytes.reserve(image.dots.size() * 3);
  // Each cast keeps the low 8 bits: 0xAA5500 becomes AA, 55, 00.
  for (const Rgb c : image.dots) {
    bytes.push_back(static_cast<png_byte>(c >> 16));
    bytes.push_back(static_cast<png_byte>(c >> 8));
    bytes.push_back(static_cast<png_byte>(c));
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  // The row stride of 0 tells libpng that the rows are tightly packed.
  const int ok = png_image_write_to_file(&png, path.c_str(), 0, bytes.data(), 0, nullptr);
  png_image_free(&png);
  return ok != 0;
}

std::optional<Image> read_png_file(const std::string& path) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return std::nullopt;
  // Set after the header is read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which depends on it: 704 x 528 dots need 1,115,136 bytes.
  png.format = PNG_FORMAT_RGB;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  Image image(static_cast<int>(png.width), static_cast<int>(png.height));
  for (std::size_t i = 0; i < image.dots.size(); ++i)
    image.dots[i] = (Rgb(bytes[3 * i]) << 16) | (Rgb(bytes[3 * i + 1]) << 8) | bytes[3 * i + 2];
  png_image_free(&png);
  return image;
}

// A snapshot shows the screen as the window would at that tick, blink phase included, at
// the frame's natural 4:3 size with its border margin (704 x 528).
bool write_png_picture(const Screen& screen, std::int64_t tick, const std::string& path) {
  // The cast keeps fractions of a second, which the blink phase needs.
  const BlinkPhase phase = blink_phase_at(static_cast<double>(tick) / ticks_per_second);
  return write_png_file(draw_picture(screen, phase, frame::shown_width, frame::shown_height),
                        path);
}

}  // namespace pccon
