// The PCCON_ settings: they configure the platform (display, keyboard, speaker,
// printer), never what a program does. All of them are read and checked here, before a
// program starts and whatever display it runs on; the displays take typed values.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/cp437.h"

namespace pccon {

class SettingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class DisplayChoice { automatic, headless, terminal, window };

// PCCON_COLOURS: the terminal's colours; automatic is what the terminal tells.
enum class ColourChoice { automatic, truecolor, palette256, ansi16, none };
// PCCON_BLOCKS: the block characters the terminal draws graphics with.
enum class BlockChoice { automatic, quadrants, sextants, octants };
// PCCON_GRAPHICS: how the terminal shows the graphics mode: as a picture (the kitty
// graphics protocol or sixel) or in block characters; automatic takes the best it offers.
enum class GraphicsChoice { automatic, kitty, sixel, cells };

// PCCON_PRINTER: where the printer's bytes go.
struct PrinterDestination {
  enum class Kind { file, device, spooler };
  Kind kind = Kind::file;
  std::string path;                  // file and device
  std::optional<std::string> queue;  // spooler: none is its default queue
  bool raw = false;                  // spooler: the bytes unchanged, as a raw job
};

// How long a printer device may take no bytes before printing fails with error 24.
inline constexpr std::chrono::milliseconds default_printer_answer_time{10000};
// The answer times PCCON_PRINTER_TIMEOUT may set, in seconds.
inline constexpr double shortest_printer_timeout_seconds = 0.1;
inline constexpr double longest_printer_timeout_seconds = 3600;

struct Settings {
  DisplayChoice display = DisplayChoice::automatic;  // PCCON_DISPLAY
  std::optional<std::uint32_t> seed;                  // PCCON_SEED
  // Headless.
  std::optional<std::string> keys;       // PCCON_KEYS
  std::optional<std::string> keys_file;  // PCCON_KEYS_FILE ("-" is standard input)
  std::optional<std::string> dump;       // PCCON_DUMP
  std::optional<std::string> png;        // PCCON_PNG (a folder)
  // Speaker.
  bool sound = true;                     // PCCON_SOUND=off silences the speaker
  std::optional<std::string> tones;      // PCCON_TONES
  std::optional<std::string> wav;        // PCCON_WAV
  // Text files.
  TextEncoding text = TextEncoding::automatic;  // PCCON_TEXT
  // Printer.
  std::optional<PrinterDestination> printer;  // PCCON_PRINTER; none: the spooler's default
  std::chrono::milliseconds printer_answer_time = default_printer_answer_time;  // PCCON_PRINTER_TIMEOUT
  // Terminal.
  ColourChoice colours = ColourChoice::automatic;  // PCCON_COLOURS
  BlockChoice blocks = BlockChoice::automatic;     // PCCON_BLOCKS
  GraphicsChoice graphics = GraphicsChoice::automatic;  // PCCON_GRAPHICS
  // Window.
  bool four_by_three = true;  // PCCON_ASPECT: 4:3, or square dots
  bool full_screen = false;   // PCCON_FULLSCREEN
};

// Reads the settings from the environment; a malformed value throws SettingError with a
// message that names the setting and what it accepts.
Settings read_settings(char** environment);

// A PCCON_PRINTER value: "file:PATH", "device:PATH", "lp", "lp:QUEUE", "lp-raw" or
// "lp-raw:QUEUE".
PrinterDestination parse_printer_destination(std::string_view setting);

}  // namespace pccon
