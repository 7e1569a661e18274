// Sixel images: bands of six pixel rows, each colour of a band as a row of characters
// (63 plus the six bits of its column), runs of one character as "!count"; a band's first
// colour over its whole width, the others over it in the order that writes the fewest
// bytes, counting the colour choices between the bands; registers only for the colours
// used. Every pixel of the image is drawn (the terminal can then drop what an image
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
// of the colours after it (they cover those again), so that its runs are long. Every order
// of the colours is tried for up to four colours (else the commonest first); of those that
// begin and end with the same colours the shortest is kept, as the image chooses among
// them band by band (see sixel_image).
class BandEncoder {
 public:
  // One way to write a band: its first and last colours written, and its bytes without
  // the choice of the first colour (a band of only the colour left unset: the unset colour,
  // no bytes).
  struct Candidate {
    std::size_t first, last;
    std::string bytes;
  };

  BandEncoder(std::size_t colours, std::size_t width)
      : colours_(colours), width_(width), bits_(colours * width), later_(width) {}

  // The ways to write the band at `index` of `rows` rows, into `out`.
  void encode(const std::uint8_t* index, int rows, std::vector<Candidate>& out) {
    rows_ = rows;
    out.clear();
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
      if (count_[k] > 0 && k != unset_) present_.push_back(k);
    // The colour left unset goes first and is not written: the others paint over it.
    const bool with_unset = unset_ < colours_ && count_[unset_] > 0;
    if (present_.empty()) {
      out.push_back({unset_, unset_, {}});  // nothing to write
      return;
    }
    std::sort(present_.begin(), present_.end(),
              [this](std::size_t a, std::size_t b) { return count_[a] > count_[b]; });
    const auto try_order = [&](const std::vector<std::size_t>& order) {
      order_.assign(with_unset ? 1 : 0, unset_);
      order_.insert(order_.end(), order.begin(), order.end());
      write(order_, trial_);
      const auto same_ends = std::find_if(out.begin(), out.end(), [&](const Candidate& c) {
        return c.first == order.front() && c.last == order.back();
      });
      if (same_ends == out.end()) out.push_back({order.front(), order.back(), trial_});
      else if (trial_.size() < same_ends->bytes.size()) same_ends->bytes = trial_;
    };
    if (present_.size() > 4) {
      try_order(present_);
      return;
    }
    // Every order; of those with the same ends the shortest (the first of equals).
    std::vector<std::size_t> order = present_;
    std::sort(order.begin(), order.end());
    do try_order(order);
    while (std::next_permutation(order.begin(), order.end()));
  }

  // The palette colour left unset (none: every pixel is drawn).
  void leave_unset(std::size_t k) { unset_ = k; }
  // The register of each palette colour.
  void number_registers(const std::vector<std::size_t>& registers) { registers_ = registers; }

 private:
  void write(const std::vector<std::size_t>& order, std::string& out) {
    out.clear();
    const std::uint8_t full = static_cast<std::uint8_t>((1u << rows_) - 1);
    std::fill(later_.begin(), later_.end(), std::uint8_t{0});
    // later_: the pixels of the colours after the one written, filled from the last.
    std::vector<std::uint8_t>& later = later_;
    for (std::size_t i = order.size(); i-- > 1;) {
      const std::uint8_t* own = &bits_[order[i] * width_];
      for (std::size_t x = 0; x < width_; ++x) later[x] |= own[x];
    }
    // The first colour over the whole band, unless it is left unset.
    const bool first_unset = order.front() == unset_;
    if (!first_unset) put_run(out, static_cast<char>(63 + full), static_cast<int>(width_));
    for (std::size_t i = 1; i < order.size(); ++i) {
      const std::uint8_t* own = &bits_[order[i] * width_];
      // later_ now holds this colour and the ones after it; take this one's out.
      if (i > 1) {
        const std::uint8_t* before = &bits_[order[i - 1] * width_];
        for (std::size_t x = 0; x < width_; ++x) later[x] &= static_cast<std::uint8_t>(~before[x]);
      }
      // The first colour written is chosen before the band (see sixel_image).
      if (i > 1 || !first_unset) {
        out += '$';
        out += '#';
        out += std::to_string(registers_[order[i]]);
      }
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
  std::vector<std::size_t> registers_;
  std::size_t unset_ = SIZE_MAX;
  std::string trial_;
};

}  // namespace

pccon::Rgb sixel_colour(pccon::Rgb colour) {
  const auto back = [](int p) { return static_cast<pccon::Rgb>((p * 255 + 50) / 100); };
  return (back(percent(int(colour >> 16) & 0xFF)) << 16) |
         (back(percent(int(colour >> 8) & 0xFF)) << 8) | back(percent(int(colour) & 0xFF));
}

std::string sixel_image(const IndexedPicture& picture, int unset) {
  if (unset >= 0 && !picture.index.empty() && picture.index.back() == unset) {
    // The last pixel is drawn whatever its colour: some terminals (mlterm) size an image
    // by the pixels it draws. It takes a register of its own in the unset colour (where
    // the palette has no room for one, every pixel is drawn).
    if (picture.palette.size() >= 256) return sixel_image(picture, -1);
    IndexedPicture drawn = picture;
    drawn.palette.push_back(picture.palette[std::size_t(unset)]);
    drawn.index.back() = static_cast<std::uint8_t>(drawn.palette.size() - 1);
    return sixel_image(drawn, unset);
  }
  const std::size_t colours = picture.palette.size();
  const std::size_t width = static_cast<std::size_t>(picture.width);
  // Only the colours the pixels use get a register: 1, 2, ... in the palette's order.
  std::vector<char> used(colours, 0);
  for (const std::uint8_t k : picture.index) used[k] = 1;
  if (unset >= 0 && std::size_t(unset) < colours) used[std::size_t(unset)] = 0;
  std::vector<std::size_t> registers(colours, 0);
  // P2 = 1: pixels the image leaves unset keep what is beneath.
  std::string out = "\x1BP0;1q\"1;1;" + std::to_string(picture.width) + ';' +
                    std::to_string(picture.height);
  // The colour registers in percent of red, green and blue.
  for (std::size_t k = 0, next = 1; k < colours; ++k) {
    if (!used[k]) continue;
    registers[k] = next++;
    const pccon::Rgb c = picture.palette[k];
    out += '#' + std::to_string(registers[k]) + ";2;" + std::to_string(percent(int(c >> 16) & 0xFF)) + ';' +
           std::to_string(percent(int(c >> 8) & 0xFF)) + ';' + std::to_string(percent(int(c) & 0xFF));
  }
  BandEncoder encoder(colours, width);
  encoder.number_registers(registers);
  if (unset >= 0) encoder.leave_unset(std::size_t(unset));
  // The ways to write each band; bands met before (a vertical edge repeats its band) are
  // not encoded again.
  struct Band {
    std::string pixels;
    std::vector<BandEncoder::Candidate> ways;
  };
  std::vector<Band> bands;
  std::vector<std::size_t> band_of;  // each band of the image: its entry in `bands`
  std::string pixels;
  for (int top = 0; top < picture.height; top += 6) {
    const int rows = std::min(6, picture.height - top);
    const std::uint8_t* band = &picture.index[std::size_t(top) * width];
    pixels.assign(reinterpret_cast<const char*>(band), std::size_t(rows) * width);
    auto known = std::find_if(bands.begin(), bands.end(), [&](const Band& b) { return b.pixels == pixels; });
    if (known == bands.end()) {
      bands.push_back({pixels, {}});
      encoder.encode(band, rows, bands.back().ways);
      known = bands.end() - 1;
    }
    band_of.push_back(std::size_t(known - bands.begin()));
  }
  // A colour stays chosen from one band to the next: the way of each band is chosen for
  // the fewest bytes in all, by the colour chosen at each band's end (the shortest bytes
  // up to each band for each such colour; `colours`: none chosen yet).
  const auto choice = [&](std::size_t colour) { return 1 + std::to_string(registers[colour]).size(); };
  constexpr std::size_t unreached = SIZE_MAX;
  const std::size_t none = colours;
  std::vector<std::size_t> cost(colours + 1, unreached), next_cost(colours + 1);
  cost[none] = 0;
  struct Step {
    std::size_t from, way;  // the colour chosen before, the way taken
  };
  std::vector<std::vector<Step>> steps(band_of.size(), std::vector<Step>(colours + 1, Step{none, 0}));
  for (std::size_t b = 0; b < band_of.size(); ++b) {
    std::fill(next_cost.begin(), next_cost.end(), unreached);
    const std::vector<BandEncoder::Candidate>& ways = bands[band_of[b]].ways;
    for (std::size_t from = 0; from <= colours; ++from) {
      if (cost[from] == unreached) continue;
      for (std::size_t w = 0; w < ways.size(); ++w) {
        const BandEncoder::Candidate& way = ways[w];
        const bool empty = way.bytes.empty();
        const std::size_t to = empty ? from : way.last;
        const std::size_t total =
            cost[from] + way.bytes.size() + (empty || from == way.first ? 0 : choice(way.first));
        if (total < next_cost[to]) {
          next_cost[to] = total;
          steps[b][to] = {from, w};
        }
      }
    }
    std::swap(cost, next_cost);
  }
  std::size_t last = std::size_t(std::min_element(cost.begin(), cost.end()) - cost.begin());
  std::vector<std::size_t> taken(band_of.size());
  for (std::size_t b = band_of.size(); b-- > 0;) {
    taken[b] = steps[b][last].way;
    last = steps[b][last].from;
  }
  std::size_t chosen = none;
  for (std::size_t b = 0; b < band_of.size(); ++b) {
    const BandEncoder::Candidate& way = bands[band_of[b]].ways[taken[b]];
    if (!way.bytes.empty()) {
      if (way.first != chosen) {
        out += '#';
        out += std::to_string(registers[way.first]);
      }
      out += way.bytes;
      chosen = way.last;
    }
    if (b + 1 < band_of.size()) out += '-';
  }
  out += "\x1B\\";
  return out;
}

}  // namespace pccon::terminal
