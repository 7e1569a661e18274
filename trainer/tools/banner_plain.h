// The seven banner lines of the trainer as plain text, 38 characters each: title lines
// 1 and 2, the closing heading, closing lines 1 to 4. Only the encipher tool and the
// tests read them; the program holds them enciphered (banner_lines.cpp).
#pragma once

#include <array>
#include <string_view>

#include "core/cp437.h"

namespace zahlwerk::tools {

using pccon::operator""_cp;

inline constexpr std::array<std::string_view, 7> plain_banner_lines = {
    "  Der Rechentrainer für flinke Köpfe  "_cp,
    " Plus, Minus, Mal und Geteilt im Kopf "_cp,
    " Das war's für heute - gut gerechnet! "_cp,
    "  Übung macht den Meister, auch beim  "_cp,
    "   Rechnen im Kopf. Wer dranbleibt,   "_cp,
    " rechnet bald schneller und sicherer. "_cp,
    " Bis bald und viel Erfolg beim Üben!  "_cp,
};

static_assert([] {
  for (std::string_view line : plain_banner_lines)
    if (line.size() != 38) return false;
  return true;
}());

}  // namespace zahlwerk::tools
