// std::to_chars and std::from_chars as the library calls them: pccon::charconv::to_chars.
// Where the C++ library lacks the floating-point ones (the browser build), the build adds
// them to this namespace beforehand (web/float_charconv.h, given with -include); nothing is
// added to namespace std.
#pragma once

#include <charconv>

namespace pccon::charconv {

using std::from_chars;
using std::to_chars;

}  // namespace pccon::charconv
