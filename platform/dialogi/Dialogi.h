#pragma once
// The one way the program shows a message box. GUI-free code asks `dialogi()`; the program
// installs the Qt service (platform/gui) when it prepares the application, and tests install
// a scripted one that answers questions from a list and records every text shown. No Qt here.
#include <deque>
#include <string>
#include <string_view>
#include <vector>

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

// The service in use: the one a test has set, else the program's. Before the program has
// installed one, the text goes to standard error and every box counts as closed unanswered.
Dialogi& dialogi();
void ustawDialogi(Dialogi* nowe);             // nullptr: back to the program's service
void ustawDialogiProgramu(Dialogi* dialogi);  // the program's own (the Qt one)

// Shorthands for the kinds of box the program shows.
void informacja(std::string_view tekst);     // information, OK
void ostrzezenie(std::string_view tekst);    // warning, OK
bool pytanie(std::string_view tekst);        // information, Yes/No: true on Yes
void informacjaTak(std::string_view tekst);  // information, the single button Yes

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
