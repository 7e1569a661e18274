#include "program.h"
#include "trainer.h"

int main(int argc, char** argv) {
  return pccon::run_program(argc, argv, "zahlwerk",
                            [](pccon::Console& c) { zahlwerk::Trainer t(c); t.run(); });
}
