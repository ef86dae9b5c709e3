/*
 * Keeps the change history as a text file of fixed eight-line records, each line one token with no
 * whitespace, and keeps a separate count file in step with it. Every public call reads the whole
 * file into Rekord values (the stored lines plus the parsed WpisHistorii), changes that list in
 * memory and rewrites both files through zapisz. When a record fails to parse, the reader looks
 * ahead to the next line where a full record parses, so each damaged stretch comes back as one
 * record flagged uszkodzony. A restore writes the old value into the registry before the record is
 * removed.
 */
#include "app/core/Historia.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/fs/Pliki.h"
#include "platform/machine/Rejestr.h"

namespace fs = std::filesystem;

namespace {

// The same byte alone also stands for an empty field, so every stored line is non-empty.
constexpr char k85 = '\x85';  // a blank inside a stored token
// Line order, as the writer lays it out: time, name, category, old value, root, key with "*",
// value name, type.
constexpr std::size_t kLinieWpisu = 8;

// The day the program started stands in every time stamp, as the hidden calendar gave it.
const std::tm kDzienStartu = [] {
  const std::time_t teraz = std::time(nullptr);
  std::tm t{};
  localtime_r(&teraz, &t);
  return t;
}();

// The C locale's whitespace set, tested directly so the result depends neither on the locale nor
// on whether char is signed.
bool bialy(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The 0x85 byte is not whitespace here, so a token with encoded blanks passes.
bool jedenToken(std::string_view linia) {
  if (linia.empty()) return false;
  for (char c : linia)
    if (bialy(c)) return false;
  return true;
}

// An empty field becomes the single 0x85 byte; for example, "Moje klucze" becomes "Moje", 0x85,
// "klucze".
std::string doTokenu(std::string_view pole) {
  if (pole.empty()) return std::string(1, k85);
  std::string t(pole);
  for (char& c : t)
    if (c == ' ') c = k85;
  return t;
}

// Reverses doTokenu: each 0x85 turns back into a blank, except that a token of exactly one 0x85
// reads as empty.
std::string zTokenu(std::string_view token) {
  if (token.size() == 1 && token[0] == k85) return {};
  std::string t(token);
  for (char& c : t)
    if (c == k85) c = ' ';
  return t;
}

// Drops everything from the first "*" on; with no "*", find returns npos and the whole token is
// kept, so "Software\Run*" gives "Software\Run".
std::string doGwiazdki(std::string_view token) { return std::string(token.substr(0, token.find('*'))); }

// Accepts one leading "+", which from_chars alone rejects, but not "++". Trailing text and values
// outside int fail, so "+42" gives 42 while "42x" and "++1" are refused.
bool naLiczbe(std::string_view tekst, int& wynik) {
  if (!tekst.empty() && tekst.front() == '+') tekst.remove_prefix(1);
  if (tekst.empty() || tekst.front() == '+') return false;
  const auto [koniec, blad] = std::from_chars(tekst.data(), tekst.data() + tekst.size(), wynik);
  return blad == std::errc() && koniec == tekst.data() + tekst.size();
}

// The stored lines are kept so a rewrite copies every record byte for byte, damaged ones included.
struct Rekord {
  std::vector<std::string> linie;  // as stored
  WpisHistorii wpis;
};

// Splits on LF and drops one CR before it. Trailing empty lines are dropped so a final CRLF adds
// no empty line, which would otherwise read as damage; empty lines inside the text stay.
std::vector<std::string> linieTekstu(std::string_view tekst) {
  std::vector<std::string> linie;
  while (!tekst.empty()) {
    const auto lf = tekst.find('\n');
    std::string_view linia = tekst.substr(0, lf);
    tekst.remove_prefix(lf == std::string_view::npos ? tekst.size() : lf + 1);
    if (!linia.empty() && linia.back() == '\r') linia.remove_suffix(1);
    linie.emplace_back(linia);
  }
  while (!linie.empty() && linie.back().empty()) linie.pop_back();
  return linie;
}

// "2010-03-10" 0x85 0x85 "9:05:07": numbers only, so a stray line never passes for a
// record's first one.
bool czasWpisu(std::string_view linia) {
  // What must follow fields 0 to 4; after the day a second 0x85 is also required. "2010-03-10",
  // two 0x85, "9:05:07" walks the fields 2010, 03, 10, 9, 05, 07.
  const char separatory[] = {'-', '-', k85, ':', ':'};
  std::size_t i = 0;
  for (int pole = 0; pole < 6; ++pole) {
    const std::size_t poczatek = i;
    while (i < linia.size() && linia[i] >= '0' && linia[i] <= '9') ++i;
    if (i == poczatek) return false;
    // The seconds must end the line, so any text after them fails the check.
    if (pole == 5) return i == linia.size();
    if (i >= linia.size() || linia[i] != separatory[pole]) return false;
    ++i;
    if (pole == 2) {
      if (i >= linia.size() || linia[i] != k85) return false;
      ++i;
    }
  }
  return false;
}

// A record as its writers lay it out: a stub of a cut record followed by the next record
// must never pass for one, so the category and the "*" marks are checked too.
std::optional<WpisHistorii> rozbierz(const std::vector<std::string>& linie, std::size_t od) {
  // Callers pass od below the line count; fewer than eight lines left means a record cut short.
  if (linie.size() - od < kLinieWpisu) return std::nullopt;
  for (std::size_t i = od; i < od + kLinieWpisu; ++i)
    if (!jedenToken(linie[i])) return std::nullopt;
  if (!czasWpisu(linie[od])) return std::nullopt;
  WpisHistorii w;
  if (!naLiczbe(linie[od + 4], w.korzen) || (w.korzen != 2 && w.korzen != 3)) return std::nullopt;
  if (!naLiczbe(linie[od + 7], w.typ) || (w.typ != 0 && w.typ != 1)) return std::nullopt;
  w.kategoria = zTokenu(linie[od + 2]);
  const bool rejestr = w.kategoria == kKategoriaRejestr;
  if (!rejestr && w.kategoria != kKategoriaUsluga) return std::nullopt;
  if (linie[od + 5].find('*') == std::string::npos) return std::nullopt;
  // A registry record marks its value name with "*"; a service record stores the bare word
  // "Start", as DopiszWpisHistorii writes it.
  if (rejestr ? linie[od + 6].find('*') == std::string::npos : linie[od + 6] != "Start") return std::nullopt;
  // The time stays as stored, 0x85 bytes included; KomorkiHistorii converts it for display.
  w.czas = linie[od];
  w.nazwa = zTokenu(linie[od + 1]);
  w.staraWartosc = zTokenu(linie[od + 3]);
  w.klucz = zTokenu(doGwiazdki(linie[od + 5]));
  w.nazwaWartosci = zTokenu(doGwiazdki(linie[od + 6]));
  return w;
}

// Records in file order. A damaged stretch runs up to the next line where a sound record
// begins, so one bad record never drags the ones after it along.
std::vector<Rekord> rekordy(std::string_view tekst) {
  const auto linie = linieTekstu(tekst);
  std::vector<Rekord> wynik;
  std::size_t i = 0;
  while (i < linie.size()) {
    if (auto wpis = rozbierz(linie, i)) {
      wynik.push_back({{linie.begin() + long(i), linie.begin() + long(i + kLinieWpisu)}, std::move(*wpis)});
      i += kLinieWpisu;
      continue;
    }
    std::size_t j = i + 1;
    while (j < linie.size() && !rozbierz(linie, j)) ++j;
    Rekord uszkodzony{{linie.begin() + long(i), linie.begin() + long(j)}, {}};
    uszkodzony.wpis.uszkodzony = true;
    // A damaged record shows whatever its first line holds as its time.
    uszkodzony.wpis.czas = linie[i];
    wynik.push_back(std::move(uszkodzony));
    i = j;
  }
  return wynik;
}

// Uses the name as it is spelled in the folder, in any letter case, and otherwise folder/nazwa.
fs::path plik(const fs::path& folder, const char* nazwa) {
  return platform::znajdzBezWielkosci(folder, nazwa).value_or(folder / nazwa);
}

// A damaged stretch at the end (a record cut short) would join the next appended record
// into a bogus one, so it goes to a file of its own before anything is appended.
void odlozUszkodzonyKoniec(const fs::path& folder, std::vector<Rekord>& lista) {
  // Earlier set-aside text is read first and added to, so several damaged ends pile up. The record
  // is popped only after the write succeeds, and a throw leaves the list as it was.
  if (lista.empty() || !lista.back().wpis.uszkodzony) return;
  const fs::path odlozone = plik(folder, kPlikUszkodzonejHistorii);
  std::string tekst = platform::czytajPlik(odlozone).value_or(std::string());
  for (const auto& l : lista.back().linie) tekst += l + "\r\n";
  platform::zapiszAtomowo(odlozone, tekst);
  lista.pop_back();
}

// A missing or unreadable file reads as an empty history.
std::vector<Rekord> wczytaj(const fs::path& folder) {
  return rekordy(platform::czytajPlik(plik(folder, kPlikHistorii)).value_or(std::string()));
}

// historia.dat from these records, then other.dat with their count (no line end).
bool zapisz(const fs::path& folder, const std::vector<Rekord>& lista, std::string& blad) {
  std::string tekst;
  for (const auto& r : lista)
    for (const auto& l : r.linie) tekst += l + "\r\n";
  try {
    platform::zapiszAtomowo(plik(folder, kPlikHistorii), tekst);
    platform::zapiszAtomowo(plik(folder, kPlikLicznika), std::to_string(lista.size()));
    return true;
  } catch (const std::exception& e) {
    blad = e.what();
    return false;
  }
}

// One blank alone would be stored as the single 0x85 byte, which reads back empty.
bool poleDoZapisu(std::string_view pole, bool bezGwiazdki) {
  if (pole == " ") return false;
  // Rejects tab, CR, LF, VT and FF, which would split or end the token, and a raw 0x85, which
  // would read back as a blank. Where asked, it also rejects "*", because doGwiazdki cuts at the
  // first one.
  for (char c : pole)
    if ((bialy(c) && c != ' ') || c == k85 || (bezGwiazdki && c == '*')) return false;
  return true;
}

}  // namespace

// The hour is not padded and the month, day, minutes and seconds are two digits, so the result is
// "2010-03-10", two 0x85, "9:05:07", matching czasWpisu.
std::string TerazDoHistorii() {
  const std::time_t teraz = std::time(nullptr);
  std::tm t{};
  localtime_r(&teraz, &t);
  char bufor[64];
  std::snprintf(bufor, sizeof bufor, "%d-%02d-%02d%c%c%d:%02d:%02d", kDzienStartu.tm_year + 1900,
                kDzienStartu.tm_mon + 1, kDzienStartu.tm_mday, k85, k85, t.tm_hour, t.tm_min, t.tm_sec);
  return bufor;
}

bool DopiszWpisHistorii(const fs::path& folder, const WpisHistorii& wpis, std::string& blad) {
  const bool rejestr = wpis.kategoria == kKategoriaRejestr;
  // Every check runs before the file is read, so a record that would be refused never moves a
  // damaged end aside.
  if (!czasWpisu(wpis.czas) || !poleDoZapisu(wpis.nazwa, false) || !poleDoZapisu(wpis.kategoria, false) ||
      !poleDoZapisu(wpis.staraWartosc, false) || !poleDoZapisu(wpis.klucz, true) ||
      !poleDoZapisu(wpis.nazwaWartosci, true) || (wpis.korzen != 2 && wpis.korzen != 3) ||
      (wpis.typ != 0 && wpis.typ != 1)) {
    blad =
        "Zmiana nie została zapisana w historii: element zawiera znaki, których plik historii nie "
        "może przechować.";
    return false;
  }
  auto lista = wczytaj(folder);
  try {
    odlozUszkodzonyKoniec(folder, lista);
  } catch (const std::exception& e) {
    blad = std::string("Zmiana nie została zapisana w historii: ") + e.what();
    return false;
  }
  // The key always gets "*" and the value name gets it only in a registry record, the layout
  // rozbierz requires.
  lista.push_back({{wpis.czas, doTokenu(wpis.nazwa), doTokenu(wpis.kategoria), doTokenu(wpis.staraWartosc),
                    std::to_string(wpis.korzen), doTokenu(wpis.klucz) + "*",
                    doTokenu(wpis.nazwaWartosci) + (rejestr ? "*" : ""), std::to_string(wpis.typ)},
                   wpis});
  return zapisz(folder, lista, blad);
}

std::vector<WpisHistorii> CzytajHistorie(const fs::path& folder) {
  std::vector<WpisHistorii> wynik;
  for (auto& r : wczytaj(folder)) wynik.push_back(std::move(r.wpis));
  return wynik;
}

int LiczbaWpisowHistorii(const fs::path& folder) { return int(wczytaj(folder).size()); }

// The index counts damaged records too, in the order CzytajHistorie returns them.
bool UsunWpisHistorii(const fs::path& folder, int indeks, std::string& blad) {
  auto lista = wczytaj(folder);
  if (indeks < 0 || std::size_t(indeks) >= lista.size()) {
    blad = "Brak wybranego elementu historii.";
    return false;
  }
  lista.erase(lista.begin() + indeks);
  return zapisz(folder, lista, blad);
}

// Writes an empty history and a count of "0".
bool SkasujHistorie(const fs::path& folder, std::string& blad) { return zapisz(folder, {}, blad); }

bool PrzywrocWartosc(const platform::machine::Maszyna& maszyna, const WpisHistorii& wpis, std::string& blad) {
  using platform::machine::Korzen;
  if (wpis.uszkodzony) {
    blad = "Wpis historii jest uszkodzony i nie może zostać przywrócony.";
    return false;
  }
  int liczba = 0;
  // The number is parsed before the registry is touched, so a bad value writes nothing.
  if (wpis.typ == 1 && !naLiczbe(wpis.staraWartosc, liczba)) {
    blad = "Przechowywana wartość nie jest liczbą i nie może zostać przywrócona.";
    return false;
  }
  try {
    platform::machine::ObiektRejestru rejestr(maszyna);
    // Root 3 selects HKEY_LOCAL_MACHINE and any other value selects HKEY_CURRENT_USER; a damaged
    // record has already returned above.
    rejestr.ustawKorzen(wpis.korzen == 3 ? Korzen::HKEY_LOCAL_MACHINE : Korzen::HKEY_CURRENT_USER);
    rejestr.otworzKlucz(wpis.klucz, false);
    if (wpis.typ == 0)
      rejestr.zapiszTekst(wpis.nazwaWartosci, wpis.staraWartosc);
    else
      rejestr.zapiszLiczbe(wpis.nazwaWartosci, static_cast<std::uint32_t>(liczba));
    rejestr.zamknij();
    return true;
  } catch (const std::exception& e) {
    blad = std::string("Nie udało się przywrócić elementu historii: ") + e.what();
    return false;
  }
}

bool PrzywrocWpisHistorii(const fs::path& folder, const platform::machine::Maszyna& maszyna, int indeks,
                          std::string& blad) {
  auto lista = wczytaj(folder);
  if (indeks < 0 || std::size_t(indeks) >= lista.size()) {
    blad = "Brak wybranego elementu historii.";
    return false;
  }
  if (!PrzywrocWartosc(maszyna, lista[std::size_t(indeks)].wpis, blad)) return false;
  lista.erase(lista.begin() + indeks);
  return zapisz(folder, lista, blad);
}

std::vector<std::string> KomorkiHistorii(const WpisHistorii& wpis) {
  // A damaged record shows its first stored line and a fixed label, with empty category and value
  // columns.
  if (wpis.uszkodzony) return {zTokenu(wpis.czas), "Uszkodzony wpis historii", "", ""};
  std::string wartosc = wpis.staraWartosc;
  // The start type is taken from the first character of the old value: "2" automatic, "3" manual,
  // "4" disabled, anything else empty.
  if (wpis.kategoria == kKategoriaUsluga) {
    const char pierwszy = wartosc.empty() ? '\0' : wartosc[0];
    wartosc = pierwszy == '2'   ? "Automatycznie"
              : pierwszy == '3' ? "Ręcznie"
              : pierwszy == '4' ? "Wyłącz"
                                : "";
  }
  return {zTokenu(wpis.czas), wpis.nazwa, wpis.kategoria, wartosc};
}
