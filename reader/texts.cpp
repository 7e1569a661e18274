// The lines of the usage screen that are the program's own.
#include "reader.h"

namespace buchstab {

using pccon::operator""_cp;

const std::string_view title_line = "    BUCHSTAB  -  der Schreibmaschinen-Leser für Text-Dateien"_cp;

// A made-up address: 36 characters with the four blanks the other lines start with.
const std::string_view address_line = "    Postfach 1234, 99999 Musterstadt"_cp;

}  // namespace buchstab
