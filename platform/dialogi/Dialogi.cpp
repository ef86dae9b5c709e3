/*
 * Resolves the message-box service anew on each call: the pointer set by ustawDialogi wins, then
 * the one set by ustawDialogiProgramu, then a static fallback that prints the text to standard
 * error. The shorthands only choose a kind and a button set and go through dialogi(), so a
 * ZamianaDialogow swap takes effect at once. DialogiNagrane records each box and answers questions
 * from its queue.
 */
#include "platform/dialogi/Dialogi.h"

#include <cstdio>

#include "platform/text/Utf8.h"

namespace platform {
namespace {

// Without a window (a build tool, a test that set nothing) a box still leaves a trace.
class DialogiBezOkna : public Dialogi {
 public:
  Odpowiedz pokaz(RodzajOkna, std::string_view tekst, Przyciski) override {
    const std::string utf8 = utf8ZCp1250(tekst);
    std::fprintf(stderr, "%.*s\n", int(utf8.size()), utf8.data());
    // Every box counts as closed, so pytanie returns false while this fallback is in use.
    return Odpowiedz::Zamknieto;
  }
};

Dialogi* g_dialogi = nullptr;
Dialogi* g_dialogiProgramu = nullptr;

}  // namespace

Dialogi& dialogi() {
  static DialogiBezOkna bezOkna;
  if (g_dialogi) return *g_dialogi;
  return g_dialogiProgramu ? *g_dialogiProgramu : bezOkna;
}
void ustawDialogi(Dialogi* nowe) { g_dialogi = nowe; }
void ustawDialogiProgramu(Dialogi* dialogi) { g_dialogiProgramu = dialogi; }

void informacja(std::string_view tekst) { dialogi().pokaz(RodzajOkna::Informacja, tekst, Przyciski::Ok); }
void ostrzezenie(std::string_view tekst) { dialogi().pokaz(RodzajOkna::Ostrzezenie, tekst, Przyciski::Ok); }
void informacjaTak(std::string_view tekst) { dialogi().pokaz(RodzajOkna::Informacja, tekst, Przyciski::Tak); }
bool pytanie(std::string_view tekst) {
  return dialogi().pokaz(RodzajOkna::Informacja, tekst, Przyciski::TakNie) == Odpowiedz::Tak;
}

Odpowiedz DialogiNagrane::pokaz(RodzajOkna rodzaj, std::string_view tekst, Przyciski przyciski) {
  pokazane.push_back({rodzaj, std::string(tekst), przyciski});
  // Ok and Tak boxes answer with their only button and leave the queue untouched; for TakNie,
  // odpowiedzi {true, false} gives Tak, then Nie, then Nie for each later question once empty.
  switch (przyciski) {
    case Przyciski::Ok: return Odpowiedz::Ok;
    case Przyciski::Tak: return Odpowiedz::Tak;
    case Przyciski::TakNie: break;
  }
  if (odpowiedzi.empty()) return Odpowiedz::Nie;
  const bool tak = odpowiedzi.front();
  odpowiedzi.pop_front();
  return tak ? Odpowiedz::Tak : Odpowiedz::Nie;
}

std::vector<std::string> DialogiNagrane::teksty() const {
  std::vector<std::string> wynik;
  for (const auto& w : pokazane) wynik.push_back(w.tekst);
  return wynik;
}

}  // namespace platform
