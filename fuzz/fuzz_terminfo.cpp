// A compiled terminfo entry as arbitrary bytes (a file under TERMINFO or ~/.terminfo is the
// user's): every input is read within its bounds, an entry that is no entry is none, and
// what is read is what the display can take.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "terminal/terminfo.h"

using namespace pccon::terminal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const TermInfo info = parse_terminfo(bytes);
  if (!info.found) {
    const TermInfo none;
    FUZZ_CHECK(info.colours == none.colours && !info.direct_colour && info.cursor_addressing &&
               info.line_drawing.empty());
    return 0;
  }
  FUZZ_CHECK(info.colours >= -1);
  // A printing terminal (or a generic type) is read as nothing but that.
  if (!info.cursor_addressing && info.ansi_sequences)
    FUZZ_CHECK(!info.scroll_region && info.line_drawing.empty() && info.colours == -1);
  for (char c : info.line_drawing) FUZZ_CHECK(c != '\0');
  FUZZ_CHECK(info.direct_colour == (info.direct_colour || info.colours >= (1 << 24)));
  // The same bytes read the same.
  const TermInfo again = parse_terminfo(bytes);
  FUZZ_CHECK(again.colours == info.colours && again.line_drawing == info.line_drawing &&
             again.cursor_addressing == info.cursor_addressing);
  return 0;
}
