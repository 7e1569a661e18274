/*
 * Answers a help or version option on standard output, or else hands the console to a Reader that
 * types out the named file.
 */
#include "run/program.h"
#include "reader.h"
#include "run/standard_options.h"

namespace {

constexpr const char* usage =
    "Aufruf: buchstab DATEI\n"
    "Schreibt die Textdatei Zeichen für Zeichen auf den Bildschirm, wie eine Schreibmaschine.\n"
    "Eine Datei namens --help, -h, --version oder -V liest „buchstab ./-h“.\n"
    "In English: buchstab FILE types out a text file one character at a time.\n"
    "\n"
    "  -h, --help      diese Hilfe (this help)\n"
    "  -V, --version   die Version (the version)\n"
    "\n"
    "Anzeige und Ton: man 7 pccon. Handbuch (manual): man buchstab\n";

}  // namespace

int main(int argc, char** argv) {
  // Tests presence, not value: an answered --help holds status 0 and still returns here, before
  // the screen is taken.
  if (auto status = pccon::answer_standard_option(argc, argv, {"buchstab", usage})) return *status;
  return pccon::run_program(argc, argv, "buchstab", [](pccon::Console& c) {
    buchstab::Reader r(c);
    // Each path through run() ends in the noreturn finish(), so a statement added after this call
    // would not execute.
    r.run();
  });
}
