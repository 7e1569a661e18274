/*
 * Lets the standard options answer the command line first; otherwise plays one trick on the
 * console that run_program hands to the lambda, and returns its status as the exit code.
 */
#include "guessing_trick.h"
#include "run/program.h"
#include "run/standard_options.h"

namespace {

constexpr const char* usage =
    "Aufruf: ratezahl\n"
    "Zahlenraten: Denken Sie sich eine Zahl von 0 bis 63 und sagen Sie bei sechs Karten\n"
    "mit J oder N, ob sie darauf steht; das Programm nennt Ihre Zahl.\n"
    "In English: a number-guessing trick with six cards; it takes no arguments.\n"
    "\n"
    "  -h, --help      diese Hilfe (this help)\n"
    "  -V, --version   die Version (the version)\n"
    "\n"
    "Anzeige und Ton: man 7 pccon. Handbuch (manual): man ratezahl\n";

}  // namespace

int main(int argc, char** argv) {
  // The test is whether there is a status, not its value: a status of 0 also ends the program
  // here, before run_program is called.
  if (auto status = pccon::answer_standard_option(argc, argv, {"ratezahl", usage})) return *status;
  return pccon::run_program(argc, argv, "ratezahl",
                            [](pccon::Console& c) { ratezahl::GuessingTrick t(c); t.run(); });
}
