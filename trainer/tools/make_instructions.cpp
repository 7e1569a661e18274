// Makes the trainer's instruction file: reads the UTF-8 text, checks it and writes it in
// code page 437 with CR LF line ends. Fails (and writes nothing) on a character the code
// page lacks, a control character, a line longer than 80 characters, or a text too short
// to reach the viewer's page prompt.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "core/cp437.h"

namespace {

constexpr std::size_t widest_line = 80;
constexpr std::size_t fewest_lines = 23;  // more than one page of 22 lines

bool fail(const std::string& where, int line, const std::string& why) {
  std::cerr << where << ":" << line << ": " << why << "\n";
  return false;
}

bool convert(const std::string& where, const std::string& utf8, std::string& out) {
  std::istringstream in(utf8);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string converted;
    for (std::size_t i = 0; i < line.size();) {
      const char32_t c = pccon::decode_utf8(line, i);
      const auto code = pccon::unicode_to_cp437(c);
      if (!code) return fail(where, number, "character not in code page 437");
      if (*code < 32 || *code == 127) return fail(where, number, "control character");
      converted += static_cast<char>(*code);
    }
    if (converted.size() > widest_line) return fail(where, number, "line longer than 80");
    out += converted + "\r\n";
  }
  if (static_cast<std::size_t>(number) < fewest_lines)
    return fail(where, number, "fewer than 23 lines");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_instructions SOURCE.txt TARGET\n";
    return 2;
  }
  std::ifstream source(argv[1], std::ios::binary);
  if (!source) {
    std::cerr << argv[1] << ": cannot read\n";
    return 1;
  }
  const std::string utf8(std::istreambuf_iterator<char>(source), {});
  std::string bytes;
  if (!convert(argv[1], utf8, bytes)) return 1;
  std::ofstream target(argv[2], std::ios::binary | std::ios::trunc);
  target << bytes;
  return target ? 0 : 1;
}
