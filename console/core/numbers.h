// Numbers as the console reads and writes them: text to number, number to text
// (single precision, up to 7 significant digits) and the "###" template.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

#include "core/cp437.h"

namespace pccon {

// Nearest whole number, a half going to the even neighbour.
double round_half_even(double value);

// Reads a typed entry as a number: leading blanks, tabs and line feeds skipped; an
// optional sign, digits with at most one ".", an optional exponent (E, e, D or d, an
// optional sign, digits); reading stops at the first character that does not fit.
// No digits reads as 0. "&H", "&O" (or "&" alone) and "&B" give a whole number in
// base 16, 8 or 2. The result is exact in double precision; callers round further.
double read_number(std::string_view text);

// The same reading, the value correctly rounded to single precision straight from the
// typed digits (no detour through double, which could round twice). Beyond the single
// range it gives an infinity with the sign, below it a zero.
float read_single(std::string_view text);

// The number as the console writes it, without the trailing blank: a blank or "-",
// then the value rounded to single precision with up to 7 significant digits, trailing
// zeros and a trailing point dropped (" 12", "-5", " 3.5", " .25", " 1E+07").
Text number_text(double value);

// Fills each run of "#" with the next value, right-aligned in a field of that many
// places; a value too wide for its field is written whole behind a "%".
Text fill_template(std::string_view pattern, std::initializer_list<double> values);
Text fill_template(std::string_view pattern, std::span<const double> values);

}  // namespace pccon
