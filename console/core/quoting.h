// Values from outside (settings, paths, script items, a spooler's words) as they appear in
// messages: between quotes, with every byte that could act on a terminal shown visibly.
#pragma once

#include <string>
#include <string_view>

namespace pccon {

// "value" with control bytes as \e, \t, \n, \r, \xNN; bytes that are not valid UTF-8 as
// \xNN; the C1 controls and the Unicode controls of line breaks and writing direction as
// \u{NNNN}; a backslash and a quote escaped. The result holds printable text only. A
// value longer than `longest` bytes is cut there, and "..." follows the closing quote.
std::string quote_value(std::string_view value, std::size_t longest = 256);

}  // namespace pccon
