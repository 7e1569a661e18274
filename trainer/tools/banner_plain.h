// The seven banner lines of the trainer as plain text, 38 characters each: title lines
// 1 and 2, the closing heading, closing lines 1 to 4. Only the encipher tool and the
// tests read them; the program holds them enciphered (banner_lines.cpp).
#pragma once

#include <array>
#include <string_view>

#include "core/cp437.h"

namespace zahlwerk::tools {

using pccon::cp437;

inline constexpr std::array<std::string_view, 7> plain_banner_lines = {
    cp437<"  Der Rechentrainer für flinke Köpfe  ">,
    cp437<" Plus, Minus, Mal und Geteilt im Kopf ">,
    cp437<" Das war's für heute - gut gerechnet! ">,
    cp437<"  Übung macht den Meister, auch beim  ">,
    cp437<"   Rechnen im Kopf. Wer dranbleibt,   ">,
    cp437<" rechnet bald schneller und sicherer. ">,
    cp437<" Bis bald und viel Erfolg beim Üben!  ">,
};

static_assert([] {
  for (std::string_view line : plain_banner_lines)
    if (line.size() != 38) return false;
  return true;
}());

}  // namespace zahlwerk::tools
