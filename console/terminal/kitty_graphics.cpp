// The kitty graphics protocol: the picture is one image, sent as a PNG file of palette
// colours (a few colours in long runs compress to little) or, where shorter, as deflated
// RGB, placed once at the cursor; changes replace rectangles of its pixels (frame 1 of
// the image, overwritten).
#include <zlib.h>

#include <array>
#include <stdexcept>

#include "terminal/picture.h"

namespace pccon::terminal {

namespace {

// Base64 in chunks of at most this many characters, as the protocol asks.
constexpr std::size_t chunk_size = 4096;

std::string base64(const std::string& bytes) {
  static constexpr char digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                            (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) |
                            std::uint8_t(bytes[i + 2]);
    out += digits[v >> 18];
    out += digits[(v >> 12) & 63];
    out += digits[(v >> 6) & 63];
    out += digits[v & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const std::uint32_t v = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                            (two ? std::uint32_t(std::uint8_t(bytes[i + 1])) << 8 : 0);
    out += digits[v >> 18];
    out += digits[(v >> 12) & 63];
    out += two ? digits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

void put32(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

void chunk(std::string& png, const char* type, const std::string& data) {
  put32(png, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  png += body;
  put32(png, static_cast<std::uint32_t>(
                 ::crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// One kitty command, its payload in chunks, after `before` (a cursor move); through tmux
// each escape is doubled inside a passthrough string, the cursor move in the first, so that
// the outer terminal gets it too (tmux does not move its cursor for passthrough).
std::string command(const std::string& keys, const std::string& payload, bool tmux,
                    std::string before = {}) {
  std::string out;
  if (!tmux) out = std::move(before);
  const auto emit = [&out, &before, tmux](const std::string& body) {
    const std::string apc = before + "\x1B_G" + body + "\x1B\\";
    before.clear();
    if (!tmux) {
      out += apc;
      return;
    }
    out += "\x1BPtmux;";
    for (char c : apc) {
      if (c == '\x1B') out += '\x1B';
      out += c;
    }
    out += "\x1B\\";
  };
  if (payload.empty()) {
    emit(keys);
    return out;
  }
  for (std::size_t at = 0; at < payload.size(); at += chunk_size) {
    const bool more = at + chunk_size < payload.size();
    const std::string m = more ? "m=1" : "m=0";
    emit((at == 0 ? keys + "," + m : "q=2," + m) + ";" + payload.substr(at, chunk_size));
  }
  return out;
}

// One compressor, kept: setting one up allocates memory that a frame step would otherwise
// take and clear for each rectangle. A window of 8 KB and a small hash table suffice for
// these pixels (rows of a few hundred bytes) and are quick to clear for each use.
class Deflater {
 public:
  Deflater() {
    if (::deflateInit2(&z_, Z_BEST_COMPRESSION, Z_DEFLATED, 13, 6, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::runtime_error("the picture could not be compressed");
  }
  ~Deflater() { ::deflateEnd(&z_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  std::string operator()(const std::string& raw) {
    ::deflateReset(&z_);
    std::string packed(::deflateBound(&z_, static_cast<uLong>(raw.size())), '\0');
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z_.avail_in = static_cast<uInt>(raw.size());
    z_.next_out = reinterpret_cast<Bytef*>(packed.data());
    z_.avail_out = static_cast<uInt>(packed.size());
    if (::deflate(&z_, Z_FINISH) != Z_STREAM_END)
      throw std::runtime_error("the picture could not be compressed");
    packed.resize(z_.total_out);
    return packed;
  }

 private:
  z_stream z_{};
};

std::string deflated(const std::string& raw) {
  thread_local Deflater deflater;
  return deflater(raw);
}

// The pixels as the shorter of two forms: a PNG file (f=100), or RGB bytes compressed by
// deflate (f=24, o=z), which spares the PNG file's own parts in a small rectangle.
std::pair<std::string, std::string> shortest_form(const IndexedPicture& picture) {
  std::string png = base64(png_file(picture));
  // Only a small rectangle can be shorter as RGB.
  if (picture.index.size() > 4096) return {"f=100", std::move(png)};
  std::string rgb;
  rgb.reserve(picture.index.size() * 3);
  for (std::uint8_t k : picture.index) {
    const pccon::Rgb c = picture.palette[k];
    rgb += static_cast<char>(c >> 16);
    rgb += static_cast<char>(c >> 8);
    rgb += static_cast<char>(c);
  }
  std::string packed = base64(deflated(rgb));
  const std::string size = ",s=" + std::to_string(picture.width) + ",v=" + std::to_string(picture.height);
  if (packed.size() + size.size() + 5 < png.size()) return {"f=24,o=z" + size, std::move(packed)};
  return {"f=100", std::move(png)};
}

}  // namespace

std::string png_file(const IndexedPicture& picture) {
  const std::size_t colours = picture.palette.size();
  const int depth = colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
  const std::size_t row_bytes = (std::size_t(picture.width) * depth + 7) / 8;
  // Each row after its filter byte: none, or "up" (all zeros) for a row like the one above.
  std::string raw;
  raw.reserve((row_bytes + 1) * picture.height);
  std::string previous(row_bytes, '\0'), row(row_bytes, '\0');
  for (int y = 0; y < picture.height; ++y) {
    std::fill(row.begin(), row.end(), '\0');
    const std::uint8_t* in = &picture.index[std::size_t(y) * picture.width];
    for (int x = 0; x < picture.width; ++x) {
      const std::size_t bit = std::size_t(x) * depth;
      row[bit / 8] = static_cast<char>(row[bit / 8] | (in[x] << (8 - depth - bit % 8)));
    }
    if (y > 0 && row == previous) {
      raw += '\x02';
      raw.append(row_bytes, '\0');
    } else {
      raw += '\x00';
      raw += row;
    }
    std::swap(row, previous);
  }
  const std::string packed = deflated(raw);

  std::string png = "\x89PNG\r\n\x1A\n";
  std::string header;
  put32(header, static_cast<std::uint32_t>(picture.width));
  put32(header, static_cast<std::uint32_t>(picture.height));
  header += static_cast<char>(depth);
  header += '\x03';  // palette colours
  header.append(3, '\0');  // deflate, adaptive filters, no interlace
  chunk(png, "IHDR", header);
  std::string palette;
  for (pccon::Rgb c : picture.palette) {
    palette += static_cast<char>(c >> 16);
    palette += static_cast<char>(c >> 8);
    palette += static_cast<char>(c);
  }
  chunk(png, "PLTE", palette);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  return png;
}

std::string kitty_place(const IndexedPicture& picture, bool tmux, const std::string& cursor) {
  // a=T transmits and places; C=1 leaves the cursor; q=2 asks for no answers.
  auto [format, payload] = shortest_form(picture);
  return command("a=T," + format + ",i=" + std::to_string(kitty_image_id) + ",p=1,C=1,q=2",
                 payload, tmux, cursor);
}

std::string kitty_edit(const IndexedPicture& picture, int x, int y, bool tmux) {
  // Frame data for frame 1 (r=1), overwriting (X=1) what lies at x, y.
  auto [format, payload] = shortest_form(picture);
  return command("a=f," + format + ",i=" + std::to_string(kitty_image_id) + ",r=1,X=1,x=" +
                     std::to_string(x) + ",y=" + std::to_string(y) + ",q=2",
                 payload, tmux);
}

std::string kitty_delete(bool tmux) {
  return command("a=d,d=I,i=" + std::to_string(kitty_image_id) + ",q=2", "", tmux);
}

}  // namespace pccon::terminal
