/*
 * Provides the message-box service with Qt as default: dialogi() returns the service set by
 * ustawDialogi, else a DialogiQt created on first use. The shorthands map each kind of box to a
 * kind and button set and go through dialogi() on each call. DialogiQt shows a modal QMessageBox;
 * DialogiNagrane records boxes and answers questions from its queue.
 */
#include "platform/gui/Dialogi.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/text/Cp1250.h"

namespace platform {
namespace {

Dialogi* g_dialogi = nullptr;

DialogiQt& dialogiQt() {
  // A function-local static, so the Qt object is built on the first call rather than at static
  // initialisation.
  static DialogiQt qt;
  return qt;
}

}  // namespace

Dialogi& dialogi() { return g_dialogi ? *g_dialogi : dialogiQt(); }
void ustawDialogi(Dialogi* nowe) { g_dialogi = nowe; }

void informacja(std::string_view tekst) { dialogi().pokaz(RodzajOkna::Informacja, tekst, Przyciski::Ok); }
void ostrzezenie(std::string_view tekst) { dialogi().pokaz(RodzajOkna::Ostrzezenie, tekst, Przyciski::Ok); }
void informacjaTak(std::string_view tekst) { dialogi().pokaz(RodzajOkna::Informacja, tekst, Przyciski::Tak); }
bool pytanie(std::string_view tekst) {
  return dialogi().pokaz(RodzajOkna::Informacja, tekst, Przyciski::TakNie) == Odpowiedz::Tak;
}

Odpowiedz DialogiQt::pokaz(RodzajOkna rodzaj, std::string_view tekst, Przyciski przyciski) {
  // Parented to the active window, so the box is modal over it; exec blocks until it closes.
  QMessageBox okno(QApplication::activeWindow());
  okno.setWindowTitle(QApplication::applicationDisplayName());
  okno.setText(naQString(tekst));
  okno.setIcon(rodzaj == RodzajOkna::Informacja    ? QMessageBox::Information
               : rodzaj == RodzajOkna::Ostrzezenie ? QMessageBox::Warning
                                                   : QMessageBox::Critical);
  switch (przyciski) {
    case Przyciski::Ok: okno.setStandardButtons(QMessageBox::Ok); break;
    case Przyciski::Tak: okno.setStandardButtons(QMessageBox::Yes); break;
    case Przyciski::TakNie: okno.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
  }
  // Any result code other than Ok, Yes or No becomes Zamknieto.
  switch (okno.exec()) {
    case QMessageBox::Ok: return Odpowiedz::Ok;
    case QMessageBox::Yes: return Odpowiedz::Tak;
    case QMessageBox::No: return Odpowiedz::Nie;
    default: return Odpowiedz::Zamknieto;
  }
}

Odpowiedz DialogiNagrane::pokaz(RodzajOkna rodzaj, std::string_view tekst, Przyciski przyciski) {
  pokazane.push_back({rodzaj, std::string(tekst), przyciski});
  switch (przyciski) {
    case Przyciski::Ok: return Odpowiedz::Ok;
    case Przyciski::Tak: return Odpowiedz::Tak;
    case Przyciski::TakNie: break;
  }
  // An empty queue answers Nie, so an unscripted question declines.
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
