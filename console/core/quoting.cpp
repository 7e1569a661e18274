/*
 * Builds a quoted, printable form of a byte string in one pass. ASCII bytes are escaped or copied
 * singly, while longer sequences are decoded first and then copied whole, written as a code point,
 * or broken into hex bytes.
 */
#include "core/quoting.h"

#include <cstdio>

#include "core/cp437.h"

namespace pccon {

namespace {

void append_byte(std::string& out, unsigned char byte) {
  char code[8];
  std::snprintf(code, sizeof code, "\\x%02X", byte);
  out += code;
}

// Characters that move text or change its direction without being control bytes.
bool is_format_control(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

}  // namespace

std::string quote_value(std::string_view whole, std::size_t longest) {
  // The limit counts input bytes, not characters or escapes, so the cut can split a multi-byte
  // character and the output can be longer than the limit.
  const std::string_view value = whole.substr(0, longest);
  std::string out = "\"";
  for (std::size_t i = 0; i < value.size();) {
    const auto byte = static_cast<unsigned char>(value[i]);
    if (byte < 0x80) {
      ++i;
      switch (byte) {
        case 0x1B: out += "\\e"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        default:
          if (byte < 0x20 || byte == 0x7F) append_byte(out, byte);
          else out += static_cast<char>(byte);
      }
      continue;
    }
    std::size_t next = i;
    const char32_t c = decode_utf8(value, next);
    // U+FFFD also signals a failed decode, so the source bytes tell a genuine one, which is kept,
    // from an error.
    const bool replacement_itself = value.substr(i, next - i) == "\xEF\xBF\xBD";
    if (c == 0xFFFD && !replacement_itself) {
      append_byte(out, byte);  // not UTF-8: one byte at a time
      // Stepping one byte, not to the decoder's position, lets a valid character right after a bad
      // byte still be read.
      ++i;
      continue;
    }
    if (is_format_control(c)) {
      char code[16];
      std::snprintf(code, sizeof code, "\\u{%04X}", static_cast<unsigned>(c));
      out += code;
    } else {
      out.append(value.substr(i, next - i));
    }
    i = next;
  }
  out += '"';
  if (whole.size() > value.size()) out += "...";
  return out;
}

}  // namespace pccon
