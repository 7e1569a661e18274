#include "envelope_printer.h"
#include "program.h"

int main(int argc, char** argv) {
  return pccon::run_program(argc, argv, "zodivevi", [](pccon::Console& c) {
    zodivevi::EnvelopePrinter p(c);
    p.run();
  });
}
