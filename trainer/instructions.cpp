// The instruction viewer: the instruction file scrolls in from the bottom of the text
// screen, with a key prompt after every page of 22 lines and at the end.
#include "trainer.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "core/errors.h"
#include "core/native_file.h"
#include "core/quoting.h"
#include "core/text_files.h"
#include "run/system.h"

namespace zahlwerk {

using pccon::cp437;

namespace {

constexpr std::string_view page_prompt = cp437<"<<< Mit beliebiger  Taste weiter >>>">;
static_assert(page_prompt.size() == 36);
constexpr int page_length = 22;
// Lines are read in pieces of this size, so that a file without line ends cannot fill
// the memory; the screen output does not depend on it.
constexpr std::size_t piece_size = 4096;

// Where a file of that name is, as the system spells it; any folder will do, also one
// whose name code page 437 cannot show.
bool file_is_there(const std::string& native_name) {
  return pccon::native_path_exists(pccon::TextFiles::resolve_name(native_name), true);
}

// Paths of UTF-8 names, whatever the system's code page.
std::filesystem::path path_of(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
std::string text_of(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

}  // namespace

std::vector<std::string> Trainer::instruction_folders() const {
  // Installed under a prefix and started elsewhere, the trainer still finds its own
  // instruction file: in the installed data folder, in share/zahlwerk beside the folder of
  // the executable (the build tree and a moved installation), or beside the executable
  // itself (as the Windows zip has it).
  std::vector<std::string> folders{"."};
  if (!installed_data_folder.empty()) folders.push_back(installed_data_folder);
  if (const std::string bin = pccon::executable_folder(); !bin.empty()) {
    folders.push_back(text_of((path_of(bin) / ".." / "share" / "zahlwerk").lexically_normal()));
    folders.push_back(bin);
  }
  return folders;
}

std::string Trainer::locate_instructions(std::string_view file_name) const {
  const std::string here = pccon::text_as_utf8(file_name);
  if (file_is_there(here)) return here;
  const std::filesystem::path name = path_of(here);
  const std::vector<std::string> folders = instruction_folders();
  for (std::size_t k = 1; k < folders.size(); ++k) {
    const std::string candidate = text_of(path_of(folders[k]) / name);
    if (file_is_there(candidate)) return candidate;
  }
  // Nowhere: the console's own open reports the missing file.
  return here;
}

void Trainer::show_instructions(std::string_view file_name) {
  ui.set_screen(8, 7, 15);
  int page_count = 0;
  console.place_cursor(24, 1);
  const int file = console.free_file_number();
  try {
    console.open_native_for_reading(file, locate_instructions(file_name));
  } catch (const pccon::ConsoleError& e) {
    if (e.code() != pccon::file_not_found) throw;
    // The report stays the PC's; standard error says where the file was looked for.
    std::string where;
    for (const std::string& folder : instruction_folders())
      where += (where.empty() ? "" : ", ") + pccon::quote_value(folder);
    throw pccon::ConsoleError(e.code(), e.detail() + "; looked for in " + where);
  }
  while (!console.at_end_of_file(file)) {
    // One line, written with its line end; a line longer than a piece goes on where the
    // previous piece stopped, with no piece moved to a new row on its own.
    pccon::LinePiece piece = console.read_file_line_piece(file, piece_size);
    console.write_text(piece.text);
    while (!piece.line_ended && !console.at_end_of_file(file)) {
      piece = console.read_file_line_piece(file, piece_size);
      std::string_view rest = piece.text;
      while (!rest.empty()) {
        const auto room =
            static_cast<std::size_t>(console.screen().width() - console.cursor_column() + 1);
        const std::size_t part = std::min(room, rest.size());
        console.write_text(rest.substr(0, part));
        rest.remove_prefix(part);
      }
    }
    console.end_line();
    ++page_count;
    if (page_count == page_length) {
      page_count = 0;
      press_any_key();
    }
  }
  press_any_key();
  console.close_file(file);
}

void Trainer::press_any_key() {
  console.place_cursor(25, 23);
  console.write_text(page_prompt);
  ui.wait_key("");
  console.place_cursor(25, 23);
  console.write_text(Text(36, ' '));
  console.place_cursor(24, 1);
}

}  // namespace zahlwerk
