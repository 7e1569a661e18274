/*
 * Answers the standard options or runs the envelope printer on a console supplied by run_program.
 */
#include "envelope_printer.h"
#include "run/program.h"
#include "run/standard_options.h"

namespace {

constexpr const char* usage =
    "Aufruf: zodivevi /K | /G\n"
    "Druckt den Vordruck für die Rückseite von Briefumschlägen, einen nach dem anderen:\n"
    "/K für 60 Zeichen breites Papier, /G für 80. Ohne Schalter zeigt es den Vordruck.\n"
    "In English: zodivevi /K or /G prints the envelope back form (60 or 80 columns).\n"
    "\n"
    "  -h, --help      diese Hilfe (this help)\n"
    "  -V, --version   die Version (the version)\n"
    "\n"
    "Drucker (PCCON_PRINTER), Anzeige und Ton: man 7 pccon. Handbuch (manual): man zodivevi\n";

}  // namespace

int main(int argc, char** argv) {
  // A status here means the option is dealt with, and main ends without starting the program
  // proper.
  if (auto status = pccon::answer_standard_option(argc, argv, {"zodivevi", usage})) return *status;
  // The printer only refers to the console, so it is made inside the callback and ends with it.
  return pccon::run_program(argc, argv, "zodivevi", [](pccon::Console& c) {
    zodivevi::EnvelopePrinter p(c);
    p.run();
  });
}
