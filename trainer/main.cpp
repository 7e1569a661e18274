/*
 * Answers a help or version request and exits with its status; otherwise runs one Trainer on the
 * console that run_program hands over.
 */
#include "run/program.h"
#include "run/standard_options.h"
#include "trainer.h"

namespace {

constexpr const char* usage =
    "Aufruf: zahlwerk\n"
    "Kopfrechentrainer: sechs Arten von Aufgaben in einem Menü, Töne für richtig und falsch.\n"
    "Das Programm nimmt keine Argumente; „Feierabend“ oder ALT+X im Menü beendet es.\n"
    "In English: a mental-arithmetic trainer; it takes no arguments.\n"
    "\n"
    "  -h, --help      diese Hilfe (this help)\n"
    "  -V, --version   die Version (the version)\n"
    "\n"
    "Anzeige, Ton und Drucker: man 7 pccon. Handbuch (manual): man zahlwerk\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto status = pccon::answer_standard_option(argc, argv, {"zahlwerk", usage})) return *status;
  // The trainer is local to the callback, so it is destroyed before run_program regains control,
  // while the console it was built on still exists.
  return pccon::run_program(argc, argv, "zahlwerk",
                            [](pccon::Console& c) { zahlwerk::Trainer t(c); t.run(); });
}
