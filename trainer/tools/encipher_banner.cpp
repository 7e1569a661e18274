// Writes trainer/banner_lines.cpp: the seven banner lines in their stored, enciphered
// form. Run it after changing tools/banner_plain.h (the build target
// zahlwerk_update_banner_lines does), and commit the result.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "banner_cipher.h"
#include "banner_plain.h"

namespace {

std::string hex_literal(std::string_view bytes) {
  std::string out = "\"";
  char buffer[8];
  for (char ch : bytes) {
    std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned char>(ch));
    out += buffer;
  }
  return out + "\"";
}

std::string stored_lines_source() {
  zahlwerk::tools::BannerCipher cipher;
  std::ostringstream out;
  out << "// The trainer's banner lines as stored, enciphered (see banner_lines.h).\n"
         "// Written by tools/encipher_banner from tools/banner_plain.h; do not edit.\n"
         "#include \"banner_lines.h\"\n\n"
         "namespace zahlwerk {\n\n"
         "using namespace std::string_view_literals;\n\n"
         "const std::array<std::string_view, 7> stored_banner_lines = {\n";
  for (std::string_view plain : zahlwerk::tools::plain_banner_lines) {
    const std::string stored = cipher.encipher(plain);
    // Four rows of 19 stored bytes each.
    for (std::size_t at = 0; at < stored.size(); at += 19) {
      out << "    " << hex_literal(std::string_view(stored).substr(at, 19));
      out << (at + 19 >= stored.size() ? "sv,\n" : "\n");
    }
  }
  out << "};\n\n}  // namespace zahlwerk\n";
  return out.str();
}

}  // namespace

// With a path, writes the file there; without, to standard output.
int main(int argc, char** argv) {
  const std::string source = stored_lines_source();
  if (argc < 2) {
    std::cout << source;
    return 0;
  }
  std::ofstream file(argv[1], std::ios::binary);
  file << source;
  return file ? 0 : 1;
}
