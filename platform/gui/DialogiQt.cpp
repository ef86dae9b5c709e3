/*
 * Shows each box as a modal QMessageBox over the active window, titled with the application
 * display name, with the CP1250 text converted by naQString. The box kind picks the icon, Blad
 * falling to Critical, and the button set picks the standard buttons; exec's result maps back to
 * Odpowiedz, any unmatched code becoming Zamknieto.
 */
#include "platform/gui/DialogiQt.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/gui/TekstQt.h"

namespace platform {

Odpowiedz DialogiQt::pokaz(RodzajOkna rodzaj, std::string_view tekst, Przyciski przyciski) {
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
  switch (okno.exec()) {
    case QMessageBox::Ok: return Odpowiedz::Ok;
    case QMessageBox::Yes: return Odpowiedz::Tak;
    case QMessageBox::No: return Odpowiedz::Nie;
    default: return Odpowiedz::Zamknieto;
  }
}

}  // namespace platform
