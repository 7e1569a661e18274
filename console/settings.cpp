/*
 * Turns the environment into a Settings value in two passes: entries starting with PCCON_ are
 * first copied into the map `all`, then known names are looked up there and stored, some through a
 * parser that checks the text. An absent name leaves its default or an empty optional. The first
 * bad value throws SettingError, so a caller gets complete settings or none. Unknown PCCON_ names
 * are not reported but stay in `all`.
 */
#include "settings.h"

#include <charconv>
#include <cstring>

namespace pccon {

namespace {

std::uint32_t parse_seed(const std::string& text) {
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  // from_chars takes no leading space or plus sign. "12x" stops at the x, so rest != end, and
  // 4294967296 overflows 32 bits and sets error; both are refused.
  const auto [rest, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || rest != end)
    throw SettingError("PCCON_SEED must be a decimal unsigned integer, not \"" + text + "\"");
  return value;
}

DisplayChoice parse_display(const std::string& text) {
  if (text == "auto") return DisplayChoice::automatic;
  if (text == "headless") return DisplayChoice::headless;
  if (text == "terminal") return DisplayChoice::terminal;
  if (text == "window") return DisplayChoice::window;
  throw SettingError("PCCON_DISPLAY must be auto, headless, terminal or window, not \"" + text +
                     "\"");
}

double parse_seconds(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [rest, error] = std::from_chars(text.data(), end, value);
  // The range is tested in the negative so that "nan", which from_chars accepts, fails it too;
  // "inf" fails the upper bound.
  if (text.empty() || error != std::errc() || rest != end || !(value > 0 && value <= 3600))
    throw SettingError("PCCON_PRINTER_TIMEOUT must be a number of seconds from 0 to 3600, not \"" +
                       text + "\"");
  return value;
}

bool parse_sound(const std::string& text) {
  if (text == "off") return false;
  // An empty value counts as on, while parse_display and parse_graphics refuse one.
  if (text == "on" || text == "auto" || text.empty()) return true;
  throw SettingError("PCCON_SOUND must be on or off, not \"" + text + "\"");
}

GraphicsChoice parse_graphics(const std::string& text) {
  if (text == "auto") return GraphicsChoice::automatic;
  if (text == "kitty") return GraphicsChoice::kitty;
  if (text == "sixel") return GraphicsChoice::sixel;
  if (text == "cells") return GraphicsChoice::cells;
  throw SettingError("PCCON_GRAPHICS must be auto, kitty, sixel or cells, not \"" + text + "\"");
}

}  // namespace

Settings read_settings(char** environment) {
  Settings s;
  for (char** entry = environment; entry && *entry; ++entry) {
    const char* text = *entry;
    if (std::strncmp(text, "PCCON_", 6) != 0) continue;
    const char* equals = std::strchr(text, '=');
    if (!equals) continue;
    // The split is at the first equals sign, so PCCON_KEYS=a=b gives the value a=b; emplace keeps
    // the first of duplicate names.
    s.all.emplace(std::string(text, equals), std::string(equals + 1));
  }
  if (auto v = s.find("PCCON_DISPLAY")) s.display = parse_display(*v);
  if (auto v = s.find("PCCON_SEED")) s.seed = parse_seed(*v);
  if (auto v = s.find("PCCON_KEYS")) s.keys = *v;
  if (auto v = s.find("PCCON_KEYS_FILE")) s.keys_file = *v;
  if (auto v = s.find("PCCON_DUMP")) s.dump = *v;
  if (auto v = s.find("PCCON_PNG")) s.png = *v;
  if (auto v = s.find("PCCON_TONES")) s.tones = *v;
  if (auto v = s.find("PCCON_WAV")) s.wav = *v;
  if (auto v = s.find("PCCON_PRINTER")) s.printer = *v;
  if (auto v = s.find("PCCON_SOUND")) s.sound = parse_sound(*v);
  if (auto v = s.find("PCCON_GRAPHICS")) s.graphics = parse_graphics(*v);
  if (auto v = s.find("PCCON_PRINTER_TIMEOUT")) s.printer_timeout = parse_seconds(*v);
  if (s.keys && s.keys_file)
    throw SettingError("PCCON_KEYS and PCCON_KEYS_FILE cannot both be set");
  // keys and printer are not in this list, so those two may be empty.
  for (const auto* path : {&s.dump, &s.png, &s.tones, &s.wav, &s.keys_file})
    if (*path && (*path)->empty()) throw SettingError("a PCCON_ path setting is empty");
  return s;
}

}  // namespace pccon
