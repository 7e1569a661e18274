/*
 * Joins the arguments into one tail and compares it whole with the help and version options. The
 * usage text passes through for_locale, which walks the UTF-8 bytes and respells or replaces what
 * ASCII lacks; the version line is written as it stands. An empty result means that nothing was
 * written and the caller carries on.
 */
#include "run/standard_options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "run/system.h"

#ifndef PCCON_VERSION
#define PCCON_VERSION "unknown"
#endif

namespace pccon {

std::string for_locale(std::string_view utf8, bool utf8_locale) {
  if (utf8_locale) return std::string(utf8);
  static constexpr std::pair<std::string_view, std::string_view> spellings[] = {
      {"ä", "ae"}, {"ö", "oe"}, {"ü", "ue"}, {"Ä", "Ae"}, {"Ö", "Oe"}, {"Ü", "Ue"},
      {"ß", "ss"}, {"„", "\""}, {"“", "\""}, {"”", "\""}, {"‚", "'"}, {"‘", "'"},
      {"’", "'"}, {"–", "-"}, {"—", "-"}, {"…", "..."}, {"×", "x"},
  };
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    bool spelt = false;
    for (const auto& [from, to] : spellings) {
      if (utf8.substr(i, from.size()) == from) {
        out += to;
        i += from.size();
        spelt = true;
        break;
      }
    }
    if (spelt) continue;
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++i;
    } else {  // any other character: one question mark for its whole sequence
      out += '?';
      // Continuation bytes (10xxxxxx) are skipped with their lead byte, so the three bytes of a
      // euro sign give one question mark.
      ++i;
      while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

std::optional<int> answer_standard_option(int argc, char** argv, const ProgramInfo& program) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  // An empty first argument leaves a blank in front: "" and --help join to " --help", which still
  // matches once trimmed.
  tail.erase(0, tail.find_first_not_of(' ') == std::string::npos ? tail.size()
                                                                   : tail.find_first_not_of(' '));
  std::string text;
  if (tail == "--help" || tail == "-h") {
    text = for_locale(program.usage, standard_output_takes_utf8());
  } else if (tail == "--version" || tail == "-V") {
    text = std::string(program.name) + " " PCCON_VERSION " (pcconsole)\n";
  } else {
    return std::nullopt;
  }
  if (write_standard_output(text)) return 0;
  // Kept before fprintf can change it; a zero is reported as EIO.
  const int error = errno;
  std::fprintf(stderr, "%s: standard output cannot be written: %s\n", program.name,
               std::strerror(error ? error : EIO));
  return 1;
}

}  // namespace pccon
