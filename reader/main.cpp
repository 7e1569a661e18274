#include "program.h"
#include "reader.h"

int main(int argc, char** argv) {
  return pccon::run_program(argc, argv, "buchstab", [](pccon::Console& c) {
    buchstab::Reader r(c);
    r.run();
  });
}
