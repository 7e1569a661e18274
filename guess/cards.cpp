// The fixed texts of the trick: the six cards and the two banners of the bottom row.
#include "guessing_trick.h"

namespace ratezahl {

using pccon::cp437;

// Single-digit numbers carry a leading blank so that the columns line up; the third line
// of the card of value 1 keeps its comma before 53 and its trailing blank as it always was.
const std::array<Card, 6> cards = {{
    {16, 14, 6,
     {"16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27",
      "28, 29, 30, 31, 48, 49, 50, 51, 52, 53, 54, 55",
      "56, 57, 58, 59, 60, 61, 62, 63"}},
    {2, 11, 3,
     {" 2,  3,  6,  7, 10, 11, 14, 15, 18, 19, 22, 23",
      "26, 27, 30, 31, 34, 35, 38, 39, 42, 43, 46, 47",
      "50, 51, 54, 55, 58, 59, 62, 63"}},
    {1, 10, 2,
     {" 1,  3,  5,  7,  9, 11, 13, 15, 17, 19, 21, 23",
      "25, 27, 29, 31, 33, 35, 37, 39, 41, 43, 45, 47",
      "49, 51 ,53, 55, 57, 59, 61, 63 "}},
    {4, 12, 4,
     {" 4,  5,  6,  7, 12, 13, 14, 15, 20, 21, 22, 23",
      "28, 29, 30, 31, 36, 37, 38, 39, 44, 45, 46, 47",
      "52, 53, 54, 55, 60, 61, 62, 63"}},
    {32, 15, 7,
     {"32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43",
      "44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55",
      "56, 57, 58, 59, 60, 61, 62, 63"}},
    {8, 13, 5,
     {" 8,  9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27",
      "28, 29, 30, 31, 40, 41, 42, 43, 44, 45, 46, 47",
      "56, 57, 58, 59, 60, 61, 62, 63"}},
}};

// Both banners fill row 25 from column 1 to 80 exactly; the core writes the last column
// of that row without scrolling.
const std::string_view title_banner =
    cp437<" RATEZAHL  ·  Der Zahlenzaubertrick  ·  Ich errate die Zahl, an die Du denkst ! ">;
const std::string_view closing_banner =
    cp437<" Na, richtig gedacht ? Kein Zauber, nur Zweierpotenzen !  Ende mit einer Taste. ">;

}  // namespace ratezahl
