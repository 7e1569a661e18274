#include "envelope_printer.h"

namespace zodivevi {

using pccon::cp437;

namespace {
// Five blanks and 70 double lines: 75 columns, so that a 75-character text written after
// it does not fit and starts on the next row.
pccon::Text rule() { return pccon::Text(5, ' ') + pccon::Text(70, static_cast<char>(205)); }
}  // namespace

void EnvelopePrinter::run() {
  console.clear_screen();
  fill_form();
  if (!take_switch()) {
    show_usage();
    console.end_program();  // the usage screen stays for the command processor
  }
  print_envelopes();
  console.set_colours(7, 0);
  console.clear_screen();
  console.end_program();
}

void EnvelopePrinter::fill_form() {
  for (std::size_t i = 0; i < form_line.size(); ++i) form_line[i] = pccon::Text(form_texts[i]);
}

bool EnvelopePrinter::take_switch() {
  command_tail = console.command_tail();
  // The whole tail must be the switch: a trailing blank or a second word is refused.
  const pccon::Text form_switch = pccon::capitals(command_tail);
  if (form_switch == "/K") {
    indent = 2;
    return true;
  }
  if (form_switch == "/G") {
    indent = 10;
    return true;
  }
  return false;
}

void EnvelopePrinter::show_usage() {
  console.end_line();
  console.write_line(cp437<"       Bitte an den Zusteller:    (So steht es auf vielen Briefrückseiten)">);
  console.write_line(cp437<"       Wollen auch Sie Ihre Briefrückseite mit folgenden Text beschriften,">);
  console.write_line(rule());
  for (const auto& line : form_line) console.write_line(pccon::Text(12, ' ') + line);
  // The rules stop five columns short of the edge: the texts after them start a new row
  // by themselves, and the last five blanks fill the row up.
  console.write_text(rule());
  console.write_line(cp437<"     dann rufen Sie das Programm bitte wie folgt auf : ZODIVEVI.EXE /(Form)">);
  console.write_line(cp437<"     Die Formparameter: /K = klein auf 60 Zeichen, /G = groß auf 80 Zeichen">);
  console.write_text(rule());
  console.write_line(usage_hint);
  console.write_text(rule());
  console.write_line(cp437<"     ">);
}

void EnvelopePrinter::print_envelopes() {
  for (;;) {
    console.write_line(cp437<"Bitte einen Briefumschlag einlegen, wenn fertig beliebige Taste drücken.">);
    console.write_line(cp437<"Taste (ESC) = Abbruch...">);
    console.end_line();
    ui.wait_key_without_click("");
    if (ui.last_key == pccon::Text(1, pccon::escape_key)) return;
    print_form();
    console.write_line(cp437<"Noch einen Briefumschlag beschriften ?  (J/N)">);
    console.end_line();
    ui.wait_key_without_click("JjNn");
    if (ui.last_key_upper != "J") return;
  }
}

void EnvelopePrinter::print_form() {
  // Nothing but the lines: no set-up codes before them, no form feed after them.
  for (const auto& line : form_line) {
    console.print_text(pccon::Text(static_cast<std::size_t>(indent), ' ') + line);
    console.print_line_end();
  }
}

}  // namespace zodivevi
