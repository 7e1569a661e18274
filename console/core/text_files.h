// Text files as the PC's runtime offered them: numbered, opened for sequential reading,
// read line by line. A read that fails ends the text instead of repeating.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "core/cp437.h"

namespace pccon {

struct LinePiece {
  Text text;
  bool line_ended = false;  // the line's end was reached (its line end dropped)
};

class TextFiles {
 public:
  static constexpr int max_files = 15;
  explicit TextFiles(TextEncoding encoding = TextEncoding::automatic);
  ~TextFiles();
  // Lowest number 1..15 with no file open on it.
  int free_number() const;
  // Opens the named file (a code-page-437 name) for reading. Errors 64, 53, 55, 52, 70, 75.
  void open(int number, std::string_view name);
  // The same for a name as the system spells it: its bytes unchanged, as a command line
  // or a folder of the system gives them, whatever code page 437 can show of them.
  void open_native(int number, std::string_view native_name);
  // True at the end, or when the next character is code 26.
  bool at_end(int number);
  // The next line: up to a carriage return (dropped, with one line feed directly after),
  // code 26 or the end. Error 62 when at the end already.
  Text read_line(int number);
  // Like read_line, but gives at most `limit` characters of the line at a time.
  LinePiece read_line_piece(int number, std::size_t limit) {
    LinePiece piece;
    read_line_piece(number, limit, piece);
    return piece;
  }
  // The same into `piece`, whose text keeps its room (for a reader of many lines).
  void read_line_piece(int number, std::size_t limit, LinePiece& piece);
  void close(int number);
  void close_all();

  // Finds the file the way the PC's file system would have, ignoring letter case: each
  // component of the path as given where it is there, else the one entry of its folder
  // that matches it ignoring case. Without such an entry the path comes back unchanged.
  static std::string resolve_name(const std::string& path);

 private:
  struct OpenFile;
  OpenFile& file(int number);
  TextEncoding encoding_;
  std::array<std::unique_ptr<OpenFile>, max_files + 1> files_;
};

}  // namespace pccon
