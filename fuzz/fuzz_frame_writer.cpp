// The terminal writer fed with arbitrary PC screens (text and graphics, every character
// code, colours, blinking, any terminal size): nothing leaves it but printable UTF-8, CR,
// LF, BS and its own CSI sequences; a second update of the same frame writes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "terminal/compose.h"
#include "core/errors.h"
#include "terminal/frame.h"
#include "core/screen.h"

using namespace pccon;
using namespace pccon::terminal;

namespace {

// Bytes of a terminal write: CSI sequences (ESC [ parameters intermediates final), CR,
// LF, BS and printable UTF-8; no other control of C0, no DEL, no C1 control.
bool only_own_sequences(std::string_view out) {
  for (std::size_t i = 0; i < out.size();) {
    const auto byte = static_cast<unsigned char>(out[i]);
    if (byte == 0x1B) {
      if (i + 1 >= out.size() || out[i + 1] != '[') return false;
      i += 2;
      while (i < out.size() && out[i] >= 0x30 && out[i] <= 0x3F) ++i;
      while (i < out.size() && out[i] >= 0x20 && out[i] <= 0x2F) ++i;
      if (i >= out.size() || out[i] < 0x40 || out[i] > 0x7E) return false;
      ++i;
      continue;
    }
    if (byte == '\r' || byte == '\n' || byte == '\b') {
      ++i;
      continue;
    }
    if (byte < 0x20 || byte == 0x7F) return false;
    if (byte < 0x80) {
      ++i;
      continue;
    }
    // A whole UTF-8 character, no C1 control.
    const std::size_t length = (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3
                               : (byte & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > out.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(out[i + k]) & 0xC0) != 0x80) return false;
    if (byte == 0xC2 && static_cast<unsigned char>(out[i + 1]) <= 0x9F) return false;
    i += length;
  }
  return true;
}

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool more() const { return at < size; }
  int next() { return at < size ? data[at++] : 0; }
};

// Runs screen operations chosen by the input; refused ones (ConsoleError) are skipped.
void play(Screen& screen, Reader& in, int steps) {
  for (int step = 0; step < steps && in.more(); ++step) {
    try {
      switch (in.next() % 9) {
        case 0: screen.set_colours(in.next() % 40 - 4, in.next() % 12 - 2); break;
        case 1: screen.set_border(in.next() % 20 - 2); break;
        case 2: screen.place_cursor(in.next() % 28, in.next() % 84); break;
        case 3: {
          const int length = in.next() % 64;
          std::string text;
          for (int k = 0; k < length && in.more(); ++k) text += static_cast<char>(in.next());
          screen.write(text);
          break;
        }
        case 4: screen.end_line(); break;
        case 5: screen.set_mode(in.next() % 3, in.next() % 2 == 0); break;
        case 6: screen.set_width(in.next() % 2 ? 40 : 80); break;
        case 7:
          screen.draw_line(in.next() + in.next() - 100, in.next() - 20, in.next() + 50, in.next(),
                           in.next() % 5);
          break;
        case 8:
          screen.draw_box(in.next() + 40, in.next(), in.next() * 2 - 100, in.next() - 30,
                          in.next() % 5, static_cast<std::uint16_t>(in.next() << 8 | in.next()));
          break;
      }
    } catch (const ConsoleError&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  Reader in{data, size};
  ComposeOptions options;
  options.columns = 1 + in.next() % 90;
  options.rows = 1 + in.next() % 30;
  options.blocks = static_cast<BlockStyle>(in.next() % 3);
  const int mode = in.next();
  const auto depth = static_cast<ColourDepth>(mode % 3);
  FrameWriter writer(depth, (mode / 3) % 2 == 1);

  Screen screen;
  Frame frame;
  for (int round = 0; round < 2 && in.more(); ++round) {
    play(screen, in, 1 + in.next() % 32);
    options.blink_shown = round % 2 == 0;
    compose(screen, options, frame);
    const std::string out = writer.update(frame);
    FUZZ_CHECK(only_own_sequences(out));
    FUZZ_CHECK(writer.update(frame).empty());
    if (in.next() % 8 == 0) writer.invalidate();
  }
  return 0;
}
