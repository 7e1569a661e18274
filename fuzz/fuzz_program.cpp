// A whole program of the suite on the headless display, driven by an arbitrary key
// script, with an arbitrary command tail and arbitrary contents of the files it reads
// (the text BUCHSTAB types, the instruction file ZAHLWERK shows): RATEZAHL, BUCHSTAB,
// ZODIVEVI and ZAHLWERK. Every run ends as a run may:
// by itself, by an exhausted or malformed script, or by an untrapped failure; never by
// another exception, a crash, a sanitizer report or a hang. The printer's bytes are kept
// in memory and must be code-page-437 bytes the program wrote.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "check.h"
#include "core/console.h"
#include "envelope_printer.h"
#include "guessing_trick.h"
#include "headless/headless_display.h"
#include "headless/key_script.h"
#include "core/printer.h"
#include "reader.h"
#include "trainer.h"

using namespace pccon;

namespace {

class MemoryPrinter final : public PrinterPort {
 public:
  void send(std::string_view bytes) override {
    if (printed.size() < (1 << 20)) printed.append(bytes);
  }
  std::string printed;
};

void write_file(const char* name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Parts of the input, separated by the byte pair 0xFF 0x00: script, command tail, file.
std::string_view take_part(std::string_view& rest) {
  const auto end = rest.find(std::string_view("\xFF\x00", 2));
  const std::string_view part = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The programs read files by name from the current folder: a scratch folder of our own.
  char folder[] = "/tmp/pccon-fuzz-program-XXXXXX";
  if (!::mkdtemp(folder) || ::chdir(folder) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int program = 1 + data[0] % 4;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view script = take_part(rest);
  const std::string_view tail = take_part(rest);
  const std::string_view file = rest;
  write_file("T.TXT", file);
  write_file("ZAHLWERK.ANL", file);

  VirtualClock clock;
  HeadlessOptions options;
  options.script = std::string(script);
  std::unique_ptr<HeadlessDisplay> display;
  try {
    display = std::make_unique<HeadlessDisplay>(clock, options);
  } catch (const ScriptError&) {
    return 0;  // a malformed script stops the run before it starts
  }
  auto printer = std::make_unique<MemoryPrinter>();
  MemoryPrinter& printed = *printer;
  ConsoleSetup setup;
  setup.clock = &clock;
  setup.display = display.get();
  setup.printer = std::move(printer);
  setup.seed = 1;
  // BUCHSTAB types the file T.TXT unless the tail names another.
  setup.command_tail = tail.empty() && program == 2 ? Text("T.TXT") : Text(tail);
  Console console(std::move(setup));

  int status = -1;
  try {
    try {
      switch (program) {
        case 1: ratezahl::GuessingTrick(console).run(); break;
        case 2: buchstab::Reader(console).run(); break;
        case 3: zodivevi::EnvelopePrinter(console).run(); break;
        case 4: zahlwerk::Trainer(console).run(); break;
      }
      console.end_program();
    } catch (const ConsoleError& e) {
      console.report_failure(e);
      status = e.code();
    }
  } catch (const ProgramEnded& e) {
    status = e.status;
  }
  FUZZ_CHECK(status >= 0);
  try {
    console.shut_down(false);
  } catch (const ProgramEnded&) {
  }
  const Screen& screen = console.screen();
  FUZZ_CHECK(screen.cursor_row() >= 1 && screen.cursor_row() <= 25);
  FUZZ_CHECK(screen.cursor_column() >= 1 && screen.cursor_column() <= screen.width());
  FUZZ_CHECK(program == 3 || printed.printed.empty());
  (void)clock;
  return 0;
}
