// The fixed texts: the form and the hint that ends the usage screen.
#include "envelope_printer.h"

namespace zodivevi {

using pccon::operator""_cp;

// Trailing blanks belong to the lines: every line is 56 characters, so that the printed
// block keeps its right edge.
const std::array<std::string_view, 12> form_texts = {
    "BITTE AN DEN ZUSTELLER:              Falls diese Sendung"_cp,
    "nicht zustellbar ist, bitten  wir  um  folgende Angaben:"_cp,
    "--------------------------------------------------------"_cp,
    "Empfänger                      neue Anschrift           "_cp,
    "( ) ist nicht zu ermitteln                              "_cp,
    "( ) ist unbekannt verzogen    __________________________"_cp,
    "( ) ist verstorben                                      "_cp,
    "( ) hat Annahme verweigert    __________________________"_cp,
    "                                                        "_cp,
    "( ) ______________________    __________________________"_cp,
    "                                                        "_cp,
    "Datum/Unterschrift________________________ VIELEN DANK !"_cp,
};

const std::string_view usage_hint =
    "     Tipp: Zuerst ein Blatt Papier probieren, dann die Umschläge einlegen !"_cp;

}  // namespace zodivevi
