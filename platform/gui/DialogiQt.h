#pragma once
// The program's message boxes: the dialogs service on QMessageBox, titled with the
// application's name over the active window. PrzygotujAplikacje installs it.
#include "platform/dialogi/Dialogi.h"

namespace platform {

class DialogiQt : public Dialogi {
 public:
  Odpowiedz pokaz(RodzajOkna rodzaj, std::string_view tekst, Przyciski przyciski) override;
};

}  // namespace platform
