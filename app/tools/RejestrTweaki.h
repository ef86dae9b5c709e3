#pragma once
// The registry-tweak page without its controls: categories, the item list, showing an item,
// applying a value and applying the Windows default. Every operation acts on the emulated
// machine's registry through a registry object with the caller's rights.
#include <optional>
#include <string>
#include <vector>

#include "app/core/Database.h"
#include "app/core/Historia.h"
#include "app/tools/Wspolne.h"
#include "platform/machine/Maszyna.h"

namespace narzedzia {

// Item 0 of the category box; a category of that name is never added twice.
inline constexpr std::string_view kWszystkieKategorie = "Pokaż wszystkie kategorie";

// Categories of table Rejestr in order of first occurrence (without item 0).
std::vector<std::string> KategorieRejestru(Database& baza);

// Names of the items of a category (index 0 of the box: every item) that apply to this
// Windows, in table order (the list sorts them). With no default column (OS index 99) every
// item is listed.
std::vector<std::string> ElementyRejestru(Database& baza, int indeksKategorii, const std::string& kategoria,
                                          int wersja);

// Which editor the item uses; Bez zmian leaves the visible one as it was.
enum class Edytor { Tekst, Wybor, BezZmian };

// The shown item: what the page shows and what apply and default act on.
struct ElementRejestru {
  bool znaleziony = false;        // exactly one row; otherwise nothing below acts
  std::vector<std::string> opis;  // Memo4 lines
  std::string kluczTekst;         // Memo3: "HKCU\..." or "HKLM\..."
  std::string nazwa;
  std::string klucz;
  std::string nazwaWartosci;            // Edit5
  std::string staraWartosc;             // the registry value; the editor shows it
  std::optional<std::string> domyslna;  // none: no default column for this Windows
  int korzen = 0;                       // 2 HKCU, 3 HKLM, 0 none
  int typ = 0;                          // 0 text, 1 integer
  Edytor edytor = Edytor::BezZmian;
  Ikona ikona = Ikona::Brak;
  bool zatwierdzAktywny = false;  // apply enabled, editors enabled
  bool domyslneAktywny = false;   // default enabled
};

// Shows the item of the selected name (none when nothing is selected). Never throws: a key
// that cannot be opened or created leaves the value empty and the buttons disabled.
ElementRejestru PokazElementRejestru(Database& baza, const platform::machine::Maszyna& maszyna, int wersja,
                                     const OpcjeBezpieczenstwa& opcje,
                                     const std::optional<std::string>& nazwa);

// The editor value of the two-choice list: "0", "1", or "" for another index.
std::string WartoscWyboru(int indeks);
// The list index a value selects: 0 for "0", 1 for "1", none for another value.
std::optional<int> IndeksWyboru(const std::string& wartosc);

enum class Zatwierdzenie { Nieaktywne, Zapisano, Odmowa, Blad };

struct WynikRejestru {
  Zatwierdzenie wynik = Zatwierdzenie::Nieaktywne;
  std::optional<std::string> doEdytora;  // the value the visible editor shows now
  std::vector<WpisHistorii> wpisy;       // the records stored before the change
};

// Applies `nowaWartosc` (the visible editor's value) to the shown item; on success the
// item's old value becomes the written one.
// With "Wpis do historii" on, the record goes to `zapis` before the value is written; a
// record that cannot be stored stops the change (the warning says so).
WynikRejestru ZatwierdzElementRejestru(const platform::machine::Maszyna& maszyna, ElementRejestru& element,
                                       const std::string& nowaWartosc, const OpcjeBezpieczenstwa& opcje,
                                       const Zegar& zegar, const ZapisHistorii& zapis = {});

// Puts the default into the visible editor (`wartoscEdytora` is its value now) and applies.
WynikRejestru DomyslnyElementRejestru(const platform::machine::Maszyna& maszyna, ElementRejestru& element,
                                      Edytor widoczny, const std::string& wartoscEdytora,
                                      const OpcjeBezpieczenstwa& opcje, const Zegar& zegar,
                                      const ZapisHistorii& zapis = {});

}  // namespace narzedzia
