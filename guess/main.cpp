#include "guessing_trick.h"
#include "program.h"

int main(int argc, char** argv) {
  return pccon::run_program(argc, argv, "ratezahl",
                            [](pccon::Console& c) { ratezahl::GuessingTrick t(c); t.run(); });
}
