// Sixel images: bands of six pixel rows, each colour of a band as a row of characters
// (63 plus the six bits of its column), runs of one character as "!count"; a band's
// commonest colour first over its whole width, the others over it. Every pixel of the
// image is drawn (the terminal can then drop what an image covers wholly).
#include <algorithm>

#include "picture.h"

namespace pccon::terminal {

namespace {

int percent(int channel) { return (channel * 100 + 127) / 255; }

void put_run(std::string& out, char c, int count) {
  if (count > 3) {
    out += '!';
    out += std::to_string(count);
    out += c;
  } else {
    out.append(static_cast<std::size_t>(count), c);
  }
}

}  // namespace

pccon::Rgb sixel_colour(pccon::Rgb colour) {
  const auto back = [](int p) { return static_cast<pccon::Rgb>((p * 255 + 50) / 100); };
  return (back(percent(int(colour >> 16) & 0xFF)) << 16) |
         (back(percent(int(colour >> 8) & 0xFF)) << 8) | back(percent(int(colour) & 0xFF));
}

std::string sixel_image(const IndexedPicture& picture) {
  // P2 = 1: pixels the image leaves unset keep what is beneath.
  std::string out = "\x1BP0;1q\"1;1;" + std::to_string(picture.width) + ';' +
                    std::to_string(picture.height);
  // The colour registers 1, 2, ... in percent of red, green and blue.
  for (std::size_t k = 0; k < picture.palette.size(); ++k) {
    const pccon::Rgb c = picture.palette[k];
    out += '#' + std::to_string(k + 1) + ";2;" + std::to_string(percent(int(c >> 16) & 0xFF)) + ';' +
           std::to_string(percent(int(c >> 8) & 0xFF)) + ';' + std::to_string(percent(int(c) & 0xFF));
  }
  const std::size_t colours = picture.palette.size();
  std::vector<std::uint8_t> bits(std::size_t(picture.width) * colours);
  // A colour stays chosen from band to band.
  std::size_t chosen = colours;
  const auto choose = [&](std::size_t k) {
    if (k != chosen) out += '#' + std::to_string(k + 1);
    chosen = k;
  };
  for (int top = 0; top < picture.height; top += 6) {
    std::fill(bits.begin(), bits.end(), 0);
    std::vector<int> count(colours, 0);
    const int rows = std::min(6, picture.height - top);
    for (int r = 0; r < rows; ++r) {
      const std::uint8_t* in = &picture.index[std::size_t(top + r) * picture.width];
      for (int x = 0; x < picture.width; ++x) {
        bits[std::size_t(in[x]) * picture.width + x] |= static_cast<std::uint8_t>(1u << r);
        ++count[in[x]];
      }
    }
    // The commonest colour paints the whole band, the others then only their pixels.
    const std::size_t base = static_cast<std::size_t>(
        std::max_element(count.begin(), count.end()) - count.begin());
    choose(base);
    put_run(out, static_cast<char>(63 + (1 << rows) - 1), picture.width);
    for (std::size_t k = 0; k < colours; ++k) {
      if (k == base || count[k] == 0) continue;
      out += '$';  // back to the band's start for the next colour
      choose(k);
      const std::uint8_t* line = &bits[k * picture.width];
      // The last pixels this colour has none of are left out.
      int end = picture.width;
      while (end > 0 && line[end - 1] == 0) --end;
      for (int x = 0; x < end;) {
        int run = 1;
        while (x + run < end && line[x + run] == line[x]) ++run;
        put_run(out, static_cast<char>(63 + line[x]), run);
        x += run;
      }
    }
    if (top + 6 < picture.height) out += '-';
  }
  out += "\x1B\\";
  return out;
}

}  // namespace pccon::terminal
