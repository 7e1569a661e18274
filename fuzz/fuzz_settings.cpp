// The settings on arbitrary environments: every PCCON_ value is either taken or refused
// with a SettingError whose message shows no control byte (the message goes to a
// terminal); the printer destination parser gives only destinations that can be used.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "core/settings.h"

namespace {

constexpr const char* names[] = {
    "PCCON_DISPLAY", "PCCON_SEED",    "PCCON_KEYS",       "PCCON_KEYS_FILE",       "PCCON_DUMP",
    "PCCON_PNG",     "PCCON_TONES",   "PCCON_WAV",        "PCCON_SOUND",           "PCCON_PRINTER",
    "PCCON_PRINTER_TIMEOUT",          "PCCON_COLOURS",    "PCCON_BLOCKS",          "PCCON_ASPECT",
    "PCCON_FULLSCREEN",               "PCCON_",           "PCCON_OTHER",           "HOME",
    "PCCON_TEXT",    "PCCON_GRAPHICS", "PCCON_COLORS",    "PCCON_display",
};

// A message shown on a terminal: printable UTF-8 text only (no C0 or DEL byte, no C1
// control as UTF-8).
bool printable(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return false;
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return false;
    }
  }
  return true;
}

void check_destination(const pccon::PrinterDestination& d) {
  using Kind = pccon::PrinterDestination::Kind;
  if (d.kind == Kind::spooler) {
    if (d.queue) {
      FUZZ_CHECK(!d.queue->empty());
      FUZZ_CHECK((*d.queue)[0] != '-');  // never an option of lp
      FUZZ_CHECK(d.queue->find('\0') == std::string::npos);
      FUZZ_CHECK(d.queue->find('\n') == std::string::npos);
    }
  } else {
    FUZZ_CHECK(!d.path.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The whole input as one PCCON_PRINTER value.
  try {
    check_destination(pccon::parse_printer_destination(input));
  } catch (const pccon::SettingError& e) {
    FUZZ_CHECK(printable(e.what()));
  }

  // Entries separated by NUL; the first byte of each picks its name.
  std::vector<std::string> entries;
  std::size_t at = 0;
  while (at < input.size()) {
    std::size_t end = input.find('\0', at);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view entry = input.substr(at, end - at);
    if (!entry.empty()) {
      const auto pick = static_cast<unsigned char>(entry[0]);
      entries.push_back(std::string(names[pick % std::size(names)]) + "=" +
                        std::string(entry.substr(1)));
    }
    at = end + 1;
  }
  std::vector<char*> environment;
  for (auto& e : entries) environment.push_back(e.data());
  environment.push_back(nullptr);
  try {
    const pccon::Settings s = pccon::read_settings(environment.data());
    FUZZ_CHECK(!(s.keys && s.keys_file));
    FUZZ_CHECK(s.printer_answer_time.count() >= 100);
    FUZZ_CHECK(s.printer_answer_time.count() <= 3600 * 1000);
    for (const auto* path : {&s.dump, &s.png, &s.tones, &s.wav, &s.keys_file})
      FUZZ_CHECK(!*path || !(*path)->empty());
    // Only known names are taken, and no value is empty but the key script (the first
    // entry of a name is the one that counts).
    std::vector<std::string_view> seen;
    for (const std::string& e : entries) {
      const std::string_view name = std::string_view(e).substr(0, e.find('='));
      const std::string_view value = std::string_view(e).substr(e.find('=') + 1);
      if (!name.starts_with("PCCON_") || std::find(seen.begin(), seen.end(), name) != seen.end())
        continue;
      seen.push_back(name);
      FUZZ_CHECK(name != "PCCON_" && name != "PCCON_OTHER" && name != "PCCON_COLORS" &&
                 name != "PCCON_display");
      FUZZ_CHECK(!value.empty() || name == "PCCON_KEYS");
    }
    if (s.printer) check_destination(*s.printer);
  } catch (const pccon::SettingError& e) {
    FUZZ_CHECK(printable(e.what()));
  }
  return 0;
}
