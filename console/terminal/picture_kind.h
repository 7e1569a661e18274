// The two small facts the pictures of the graphics mode are made for, decided by the probe
// (probe.h) and used by the picture writer (picture.h): how the terminal is sent pictures,
// and how large its cells are in pixels.
#pragma once

namespace pccon::terminal {

enum class GraphicsProtocol { cells, kitty, sixel };

struct CellSize {
  int width = 0, height = 0;  // pixels
  bool operator==(const CellSize&) const = default;
};
inline constexpr CellSize fallback_cell_size{10, 20};

}  // namespace pccon::terminal
