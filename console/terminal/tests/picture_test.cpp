// The graphics mode as a picture: the kitty and sixel output of the picture writer decoded
// again (a small terminal of each kind below) and compared dot by dot with the window
// renderer's frame; the layout; the rectangles a change sends.
#include "terminal/picture.h"
#include "terminal/fitted_picture.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <map>
#include <optional>
#include <set>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "testkit/child_process.h"
#include "testkit/headless_run.h"
#include "render/render.h"
#include "core/screen.h"

namespace pccon::terminal {
namespace {

using pccon::Image;
using pccon::testing::RunOptions;
using pccon::testing::run_headless;
using Pixel = pccon::Rgb;

// --- a terminal that shows pictures, cell by cell in pixels --------------------------

class PictureTerminal {
 public:
  // `with_cells`: the bytes also write cells (a program's whole output); their text and
  // sequences are passed over, only absolute cursor moves and pictures count.
  PictureTerminal(int columns, int rows, CellSize cell, bool with_cells = false)
      : cell_(cell), with_cells_(with_cells),
        screen_(columns * cell.width, rows * cell.height, unset) {}

  static constexpr Pixel unset = 0xFF000000u;  // no picture here

  // As xterm does: a sixel's pixels go over what is shown, the rest of the cells it
  // touches stays (else as mlterm does, see sixel()).
  void layer_sixel_pixels() { layered_ = true; }
  // As mlterm does over cells of `colour`: what a sixel leaves unset of the cells it takes
  // shows their background.
  void show_cell_background(Pixel colour) { cell_background_ = colour; }

  void feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      if (bytes[i] == '\r') {
        column_ = 0;
        ++i;
      } else if (bytes.compare(i, 2, "\x1B[") == 0) {
        i = csi(bytes, i + 2);
      } else if (bytes.compare(i, 3, "\x1B_G") == 0) {
        const std::size_t end = bytes.find("\x1B\\", i);
        ASSERT_NE(end, std::string::npos);
        kitty(bytes.substr(i + 3, end - i - 3));
        i = end + 2;
      } else if (bytes.compare(i, 2, "\x1BP") == 0) {
        const std::size_t end = bytes.find("\x1B\\", i);
        ASSERT_NE(end, std::string::npos);
        sixel(bytes.substr(i + 2, end - i - 2));
        i = end + 2;
      } else if (with_cells_ && bytes[i] == '\x1B' && i + 1 < bytes.size() && bytes[i + 1] == ']') {
        i = std::min(bytes.find('\a', i), bytes.find("\x1B\\", i)) + 1;
      } else if (with_cells_ && bytes[i] == '\x1B') {
        i += 2;  // ESC and one byte (such as ESC 7)
      } else if (with_cells_) {
        ++i;  // text of the cells, and controls other than CR
      } else {
        FAIL() << "unexpected byte " << int(bytes[i]) << " at " << i;
      }
    }
  }

  // What is seen: kitty placements over the sixel pixels.
  Image seen() const {
    Image out = screen_;
    for (const auto& [id, placement] : placements_) {
      const auto image = images_.find(id);
      if (image == images_.end()) continue;
      const Image& img = image->second;
      for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
          const int px = placement.second * cell_.width + x, py = placement.first * cell_.height + y;
          if (px < out.width && py < out.height) out.at(px, py) = img.at(x, y);
        }
    }
    return out;
  }
  std::size_t images() const { return images_.size(); }

 private:
  std::size_t csi(const std::string& b, std::size_t i) {
    if (with_cells_ && i < b.size() && b[i] >= '<' && b[i] <= '?') {
      // Modes, the kitty keyboard protocol: nothing a picture depends on.
      while (i < b.size() && !(b[i] >= 0x40 && b[i] <= 0x7E)) ++i;
      return i + 1;
    }
    std::vector<int> p{0};
    while (i < b.size() && (std::isdigit(static_cast<unsigned char>(b[i])) || b[i] == ';')) {
      if (b[i] == ';') p.push_back(0);
      else p.back() = p.back() * 10 + (b[i] - '0');
      ++i;
    }
    const auto at = [&](std::size_t k) { return k < p.size() && p[k] > 0 ? p[k] : 1; };
    switch (b[i]) {
      case 'H': row_ = at(0) - 1; column_ = at(1) - 1; break;
      case 'G': column_ = at(0) - 1; break;
      case 'd': row_ = at(0) - 1; break;
      case 'J':
        // Erasing the screen takes the sixels with it.
        std::fill(screen_.dots.begin(), screen_.dots.end(), unset);
        break;
      default:
        if (!with_cells_) ADD_FAILURE() << "unexpected CSI " << b[i];
        while (i < b.size() && !(b[i] >= 0x40 && b[i] <= 0x7E)) ++i;  // past intermediates
    }
    return i + 1;
  }

  void kitty(const std::string& command) {
    const std::size_t semicolon = command.find(';');
    std::map<std::string, std::string> keys;
    for (std::size_t at = 0; at < std::min(semicolon, command.size());) {
      const std::size_t comma = std::min(command.find(',', at), std::min(semicolon, command.size()));
      const std::string pair = command.substr(at, comma - at);
      keys[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
      at = comma + 1;
    }
    if (!chunk_keys_.empty()) {
      // A later chunk: its keys are the first chunk's.
      payload_ += command.substr(semicolon + 1);
      if (keys["m"] == "1") return;
      keys = chunk_keys_;
      chunk_keys_.clear();
    } else if (keys["m"] == "1") {
      chunk_keys_ = keys;
      payload_ = command.substr(semicolon + 1);
      return;
    } else {
      payload_ = semicolon == std::string::npos ? "" : command.substr(semicolon + 1);
    }
    const std::string action = keys["a"];
    if (with_cells_ && action == "q") return;  // the probe's query
    EXPECT_EQ(keys["q"], "2") << "answers would reach the key decoder";
    const int id = std::stoi(keys["i"]);
    if (action == "d") {
      images_.erase(id);
      placements_.erase(id);
      return;
    }
    Image png;
    if (keys["f"] == "100") {
      png = decode_png(base64(payload_));
    } else {
      ASSERT_EQ(keys["f"], "24");
      ASSERT_EQ(keys["o"], "z");
      png = Image(std::stoi(keys["s"]), std::stoi(keys["v"]));
      std::string rgb(png.dots.size() * 3, '\0');
      const std::string packed = base64(payload_);
      uLongf size = rgb.size();
      ASSERT_EQ(::uncompress(reinterpret_cast<Bytef*>(rgb.data()), &size,
                             reinterpret_cast<const Bytef*>(packed.data()), packed.size()), Z_OK);
      ASSERT_EQ(size, rgb.size());
      for (std::size_t k = 0; k < png.dots.size(); ++k)
        png.dots[k] = (Pixel(std::uint8_t(rgb[3 * k])) << 16) | (Pixel(std::uint8_t(rgb[3 * k + 1])) << 8) |
                      std::uint8_t(rgb[3 * k + 2]);
    }
    if (action == "T") {
      EXPECT_EQ(keys["C"], "1") << "the cursor would move";
      images_[id] = png;
      placements_[id] = {row_, column_};
    } else if (action == "f") {
      ASSERT_EQ(keys["r"], "1");
      ASSERT_EQ(keys["X"], "1");
      ASSERT_TRUE(images_.count(id)) << "an edit of no image";
      Image& img = images_[id];
      const int x0 = std::stoi(keys["x"]), y0 = std::stoi(keys["y"]);
      ASSERT_LE(x0 + png.width, img.width);
      ASSERT_LE(y0 + png.height, img.height);
      for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x) img.at(x0 + x, y0 + y) = png.at(x, y);
    } else {
      FAIL() << "unknown action " << action;
    }
  }

  static std::string base64(const std::string& text) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
      int v;
      if (c >= 'A' && c <= 'Z') v = c - 'A';
      else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
      else if (c >= '0' && c <= '9') v = c - '0' + 52;
      else if (c == '+') v = 62;
      else if (c == '/') v = 63;
      else continue;  // '='
      bits = (bits << 6) | std::uint32_t(v);
      if ((count += 6) >= 8) {
        count -= 8;
        out += static_cast<char>((bits >> count) & 0xFF);
      }
    }
    return out;
  }

  static Image decode_png(const std::string& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()));
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    Image out(int(image.width), int(image.height));
    for (std::size_t k = 0; k < out.dots.size(); ++k)
      out.dots[k] = (Pixel(rgb[3 * k]) << 16) | (Pixel(rgb[3 * k + 1]) << 8) | rgb[3 * k + 2];
    return out;
  }

  static int ceil_cells(int pixels, int cell) { return (pixels + cell - 1) / cell * cell; }

  void sixel(const std::string& body) {
    // P1;P2;P3 q, then raster attributes, colours and bands.
    const std::size_t q = body.find('q');
    ASSERT_NE(q, std::string::npos);
    if (with_cells_ && body.find_first_not_of("0123456789;") != q) return;  // the probe's XTGETTCAP
    EXPECT_EQ(body.substr(0, q), "0;1") << "the background must stay transparent";
    std::map<int, Pixel> colours;
    int colour = 0, x = 0, band = 0, width = -1, height = -1;
    const int left = column_ * cell_.width, top = row_ * cell_.height;
    // Where the terminal takes the cells whole, the pixels go on after the image's end.
    Image drawn(layered_ ? 0 : screen_.width, layered_ ? 0 : screen_.height, unset);
    Image& target = layered_ ? screen_ : drawn;
    int right = -1, bottom = -1;  // the last pixel column and row drawn
    const auto number = [&](std::size_t& i) {
      int v = 0;
      while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) v = v * 10 + (body[i++] - '0');
      return v;
    };
    const auto paint = [&](char c, int count) {
      const int bits = c - 63;
      for (int k = 0; k < count; ++k, ++x)
        for (int r = 0; r < 6; ++r) {
          if (!(bits & (1 << r))) continue;
          const int px = left + x, py = top + band * 6 + r;
          EXPECT_TRUE(width < 0 || (x < width && band * 6 + r < height)) << "outside its size";
          ASSERT_TRUE(colours.count(colour)) << "an undefined colour";
          if (px < screen_.width && py < screen_.height) target.at(px, py) = colours[colour];
          right = std::max(right, px);
          bottom = std::max(bottom, py);
        }
    };
    for (std::size_t i = q + 1; i < body.size();) {
      const char c = body[i];
      if (c == '"') {
        ++i;
        EXPECT_EQ(number(i), 1);
        ++i;
        EXPECT_EQ(number(i), 1) << "square pixels";
        ++i;
        width = number(i);
        ++i;
        height = number(i);
      } else if (c == '#') {
        ++i;
        colour = number(i);
        if (i < body.size() && body[i] == ';') {
          ++i;
          EXPECT_EQ(number(i), 2) << "RGB colours";
          std::array<int, 3> v{};
          for (int& channel : v) {
            ++i;
            channel = number(i);
          }
          const auto level = [](int percent) { return Pixel((percent * 255 + 50) / 100); };
          colours[colour] = (level(v[0]) << 16) | (level(v[1]) << 8) | level(v[2]);
        }
      } else if (c == '!') {
        ++i;
        const int count = number(i);
        paint(body[i++], count);
      } else if (c == '$') {
        x = 0;
        ++i;
      } else if (c == '-') {
        x = 0;
        ++band;
        ++i;
      } else if (c >= 63 && c <= 126) {
        paint(c, 1);
        ++i;
      } else {
        FAIL() << "unexpected sixel byte " << int(c);
      }
    }
    if (layered_ || right < 0) return;
    // As mlterm does: the image takes every cell its drawn pixels reach, from its corner,
    // whole; what it leaves of those cells shows no picture (the cells' background where
    // known), whatever was there before.
    for (int py = top; py < std::min(top + ceil_cells(bottom + 1 - top, cell_.height), screen_.height); ++py)
      for (int px = left; px < std::min(left + ceil_cells(right + 1 - left, cell_.width), screen_.width); ++px)
        screen_.at(px, py) = drawn.at(px, py) != unset ? drawn.at(px, py) : cell_background_;
  }

  CellSize cell_;
  bool with_cells_;
  bool layered_ = false;
  Pixel cell_background_ = unset;
  Image screen_;
  int row_ = 0, column_ = 0;
  std::map<int, Image> images_;
  std::map<int, std::pair<int, int>> placements_;  // row, column
  std::map<std::string, std::string> chunk_keys_;
  std::string payload_;
};

// --- what the screen should look like --------------------------------------------------

int channel_difference(Pixel a, Pixel b) {
  int most = 0;
  for (int shift : {0, 8, 16})
    most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return most;
}

// Compares what the terminal shows with the dots: each `scale` pixels wide and high at the
// layout's place, the border colour in the rest of the picture's cells. Sixel colours are
// whole percents, a level or two off.
template <class DotColour>
void expect_dots(const PictureTerminal& terminal, DotColour dot_colour, Pixel border,
                 const PictureLayout& l, int area_column, int area_row, int tolerance) {
  const Image seen = terminal.seen();
  const int ox = area_column * l.cell.width, oy = area_row * l.cell.height;
  int wrong = 0;
  for (int py = l.first_row * l.cell.height; py < (l.first_row + l.rows) * l.cell.height; ++py) {
    for (int px = l.first_column * l.cell.width; px < (l.first_column + l.columns) * l.cell.width; ++px) {
      const bool dot = px >= l.x && px < l.x + 320 * l.scale && py >= l.y && py < l.y + 200 * l.scale;
      const Pixel expected = dot ? dot_colour((px - l.x) / l.scale, (py - l.y) / l.scale) : border;
      const Pixel got = seen.at(ox + px, oy + py);
      if (got == PictureTerminal::unset || channel_difference(got, expected) > tolerance) {
        if (++wrong <= 5)
          ADD_FAILURE() << "pixel " << px << "," << py << ": " << std::hex << got << " instead of " << expected;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// The same against the window renderer's frame, which has every dot as 2 x 2 behind a
// margin in the border colour.
void expect_shows(const PictureTerminal& terminal, const Screen& screen, const PictureLayout& l,
                  int area_column, int area_row, int tolerance) {
  Image frame;
  draw_frame(screen, BlinkPhase{}, frame);
  expect_dots(
      terminal, [&](int x, int y) { return frame.at(frame::margin_x + 2 * x, frame::margin_y + 2 * y); },
      frame.at(0, 0), l, area_column, area_row, tolerance);
}

// What a fitted picture should look like: the renderer's frame scaled (nearest dot) into
// the layout's place, the border colour around it in the picture's cells.
void expect_fitted(const PictureTerminal& terminal, const Screen& screen, const FittedLayout& l,
                   int tolerance, BlinkPhase phase = BlinkPhase{}) {
  Image frame;
  draw_frame(screen, phase, frame);
  const Image seen = terminal.seen();
  const Pixel border = pc_palette[border_number(screen)];
  int wrong = 0;
  for (int y = 0; y < l.rows * l.cell.height; ++y)
    for (int x = 0; x < l.columns * l.cell.width; ++x) {
      const bool inside = x >= l.x && x < l.x + l.width && y >= l.y && y < l.y + l.height;
      const Pixel expected =
          inside ? frame.at((x - l.x) * frame.width / l.width, (y - l.y) * frame.height / l.height) : border;
      const Pixel got = seen.at(l.first_column * l.cell.width + x, l.first_row * l.cell.height + y);
      if ((got == PictureTerminal::unset || channel_difference(got, expected) > tolerance) && ++wrong <= 3)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " instead of " << expected
                      << std::dec;
    }
  EXPECT_EQ(wrong, 0);
}

// The trainer's kind of screen: a title block in a frame, text, a dotted box.
void draw_title_screen(Screen& screen) {
  screen.set_mode(1);
  screen.set_border(1);
  for (int k = 0; k < 5; ++k) screen.draw_box(k, k, 319 - k, 63 - k, 1 + k % 2);
  screen.place_cursor(3, 6);
  screen.write("Zahlflinker will gelernt sein");
  screen.place_cursor(12, 10);
  screen.write("SUBTRAKTION");
  screen.draw_box(30, 85, 289, 97, 1, 0xAAAA);
  screen.draw_line(0, 182, 319, 182, 2);
}

struct Protocol {
  const char* name;
  GraphicsProtocol protocol;
  int tolerance;
  bool by_pixel = false;  // sixels in a terminal that layers their pixels (xterm)
  // Sixels in a terminal that shows the cells' background where they leave pixels unset,
  // over cells in the border colour (mlterm): the border's pixels are left unset.
  bool border_unset = false;
  // The terminal and the writer as this kind of terminal has them, the cells beneath
  // in `border`.
  void set_up(PictureTerminal& terminal, Pixel border) const {
    if (by_pixel) terminal.layer_sixel_pixels();
    if (border_unset) terminal.show_cell_background(border);
  }
  template <class Writer>
  Writer writer() const {
    Writer w(protocol, false, by_pixel);
    w.leave_border_unset(border_unset);
    return w;
  }
};
const Protocol protocols[] = {{"kitty", GraphicsProtocol::kitty, 0},
                              {"sixel", GraphicsProtocol::sixel, 2},
                              {"sixel, layered by pixel", GraphicsProtocol::sixel, 2, true},
                              {"sixel, the border unset", GraphicsProtocol::sixel, 2, false, true}};

TEST(TerminalPicture, EachProtocolShowsTheRenderersDotsThroughFrameStepsAndModeChanges) {
  for (const Protocol& p : protocols) {
    for (const CellSize cell : {CellSize{9, 18}, CellSize{10, 20}, CellSize{7, 15}, CellSize{8, 16}}) {
      SCOPED_TRACE(std::string(p.name) + " cell " + std::to_string(cell.width) + "x" +
                   std::to_string(cell.height));
      // A terminal of 84 x 27 cells: the area starts at column 2, row 1.
      PictureTerminal terminal(84, 27, cell);
      PictureWriter writer = p.writer<PictureWriter>();
      const PictureLayout layout = layout_picture(cell);
      ASSERT_GT(layout.scale, 0);
      Screen screen;
      draw_title_screen(screen);
      p.set_up(terminal, pc_palette[border_number(screen)]);
      terminal.feed(writer.update(screen, layout, 2, 1));
      expect_shows(terminal, screen, layout, 2, 1, p.tolerance);

      // Frame steps as the title animation makes them: one outline in the other colour,
      // over two rounds of ten (the second round's rectangles are written as kept).
      for (int step = 0; step < 23; ++step) {
        const int k = step % 5;
        screen.draw_box(k, k, 319 - k, 63 - k, 1 + (step / 5 + k + 1) % 2);
        const std::string bytes = writer.update(screen, layout, 2, 1);
        EXPECT_FALSE(bytes.empty());
        terminal.feed(bytes);
      }
      expect_shows(terminal, screen, layout, 2, 1, p.tolerance);

      // To the text mode and back: the picture goes, and comes again whole.
      terminal.feed(writer.remove());
      EXPECT_EQ(terminal.images(), 0u);
      screen.set_mode(0);
      screen.set_mode(1);  // the border black again
      p.set_up(terminal, pc_palette[border_number(screen)]);
      screen.place_cursor(1, 1);
      screen.write("Neu");
      terminal.feed(writer.update(screen, layout, 2, 1));
      expect_shows(terminal, screen, layout, 2, 1, p.tolerance);
      // Nothing changed: nothing is sent.
      EXPECT_EQ(writer.update(screen, layout, 2, 1), "");
    }
  }
}

// The whole screen as one picture where the cells cannot hold it: kitty's default 71 x 20,
// xterm -ti vt340 at 80 x 24, a tmux pane of 80 x 23. What the terminal shows is the
// renderer's frame scaled (nearest dot) into the layout's place, the border colour around
// it in the picture's cells, through changes of text, of the mode and of the border.
TEST(TerminalPicture, TheWholeScreenFitsSmallTerminals) {
  struct Size {
    int columns, rows;
    CellSize cell;
  };
  const Size sizes[] = {{71, 20, {9, 18}}, {80, 24, {6, 13}}, {80, 23, {10, 20}}, {44, 14, {9, 18}}};
  for (const Protocol& p : protocols) {
    for (const Size& size : sizes) {
      SCOPED_TRACE(std::string(p.name) + " " + std::to_string(size.columns) + "x" + std::to_string(size.rows));
      const FittedLayout l =
          fit_picture(size.cell, size.columns, size.rows, p.protocol == GraphicsProtocol::sixel);
      ASSERT_TRUE(l.valid());
      EXPECT_LE((l.first_row + l.rows) * size.cell.height,
                (size.rows - (p.protocol == GraphicsProtocol::sixel ? 1 : 0)) * size.cell.height);
      EXPECT_LE((l.first_column + l.columns), size.columns);
      EXPECT_GE(l.width, smallest_fitted_width);
      // Square dots, as in the cells' pictures.
      EXPECT_NEAR(double(l.width) / l.height, double(frame::width) / frame::height, 0.02);
      PictureTerminal terminal(size.columns, size.rows, size.cell);
      FittedPictureWriter writer = p.writer<FittedPictureWriter>();
      Screen screen;
      screen.set_border(1);
      p.set_up(terminal, pc_palette[1]);
      screen.set_colours(14, 1);
      for (int row = 2; row <= 24; row += 2) {
        screen.place_cursor(row, 5);
        screen.write("Zahlflinker will gelernt sein, Zeile " + std::to_string(row));
      }
      const auto expect_frame = [&](BlinkPhase phase = BlinkPhase{}) {
        expect_fitted(terminal, screen, l, p.tolerance, phase);
      };
      const std::string first = writer.update(screen, BlinkPhase{}, l);
      terminal.feed(first);
      expect_frame();
      EXPECT_TRUE(writer.update(screen, BlinkPhase{}, l).empty()) << "nothing changed";
      // A word written: a few cells, far fewer bytes than the whole.
      screen.place_cursor(12, 30);
      screen.write("Neu");
      const std::string step = writer.update(screen, BlinkPhase{}, l);
      terminal.feed(step);
      expect_frame();
      EXPECT_LE(step.size(), first.size());
      if (p.protocol == GraphicsProtocol::sixel) {
        EXPECT_LT(step.size() * 3, first.size());
      }
      // Blinking text in both phases, the cursor moved (drawn steady).
      screen.set_colours(16 + 12, 1);
      screen.place_cursor(20, 10);
      screen.write("Richtig!");
      screen.place_cursor(5, 60);
      for (const bool on : {true, false, true, false}) {
        terminal.feed(writer.update(screen, BlinkPhase{on, false}, l));
        expect_frame(BlinkPhase{on, true});
      }
      screen.set_colours(7, 0);
      // The graphics mode, a box, and a border change.
      screen.set_mode(1);  // the border black again
      p.set_up(terminal, pc_palette[border_number(screen)]);
      screen.draw_box(10, 10, 300, 190, 2);
      terminal.feed(writer.update(screen, BlinkPhase{}, l));
      expect_frame();
      screen.set_border(4);
      // The display writes the cells beneath in the new border colour first.
      p.set_up(terminal, pc_palette[4]);
      terminal.feed(writer.update(screen, BlinkPhase{}, l));
      expect_frame();
      terminal.feed(writer.remove());
      if (p.protocol == GraphicsProtocol::kitty) {
        EXPECT_EQ(terminal.images(), 0u);
      }
    }
  }
}

// Cells too small for a legible picture get none.
TEST(TerminalPicture, NoFittedPictureBelowLegible) {
  EXPECT_FALSE(fit_picture({4, 8}, 60, 20, false).valid());
  EXPECT_FALSE(fit_picture({9, 18}, 30, 10, false).valid());
  EXPECT_FALSE(fit_picture({9, 18}, 40, 12, false).valid());
  EXPECT_TRUE(fit_picture({9, 18}, 42, 13, false).valid());
  // Cells of absurd size: a few times the screen at most.
  const FittedLayout huge = fit_picture({256, 256}, 80, 25, false);
  ASSERT_TRUE(huge.valid());
  EXPECT_LE(huge.width, frame::width * largest_picture_scale / 2);
}

TEST(TerminalPicture, APictureOfNoiseGoesInChunksAndArrivesWhole) {
  Screen screen;
  screen.set_mode(1);
  std::uint32_t state = 17;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      state = state * 1103515245u + 12345u;
      screen.draw_line(x, y, x, y, int(state >> 29) & 3);
    }
  for (const Protocol& p : protocols) {
    SCOPED_TRACE(p.name);
    const PictureLayout layout = layout_picture(CellSize{10, 20});
    PictureWriter writer = p.writer<PictureWriter>();
    const std::string bytes = writer.update(screen, layout, 0, 0);
    if (p.protocol == GraphicsProtocol::kitty) {
      EXPECT_GT(bytes.size(), 3u * 4096);
      EXPECT_NE(bytes.find("\x1B_Gq=2,m=1;"), std::string::npos) << "no later chunk";
    }
    PictureTerminal terminal(80, 25, layout.cell);
    p.set_up(terminal, pc_palette[border_number(screen)]);
    terminal.feed(bytes);
    expect_shows(terminal, screen, layout, 0, 0, p.tolerance);
  }
}

TEST(TerminalPicture, AFrameStepSendsOnlyTheChangedCells) {
  // Kitty's rectangles stay under a kilobyte; sixel repeats a vertical edge in every band
  // of six pixel rows and, where the terminal takes the cells a sixel touches whole,
  // covers whole cells, so its frame steps are larger there, unless the border's pixels
  // may stay unset (the trainer's black border, as the dots' background).
  for (const auto& [p, limit] : {std::pair{protocols[0], 1024u}, std::pair{protocols[1], 1536u},
                                 std::pair{protocols[2], 1280u}, std::pair{protocols[3], 1280u}}) {
    SCOPED_TRACE(p.name);
    const PictureLayout layout = layout_picture(CellSize{9, 18});
    const bool black_border = p.border_unset;
    const auto title = [black_border](Screen& screen) {
      draw_title_screen(screen);
      if (black_border) screen.set_border(0);
    };
    PictureWriter writer = p.writer<PictureWriter>();
    Screen screen;
    title(screen);
    writer.update(screen, layout, 0, 0);
    screen.draw_box(2, 2, 317, 61, 2);
    const std::string step = writer.update(screen, layout, 0, 0);
    PictureWriter fresh(p.protocol, false);
    const std::string whole = fresh.update(screen, layout, 0, 0);
    EXPECT_LT(step.size(), limit) << step.size();
    if (p.by_pixel || p.border_unset) {
      // Cut to the changed pixels, the text beside the outline in the same cells stays
      // out; or the border's pixels.
      PictureWriter cells(p.protocol, false);
      Screen before;
      title(before);
      cells.update(before, layout, 0, 0);
      before.draw_box(2, 2, 317, 61, 2);
      const std::size_t covered = cells.update(before, layout, 0, 0).size();
      if (p.by_pixel) {
        EXPECT_LT(step.size() * 4, covered * 3);
      } else {
        EXPECT_LT(step.size() * 10, covered * 9);
      }
    }
    EXPECT_LT(step.size(), whole.size());
  }
}

// The fitted picture where the terminal layers a sixel's pixels (xterm) sends each changed
// part only as far right and down as its changed pixels; where it takes the cells whole
// (mlterm) the parts cover their cells. Both show the frame through the title's steps.
TEST(TerminalPicture, AFittedFrameStepIsCutToItsChangedPixelsWhereTheTerminalLayersThem) {
  for (const CellSize cell : {CellSize{8, 16}, CellSize{7, 15}}) {
    SCOPED_TRACE(std::to_string(cell.width) + "x" + std::to_string(cell.height));
    const FittedLayout l = fit_picture(cell, 80, 25, true);
    ASSERT_TRUE(l.valid());
    std::size_t bytes[2] = {0, 0};
    for (const bool by_pixel : {false, true}) {
      SCOPED_TRACE(by_pixel ? "layered by pixel" : "whole cells");
      PictureTerminal terminal(80, 25, cell);
      if (by_pixel) terminal.layer_sixel_pixels();
      FittedPictureWriter writer(GraphicsProtocol::sixel, false, by_pixel);
      Screen screen;
      draw_title_screen(screen);
      terminal.feed(writer.update(screen, BlinkPhase{}, l));
      expect_fitted(terminal, screen, l, 2);
      for (int step = 0; step < 12; ++step) {
        const int k = step % 5;
        screen.draw_box(k, k, 319 - k, 63 - k, 1 + (step / 5 + k + 1) % 2);
        const std::string step_bytes = writer.update(screen, BlinkPhase{}, l);
        EXPECT_FALSE(step_bytes.empty());
        bytes[by_pixel] += step_bytes.size();
        terminal.feed(step_bytes);
        expect_fitted(terminal, screen, l, 2);
      }
    }
    // The text and the dotted line beside the outlines in the same cells stay out.
    EXPECT_LT(bytes[1] * 10, bytes[0] * 9) << bytes[1] << " against " << bytes[0];
  }
}

// A sixel image of any size and colours shows every pixel in its colour; only the colours
// its pixels use get a register.
TEST(TerminalPicture, ASixelImageShowsEveryPixelAndDefinesOnlyItsColours) {
  struct Case {
    int width, height;
    std::size_t palette, used;  // colours in the palette, of them used
    int pattern;                // 0 noise, 1 vertical stripes, 2 horizontal stripes
  };
  const Case cases[] = {{1, 1, 1, 1, 0},  {7, 5, 3, 2, 0},   {33, 13, 6, 6, 0}, {18, 108, 4, 3, 1},
                        {9, 18, 5, 2, 1}, {64, 12, 3, 3, 2}, {40, 7, 8, 7, 0},  {5, 6, 2, 1, 1}};
  const Pixel colours[] = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF, 0x0000AA, 0xAA5500, 0x555555, 0xFFFF55};
  std::uint32_t state = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", " + std::to_string(c.used) +
                 " of " + std::to_string(c.palette) + " colours");
    IndexedPicture picture;
    picture.width = c.width;
    picture.height = c.height;
    picture.palette.assign(colours, colours + c.palette);
    picture.index.resize(std::size_t(c.width) * c.height);
    // The palette's last entries are used, its first (the border's place) may not be.
    std::vector<std::uint8_t> used;
    for (std::size_t k = c.palette - c.used; k < c.palette; ++k) used.push_back(std::uint8_t(k));
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        state = state * 1103515245u + 12345u;
        const std::size_t pick = c.pattern == 0 ? (state >> 16) : c.pattern == 1 ? std::size_t(x / 3)
                                                                                 : std::size_t(y / 2);
        picture.index[std::size_t(y) * c.width + x] = used[pick % used.size()];
      }
    // Every pixel drawn, or those of the first used colour left unset (and the last pixel
    // drawn whatever its colour) for a terminal that shows the cells' background there.
    for (const int unset : {-1, int(used.front())}) {
      SCOPED_TRACE(unset < 0 ? "every pixel drawn" : "one colour unset");
      const std::string bytes = sixel_image(picture, unset);
      std::size_t definitions = 0;
      for (std::size_t at = bytes.find(";2;"); at != std::string::npos; at = bytes.find(";2;", at + 1))
        ++definitions;
      const std::set<std::uint8_t> distinct(picture.index.begin(), picture.index.end());
      const bool last_unset = unset >= 0 && picture.index.back() == unset;
      EXPECT_EQ(definitions, distinct.size() - (unset >= 0 && distinct.count(std::uint8_t(unset))) + last_unset);
      // Drawn at a cell away from the corner, over a terminal with nothing shown, or one
      // that takes the cells whole over an older picture.
      const CellSize cell{10, 20};
      PictureTerminal terminal(12, 8, cell);
      const Pixel background = unset >= 0 ? sixel_colour(picture.palette[std::size_t(unset)]) : 0;
      if (unset < 0) {
        terminal.layer_sixel_pixels();
      } else {
        terminal.show_cell_background(background);
        terminal.feed("\x1B[1;1H\x1BP0;1q\"1;1;120;162#1;2;50;50;50#1" +
                      [] {
                        std::string bands;
                        for (int k = 0; k < 160 / 6 + 1; ++k) bands += "!120~-";
                        return bands;
                      }() +
                      "\x1B\\");
      }
      terminal.feed("\x1B[2;2H" + bytes);
      const Image seen = terminal.seen();
      const int cells_right = (c.width + cell.width - 1) / cell.width * cell.width;
      const int cells_below = (c.height + cell.height - 1) / cell.height * cell.height;
      int wrong = 0;
      for (int y = 0; y < seen.height; ++y)
        for (int x = 0; x < seen.width; ++x) {
          const int px = x - cell.width, py = y - cell.height;
          const bool inside = px >= 0 && py >= 0 && px < c.width && py < c.height;
          const bool in_cells = px >= 0 && py >= 0 && px < cells_right && py < cells_below;
          Pixel expected = inside ? sixel_colour(picture.at(px, py)) : PictureTerminal::unset;
          if (unset >= 0) {
            if (!in_cells) continue;  // the older picture, as it was
            if (!inside || picture.index[std::size_t(py) * c.width + px] == unset) expected = background;
          }
          if (seen.at(x, y) != expected && ++wrong <= 3)
            ADD_FAILURE() << "pixel " << px << "," << py << ": " << std::hex << seen.at(x, y) << " instead of "
                          << expected << std::dec;
        }
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST(TerminalPicture, ABorderChangeSendsTheWholePicture) {
  const PictureLayout layout = layout_picture(CellSize{10, 20});
  PictureWriter writer(GraphicsProtocol::kitty, false);
  Screen screen;
  draw_title_screen(screen);
  const std::string first = writer.update(screen, layout, 0, 0);
  screen.set_border(4);
  const std::string again = writer.update(screen, layout, 0, 0);
  EXPECT_NE(again.find("a=T"), std::string::npos);
  EXPECT_EQ(again.find("a=f"), std::string::npos);
  PictureTerminal terminal(80, 25, layout.cell);
  terminal.feed(first + again);
  EXPECT_EQ(terminal.images(), 1u);
  expect_shows(terminal, screen, layout, 0, 0, 0);
}

TEST(TerminalPicture, ThroughTmuxEveryKittyCommandIsWrapped) {
  const PictureLayout layout = layout_picture(CellSize{10, 20});
  PictureWriter writer(GraphicsProtocol::kitty, true);
  Screen screen;
  draw_title_screen(screen);
  std::string bytes = writer.update(screen, layout, 0, 0);
  bytes += writer.remove();
  // Outside the passthrough strings no APC may stand.
  std::size_t at = 0, strings = 0;
  while ((at = bytes.find("\x1BPtmux;", at)) != std::string::npos) {
    ++strings;
    // Inside, every escape is doubled, so the first lone ESC \ ends it.
    std::size_t k = at + 7;
    for (; k < bytes.size(); ++k)
      if (bytes[k] == '\x1B') {
        if (bytes[k + 1] == '\x1B') ++k;
        else break;
      }
    EXPECT_EQ(bytes.compare(k, 2, "\x1B\\"), 0);
    at = k + 2;
  }
  EXPECT_GE(strings, 3u);  // delete, place, delete
  for (std::size_t p = bytes.find("\x1B_G"); p != std::string::npos; p = bytes.find("\x1B_G", p + 1))
    EXPECT_EQ(bytes[p - 1], '\x1B') << "an APC outside the passthrough at " << p;
}

TEST(TerminalPicture, LayoutTakesTheLargestWholeScaleCentred) {
  struct Case {
    CellSize cell;
    bool keep_last_row_free;
    int scale, x, y;
  };
  for (const Case& c : std::vector<Case>{
           {{9, 18}, false, 2, 40, 25},   // 720 x 450
           {{10, 20}, false, 2, 80, 50},  // 800 x 500
           {{8, 16}, false, 2, 0, 0},     // 640 x 400: exactly
           {{8, 16}, true, 1, 160, 100},  // the last row free: one step less
           {{10, 20}, true, 2, 80, 50},   // it is free already
           {{12, 24}, true, 2, 160, 100}, // 960 x 600: 580 free rows take 400
           {{7, 14}, false, 1, 120, 75},
           {{20, 40}, false, 5, 0, 0},
           {{3, 7}, false, 0, 0, 0},      // too small cells: no picture
           // Cells as large as a terminal may claim: a few times the screen, centred.
           {{256, 256}, false, 6, 9280, 2600},
           {{256, 256}, true, 6, 9280, 2600},
           {{40, 80}, false, 6, 640, 400},
       }) {
    const PictureLayout l = layout_picture(c.cell, c.keep_last_row_free);
    SCOPED_TRACE(std::to_string(c.cell.width) + "x" + std::to_string(c.cell.height));
    EXPECT_EQ(l.scale, c.scale);
    if (l.scale == 0) continue;
    EXPECT_EQ(l.x, c.x);
    EXPECT_EQ(l.y, c.y);
    // Its cells hold it exactly.
    EXPECT_LE(l.first_column * c.cell.width, l.x);
    EXPECT_GE((l.first_column + l.columns) * c.cell.width, l.x + 320 * l.scale);
    EXPECT_LT((l.first_column + l.columns - 1) * c.cell.width, l.x + 320 * l.scale);
    EXPECT_LE(l.first_row * c.cell.height, l.y);
    EXPECT_LT((l.first_row + l.rows - 1) * c.cell.height, l.y + 200 * l.scale);
    if (c.keep_last_row_free) {
      EXPECT_LE(l.first_row + l.rows, 24);
    }
  }
}

TEST(TerminalPicture, ChangedRectanglesCoverTheChangeAndLittleElse) {
  const PictureLayout l = layout_picture(CellSize{10, 20});  // dots at 80, 50, scale 2
  Screen screen;
  screen.set_mode(1);
  const Image before = screen_dots(screen);
  // One dot at 0, 0: pixels 80..81, 50..51 within the area: cell 8, 2 of the area, which
  // is the picture's first cell (column 8, row 2).
  screen.draw_line(0, 0, 0, 0, 3);
  auto rects = changed_rectangles(before, screen_dots(screen), l);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0], (CellRect{0, 0, 1, 1, 2, 12}));
  // An outline: its top and bottom rows and its sides, the sides one rectangle each.
  const Image with_dot = screen_dots(screen);
  screen.draw_box(5, 5, 314, 58, 2);
  rects = changed_rectangles(with_dot, screen_dots(screen), l);
  ASSERT_EQ(rects.size(), 4u);
  EXPECT_EQ(rects[0], (CellRect{1, 1, 62, 1, 620, 20}));  // the top, the sides' tops below it
  EXPECT_EQ(rects[1], (CellRect{1, 2, 1, 4, 2, 80}));
  EXPECT_EQ(rects[2], (CellRect{62, 2, 1, 4, 10, 80}));
  EXPECT_EQ(rects[3], (CellRect{1, 6, 62, 1, 620, 8}));
  EXPECT_TRUE(changed_rectangles(before, before, l).empty());
}

// What a program writes to its terminal within `time`.
std::string read_for(testing::PtyChild& child, std::chrono::milliseconds time) {
  std::string bytes;
  const auto end = std::chrono::steady_clock::now() + time;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd poll_fd{child.master(), POLLIN, 0};
    if (::poll(&poll_fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[65536];
    const ssize_t n = ::read(child.master(), buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

testing::PtyOptions demo_in_terminal(const char* graphics) {
  testing::PtyOptions options;
  options.args = {"graphics"};
  options.env = testing::environment_without_settings();
  options.env["TERM"] = "xterm-256color";
  options.env["PCCON_DISPLAY"] = "terminal";
  options.env["PCCON_SOUND"] = "off";
  options.env["PCCON_GRAPHICS"] = graphics;
  return options;
}

// The demo's graphics screen in a pseudo-terminal, with each protocol asked for: its whole
// output decoded shows the dots its headless run reports, and the way out removes the
// kitty picture.
TEST(TerminalPicture, TheProgramsOwnOutputShowsItsDots) {
  RunOptions headless;
  headless.args = {"graphics"};
  headless.keys = "<snap>";
  const auto expected = run_headless("pccon_demo", headless);
  ASSERT_FALSE(expected.snapshots.empty()) << expected.err;
  const testing::Snapshot& snapshot = expected.snapshots[0];
  ASSERT_EQ(snapshot.mode, 1);

  std::size_t sixel_bytes = 0;
  for (const Protocol& p : protocols) {
    if (p.by_pixel) continue;  // xterm is known by its answer, which this test does not give
    SCOPED_TRACE(p.name);
    testing::PtyOptions options = demo_in_terminal(p.protocol == GraphicsProtocol::kitty ? "kitty" : "sixel");
    // mlterm names itself in its environment.
    if (p.border_unset) options.env["MLTERM"] = "3.9.0";
    testing::PtyChild child("pccon_demo", options);
    // No answers to the queries: the display waits its 200 ms and takes a cell of 10 x 20.
    const std::string shown = read_for(child, std::chrono::milliseconds(1500));
    PictureTerminal terminal(80, 25, fallback_cell_size, true);
    p.set_up(terminal, pc_palette[snapshot.border & 15]);
    if (p.protocol == GraphicsProtocol::sixel && !p.border_unset) sixel_bytes = shown.size();
    if (p.border_unset) {
      EXPECT_LT(shown.size(), sixel_bytes) << "the border's pixels were sent";
    }
    terminal.feed(shown);
    const PictureLayout layout = layout_picture(fallback_cell_size);
    expect_dots(
        terminal, [&](int x, int y) { return graphics_rgb(snapshot.pixel(x, y)); },
        pc_palette[snapshot.border & 15], layout, 0, 0, p.tolerance);
    if (p.protocol == GraphicsProtocol::kitty) {
      EXPECT_EQ(terminal.images(), 1u);
    }

    child.send("x");
    terminal.feed(read_for(child, std::chrono::milliseconds(700)));
    const auto ended = child.wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(5));
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->status(), 0);
    EXPECT_EQ(terminal.images(), 0u) << "the picture stayed";
  }
}

// kitty's default window (71 x 20) and a sixel terminal at 80 x 24: the demo's text screen
// as a picture over its place, no notice, and keys are taken.
TEST(TerminalPicture, TheTextScreenAsAPictureInSmallTerminals) {
  struct Case {
    const Protocol& protocol;
    int columns, rows;
  };
  for (const Case& c : {Case{protocols[0], 71, 20}, Case{protocols[1], 80, 24}}) {
    SCOPED_TRACE(c.protocol.name);
    testing::PtyOptions options = demo_in_terminal(c.protocol.name);
    options.args = {"text"};
    options.columns = c.columns;
    options.rows = c.rows;
    testing::PtyChild child("pccon_demo", options);
    const std::string shown = read_for(child, std::chrono::milliseconds(1500));
    PictureTerminal terminal(c.columns, c.rows, fallback_cell_size, true);
    terminal.feed(shown);
    EXPECT_EQ(shown.find("vergr"), std::string::npos) << "no notice";
    const FittedLayout l = fit_picture(fallback_cell_size, c.columns, c.rows,
                                       c.protocol.protocol == GraphicsProtocol::sixel);
    ASSERT_TRUE(l.valid());
    // The picture covers its place, in the demo's colours (its table of 16 on 8).
    const Image seen = terminal.seen();
    std::set<Pixel> colours;
    int unset = 0;
    for (int y = l.y; y < l.y + l.height; ++y)
      for (int x = l.x; x < l.x + l.width; ++x) {
        const Pixel got = seen.at(l.first_column * l.cell.width + x, l.first_row * l.cell.height + y);
        if (got == PictureTerminal::unset) ++unset;
        else colours.insert(got);
      }
    EXPECT_EQ(unset, 0);
    EXPECT_GE(colours.size(), 12u);
    if (c.protocol.protocol == GraphicsProtocol::kitty) {
      EXPECT_EQ(terminal.images(), 1u);
    }
    child.send("x");
    // Read on while waiting: the blinking text keeps the picture changing.
    std::optional<testing::Ended> ended;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
      read_for(child, std::chrono::milliseconds(100));
      ended = child.reap(false);
    }
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->status(), 0) << "the key was taken";
  }
}

// A suspend takes the kitty picture away and the resumption brings it whole again; a
// termination signal takes it away too.
TEST(TerminalPicture, KittyPicturesGoOnEverySignalPathThatGivesTheTerminalBack) {
  testing::PtyChild child("pccon_demo", demo_in_terminal("kitty"));
  PictureTerminal terminal(80, 25, fallback_cell_size, true);
  terminal.feed(read_for(child, std::chrono::milliseconds(1200)));
  ASSERT_EQ(terminal.images(), 1u);
  // (The program's process group has no shell: the kernel does not stop it, so it
  // resumes at once; the continue signal follows later, as it would discard a stop
  // signal still pending.)
  // The picture is deleted before the alternate screen is left.
  const auto deleted_before_leaving = [](const std::string& bytes) {
    const std::size_t leave = bytes.find("\x1B[?1049l");
    const std::size_t deletion = bytes.find("a=d,");
    return leave != std::string::npos && deletion < leave;
  };
  ::kill(child.pid(), SIGTSTP);
  std::string bytes = read_for(child, std::chrono::milliseconds(300));
  ::kill(child.pid(), SIGCONT);
  bytes += read_for(child, std::chrono::milliseconds(500));
  terminal.feed(bytes);
  EXPECT_TRUE(deleted_before_leaving(bytes)) << "the picture stayed while suspended";
  EXPECT_EQ(terminal.images(), 1u) << "no picture after the resumption";
  ::kill(child.pid(), SIGTERM);
  bytes = read_for(child, std::chrono::milliseconds(700));
  terminal.feed(bytes);
  EXPECT_TRUE(deleted_before_leaving(bytes));
  EXPECT_EQ(terminal.images(), 0u) << "the picture stayed after SIGTERM";
  const auto ended = child.wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(5));
  ASSERT_TRUE(ended.has_value());
}

}  // namespace
}  // namespace pccon::terminal
