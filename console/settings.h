// The PCCON_ settings: they configure the platform (display, keyboard, speaker,
// printer), never what a program does.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace pccon {

class SettingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class DisplayChoice { automatic, headless, terminal, window };

// How the terminal shows the graphics mode: as a picture (the kitty graphics protocol or
// sixel) or in block characters; `automatic` takes the best the terminal offers.
enum class GraphicsChoice { automatic, kitty, sixel, cells };

struct Settings {
  DisplayChoice display = DisplayChoice::automatic;
  std::optional<std::uint32_t> seed;
  std::optional<std::string> keys;       // PCCON_KEYS
  std::optional<std::string> keys_file;  // PCCON_KEYS_FILE ("-" is standard input)
  std::optional<std::string> dump;       // PCCON_DUMP
  std::optional<std::string> png;        // PCCON_PNG (a folder)
  std::optional<std::string> tones;      // PCCON_TONES
  std::optional<std::string> wav;        // PCCON_WAV
  std::optional<std::string> printer;    // PCCON_PRINTER
  std::optional<double> printer_timeout; // PCCON_PRINTER_TIMEOUT, seconds a device may not answer
  bool sound = true;                     // PCCON_SOUND=off silences the speaker
  GraphicsChoice graphics = GraphicsChoice::automatic;  // PCCON_GRAPHICS
  std::map<std::string, std::string> all;  // every PCCON_ variable, for the displays' own

  const std::string* find(const std::string& name) const {
    auto it = all.find(name);
    return it == all.end() ? nullptr : &it->second;
  }
};

// Reads the settings from the environment; a malformed value throws SettingError.
Settings read_settings(char** environment);

}  // namespace pccon
