#pragma once
// The one way the program shows a message box. The program installs the Qt service; tests
// install a scripted one that answers questions from a list and records every text shown.
#include <deque>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace platform {

enum class RodzajOkna { Informacja, Ostrzezenie, Blad };
enum class Przyciski { Ok, Tak, TakNie };
enum class Odpowiedz { Ok, Tak, Nie, Zamknieto };

class Dialogi {
 public:
  virtual ~Dialogi() = default;
  // `tekst` is CP1250.
  virtual Odpowiedz pokaz(RodzajOkna rodzaj, std::string_view tekst, Przyciski przyciski) = 0;
};

// The service in use (a Qt one unless a test has set another).
Dialogi& dialogi();
void ustawDialogi(Dialogi* nowe);  // nullptr: back to the Qt service

// Shorthands for the kinds of box the program shows.
void informacja(std::string_view tekst);                                   // information, OK
void ostrzezenie(std::string_view tekst);                                  // warning, OK
bool pytanie(std::string_view tekst);                                      // information, Yes/No: true on Yes
void informacjaTak(std::string_view tekst);                                // information, the single button Yes

class DialogiQt : public Dialogi {
 public:
  Odpowiedz pokaz(RodzajOkna rodzaj, std::string_view tekst, Przyciski przyciski) override;
};

// For tests: answers Yes/No questions in order (Nie once the list runs out) and keeps
// every box shown.
class DialogiNagrane : public Dialogi {
 public:
  struct Wpis {
    RodzajOkna rodzaj;
    std::string tekst;
    Przyciski przyciski;
  };
  std::deque<bool> odpowiedzi;
  std::vector<Wpis> pokazane;

  Odpowiedz pokaz(RodzajOkna rodzaj, std::string_view tekst, Przyciski przyciski) override;
  std::vector<std::string> teksty() const;
};

// Installs a scripted service for the life of the object.
class ZamianaDialogow {
 public:
  explicit ZamianaDialogow(Dialogi& d) { ustawDialogi(&d); }
  ~ZamianaDialogow() { ustawDialogi(nullptr); }
  ZamianaDialogow(const ZamianaDialogow&) = delete;
  ZamianaDialogow& operator=(const ZamianaDialogow&) = delete;
};

}  // namespace platform
