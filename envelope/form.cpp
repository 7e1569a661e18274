// The fixed texts: the form and the hint that ends the usage screen.
#include "envelope_printer.h"

namespace zodivevi {

using pccon::cp437;

// Trailing blanks belong to the lines: every line is 56 characters, so that the printed
// block keeps its right edge.
const std::array<std::string_view, 12> form_texts = {
    cp437<"BITTE AN DEN ZUSTELLER:              Falls diese Sendung">,
    cp437<"nicht zustellbar ist, bitten  wir  um  folgende Angaben:">,
    cp437<"--------------------------------------------------------">,
    cp437<"Empfänger                      neue Anschrift           ">,
    cp437<"( ) ist nicht zu ermitteln                              ">,
    cp437<"( ) ist unbekannt verzogen    __________________________">,
    cp437<"( ) ist verstorben                                      ">,
    cp437<"( ) hat Annahme verweigert    __________________________">,
    cp437<"                                                        ">,
    cp437<"( ) ______________________    __________________________">,
    cp437<"                                                        ">,
    cp437<"Datum/Unterschrift________________________ VIELEN DANK !">,
};

const std::string_view usage_hint =
    cp437<"     Tipp: Zuerst ein Blatt Papier probieren, dann die Umschläge einlegen !">;

}  // namespace zodivevi
