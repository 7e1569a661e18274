#include "core/text_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "core/errors.h"
#include "core/helpers.h"
#include "core/native_file.h"

namespace pccon {

namespace {

// Code page 437 codes that a UTF-8 character may not become: those that act when they are
// written (bell, tab, line ends, home, form feed, cursor moves) or end a line or the text
// when a file is read. The graphic forms of these codes come out as the stand-in instead.
bool acts_as_control(std::uint8_t code) {
  switch (code) {
    case 7: case 9: case 10: case 11: case 12: case 13: case 26: case 28: case 29: case 30: case 31:
      return true;
    default:
      return false;
  }
}

// A character of a UTF-8 text file in code page 437. ASCII (control characters included)
// is itself, so that line ends, tabs and code 26 do what they do in a code-page-437 file.
std::uint8_t text_character_to_cp437(char32_t c) {
  if (c < 0x80) return static_cast<std::uint8_t>(c);
  switch (c) {
    // Typographic forms that have plain ones in the code page.
    case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: return '\'';
    case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033: return '"';
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212:
      return '-';
    case 0x2002: case 0x2003: case 0x2004: case 0x2005: case 0x2006: case 0x2007: case 0x2008:
    case 0x2009: case 0x200A: case 0x202F: case 0x205F:
      return ' ';
    case 0x2022: return 249;  // bullet: the code page's bullet operator, not its bell
    default: break;
  }
  const auto code = unicode_to_cp437(c);
  if (!code || acts_as_control(*code)) return static_cast<std::uint8_t>(stand_in);
  return *code;
}

// How many bytes a UTF-8 sequence that starts with `lead` takes (1 for a byte that
// starts none).
std::size_t sequence_length(unsigned char lead) {
  return (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
}

// Whether the bytes hold nothing but well-formed UTF-8. A sequence cut off by the end of
// `bytes` counts as well-formed unless `whole` says the file ends there.
bool is_utf8(std::string_view bytes, bool whole) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = sequence_length(lead);
    if (!whole && length > 1 && i + length > bytes.size()) {
      bool continuations = true;
      for (std::size_t k = i + 1; k < bytes.size(); ++k)
        continuations = continuations && (static_cast<unsigned char>(bytes[k]) & 0xC0) == 0x80;
      return continuations;
    }
    const std::size_t at = i;
    if (decode_utf8(bytes, i) == 0xFFFD && i == at + 1) return false;
  }
  return true;
}

}  // namespace

struct TextFiles::OpenFile {
  OpenFile(const std::string& path, const std::string& shown_name) : file(path, shown_name) {}
  NativeFile file;
  std::vector<char> buffer = std::vector<char>(64 * 1024);
  std::size_t position = 0;
  std::size_t filled = 0;
  bool physical_end = false;  // no byte left to read, or a read failed
  bool read_error = false;    // the reading ended by a failure
  bool failed = false;        // ... and every byte before it has been taken
  // Automatic until the first byte beyond ASCII decides it; ASCII reads the same either way.
  TextEncoding encoding = TextEncoding::automatic;
  bool at_start = true;       // nothing taken yet: a byte order mark is no character
  int next = -2;              // the next character's code once decoded (-1: the end)
  std::size_t next_length = 0;

  // Makes sure `count` bytes (at most the buffer's size) are buffered where the file has
  // them. A failing read ends the text for good, so a reader never loops on it.
  bool fill(std::size_t count) {
    if (filled - position >= count) return true;
    if (position > 0) {
      std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(position),
                buffer.begin() + static_cast<std::ptrdiff_t>(filled), buffer.begin());
      filled -= position;
      position = 0;
    }
    while (filled < count && !physical_end) {
      const std::ptrdiff_t n = file.read(buffer.data() + filled, buffer.size() - filled);
      if (n > 0) {
        filled += static_cast<std::size_t>(n);
      } else {
        physical_end = true;
        read_error = n < 0;
      }
    }
    return filled - position >= count;
  }

  // The first byte beyond ASCII decides how the file is read: UTF-8 if the bytes from
  // there to the end of a full buffer (64 KiB, or the end of the file) are UTF-8. The
  // look-ahead is bounded and reads nothing twice.
  void decide() {
    fill(buffer.size());
    const std::string_view ahead(buffer.data() + position, filled - position);
    encoding = is_utf8(ahead, physical_end) ? TextEncoding::utf8 : TextEncoding::cp437;
  }

  // The code of the next character, or -1 at the end.
  int peek() {
    while (next == -2) {
      if (!fill(1)) {
        failed = read_error;
        next = -1;
        break;
      }
      const auto byte = static_cast<unsigned char>(buffer[position]);
      if (byte >= 0x80 && encoding == TextEncoding::automatic) decide();
      if (byte < 0x80 || encoding == TextEncoding::cp437) {
        next = byte;
        next_length = 1;
        break;
      }
      fill(4);
      const std::string_view rest(buffer.data() + position, filled - position);
      std::size_t length = 0;
      const char32_t c = decode_utf8(rest, length);
      if (at_start && c == 0xFEFF) {  // a byte order mark before the text
        position += length;
        at_start = false;
        continue;
      }
      const bool malformed = c == 0xFFFD && length == 1;
      next = malformed ? static_cast<unsigned char>(stand_in) : text_character_to_cp437(c);
      next_length = length;
    }
    return next;
  }
  void skip() {
    position += next_length;
    next = -2;
    at_start = false;
  }
  // Appends up to `limit` characters that are bytes of their own (ASCII, or any byte in
  // code page 437) and neither a carriage return nor the end-of-file mark, straight from
  // the buffer, as peek() and skip() one by one would take them; stops before any other.
  void take_plain(std::string& out, std::size_t limit) {
    if (next != -2) return;
    const bool any_byte = encoding == TextEncoding::cp437;
    std::size_t end = position;
    const std::size_t stop = std::min(filled, position + limit);
    // Eight bytes at a time while none of them is 13, 26 or (unless any byte goes) from
    // 0x80 up; then byte by byte up to the one that stops.
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    const auto has_zero_byte = [](std::uint64_t v) { return ((v - ones) & ~v & highs) != 0; };
    const std::uint64_t beyond_ascii = any_byte ? 0 : highs;
    while (stop - end >= 8) {
      std::uint64_t eight;
      std::memcpy(&eight, buffer.data() + end, 8);
      if ((eight & beyond_ascii) != 0 || has_zero_byte(eight ^ (13 * ones)) ||
          has_zero_byte(eight ^ (26 * ones)))
        break;
      end += 8;
    }
    while (end < stop) {
      const auto byte = static_cast<unsigned char>(buffer[end]);
      if (byte == 13 || byte == 26 || (byte >= 0x80 && !any_byte)) break;
      ++end;
    }
    if (end == position) return;
    out.append(buffer.data() + position, end - position);
    position = end;
    at_start = false;
  }
};

TextFiles::TextFiles(TextEncoding encoding) : encoding_(encoding) {}
TextFiles::~TextFiles() = default;

int TextFiles::free_number() const {
  for (int n = 1; n <= max_files; ++n)
    if (!files_[n]) return n;
  throw ConsoleError(too_many_files);
}

TextFiles::OpenFile& TextFiles::file(int number) {
  if (number < 1 || number > max_files || !files_[number]) throw ConsoleError(bad_file_number);
  return *files_[number];
}

namespace {

// A name as the PC's file system compared it: letters in capitals (code page 437's);
// characters the code page lacks and bytes that are no UTF-8 must match exactly.
std::u32string name_in_capitals(std::string_view name) {
  std::u32string out;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t at = i;
    const char32_t c = decode_utf8(name, i);
    if (c == 0xFFFD && i == at + 1) {
      out += 0x110000 + static_cast<unsigned char>(name[at]);  // beyond every character
      continue;
    }
    if (c >= 'a' && c <= 'z') {
      out += c - 32;
      continue;
    }
    // A letter of the code page itself (not a look-alike) goes in its capital form.
    const auto code = unicode_to_cp437(c);
    if (c >= 0x80 && code && *code >= 0x80 && cp437_to_unicode[*code] == c) {
      const Text capital = capitals(Text(1, static_cast<char>(*code)));
      out += cp437_to_unicode[static_cast<unsigned char>(capital[0])];
      continue;
    }
    out += c;
  }
  return out;
}

bool exists(const std::string& path) { return native_path_exists(path); }

// The one entry of `folder` that matches `name` ignoring case, if there is exactly one.
std::optional<std::string> entry_ignoring_case(const std::string& folder, std::string_view name) {
  const auto names = native_folder_names(folder);
  if (!names) return std::nullopt;
  const std::u32string wanted = name_in_capitals(name);
  std::optional<std::string> found;
  int matches = 0;
  for (const std::string& entry : *names) {
    if (name_in_capitals(entry) == wanted) {
      ++matches;
      found = entry;
    }
  }
  return matches == 1 ? found : std::nullopt;
}

}  // namespace

std::string TextFiles::resolve_name(const std::string& path) {
  if (exists(path)) return path;
  std::string resolved;
  std::size_t at = 0;
  for (;;) {
    const std::size_t slash = path.find('/', at);
    const std::string_view part = std::string_view(path).substr(
        at, slash == std::string::npos ? std::string::npos : slash - at);
    if (!part.empty() && part != "." && part != "..") {
      if (exists(resolved + std::string(part))) {
        resolved += part;
      } else if (const auto entry = entry_ignoring_case(resolved, part)) {
        resolved += *entry;
      } else {
        return path;  // not there: the open reports it
      }
    } else {
      resolved += part;
    }
    if (slash == std::string::npos) return resolved;
    resolved += '/';
    at = slash + 1;
  }
}

void TextFiles::open(int number, std::string_view name) {
  open_native(number, text_as_utf8(name));
}

void TextFiles::open_native(int number, std::string_view native_name) {
  if (number < 1 || number > max_files) throw ConsoleError(bad_file_number);
  if (files_[number]) throw ConsoleError(file_already_open);
  if (native_name.empty() || native_name.find_first_of("*?") != std::string_view::npos ||
      native_name.find('\0') != std::string_view::npos)
    throw ConsoleError(bad_file_name);
  const std::string path = resolve_name(std::string(native_name));
  // The report on the screen gives the error's number; standard error the name and the
  // system's reason too.
  auto opened = std::make_unique<OpenFile>(path, std::string(native_name));
  opened->encoding = encoding_;
  files_[number] = std::move(opened);
}

bool TextFiles::at_end(int number) {
  const int next = file(number).peek();
  return next < 0 || next == 26;
}

void TextFiles::read_line_piece(int number, std::size_t limit, LinePiece& piece) {
  OpenFile& f = file(number);
  if (at_end(number)) throw ConsoleError(input_past_end);
  piece.text.clear();
  piece.line_ended = false;
  while (piece.text.size() < limit) {
    f.take_plain(piece.text, limit - piece.text.size());
    if (piece.text.size() >= limit) break;
    const int c = f.peek();
    if (c < 0 || c == 26) {
      piece.line_ended = true;
      break;
    }
    f.skip();
    if (c == 13) {
      if (f.peek() == 10) f.skip();
      piece.line_ended = true;
      break;
    }
    piece.text += static_cast<char>(c);
  }
  if (f.failed && piece.text.empty()) throw ConsoleError(device_io_error);
}

Text TextFiles::read_line(int number) {
  Text line;
  for (;;) {
    LinePiece piece = read_line_piece(number, 64 * 1024);
    line += piece.text;
    if (piece.line_ended) return line;
    if (at_end(number)) return line;
  }
}

void TextFiles::close(int number) {
  if (number < 1 || number > max_files) throw ConsoleError(bad_file_number);
  files_[number].reset();
}

void TextFiles::close_all() {
  for (auto& f : files_) f.reset();
}

}  // namespace pccon
