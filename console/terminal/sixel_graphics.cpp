// Sixel images: bands of six pixel rows, each colour of a band as a row of characters
// (63 plus the six bits of its column), runs of one character as "!count"; a band's first
// colour over its whole width, the others over it in the order that writes the fewest
// bytes. Every pixel of the image is drawn (the terminal can then drop what an image
// covers wholly).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "terminal/picture.h"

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

// A band of six pixel rows, written colour after colour, each over what the ones before
// painted: the first colour fills the whole band, and each later one may also paint pixels
// of the colours after it (they cover those again), so that its runs are long. The order of
// the colours is the one that writes the fewest bytes (of every order for up to four
// colours, else the commonest first).
class BandEncoder {
 public:
  BandEncoder(std::size_t colours, std::size_t width)
      : colours_(colours), width_(width), bits_(colours * width), later_(width) {}

  // The band's encoding into `out`, after `chosen` was the colour chosen last; gives the
  // colour chosen at its end.
  std::size_t encode(const std::uint8_t* index, int rows, std::size_t chosen, std::string& out) {
    rows_ = rows;
    std::fill(bits_.begin(), bits_.end(), std::uint8_t{0});
    count_.assign(colours_, 0);
    for (int r = 0; r < rows; ++r) {
      const std::uint8_t* in = index + std::size_t(r) * width_;
      for (std::size_t x = 0; x < width_; ++x) {
        bits_[std::size_t(in[x]) * width_ + x] |= static_cast<std::uint8_t>(1u << r);
        ++count_[in[x]];
      }
    }
    present_.clear();
    for (std::size_t k = 0; k < colours_; ++k)
      if (count_[k] > 0) present_.push_back(k);
    std::sort(present_.begin(), present_.end(),
              [this](std::size_t a, std::size_t b) { return count_[a] > count_[b]; });
    order_ = present_;
    if (present_.size() <= 4) {
      // Every order; the shortest wins (the first of equals: the commonest first).
      std::vector<std::size_t> order = present_, best = present_;
      std::size_t best_size = SIZE_MAX;
      std::sort(order.begin(), order.end());
      do {
        write(order, chosen, trial_);
        if (trial_.size() < best_size) {
          best_size = trial_.size();
          best = order;
        }
      } while (std::next_permutation(order.begin(), order.end()));
      order_ = best;
    }
    write(order_, chosen, out);
    return order_.back();
  }

 private:
  void write(const std::vector<std::size_t>& order, std::size_t chosen, std::string& out) {
    out.clear();
    if (order.front() != chosen) {
      out += '#';
      out += std::to_string(order.front() + 1);
    }
    const std::uint8_t full = static_cast<std::uint8_t>((1u << rows_) - 1);
    std::fill(later_.begin(), later_.end(), std::uint8_t{0});
    // later_: the pixels of the colours after the one written, filled from the last.
    std::vector<std::uint8_t>& later = later_;
    for (std::size_t i = order.size(); i-- > 1;) {
      const std::uint8_t* own = &bits_[order[i] * width_];
      for (std::size_t x = 0; x < width_; ++x) later[x] |= own[x];
    }
    // The first colour over the whole band.
    put_run(out, static_cast<char>(63 + full), static_cast<int>(width_));
    for (std::size_t i = 1; i < order.size(); ++i) {
      const std::uint8_t* own = &bits_[order[i] * width_];
      // later_ now holds this colour and the ones after it; take this one's out.
      if (i > 1) {
        const std::uint8_t* before = &bits_[order[i - 1] * width_];
        for (std::size_t x = 0; x < width_; ++x) later[x] &= static_cast<std::uint8_t>(~before[x]);
      }
      out += '$';
      out += '#';
      out += std::to_string(order[i] + 1);
      // The last pixels this colour has none of are left out.
      std::size_t end = width_;
      while (end > 0 && own[end - 1] == 0) --end;
      // A column may take any value from its own pixels up to those and the later
      // colours' (later_ includes its own): runs go on as long as the value fits.
      const auto fits = [&](std::size_t x, std::uint8_t v) {
        return (own[x] & ~v) == 0 && (v & ~later[x]) == 0;
      };
      for (std::size_t x = 0; x < end;) {
        const std::uint8_t candidates[2] = {own[x], later[x]};
        std::size_t best_run = 0;
        std::uint8_t best_value = own[x];
        for (std::uint8_t v : candidates) {
          std::size_t run = 1;
          while (x + run < end && fits(x + run, v)) ++run;
          if (run > best_run) {
            best_run = run;
            best_value = v;
          }
        }
        put_run(out, static_cast<char>(63 + best_value), static_cast<int>(best_run));
        x += best_run;
      }
    }
  }

  std::size_t colours_, width_;
  int rows_ = 0;
  std::vector<std::uint8_t> bits_;  // per colour, per column: its pixels of the band
  std::vector<std::uint8_t> later_;
  std::vector<int> count_;
  std::vector<std::size_t> present_, order_;
  std::string trial_;
};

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
  const std::size_t width = static_cast<std::size_t>(picture.width);
  BandEncoder encoder(colours, width);
  // Bands met before (a vertical edge repeats its band), written again as they were when
  // the same colour was chosen before them.
  struct Written {
    std::string pixels;
    std::size_t chosen;
    std::string band;
    std::size_t last;
  };
  std::vector<Written> written;
  std::string pixels;
  std::size_t chosen = colours;  // a colour stays chosen from band to band
  for (int top = 0; top < picture.height; top += 6) {
    const int rows = std::min(6, picture.height - top);
    const std::uint8_t* band = &picture.index[std::size_t(top) * width];
    pixels.assign(reinterpret_cast<const char*>(band), std::size_t(rows) * width);
    auto known = std::find_if(written.begin(), written.end(), [&](const Written& w) {
      return w.chosen == chosen && w.pixels == pixels;
    });
    if (known == written.end()) {
      if (written.size() >= 4) written.erase(written.begin());
      Written w{pixels, chosen, {}, 0};
      w.last = encoder.encode(band, rows, chosen, w.band);
      written.push_back(std::move(w));
      known = written.end() - 1;
    }
    out += known->band;
    chosen = known->last;
    if (top + 6 < picture.height) out += '-';
  }
  out += "\x1B\\";
  return out;
}

}  // namespace pccon::terminal
