// The lines of the usage screen that are the program's own.
#include "reader.h"

namespace buchstab {

using pccon::cp437;

const std::string_view title_line = cp437<"    BUCHSTAB  -  der Schreibmaschinen-Leser für Text-Dateien">;

// A made-up address: 36 characters with the four blanks the other lines start with.
const std::string_view address_line = cp437<"    Postfach 1234, 99999 Musterstadt">;

}  // namespace buchstab
