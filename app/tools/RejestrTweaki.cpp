/*
 * Drives the registry settings page from the knowledge base's Rejestr table. It lists categories
 * and item names, loads one item into an ElementRejestru with its current value and button states,
 * and writes a new or default value back. PokazElementRejestru has to run first, since the commit
 * paths act only on an element it marked found and active. The commit paths then refresh the
 * element's staraWartosc after a write or a refusal. When history is on, the old value is recorded
 * before the registry is written.
 */
#include "app/tools/RejestrTweaki.h"

#include <algorithm>

#include "platform/dialogi/Dialogi.h"
#include "platform/machine/Rejestr.h"

namespace narzedzia {

namespace pm = platform::machine;

namespace {

// Column positions of table Rejestr.
enum Kol {
  kNazwa,
  kKategoria,
  kPoziom,
  kHkcu,
  kHklm,
  kKlucz,
  kWartosc,
  kTyp,
  kPole,
  kOpis,
  kDomyslne,
  // Columns 0-10 are named here; rows are padded to 14 cells so every named index can be read.
  kKolumn = 14
};

// The object opened on the item's key; a key path from the knowledge base is below the root.
pm::ObiektRejestru obiektElementu(const pm::Maszyna& maszyna, const ElementRejestru& e) {
  pm::ObiektRejestru r(maszyna);
  // Root code 3 selects HKLM and any other code selects HKCU. The page opens a key only when the
  // code is 2 or 3.
  r.ustawKorzen(e.korzen == 3 ? pm::Korzen::HKEY_LOCAL_MACHINE : pm::Korzen::HKEY_CURRENT_USER);
  return r;
}

std::string sciezkaOdKorzenia(const std::string& klucz) {
  // The knowledge base may store "Software\X" or "\Software\X"; both become "\Software\X".
  return !klucz.empty() && klucz.front() == '\\' ? klucz : "\\" + klucz;
}

std::optional<std::string> czytaj(const pm::ObiektRejestru& r, const ElementRejestru& e) {
  try {
    // Type 1 is read as a number and shown in decimal; every other type is read as text.
    if (e.typ == 1) return std::to_string(r.czytajLiczbe(e.nazwaWartosci));
    return r.czytajTekst(e.nazwaWartosci);
  } catch (const pm::BladWindows&) {
    return std::nullopt;
  }
}

bool zapisz(pm::ObiektRejestru& r, const ElementRejestru& e, const std::string& wartosc) {
  try {
    if (e.typ == 1) {
      // A value that does not parse as a DWORD returns false with nothing written.
      const auto v = liczbaDword(wartosc);
      if (!v) return false;
      r.zapiszLiczbe(e.nazwaWartosci, *v);
    } else {
      r.zapiszTekst(e.nazwaWartosci, wartosc);
    }
    return true;
  } catch (const pm::BladWindows&) {
    return false;
  }
}

// Opens the existing key (no creation) and reads the value; nothing when either fails.
std::optional<std::string> czytajBiezaca(const pm::Maszyna& maszyna, const ElementRejestru& e) {
  try {
    auto r = obiektElementu(maszyna, e);
    r.otworzKlucz(sciezkaOdKorzenia(e.klucz), false);
    return czytaj(r, e);
  } catch (const pm::BladWindows&) {
    return std::nullopt;
  }
}

Ikona ikonaPoziomu(const std::string& poziom, int najwyzszy) {
  const auto p = liczba(poziom);
  // Only levels 0 to najwyzszy map to an icon. The page passes 2, so a level of "3" or "abc" gets
  // no icon.
  if (!p || *p < 0 || *p > najwyzszy) return Ikona::Brak;
  static constexpr Ikona kIkony[] = {Ikona::Zielona, Ikona::Zolta, Ikona::Czerwona1, Ikona::Czerwona2};
  return kIkony[*p];
}

}  // namespace

std::vector<std::string> KategorieRejestru(Database& baza) {
  std::vector<std::string> kategorie;
  for (const auto& w : baza.Query("SELECT * FROM 'Rejestr';")) {
    // The marker standing for all categories is skipped. Each category appears once, in the order
    // the query first returns it.
    if (w.size() <= kKategoria || w[kKategoria] == kWszystkieKategorie) continue;
    if (std::find(kategorie.begin(), kategorie.end(), w[kKategoria]) == kategorie.end())
      kategorie.push_back(w[kKategoria]);
  }
  return kategorie;
}

std::vector<std::string> ElementyRejestru(Database& baza, int indeksKategorii, const std::string& kategoria,
                                          int wersja) {
  // Index 0 is the all-categories entry, so the category text is ignored for it.
  const auto wiersze = indeksKategorii != 0
                           ? baza.Query("SELECT * FROM 'Rejestr' WHERE Kategoria=?;", {kategoria})
                           : baza.Query("SELECT * FROM 'Rejestr';");
  std::vector<std::string> nazwy;
  for (const auto& w : wiersze) {
    const std::string* d = kolumnaDomyslna(w, kDomyslne, wersja);
    // An item whose default for this system version is "-" is hidden from the list.
    if (!w.empty() && !(d && *d == "-")) nazwy.push_back(w[kNazwa]);
  }
  return nazwy;
}

ElementRejestru PokazElementRejestru(Database& baza, const pm::Maszyna& maszyna, int wersja,
                                     const OpcjeBezpieczenstwa& opcje,
                                     const std::optional<std::string>& nazwa) {
  ElementRejestru e;
  if (!nazwa) return e;
  const auto wiersze = baza.Query("SELECT * FROM 'Rejestr' WHERE Nazwa=?;", {*nazwa});
  // Zero matching rows, or several, leave the element unfound, with only a count message as its
  // description.
  if (wiersze.size() != 1) {
    e.opis = {wiersze.empty() ? std::string("BRAK WYNIKÓW")
                              : "ZNALEZIONO " + std::to_string(wiersze.size()) + " WYNIKÓW"};
    return e;
  }
  Wiersz w = wiersze.front();
  // Padding to 14 cells lets the fixed indices below read a short row as empty cells.
  w.resize(std::max<std::size_t>(w.size(), kKolumn));

  e.znaleziony = true;
  e.nazwa = w[kNazwa];
  e.ikona = ikonaPoziomu(w[kPoziom], 2);
  // Level 2 items need the advanced option; without it both buttons stay off.
  e.zatwierdzAktywny = e.domyslneAktywny = !(w[kPoziom] == "2" && opcje.zaawansowane == 0);
  if (const std::string* d = kolumnaDomyslna(w, kDomyslne, wersja)) e.domyslna = *d;
  // A default beginning with "^" is shown but never written. The default button goes off for such
  // a default and for an absent one.
  const bool znanaDomyslna = e.domyslna && !(!e.domyslna->empty() && e.domyslna->front() == '^');
  if (!znanaDomyslna) e.domyslneAktywny = false;
  e.typ = liczba(w[kTyp]).value_or(0);
  if (w[kHkcu] == "1") e.korzen = 2;
  // When both root flags are set, HKLM wins because it is assigned last.
  if (w[kHklm] == "1") e.korzen = 3;
  e.klucz = w[kKlucz];
  if (e.korzen != 0) e.kluczTekst = (e.korzen == 2 ? "HKCU\\" : "HKLM\\") + e.klucz;
  e.nazwaWartosci = w[kWartosc];
  // Field "0" gives a text editor, "1" a 0/1 choice, and anything else turns editing off.
  e.edytor = w[kPole] == "0" ? Edytor::Tekst : w[kPole] == "1" ? Edytor::Wybor : Edytor::BezZmian;

  bool otwarty = false;
  if (e.korzen != 0) {
    try {
      auto r = obiektElementu(maszyna, e);
      // The key is opened with true here, while every other path opens it with false.
      r.otworzKlucz(sciezkaOdKorzenia(e.klucz), true);
      otwarty = true;
      auto v = czytaj(r, e);
      // An unreadable value gets the Windows default, as the page always did; a default
      // that depends on what the knowledge base cannot know ("^") is never written.
      if (!v && znanaDomyslna && zapisz(r, e, *e.domyslna)) v = czytaj(r, e);
      e.staraWartosc = v.value_or("");
    } catch (const pm::BladWindows&) {
      otwarty = false;
    }
  }
  // A key that could not be opened disables both buttons, so neither commit path runs for this
  // element.
  if (!otwarty) e.zatwierdzAktywny = e.domyslneAktywny = false;

  e.opis = {w[kOpis]};
  if (e.korzen == 2)
    e.opis.insert(e.opis.end(), {"", "Ustawienie dotyczy aktualnie zalogowanego użytkownika."});
  if (e.korzen == 3) e.opis.insert(e.opis.end(), {"", "Ustawienie dotyczy wszystkich użytkowników."});
  return e;
}

// Choice indices 0 and 1 map to "0" and "1". Any other index gives an empty value, which
// IndeksWyboru maps back to nothing.
std::string WartoscWyboru(int indeks) { return indeks == 0 ? "0" : indeks == 1 ? "1" : ""; }

std::optional<int> IndeksWyboru(const std::string& wartosc) {
  if (wartosc == "0") return 0;
  if (wartosc == "1") return 1;
  return std::nullopt;
}

WynikRejestru ZatwierdzElementRejestru(const pm::Maszyna& maszyna, ElementRejestru& element,
                                       const std::string& nowaWartosc, const OpcjeBezpieczenstwa& opcje,
                                       const Zegar& zegar, const ZapisHistorii& zapisHistorii) {
  WynikRejestru wynik;
  if (!element.znaleziony || !element.zatwierdzAktywny) return wynik;
  // Decyzja::Nic returns the default result with no read or write.
  const Decyzja decyzja = zapytajOZmiane(opcje.zawszePytaj);
  if (decyzja == Decyzja::Nic) return wynik;
  if (decyzja == Decyzja::Odmowa) {
    wynik.wynik = Zatwierdzenie::Odmowa;
    // On refusal the editor gets the value now stored, and staraWartosc follows it when the read
    // succeeds.
    wynik.doEdytora = czytajBiezaca(maszyna, element);
    if (wynik.doEdytora) element.staraWartosc = *wynik.doEdytora;
    return wynik;
  }
  // A value or key that cannot be written is refused before anything is recorded.
  bool zapisano = false;
  // A type 1 value that does not parse as a DWORD skips the whole block, so no history entry is
  // made for it.
  if (element.typ != 1 || liczbaDword(nowaWartosc)) {
    try {
      auto r = obiektElementu(maszyna, element);
      r.otworzKlucz(sciezkaOdKorzenia(element.klucz), false);
      if (opcje.wpisDoHistorii == 1) {
        WpisHistorii wpis{
            zegar(),       element.nazwa,         "Rejestr",  element.staraWartosc, element.korzen,
            element.klucz, element.nazwaWartosci, element.typ};
        // The entry holds the value before the change. If it cannot be saved, its error is shown
        // as the warning and the registry is left unwritten.
        if (const auto blad = zapiszPrzedZmiana(zapisHistorii, wpis)) {
          wynik.wynik = Zatwierdzenie::Blad;
          platform::ostrzezenie(*blad);
          return wynik;
        }
        wynik.wpisy.push_back(std::move(wpis));
      }
      zapisano = zapisz(r, element, nowaWartosc);
    } catch (const pm::BladWindows&) {
    }
  }
  if (!zapisano) {
    wynik.wynik = Zatwierdzenie::Blad;
    // The two texts differ only by the space before the "!".
    platform::ostrzezenie(opcje.zawszePytaj == 1 ? "Nieprawidłowy format danych !"
                                                 : "Nieprawidłowy format danych!");
    return wynik;
  }
  wynik.wynik = Zatwierdzenie::Zapisano;
  // Updating staraWartosc makes the next history entry record this value as the one replaced.
  element.staraWartosc = nowaWartosc;
  return wynik;
}

WynikRejestru DomyslnyElementRejestru(const pm::Maszyna& maszyna, ElementRejestru& element, Edytor widoczny,
                                      const std::string& wartoscEdytora, const OpcjeBezpieczenstwa& opcje,
                                      const Zegar& zegar, const ZapisHistorii& zapis) {
  if (!element.znaleziony || !element.domyslneAktywny || !element.domyslna) return {};
  const std::string& d = *element.domyslna;
  std::string wartosc;
  if (widoczny == Edytor::Tekst) {
    wartosc = d;
  } else if (widoczny == Edytor::Wybor) {
    // The choice editor takes the default's first character when it is 0 or 1, so "1 (on)" gives
    // "1". Otherwise the editor's current value is committed.
    wartosc = !d.empty() && (d.front() == '0' || d.front() == '1') ? d.substr(0, 1) : wartoscEdytora;
  } else {
    return {};
  }
  auto wynik = ZatwierdzElementRejestru(maszyna, element, wartosc, opcje, zegar, zapis);
  // ZatwierdzElementRejestru fills doEdytora only on refusal, so after a write or an error the
  // editor is given the value that was attempted.
  if (!wynik.doEdytora) wynik.doEdytora = wartosc;
  return wynik;
}

}  // namespace narzedzia
