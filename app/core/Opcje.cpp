/*
 * Reads and writes the options file as INI-style text. CzytajOpcje goes through the lines, follows
 * the current section through its headers and maps each "key = value" to a field of Opcje,
 * starting from the values passed in so absent keys keep them. TekstOpcji writes the fixed layout,
 * and the file helpers find opcje.ini in any letter case and replace it through
 * platform::zapiszAtomowo.
 */
#include "app/core/Opcje.h"

#include <charconv>
#include <system_error>

#include "platform/fs/Pliki.h"
#include "platform/text/Utf8.h"

namespace {

enum class Sekcja { Bezpieczenstwo, Internet, Wyglad, Czyszczenie };

// A header is matched with rowneAscii against the whole trimmed text before any "=".
constexpr struct {
  const char* naglowek;
  Sekcja sekcja;
} kSekcje[] = {
    {"[Bezpieczeństwo]", Sekcja::Bezpieczenstwo},
    {"[Internet]", Sekcja::Internet},
    {"[Wygląd]", Sekcja::Wyglad},
    {"[Czyszczenie]", Sekcja::Czyszczenie},
};

// Indices 0 to 6 of Opcje::czyszczenie; the reader and the writer both use this table, so its
// order sets which file key fills which field.
constexpr const char* kKluczeCzyszczenia[7] = {"Temp",        "Prefetch", "Recent", "Cookies",
                                               "Historia IE", "Logs",     "Kosz"};

// Trims every byte up to 32 (controls and blank); the cast keeps bytes 0x80 and above, such as
// CP1250 letters, from being trimmed.
std::string_view przytnij(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

// A decimal integer with an optional sign, the whole text, within int.
bool naLiczbe(std::string_view tekst, int& wynik) {
  // wynik is written only after a full conversion, so a bad value leaves the earlier one in place.
  if (!tekst.empty() && tekst.front() == '+') tekst.remove_prefix(1);
  if (tekst.empty() || tekst.front() == '+') return false;
  int liczba = 0;
  const auto [koniec, blad] = std::from_chars(tekst.data(), tekst.data() + tekst.size(), liczba);
  if (blad != std::errc() || koniec != tekst.data() + tekst.size()) return false;
  wynik = liczba;
  return true;
}

// Null for keys the section does not know and for Wyglad, whose only key is text and is handled by
// the caller.
int* poleLiczbowe(Opcje& o, Sekcja sekcja, std::string_view klucz) {
  switch (sekcja) {
    case Sekcja::Bezpieczenstwo:
      if (platform::rowneAscii(klucz, "Wpis do historii")) return &o.wpisDoHistorii;
      if (platform::rowneAscii(klucz, "Zawsze pytaj")) return &o.zawszePytaj;
      if (platform::rowneAscii(klucz, "Zaawansowane")) return &o.zaawansowane;
      return nullptr;
    case Sekcja::Internet: return platform::rowneAscii(klucz, "Wyszukiwarka") ? &o.wyszukiwarka : nullptr;
    case Sekcja::Czyszczenie:
      for (int i = 0; i < 7; ++i)
        if (platform::rowneAscii(klucz, kKluczeCzyszczenia[i])) return &o.czyszczenie[i];
      return nullptr;
    case Sekcja::Wyglad: return nullptr;
  }
  return nullptr;
}

}  // namespace

OdczytOpcji CzytajOpcje(std::string_view tekst, const Opcje& poczatkowe) {
  OdczytOpcji wynik{poczatkowe, false};
  // Lines before any header count as belonging to Bezpieczenstwo.
  Sekcja sekcja = Sekcja::Bezpieczenstwo;
  while (!tekst.empty()) {
    const auto lf = tekst.find('\n');
    std::string_view linia = tekst.substr(0, lf);
    tekst.remove_prefix(lf == std::string_view::npos ? tekst.size() : lf + 1);
    if (!linia.empty() && linia.back() == '\r') linia.remove_suffix(1);
    // Only a ";" in the very first column marks a comment.
    if (!linia.empty() && linia.front() == ';') continue;

    // A line with no "=" is all key with an empty value, so a known numeric key without "=" fails
    // to convert and marks the file for rewriting.
    const auto rowna = linia.find('=');
    const std::string_view klucz = przytnij(linia.substr(0, rowna));
    const std::string_view wartosc =
        rowna == std::string_view::npos ? std::string_view() : przytnij(linia.substr(rowna + 1));

    bool naglowek = false;
    for (const auto& s : kSekcje)
      if (platform::rowneAscii(klucz, s.naglowek)) {
        sekcja = s.sekcja;
        naglowek = true;
      }
    if (naglowek) continue;

    // The skin name is taken as written, even when empty.
    if (sekcja == Sekcja::Wyglad && platform::rowneAscii(klucz, "Skórka")) {
      wynik.opcje.skorka = std::string(wartosc);
    } else if (int* pole = poleLiczbowe(wynik.opcje, sekcja, klucz)) {
      // Values are not range-checked here: "Wyszukiwarka = 9" is stored as 9 and only
      // PrzytnijWyszukiwarke brings it into range. Unknown keys are ignored without marking a
      // rewrite.
      if (!naLiczbe(wartosc, *pole)) wynik.doPrzepisania = true;
    }
  }
  return wynik;
}

std::string TekstOpcji(const Opcje& o) {
  const auto n = [](int v) { return std::to_string(v); };
  std::string t;
  const auto linia = [&t](std::string_view s) {
    t += s;
    t += "\r\n";
  };
  linia("; Opcje programu Velkord");
  linia(";");
  linia(
      "; Nie zaleca się dokonywania zmian w pliku, bowiem może to doprowadzić do nieprawidłowej pracy "
      "programu.");
  linia(" ");
  linia("[Bezpieczeństwo]");
  linia("Wpis do historii = " + n(o.wpisDoHistorii));
  linia("Zawsze pytaj = " + n(o.zawszePytaj));
  linia("Zaawansowane = " + n(o.zaawansowane));
  linia(" ");
  linia("[Internet]");
  linia("Wyszukiwarka = " + n(o.wyszukiwarka));
  linia(" ");
  linia("[Wygląd]");
  linia("Skórka = " + o.skorka);
  linia(" ");
  linia("[Czyszczenie]");
  for (int i = 0; i < 7; ++i) linia(std::string(kKluczeCzyszczenia[i]) + " = " + n(o.czyszczenie[i]));
  linia(" ");
  linia("; Koniec pliku");
  return t;
}

// For example, -3 gives 0, 9 gives 5 and 2 stays 2.
int PrzytnijWyszukiwarke(int indeks) {
  return indeks < 0 ? 0 : indeks > kNajwiekszaWyszukiwarka ? kNajwiekszaWyszukiwarka : indeks;
}

// For example, (-1, "", "Moja.ini") gives "Moja.ini", while (0, "Standart.ini", "Moja.ini") gives
// "Standart.ini".
std::string WybranaSkorka(int indeksWybranego, std::string_view tekstWybranego, std::string_view obecna) {
  return std::string(indeksWybranego < 0 ? obecna : tekstWybranego);
}

std::filesystem::path PlikOpcji(const std::filesystem::path& folder) {
  return platform::znajdzBezWielkosci(folder, kPlikOpcji).value_or(folder / kPlikOpcji);
}

OdczytOpcji WczytajPlikOpcji(const std::filesystem::path& folder, const Opcje& poczatkowe) {
  return CzytajOpcje(platform::czytajPlik(PlikOpcji(folder)).value_or(std::string()), poczatkowe);
}

// A write error is caught and returned as false, with the exception's text in blad.
bool ZapiszPlikOpcji(const std::filesystem::path& folder, const Opcje& opcje, std::string& blad) {
  try {
    platform::zapiszAtomowo(PlikOpcji(folder), TekstOpcji(opcje));
    return true;
  } catch (const std::exception& e) {
    blad = e.what();
    return false;
  }
}
