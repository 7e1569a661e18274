// Makes the programs' Windows icons (.ico, 64, 32 and 16 dots) with the suite's own
// glyphs, after the desktop icons of packaging/desktop: a rounded tile in the PC's colours
// with the program's sign on it. Run at build time on the build machine.
//   make_icons FOLDER      writes FOLDER/zahlwerk.ico ... FOLDER/zodivevi.ico
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/fonts.h"

namespace {

using Rgba = std::uint32_t;  // 0xAARRGGBB
constexpr int size = 64;

struct Picture {
  std::vector<Rgba> dots = std::vector<Rgba>(size * size, 0);
  void put(int x, int y, Rgba c) {
    if (x >= 0 && y >= 0 && x < size && y < size) dots[y * size + x] = c;
  }
  // A filled rectangle with a frame `frame` dots wide (none: 0), corners cut by `round`.
  void rect(int x0, int y0, int w, int h, Rgba fill, Rgba edge, int frame, int round = 0) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) {
        const int dx = std::min(x - x0, x0 + w - 1 - x), dy = std::min(y - y0, y0 + h - 1 - y);
        if (round && dx + dy < round) continue;
        const bool on_edge = dx < frame || dy < frame || (round && dx + dy < round + frame);
        if (on_edge) put(x, y, edge);
        else if (fill) put(x, y, fill);
      }
  }
  // Text in the 8x16 glyphs, each dot `scale` dots wide and high, starting at x, y.
  void text(int x, int y, std::string_view s, Rgba c, int scale = 1) {
    for (unsigned char ch : s) {
      const auto& g = pccon::glyphs_8x16[ch];
      for (int r = 0; r < 16; ++r)
        for (int b = 0; b < 8; ++b)
          if (g[r] & (0x80 >> b))
            for (int sy = 0; sy < scale; ++sy)
              for (int sx = 0; sx < scale; ++sx) put(x + b * scale + sx, y + r * scale + sy, c);
      x += 8 * scale;
    }
  }
  void line(int x0, int y0, int x1, int y1, Rgba c) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
      put(x0, y0, c);
      put(x0, y0 + 1, c);
      if (x0 == x1 && y0 == y1) return;
      const int e2 = 2 * err;
      if (e2 >= dy) err += dy, x0 += sx;
      if (e2 <= dx) err += dx, y0 += sy;
    }
  }
};

constexpr Rgba opaque(std::uint32_t rgb) { return 0xFF000000u | rgb; }

Picture icon(std::string_view program) {
  Picture p;
  const Rgba grey = opaque(0x555555);
  if (program == "zahlwerk") {
    p.rect(2, 2, 60, 60, opaque(0x000000), grey, 2, 6);
    p.rect(6, 6, 52, 16, 0, opaque(0x55FFFF), 3);
    p.text(20, 32, "7+5", opaque(0xFFFFFF));
  } else if (program == "ratezahl") {
    p.rect(2, 2, 60, 60, opaque(0xAAAAAA), grey, 2, 6);
    p.rect(8, 10, 34, 22, opaque(0xAA5500), opaque(0xFFFF55), 2);
    p.rect(22, 26, 34, 22, opaque(0x00AAAA), opaque(0x55FFFF), 2);
    p.text(31, 29, "?", opaque(0xFFFFFF));
  } else if (program == "buchstab") {
    p.rect(2, 2, 60, 60, opaque(0x0000AA), grey, 2, 6);
    p.text(10, 12, "Abc", opaque(0x00AAAA));
    p.text(10, 32, "de", opaque(0x00AAAA));
    p.rect(34, 36, 10, 12, opaque(0x55FFFF), opaque(0x55FFFF), 0);
  } else {
    p.rect(2, 2, 60, 60, opaque(0xFFFFFF), grey, 2, 6);
    p.rect(8, 16, 48, 32, opaque(0xFFFF55), opaque(0x000000), 2);
    p.line(8, 16, 32, 34, opaque(0x000000));
    p.line(56, 16, 32, 34, opaque(0x000000));
    p.line(14, 40, 30, 40, opaque(0x000000));
    p.line(14, 43, 26, 43, opaque(0x000000));
  }
  return p;
}

// The picture at 64 / `factor` dots a side, each dot the mean of the ones it covers.
std::vector<Rgba> shrink(const Picture& p, int factor) {
  const int n = size / factor;
  std::vector<Rgba> out(n * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      unsigned sum[4] = {0, 0, 0, 0};
      for (int sy = 0; sy < factor; ++sy)
        for (int sx = 0; sx < factor; ++sx) {
          const Rgba c = p.dots[(y * factor + sy) * size + x * factor + sx];
          for (int k = 0; k < 4; ++k) sum[k] += (c >> (8 * k)) & 0xFF;
        }
      Rgba c = 0;
      for (int k = 0; k < 4; ++k) c |= (sum[k] / (factor * factor)) << (8 * k);
      out[y * n + x] = c;
    }
  return out;
}

void put16(std::string& s, unsigned v) { s += char(v & 0xFF), s += char(v >> 8 & 0xFF); }
void put32(std::string& s, unsigned v) { put16(s, v & 0xFFFF), put16(s, v >> 16); }

// One icon image: a 32-bit bottom-up DIB (height doubled for the mask) and its AND mask.
std::string dib(const std::vector<Rgba>& dots, int n) {
  std::string s;
  put32(s, 40), put32(s, n), put32(s, 2 * n), put16(s, 1), put16(s, 32);
  for (int k = 0; k < 6; ++k) put32(s, 0);
  for (int y = n - 1; y >= 0; --y)
    for (int x = 0; x < n; ++x) put32(s, dots[y * n + x]);
  const int mask_row = ((n + 31) / 32) * 4;
  s.append(static_cast<std::size_t>(mask_row * n), '\0');  // the alpha decides
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icons FOLDER\n");
    return 2;
  }
  for (const char* program : {"zahlwerk", "ratezahl", "buchstab", "zodivevi"}) {
    const Picture p = icon(program);
    std::vector<std::string> images;
    const int factors[] = {1, 2, 4};
    for (int f : factors) images.push_back(dib(shrink(p, f), size / f));
    std::string file;
    put16(file, 0), put16(file, 1), put16(file, static_cast<unsigned>(images.size()));
    unsigned offset = 6 + 16 * static_cast<unsigned>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
      const int n = size / factors[i];
      file += char(n), file += char(n), file += char(0), file += char(0);
      put16(file, 1), put16(file, 32);
      put32(file, static_cast<unsigned>(images[i].size())), put32(file, offset);
      offset += static_cast<unsigned>(images[i].size());
    }
    for (const auto& image : images) file += image;
    const std::string path = std::string(argv[1]) + "/" + program + ".ico";
    std::ofstream out(path, std::ios::binary);
    out << file;
    if (!out.flush()) {
      std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
