// UTF-8 input to code page 437 on arbitrary bytes: decoding always moves on and stays
// in the text, every character gives at most one byte, and text that came from code
// page 437 goes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "check.h"
#include "core/cp437.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t before = i;
    const char32_t c = pccon::decode_utf8(text, i);
    FUZZ_CHECK(i > before && i <= text.size() && i - before <= 4);
    // Whatever the bytes, the result is a code point: no surrogate, nothing beyond U+10FFFF.
    FUZZ_CHECK(c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF));
    ++characters;
  }
  const pccon::Text marked = pccon::utf8_to_cp437(text, '?');
  FUZZ_CHECK(marked.size() == characters);
  const pccon::Text dropped = pccon::utf8_to_cp437(text);
  FUZZ_CHECK(dropped.size() <= marked.size());

  // The bytes read as code page 437, written as UTF-8 and read back are unchanged
  // (code 0 aside, which has no graphic of its own).
  std::string utf8;
  pccon::Text original;
  for (std::uint8_t b : std::string_view(reinterpret_cast<const char*>(data), size)) {
    if (b == 0) continue;
    original += static_cast<char>(b);
    pccon::append_utf8(utf8, pccon::cp437_to_unicode[b]);
  }
  FUZZ_CHECK(pccon::utf8_to_cp437(utf8) == original);
  return 0;
}
