// The two options every command-line program of the platform answers: a command tail
// that is exactly --help or --version (or their short forms -h and -V) is answered on standard output without taking
// the screen; every other tail belongs to the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pccon {

struct ProgramInfo {
  const char* name;         // the executable's name, as in messages
  std::string_view usage;   // UTF-8, German with an English line, ending in a line feed
};

// The answer to --help or --version when that is the whole command tail (leading
// blanks removed, as the program would see it): the exit status (0, or 1 when standard
// output cannot be written). Nothing for any other tail.
std::optional<int> answer_standard_option(int argc, char** argv, const ProgramInfo& program);

// The text as the locale's character set can show it: unchanged in a UTF-8 locale,
// else with umlauts, sharp s, German quotes and dashes spelt in ASCII.
std::string for_locale(std::string_view utf8, bool utf8_locale);

}  // namespace pccon
