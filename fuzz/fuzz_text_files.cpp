// The file line reader on arbitrary file contents: every read ends, reading stops at
// the end, the pieces of a line join to the whole line, and no byte is invented.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "check.h"
#include "core/errors.h"
#include "core/text_files.h"

namespace {

// The temporary file's name; a plain array, so that it is still there when the exit
// handler removes the file.
char temporary_name[] = "/tmp/pccon-fuzz-text-XXXXXX";

const std::string& file_path() {
  static const std::string path = [] {
    const int fd = ::mkstemp(temporary_name);
    FUZZ_CHECK(fd >= 0);
    ::close(fd);
    std::atexit([] { std::remove(temporary_name); });
    return std::string(temporary_name);
  }();
  return path;
}

void write_file(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(file_path().c_str(), "wb");
  FUZZ_CHECK(f);
  FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, f) == size);
  std::fclose(f);
}

std::string read_lines(std::size_t size, pccon::TextEncoding encoding, std::size_t& count) {
  pccon::TextFiles files(encoding);
  files.open(1, file_path());
  std::string all;
  count = 0;
  while (!files.at_end(1)) {
    const pccon::Text line = files.read_line(1);
    all += line;
    all += '\n';
    FUZZ_CHECK(line.find('\r') == std::string::npos);
    FUZZ_CHECK(++count <= size + 1);  // a read that does not move on
  }
  int past_end = 0;  // a read past the end gives error 62
  try {
    files.read_line(1);
  } catch (const pccon::ConsoleError& error) {
    past_end = error.code();
  }
  FUZZ_CHECK(past_end == pccon::input_past_end);
  return all;
}

std::string read_pieces(std::size_t size, pccon::TextEncoding encoding, std::size_t limit,
                        std::size_t& count) {
  pccon::TextFiles files(encoding);
  files.open(1, file_path());
  std::string all;
  count = 0;
  std::size_t reads = 0;
  while (!files.at_end(1)) {
    const pccon::LinePiece piece = files.read_line_piece(1, limit);
    FUZZ_CHECK(piece.text.size() <= limit);
    all += piece.text;
    if (piece.line_ended) {
      all += '\n';
      ++count;
    }
    FUZZ_CHECK(++reads <= size + 1);
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte chooses the piece length and the way of reading (both are bytes of
  // the file too).
  const std::size_t limit = size ? 1 + data[0] % 16 : 1;
  const auto encoding = static_cast<pccon::TextEncoding>(size ? data[0] / 16 % 3 : 0);
  write_file(data, size);
  std::size_t lines = 0, piece_lines = 0;
  const std::string whole = read_lines(size, encoding, lines);
  const std::string pieces = read_pieces(size, encoding, limit, piece_lines);
  // Reading line by line and piece by piece sees the same text. A piece that fills its
  // limit right before the end of the file does not know yet that its line has ended.
  FUZZ_CHECK(pieces == whole || pieces + "\n" == whole);
  // No byte is invented: each character and each line end stands for at least one byte,
  // except perhaps the last line end.
  FUZZ_CHECK(whole.size() <= size + 1);
  return 0;
}
