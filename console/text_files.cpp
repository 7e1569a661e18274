#include "text_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "errors.h"
#include "helpers.h"

namespace pccon {

struct TextFiles::OpenFile {
  int fd = -1;
  std::vector<char> buffer = std::vector<char>(64 * 1024);
  std::size_t position = 0;
  std::size_t filled = 0;
  bool physical_end = false;  // no byte left, or a read failed
  bool failed = false;

  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }

  // Makes sure a byte is buffered, unless the file is at its end. A failing read ends
  // the text for good, so a reader never loops on it.
  bool fill() {
    if (position < filled) return true;
    if (physical_end) return false;
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n > 0) {
        position = 0;
        filled = static_cast<std::size_t>(n);
        return true;
      }
      if (n < 0 && errno == EINTR) continue;
      physical_end = true;
      failed = n < 0;
      return false;
    }
  }
  int peek() { return fill() ? static_cast<unsigned char>(buffer[position]) : -1; }
  void skip() { ++position; }
};

TextFiles::TextFiles() = default;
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

bool exists(const std::string& path) {
  struct stat info{};
  return ::lstat(path.c_str(), &info) == 0;
}

// The one entry of `folder` that matches `name` ignoring case, if there is exactly one.
std::optional<std::string> entry_ignoring_case(const std::string& folder, std::string_view name) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return std::nullopt;
  const std::u32string wanted = name_in_capitals(name);
  std::optional<std::string> found;
  int matches = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (name_in_capitals(entry->d_name) == wanted) {
      ++matches;
      found = entry->d_name;
    }
  }
  ::closedir(dir);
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
  // Non-blocking, so that a FIFO without a writer cannot hold the open up.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    switch (errno) {
      case ENOENT: case ENOTDIR: case ELOOP: case ENXIO: throw ConsoleError(file_not_found);
      case EACCES: case EPERM: throw ConsoleError(permission_denied);
      case ENAMETOOLONG: throw ConsoleError(bad_file_name);
      default: throw ConsoleError(path_file_access_error);
    }
  }
  struct stat info{};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    // A folder, a device or a FIFO is no text file.
    ::close(fd);
    throw ConsoleError(file_not_found);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  auto opened = std::make_unique<OpenFile>();
  opened->fd = fd;
  files_[number] = std::move(opened);
}

bool TextFiles::at_end(int number) {
  const int next = file(number).peek();
  return next < 0 || next == 26;
}

LinePiece TextFiles::read_line_piece(int number, std::size_t limit) {
  OpenFile& f = file(number);
  if (at_end(number)) throw ConsoleError(input_past_end);
  LinePiece piece;
  while (piece.text.size() < limit) {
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
  return piece;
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
