/*
 * Folds single CP1250 bytes to small letters and builds case-blind equality, backslash path
 * splitting, quoting of bad input and Windows-style wildcard matching on that, byte by byte with
 * no locale.
 */
#include "platform/machine/Tekst.h"

namespace platform::machine {

char malaLitera(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 'A' && b <= 'Z') return char(b + 32);
  switch (b) {
    case 0x8A:
    case 0x8C:
    case 0x8D:
    case 0x8E:
    case 0x8F: return char(b + 0x10);  // Š Ś Ť Ž Ź
    case 0xA3: return char(0xB3);      // Ł
    case 0xA5: return char(0xB9);      // Ą
    case 0xAA: return char(0xBA);      // Ş
    case 0xAF: return char(0xBF);      // Ż
    case 0xBC: return char(0xBE);      // Ľ
    default: break;
  }
  // The remaining capitals fold by a fixed offset: a byte from 0xC0 to 0xDE, except 0xD7, gains
  // 0x20; every other byte is returned unchanged.
  if (b >= 0xC0 && b <= 0xDE && b != 0xD7) return char(b + 0x20);
  return c;
}

std::string maleLitery(std::string_view s) {
  std::string wynik(s);
  for (char& c : wynik) c = malaLitera(c);
  return wynik;
}

bool rowneBezWielkosci(std::string_view a, std::string_view b) {
  // Folding never changes the length, so unequal sizes end the comparison at once.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (malaLitera(a[i]) != malaLitera(b[i])) return false;
  return true;
}

std::string fragmentTekstu(std::string_view tekst, std::size_t najwyzej) {
  // Cuts by bytes: with najwyzej 3, abcdef comes back as "abc..." while abc is quoted whole.
  if (tekst.size() <= najwyzej) return "\"" + std::string(tekst) + "\"";
  return "\"" + std::string(tekst.substr(0, najwyzej)) + "...\"";
}

std::vector<std::string> podzielSciezke(std::string_view sciezka, std::string_view separatory) {
  std::vector<std::string> czesci;
  std::size_t start = 0;
  while (start <= sciezka.size()) {
    const std::size_t koniec = sciezka.find_first_of(separatory, start);
    const std::size_t dlugosc = (koniec == std::string_view::npos ? sciezka.size() : koniec) - start;
    if (dlugosc > 0) czesci.emplace_back(sciezka.substr(start, dlugosc));
    if (koniec == std::string_view::npos) break;
    start = koniec + 1;
  }
  return czesci;
}

namespace {

bool pasuje(std::string_view n, std::string_view w) {
  // Iterative glob with one backtrack point: linear enough for file names.
  std::size_t i = 0, j = 0, gwiazdkaW = std::string_view::npos, gwiazdkaN = 0;
  while (i < n.size()) {
    if (j < w.size() && (w[j] == '?' || malaLitera(w[j]) == malaLitera(n[i]))) {
      ++i;
      ++j;
    } else if (j < w.size() && w[j] == '*') {
      gwiazdkaW = j++;
      gwiazdkaN = i;
    } else if (gwiazdkaW != std::string_view::npos) {
      j = gwiazdkaW + 1;
      i = ++gwiazdkaN;
    } else {
      return false;
    }
  }
  while (j < w.size() && w[j] == '*') ++j;
  return j == w.size();
}

}  // namespace

// Example: readme against readme.* drops the .* and matches readme against readme.
bool pasujeDoWzorca(std::string_view nazwa, std::string_view wzorzec) {
  if (wzorzec == "*.*" || wzorzec == "*") return true;
  // A name without a dot still matches "name.*", as Windows gives it an empty extension.
  if (nazwa.find('.') == std::string_view::npos && wzorzec.size() >= 2 &&
      wzorzec.substr(wzorzec.size() - 2) == ".*")
    return pasuje(nazwa, wzorzec.substr(0, wzorzec.size() - 2));
  return pasuje(nazwa, wzorzec);
}

}  // namespace platform::machine
