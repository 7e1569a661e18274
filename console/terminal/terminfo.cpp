#include "terminal/terminfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pccon::terminal {

namespace {

// A compiled entry (terminfo(5)'s format): a header of six little-endian 16-bit
// numbers (magic, the lengths of the names, booleans, numbers, string offsets and string
// table), those parts in that order (the numbers start at an even offset), then, where
// the entry has capabilities of other names (such as RGB), the same again for those with
// their names. The numbers are 16 bits wide, or 32 bits under the second magic.
constexpr int legacy_magic = 0432;
constexpr int wide_magic = 01036;
// The capabilities read, by their place in the standard order.
constexpr int generic_type = 6;       // gn
constexpr int hard_copy = 7;          // hc
constexpr int back_color_erase = 28;  // bce
constexpr int max_colors = 13;        // colors
constexpr int change_scroll_region = 3;  // csr
constexpr int clear_screen = 5;          // clear
constexpr int cursor_address = 10;       // cup
constexpr int cursor_down = 11;          // cud1
constexpr int cursor_home = 12;          // home
constexpr int enter_alt_charset_mode = 25;  // smacs
constexpr int acs_chars = 146;              // acsc
// The largest entry read (ncurses' own bound for the wide format).
constexpr std::size_t largest_entry = 32768;

class Entry {
 public:
  explicit Entry(std::string_view bytes) : bytes_(bytes) {}

  bool parse() {
    const int magic = word(0);
    if (magic != legacy_magic && magic != wide_magic) return false;
    number_size_ = magic == wide_magic ? 4 : 2;
    const int names = word(2), booleans = word(4), numbers = word(6), strings = word(8),
              table = word(10);
    if (names < 0 || booleans < 0 || numbers < 0 || strings < 0 || table < 0) return false;
    std::size_t at = 12 + static_cast<std::size_t>(names);
    booleans_ = {at, static_cast<std::size_t>(booleans)};
    at += static_cast<std::size_t>(booleans);
    at += at % 2;
    numbers_ = {at, static_cast<std::size_t>(numbers)};
    at += static_cast<std::size_t>(numbers) * number_size_;
    strings_ = {at, static_cast<std::size_t>(strings)};
    at += static_cast<std::size_t>(strings) * 2;
    table_ = {at, static_cast<std::size_t>(table)};
    at += static_cast<std::size_t>(table);
    if (at > bytes_.size()) return false;
    parse_extended(at + at % 2);
    return true;
  }

  int boolean(int index) const {
    if (static_cast<std::size_t>(index) >= booleans_.count) return 0;
    return static_cast<signed char>(bytes_[booleans_.at + static_cast<std::size_t>(index)]);
  }
  // -1 where the entry lacks or cancels it.
  int number(int index) const {
    if (static_cast<std::size_t>(index) >= numbers_.count) return -1;
    const int value = number_at(numbers_.at + static_cast<std::size_t>(index) * number_size_);
    return value < 0 ? -1 : value;
  }
  // Null where the entry lacks or cancels it.
  const char* string(int index) const {
    if (static_cast<std::size_t>(index) >= strings_.count) return nullptr;
    return string_in(table_, word(strings_.at + static_cast<std::size_t>(index) * 2));
  }
  // The boolean of another name (such as RGB): 0 where it has none.
  int extended_boolean(std::string_view name) const {
    for (std::size_t i = 0; i < extended_names_.size() && i < extended_booleans_.count; ++i)
      if (extended_names_[i] == name)
        return static_cast<signed char>(bytes_[extended_booleans_.at + i]);
    return 0;
  }

 private:
  struct Part {
    std::size_t at = 0, count = 0;
  };

  // A 16-bit number (0xFFFF and 0xFFFE are -1 and -2: absent, cancelled); -3 beyond the end.
  int word(std::size_t at) const {
    if (at + 2 > bytes_.size()) return -3;
    const int value = static_cast<unsigned char>(bytes_[at]) | static_cast<unsigned char>(bytes_[at + 1]) << 8;
    return value >= 0x8000 ? value - 0x10000 : value;
  }
  int number_at(std::size_t at) const {
    if (number_size_ == 2) return word(at);
    if (at + 4 > bytes_.size()) return -1;
    std::uint32_t value = 0;
    for (int k = 3; k >= 0; --k) value = value << 8 | static_cast<unsigned char>(bytes_[at + static_cast<std::size_t>(k)]);
    return static_cast<std::int32_t>(value);
  }
  // The string at `offset` in `table`, null where the offset is none or out of it, or the
  // string does not end in it.
  const char* string_in(Part table, int offset) const {
    if (offset < 0 || static_cast<std::size_t>(offset) >= table.count) return nullptr;
    const char* start = bytes_.data() + table.at + static_cast<std::size_t>(offset);
    if (!std::memchr(start, '\0', table.count - static_cast<std::size_t>(offset))) return nullptr;
    return start;
  }

  // The capabilities of other names: a header of five numbers (booleans, numbers, strings,
  // the strings and names in the table, its length), the values as above, the offsets of
  // the strings, those of the names (of the booleans, numbers and strings in that order),
  // then the table: the strings, then the names, whose offsets count from the end of
  // the last string. An entry without them, or with a part that does not fit, has none.
  void parse_extended(std::size_t at) {
    if (at + 10 > bytes_.size()) return;
    const int booleans = word(at), numbers = word(at + 2), strings = word(at + 4), table = word(at + 8);
    if (booleans < 0 || numbers < 0 || strings < 0 || table < 0) return;
    at += 10;
    const Part values{at, static_cast<std::size_t>(booleans)};
    at += values.count;
    at += at % 2;
    at += static_cast<std::size_t>(numbers) * number_size_;
    const Part string_offsets{at, static_cast<std::size_t>(strings)};
    at += string_offsets.count * 2;
    const std::size_t name_count = static_cast<std::size_t>(booleans + numbers + strings);
    const Part name_offsets{at, name_count};
    at += name_count * 2;
    const Part whole{at, static_cast<std::size_t>(table)};
    if (at + whole.count > bytes_.size()) return;
    // The names begin after the last string.
    std::size_t names_start = 0;
    for (std::size_t i = 0; i < string_offsets.count; ++i)
      if (const char* s = string_in(whole, word(string_offsets.at + 2 * i))) {
        const std::size_t end = static_cast<std::size_t>(s - (bytes_.data() + whole.at)) + std::strlen(s) + 1;
        if (end > names_start) names_start = end;
      }
    if (names_start > whole.count) return;
    const Part names{whole.at + names_start, whole.count - names_start};
    std::vector<std::string_view> found;
    for (std::size_t i = 0; i < name_count; ++i) {
      const char* name = string_in(names, word(name_offsets.at + 2 * i));
      if (!name) return;
      found.emplace_back(name);
    }
    extended_booleans_ = values;
    extended_names_ = std::move(found);
  }

  std::string_view bytes_;
  std::size_t number_size_ = 2;
  Part booleans_, numbers_, strings_, table_, extended_booleans_;
  std::vector<std::string_view> extended_names_;
};

// Whether the variables that name other places of entries count: not for a program that
// runs with rights other than its user's.
bool environment_trusted() { return ::getuid() == ::geteuid() && ::getgid() == ::getegid(); }

// The folders the entries are looked for in, in order: TERMINFO, ~/.terminfo, those of
// TERMINFO_DIRS (an empty one is the system's), then the system's (as Debian's ncurses
// has them).
std::vector<std::string> entry_folders() {
  static const char* const system_folders[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  std::vector<std::string> folders;
  if (environment_trusted()) {
    if (const char* t = std::getenv("TERMINFO"); t && *t) folders.emplace_back(t);
    if (const char* home = std::getenv("HOME"); home && *home) folders.push_back(std::string(home) + "/.terminfo");
    if (const char* list = std::getenv("TERMINFO_DIRS"); list && *list) {
      const std::string_view dirs(list);
      for (std::size_t start = 0;;) {
        const std::size_t end = dirs.find(':', start);
        const std::string_view dir = dirs.substr(start, end == std::string_view::npos ? dirs.npos : end - start);
        folders.emplace_back(dir.empty() ? std::string_view("/usr/share/terminfo") : dir);
        if (end == std::string_view::npos) break;
        start = end + 1;
      }
    }
  }
  for (const char* folder : system_folders) folders.emplace_back(folder);
  return folders;
}

// The bytes of a regular file of at most `largest_entry` bytes; false where there is none.
bool read_file(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
            static_cast<std::size_t>(st.st_size) <= largest_entry;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    ok = got == bytes.size();
  }
  ::close(fd);
  return ok;
}

// A name is a file's name in a folder: never a path, and never one of the folders.
bool valid_terminal_name(const std::string& term) {
  return !term.empty() && term.size() < 256 && term != "." && term != ".." &&
         term.find('/') == std::string::npos && term.find('\0') == std::string::npos;
}

}  // namespace

TermInfo parse_terminfo(std::string_view bytes) {
  TermInfo info;
  Entry entry(bytes);
  if (!entry.parse()) return info;
  info.found = true;
  const char* cup = entry.string(cursor_address);
  if (entry.boolean(hard_copy) > 0 || entry.boolean(generic_type) > 0) {
    // A printing terminal has no screen at all; a generic type (such as "dialup") names
    // no terminal, unless it can place the cursor and clear after all.
    const bool addressable = cup || (entry.string(cursor_down) && entry.string(cursor_home));
    if (entry.boolean(hard_copy) <= 0 && !(addressable && entry.string(clear_screen))) {
      info.found = false;
      return info;
    }
    info.cursor_addressing = info.scroll_region = false;
    return info;
  }
  info.colours = entry.number(max_colors);
  info.direct_colour = entry.extended_boolean("RGB") > 0 || info.colours >= (1 << 24);
  info.cursor_addressing = cup != nullptr;
  info.ansi_sequences =
      cup && ((cup[0] == '\x1b' && cup[1] == '[') || static_cast<unsigned char>(cup[0]) == 0x9b);
  info.scroll_region = entry.string(change_scroll_region) != nullptr;
  info.background_erase = entry.boolean(back_color_erase) > 0;
  const char* acsc = entry.string(acs_chars);
  if (entry.string(enter_alt_charset_mode) && acsc) {
    // The pairs name the VT100 letter and what the terminal draws it with; only the
    // terminals that draw the VT100 letters themselves are used here.
    for (const char* p = acsc; p[0] && p[1]; p += 2)
      if (p[0] == p[1]) info.line_drawing += p[0];
  }
  return info;
}

TermInfo read_terminfo(const std::string& term) {
  if (!valid_terminal_name(term)) return {};
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  std::string bytes;
  for (const std::string& folder : entry_folders()) {
    // Under its first letter, or (where file names ignore case) that letter in hex.
    for (const std::string& leaf : {std::string(1, term[0]), std::string(hex)})
      if (read_file(folder + "/" + leaf + "/" + term, bytes)) return parse_terminfo(bytes);
  }
  return {};
}

}  // namespace pccon::terminal
