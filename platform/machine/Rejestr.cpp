/*
 * Keeps the machine's registry as an in-memory tree under two roots, HKEY_LOCAL_MACHINE and
 * HKEY_CURRENT_USER, reads and writes it as REGEDIT4 text, and gives handle-style access through
 * ObiektRejestru. Each key node holds its values in creation order with a case-folded index, and
 * its subkeys in a map by folded name. A change is made in memory first and then committed by
 * writing the whole tree atomically to the file set with wczytaj or zapisujDo. When that write
 * throws, a closure restores the previous state before the error is raised, so memory and file
 * agree. ObiektRejestru adds a root, a current key and access checks on top of the shared Rejestr.
 */
#include "platform/machine/Rejestr.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "platform/fs/Pliki.h"
#include "platform/machine/Maszyna.h"
#include "platform/machine/Tekst.h"

namespace platform::machine {

// One key. The children map owns each node through unique_ptr, so a Wezel* stays valid while its
// key exists, and undo closures rely on that.
struct Rejestr::Wezel {
  std::string nazwa;
  std::vector<WartoscRejestru> wartosci;  // in the order they were made; change through the members below
  std::map<std::string, std::unique_ptr<Wezel>> dzieci;  // by folded name: a stable order
  // Written as a "; protected" line under the key header. Rejestr::chroniony also reports every
  // key below it, so it guards the whole subtree.
  bool chroniony = false;
  // A volatile key is left out of doTekstu together with its subtree, and value writes to it skip
  // the commit. utworz copies the flag to keys created below it.
  bool ulotny = false;

  // Convenience form for one lookup; it pays for a local buffer.
  Wezel* dziecko(std::string_view n) const {
    std::string bufor;
    return dziecko(n, bufor);
  }
  // The same with the folded name made in `bufor`, so a walk down a path allocates nothing.
  Wezel* dziecko(std::string_view n, std::string& bufor) const {
    // Folds a copy, so the caller's string keeps its case.
    bufor.assign(n);
    for (char& c : bufor) c = malaLitera(c);
    const auto it = dzieci.find(bufor);
    return it == dzieci.end() ? nullptr : it->second.get();
  }
  // Positions by folded name: a key may hold tens of thousands of values.
  static constexpr std::size_t kBrak = std::size_t(-1);
  // maleLitery makes a folded copy per call, then a single hash lookup replaces a scan of the
  // values.
  std::size_t znajdzWartosc(std::string_view n) const {
    const auto it = indeks.find(maleLitery(n));
    return it == indeks.end() ? kBrak : it->second;
  }
  // The caller must know the name is absent: a second value with the same folded name would take
  // over the index entry. Inserting shifts every later value, so przeliczOd rewrites positions
  // from i on. Appending updates one entry.
  void wstawWartosc(std::size_t i, WartoscRejestru w) {
    wartosci.insert(wartosci.begin() + std::ptrdiff_t(i), std::move(w));
    przeliczOd(i);
  }
  void dodajWartosc(WartoscRejestru w) { wstawWartosc(wartosci.size(), std::move(w)); }
  // The name leaves the index before the erase; the values after it then get their new, smaller
  // positions. The value is returned so an undo can put it back at the same i.
  WartoscRejestru usunWartosc(std::size_t i) {
    WartoscRejestru w = std::move(wartosci[i]);
    indeks.erase(maleLitery(w.nazwa));
    wartosci.erase(wartosci.begin() + std::ptrdiff_t(i));
    przeliczOd(i);
    return w;
  }

 private:
  // For each value, its folded name maps to its position in wartosci. Replacing wartosci[i]
  // directly is allowed only with a name that folds the same, as zTekstu and ustaw do.
  std::unordered_map<std::string, std::size_t> indeks;
  void przeliczOd(std::size_t i) {
    for (; i < wartosci.size(); ++i) indeks[maleLitery(wartosci[i].nazwa)] = i;
  }
};

// ---- values ----

WartoscRejestru WartoscRejestru::tekst(std::string nazwa, std::string tekst, TypWartosci typ) {
  return {std::move(nazwa), typ, std::move(tekst)};
}

// Little-endian, as REG_DWORD is stored: 0x12345678 becomes the bytes 78 56 34 12.
WartoscRejestru WartoscRejestru::liczba(std::string nazwa, std::uint32_t liczba) {
  std::string d(4, '\0');
  for (int i = 0; i < 4; ++i) d[i] = char((liczba >> (8 * i)) & 0xFF);
  return {std::move(nazwa), TypWartosci::REG_DWORD, d};
}

// Strings are joined by single NULs with no terminators: {"a","b"} gives "a\0b", and an empty list
// gives empty data. linijkaWartosci adds the terminators only in the file.
WartoscRejestru WartoscRejestru::wieleTekstow(std::string nazwa, const std::vector<std::string>& teksty) {
  std::string d;
  for (std::size_t i = 0; i < teksty.size(); ++i) d += (i ? std::string(1, '\0') : std::string()) + teksty[i];
  return {std::move(nazwa), TypWartosci::REG_MULTI_SZ, d};
}

// Data shorter than 4 bytes leaves the high bytes zero, so "\x01" reads as 1. Bytes past the
// fourth are ignored.
std::uint32_t WartoscRejestru::jakoLiczba() const {
  std::uint32_t w = 0;
  for (std::size_t i = 0; i < 4 && i < dane.size(); ++i)
    w |= std::uint32_t(static_cast<unsigned char>(dane[i])) << (8 * i);
  return w;
}

// Empty data gives an empty list, so a list holding one empty string does not survive wieleTekstow
// and back. "a\0" gives {"a",""}.
std::vector<std::string> WartoscRejestru::jakoTeksty() const {
  std::vector<std::string> wynik;
  if (dane.empty()) return wynik;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nul = dane.find('\0', start);
    wynik.push_back(dane.substr(start, nul == std::string::npos ? std::string::npos : nul - start));
    if (nul == std::string::npos) break;
    start = nul + 1;
  }
  return wynik;
}

std::string nazwaKorzenia(Korzen korzen) {
  switch (korzen) {
    case Korzen::HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
    case Korzen::HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
    case Korzen::HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    case Korzen::HKEY_USERS: return "HKEY_USERS";
  }
  // Reached for any root without a case above.
  return "?";
}

// ---- REGEDIT4 text ----

namespace {

const char* const kNaglowek = "REGEDIT4";
const char* const kZnacznikOchrony = "; protected";

// The line is quoted only in part: a line of megabytes would take the message box minutes to lay out.
[[noreturn]] void zlyPlik(std::size_t wiersz, const std::string& co, std::string_view linia) {
  throw BladWindows(ERROR_INVALID_DATA, "Uszkodzony rejestr, wiersz " + std::to_string(wiersz) + ": " + co +
                                            ": " + fragmentTekstu(linia));
}

// Only backslash and quote are escaped. A CR, LF or NUL would go out raw, which is why
// linijkaWartosci quotes only text free of them.
std::string cytuj(std::string_view s) {
  std::string w = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') w += '\\';
    w += c;
  }
  return w + '"';
}

// kolumna follows the output column from the start of the line. A break comes only after a comma,
// once past 76 columns, and the continuation is indented by two spaces, so counting restarts at 2.
// Type 3 is written "hex:"; others as "hex(n):", so type 7 becomes "hex(7):".
std::string szesnastkowo(unsigned typ, std::string_view bajty, std::size_t kolumna) {
  char rodzaj[24];
  std::snprintf(rodzaj, sizeof rodzaj, "hex(%x):", typ);  // the type in hex, as the reader takes it
  std::string w = typ == 3 ? "hex:" : rodzaj;
  kolumna += w.size();
  char buf[4];
  for (std::size_t i = 0; i < bajty.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(bajty[i]));
    w += buf;
    kolumna += 2;
    if (i + 1 < bajty.size()) {
      w += ',';
      ++kolumna;
      if (kolumna > 76) {
        w += "\\\r\n  ";
        kolumna = 2;
      }
    }
  }
  return w;
}

std::string linijkaWartosci(const WartoscRejestru& w) {
  // An empty name is the key's default value, written as @.
  std::string l = w.nazwa.empty() ? "@" : cytuj(w.nazwa);
  l += '=';
  const bool zwyklyTekst = w.typ == TypWartosci::REG_SZ &&
                           w.dane.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
  if (zwyklyTekst) return l + cytuj(w.dane);
  // A DWORD of any other length is written as hex(4) so its exact bytes survive.
  if (w.typ == TypWartosci::REG_DWORD && w.dane.size() == 4) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", w.jakoLiczba());
    return l + buf;
  }
  std::string bajty = w.dane;
  // Text types carry their closing NULs in the file, as regedit writes them.
  if (w.typ == TypWartosci::REG_SZ || w.typ == TypWartosci::REG_EXPAND_SZ) bajty += '\0';
  // An empty list gets one NUL; otherwise two, one ending the last string and one ending the list:
  // "a\0b" becomes "a\0b\0\0".
  if (w.typ == TypWartosci::REG_MULTI_SZ) bajty += std::string(w.dane.empty() ? 1 : 2, '\0');
  // l.size() is where the hex starts, so the wrapping column accounts for the name.
  return l + szesnastkowo(static_cast<unsigned>(w.typ), bajty, l.size());
}

// Parses "..." with REGEDIT4 escapes from s[pos]; pos ends after the closing quote.
std::optional<std::string> czytajCytat(std::string_view s, std::size_t& pos) {
  // A backslash takes the next character literally, with no \n-style translation. Without a
  // closing quote the result is nullopt.
  if (pos >= s.size() || s[pos] != '"') return std::nullopt;
  std::string w;
  for (++pos; pos < s.size(); ++pos) {
    if (s[pos] == '\\' && pos + 1 < s.size()) {
      w += s[++pos];
    } else if (s[pos] == '"') {
      ++pos;
      return w;
    } else {
      w += s[pos];
    }
  }
  return std::nullopt;
}

int cyfra16(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = malaLitera(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Accepts comma-separated pairs of hex digits with blanks around them: " 0a, FF" gives "\x0a\xff".
// Blank input gives empty data. A single digit, three digits in a row or a trailing comma fails.
std::optional<std::string> czytajBajty(std::string_view s) {
  std::string w;
  std::size_t i = 0;
  auto pomin = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  };
  pomin();
  if (i == s.size()) return w;
  for (;;) {
    pomin();
    const int a = i < s.size() ? cyfra16(s[i]) : -1;
    const int b = i + 1 < s.size() ? cyfra16(s[i + 1]) : -1;
    if (a < 0 || b < 0) return std::nullopt;
    w += char(a * 16 + b);
    i += 2;
    pomin();
    if (i == s.size()) return w;
    if (s[i] != ',') return std::nullopt;
    ++i;
  }
}

// Drops at most ile trailing NULs, so text that itself ends in NUL keeps the rest.
std::string bezNul(std::string s, std::size_t ile) {
  while (ile-- > 0 && !s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

// Three forms: a quoted string that must end the data exactly, "dword:" with 1 to 8 hex digits (8
// cannot overflow 32 bits), and hex bytes. Anything else is nullopt.
std::optional<WartoscRejestru> czytajDane(std::string nazwa, std::string_view d) {
  WartoscRejestru w;
  w.nazwa = std::move(nazwa);
  std::size_t pos = 0;
  if (!d.empty() && d[0] == '"') {
    auto t = czytajCytat(d, pos);
    if (!t || pos != d.size()) return std::nullopt;
    w.typ = TypWartosci::REG_SZ;
    w.dane = std::move(*t);
    return w;
  }
  if (d.substr(0, 6) == "dword:") {
    const std::string_view h = d.substr(6);
    if (h.empty() || h.size() > 8) return std::nullopt;
    std::uint32_t x = 0;
    for (char c : h) {
      const int v = cyfra16(c);
      if (v < 0) return std::nullopt;
      x = x * 16 + std::uint32_t(v);
    }
    return WartoscRejestru::liczba(std::move(w.nazwa), x);
  }
  // Plain "hex:" means REG_BINARY, type 3, matching what szesnastkowo writes.
  unsigned typ = 3;
  if (d.substr(0, 4) == "hex:") {
    pos = 4;
  } else if (d.substr(0, 4) == "hex(") {
    const std::size_t zamkniecie = d.find("):");
    // An empty type, as in "hex():", is rejected.
    if (zamkniecie == std::string_view::npos || zamkniecie == 4) return std::nullopt;
    typ = 0;
    for (std::size_t i = 4; i < zamkniecie; ++i) {
      const int v = cyfra16(d[i]);
      // Checked before the multiply, so the next digit cannot overflow the type.
      if (v < 0 || typ > 0xFFFFFFF) return std::nullopt;
      typ = typ * 16 + unsigned(v);
    }
    pos = zamkniecie + 2;
  } else {
    return std::nullopt;
  }
  auto bajty = czytajBajty(d.substr(pos));
  if (!bajty) return std::nullopt;
  // Any type number is kept as it is, so unknown types read back unchanged.
  w.typ = static_cast<TypWartosci>(typ);
  // Undoes the terminators linijkaWartosci added, so a value written and read back is equal:
  // "a\0b\0\0" as REG_MULTI_SZ returns to "a\0b".
  if (w.typ == TypWartosci::REG_SZ || w.typ == TypWartosci::REG_EXPAND_SZ) *bajty = bezNul(*bajty, 1);
  if (w.typ == TypWartosci::REG_MULTI_SZ) *bajty = bezNul(*bajty, 2);
  w.dane = std::move(*bajty);
  return w;
}

// A line ending in "\" goes on in the next one only inside hex data, as regedit writes it;
// a comment or a text that happens to hold "=hex" never swallows the line after it.
bool ciagnieSieDalej(std::string_view l) {
  if (l.empty() || l.back() != '\\') return false;
  const std::size_t p = l.find_first_not_of(" \t");
  if (p == std::string_view::npos) return false;
  const std::string_view s = l.substr(p);
  std::size_t pos = 0;
  // The name goes through czytajCytat, so "=hex" inside a quoted name does not count. Only @ or a
  // whole quoted name followed by "=hex" qualifies.
  if (s[0] == '@')
    pos = 1;
  else if (s[0] != '"' || !czytajCytat(s, pos))
    return false;
  return s.substr(pos, 4) == "=hex";
}

}  // namespace

// Only these two roots have nodes; korzen gives null for the others.
Rejestr::Rejestr() : hklm_(std::make_unique<Wezel>()), hkcu_(std::make_unique<Wezel>()) {
  hklm_->nazwa = nazwaKorzenia(Korzen::HKEY_LOCAL_MACHINE);
  hkcu_->nazwa = nazwaKorzenia(Korzen::HKEY_CURRENT_USER);
}
Rejestr::~Rejestr() = default;
Rejestr::Rejestr(Rejestr&&) noexcept = default;
Rejestr& Rejestr::operator=(Rejestr&&) noexcept = default;

// Two passes: first physical lines are joined into logical ones, then each logical line is parsed.
Rejestr Rejestr::zTekstu(std::string_view tekst) {
  Rejestr r;
  // Logical lines: CRLF or LF, a trailing "\" joins the next line.
  std::vector<std::pair<std::size_t, std::string>> linie;
  // numer counts physical lines. A logical line keeps the number of its first one, for error
  // messages.
  std::size_t numer = 0, start = 0;
  bool dalej = false;
  while (start < tekst.size()) {
    std::size_t koniec = tekst.find('\n', start);
    if (koniec == std::string_view::npos) koniec = tekst.size();
    std::string l(tekst.substr(start, koniec - start));
    start = koniec + 1;
    ++numer;
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (dalej) {
      const std::size_t p = l.find_first_not_of(" \t");
      // The continuation loses its leading blanks and the "\" was dropped before, so "hex:01,\"
      // plus "  02" becomes "hex:01,02".
      linie.back().second += p == std::string::npos ? "" : l.substr(p);
    } else {
      linie.emplace_back(numer, l);
    }
    std::string& ostatnia = linie.back().second;
    // Checked again on the joined line, so a value can run over any number of lines.
    dalej = ciagnieSieDalej(ostatnia);
    if (dalej) ostatnia.pop_back();
  }

  bool naglowek = false;
  Wezel* klucz = nullptr;
  for (auto& [nr, l] : linie) {
    const std::size_t p = l.find_first_not_of(" \t");
    if (p == std::string::npos) continue;
    const std::string_view s = std::string_view(l).substr(p);
    if (!naglowek) {
      // The first non-blank line must be exactly REGEDIT4 after leading blanks; trailing blanks
      // fail.
      if (s != kNaglowek) zlyPlik(nr, "brak nagłówka REGEDIT4", s);
      naglowek = true;
      continue;
    }
    if (s[0] == ';') {
      // Marks only the key whose header came last. Before any header the marker is ignored.
      if (s == kZnacznikOchrony && klucz) klucz->chroniony = true;
      continue;
    }
    if (s[0] == '[') {
      // rfind lets "]" occur inside the path; after the last one only blanks may follow.
      const std::size_t zamkniecie = s.rfind(']');
      if (zamkniecie == std::string_view::npos ||
          s.find_first_not_of(" \t", zamkniecie + 1) != std::string_view::npos)
        zlyPlik(nr, "niedomknięty nagłówek klucza", s);
      const auto czesci = podzielSciezke(s.substr(1, zamkniecie - 1));
      if (czesci.empty()) zlyPlik(nr, "pusty nagłówek klucza", s);
      Korzen k;
      // Root names are compared case-sensitively; other roots are rejected.
      if (czesci[0] == "HKEY_LOCAL_MACHINE")
        k = Korzen::HKEY_LOCAL_MACHINE;
      else if (czesci[0] == "HKEY_CURRENT_USER")
        k = Korzen::HKEY_CURRENT_USER;
      else
        zlyPlik(nr, "nieznany korzeń", s);
      klucz = r.korzen(k);
      for (std::size_t i = 1; i < czesci.size(); ++i) {
        // A header repeated later reopens the same node, so the values of both sections merge.
        auto& miejsce = klucz->dzieci[maleLitery(czesci[i])];
        if (!miejsce) {
          miejsce = std::make_unique<Wezel>();
          // A key keeps the case of its first appearance.
          miejsce->nazwa = czesci[i];
        }
        klucz = miejsce.get();
      }
      continue;
    }
    if (!klucz) zlyPlik(nr, "wartość poza kluczem", s);
    std::string nazwa;
    std::size_t pos = 0;
    if (s[0] == '@') {
      pos = 1;
    } else {
      auto n = czytajCytat(s, pos);
      if (!n) zlyPlik(nr, "nieprawidłowa nazwa wartości", s);
      nazwa = std::move(*n);
    }
    if (pos >= s.size() || s[pos] != '=') zlyPlik(nr, "brak znaku =", s);
    auto w = czytajDane(nazwa, s.substr(pos + 1));
    if (!w) zlyPlik(nr, "nieprawidłowe dane wartości", s);
    // A name repeated in one key replaces the earlier data in its place. The folded name is the
    // same, so the index stays right.
    if (const auto i = klucz->znajdzWartosc(nazwa); i != Wezel::kBrak)
      klucz->wartosci[i] = std::move(*w);
    else
      klucz->dodajWartosc(std::move(*w));
  }
  if (!naglowek) zlyPlik(1, "brak nagłówka REGEDIT4", tekst.substr(0, tekst.find('\n')));
  return r;
}

Rejestr Rejestr::wczytaj(const std::filesystem::path& plik) {
  const auto tekst = czytajPlik(plik);
  // A file that cannot be read is reported as not found.
  if (!tekst) throw BladWindows(ERROR_FILE_NOT_FOUND, "Nie można odczytać " + plik.string());
  Rejestr r = zTekstu(*tekst);
  // Set after a successful parse, so later changes are committed to the same file.
  r.plik_ = plik;
  return r;
}

// A root is written only when it has values or is protected; any other key is written even when
// empty, so empty keys survive a reload. Subkeys come in folded-name order with their original
// case.
std::string Rejestr::doTekstu() const {
  std::string w = std::string(kNaglowek) + "\r\n\r\n";
  std::function<void(const Wezel&, const std::string&, bool)> wypisz =
      [&](const Wezel& k, const std::string& s, bool korzen) {
        if (k.ulotny) return;
        if (!korzen || !k.wartosci.empty() || k.chroniony) {
          w += "[" + s + "]\r\n";
          if (k.chroniony) w += std::string(kZnacznikOchrony) + "\r\n";
          for (const auto& v : k.wartosci) w += linijkaWartosci(v) + "\r\n";
          w += "\r\n";
        }
        for (const auto& [_, d] : k.dzieci) wypisz(*d, s + "\\" + d->nazwa, false);
      };
  wypisz(*hklm_, hklm_->nazwa, true);
  wypisz(*hkcu_, hkcu_->nazwa, true);
  return w;
}

void Rejestr::zapisujDo(const std::filesystem::path& plik) {
  // Writes the current tree at once with nothing to undo. An empty path turns committing off.
  plik_ = plik;
  if (!plik_.empty()) zatwierdz([] {});
}

void Rejestr::zatwierdz(const std::function<void()>& cofnij) {
  // Without a file, changes live only in memory.
  if (plik_.empty()) return;
  try {
    zapiszAtomowo(plik_, doTekstu());
  } catch (const std::exception& e) {
    // Runs before the error is raised, so memory matches what the file still holds.
    cofnij();
    throw BladWindows(ERROR_REGISTRY_IO_FAILED, std::string("Nie można zapisać rejestru: ") + e.what());
  }
}

// ---- tree access ----

Rejestr::Wezel* Rejestr::korzen(Korzen k) const {
  if (k == Korzen::HKEY_LOCAL_MACHINE) return hklm_.get();
  if (k == Korzen::HKEY_CURRENT_USER) return hkcu_.get();
  return nullptr;
}

// Empty parts are skipped, so doubled, leading or trailing backslashes do no harm, and an empty
// path gives the root.
Rejestr::Wezel* Rejestr::znajdz(Korzen k, std::string_view klucz) const {
  Wezel* w = korzen(k);
  // Part by part in one buffer: looked up for every value read, so nothing is allocated.
  std::string czesc;
  for (std::size_t start = 0; w && start < klucz.size();) {
    const std::size_t koniec = std::min(klucz.find('\\', start), klucz.size());
    if (koniec > start) w = w->dziecko(klucz.substr(start, koniec - start), czesc);
    start = koniec + 1;
  }
  return w;
}

bool Rejestr::istnieje(Korzen k, std::string_view klucz) const { return znajdz(k, klucz) != nullptr; }

std::optional<WartoscRejestru> Rejestr::wartosc(Korzen k, std::string_view klucz,
                                                std::string_view nazwa) const {
  Wezel* w = znajdz(k, klucz);
  if (!w) return std::nullopt;
  const auto i = w->znajdzWartosc(nazwa);
  if (i == Wezel::kBrak) return std::nullopt;
  // Returns a copy.
  return w->wartosci[i];
}

std::vector<std::string> Rejestr::podklucze(Korzen k, std::string_view klucz) const {
  std::vector<std::string> wynik;
  if (Wezel* w = znajdz(k, klucz))
    for (const auto& [_, d] : w->dzieci) wynik.push_back(d->nazwa);
  return wynik;
}

std::vector<std::string> Rejestr::nazwyWartosci(Korzen k, std::string_view klucz) const {
  std::vector<std::string> wynik;
  if (Wezel* w = znajdz(k, klucz))
    for (const auto& v : w->wartosci) wynik.push_back(v.nazwa);
  return wynik;
}

// True when the root or any key along the path is protected. The walk stops with false at the
// first missing key, so only protected existing ancestors count.
bool Rejestr::chroniony(Korzen k, std::string_view klucz) const {
  Wezel* w = korzen(k);
  if (!w) return false;
  if (w->chroniony) return true;
  for (const auto& c : podzielSciezke(klucz)) {
    w = w->dziecko(c);
    if (!w) return false;
    if (w->chroniony) return true;
  }
  return false;
}

// Creates the missing keys. cofnij removes just the topmost new key, which takes the whole new
// chain with it; when nothing is new it does nothing.
Rejestr::Wezel* Rejestr::utworz(Korzen k, std::string_view klucz, std::function<void()>& cofnij) {
  Wezel* w = korzen(k);
  if (!w) throw BladWindows(ERROR_INVALID_HANDLE, "Nieobsługiwany korzeń rejestru " + nazwaKorzenia(k));
  cofnij = [] {};
  bool pierwszyNowy = true;
  for (const auto& c : podzielSciezke(klucz)) {
    auto& miejsce = w->dzieci[maleLitery(c)];
    if (!miejsce) {
      miejsce = std::make_unique<Wezel>();
      miejsce->nazwa = c;
      miejsce->ulotny = w->ulotny;
      // w is the parent node, which stays put because it is owned through unique_ptr.
      if (pierwszyNowy) cofnij = [w, n = maleLitery(c)] { w->dzieci.erase(n); };
      pierwszyNowy = false;
    }
    w = miejsce.get();
  }
  return w;
}

void Rejestr::utworzKlucz(Korzen k, std::string_view klucz) {
  std::function<void()> cofnij;
  utworz(k, klucz, cofnij);
  // Commits even when the key existed, rewriting the file.
  zatwierdz(cofnij);
}

void Rejestr::ustaw(Korzen k, std::string_view klucz, WartoscRejestru wartosc) {
  std::function<void()> usunNowe;
  Wezel* w = utworz(k, klucz, usunNowe);
  const auto i = w->znajdzWartosc(wartosc.nazwa);
  // A value found means the key existed, so usunNowe would do nothing here.
  if (i != Wezel::kBrak) {
    WartoscRejestru stara = w->wartosci[i];
    wartosc.nazwa = stara.nazwa;  // the name keeps the case it was made with
    w->wartosci[i] = std::move(wartosc);
    // The lambda holds references to locals; zatwierdz calls it before returning, while they are
    // alive.
    if (!w->ulotny) zatwierdz([&] { w->wartosci[i] = stara; });
  } else {
    w->dodajWartosc(std::move(wartosc));
    if (!w->ulotny)
      zatwierdz([&] {
        // The new value was appended, so removing the last one undoes it before any new keys go.
        w->usunWartosc(w->wartosci.size() - 1);
        usunNowe();
      });
  }
}

bool Rejestr::usunWartosc(Korzen k, std::string_view klucz, std::string_view nazwa) {
  Wezel* w = znajdz(k, klucz);
  if (!w) return false;
  const auto i = w->znajdzWartosc(nazwa);
  if (i == Wezel::kBrak) return false;
  WartoscRejestru stara = w->usunWartosc(i);
  // Put back at the same position, which restores both order and index. This commits even for a
  // volatile key.
  zatwierdz([&] { w->wstawWartosc(i, stara); });
  return true;
}

bool Rejestr::usunKlucz(Korzen k, std::string_view klucz) {
  auto czesci = podzielSciezke(klucz);
  if (czesci.empty()) return false;  // a root cannot go
  const std::string ostatni = maleLitery(czesci.back());
  czesci.pop_back();
  Wezel* rodzic = korzen(k);
  for (const auto& c : czesci)
    if (rodzic) rodzic = rodzic->dziecko(c);
  if (!rodzic) return false;
  auto it = rodzic->dzieci.find(ostatni);
  if (it == rodzic->dzieci.end()) return false;
  // The subtree is held here so the undo can put it back whole.
  std::unique_ptr<Wezel> usuniety = std::move(it->second);
  rodzic->dzieci.erase(it);
  zatwierdz([&] { rodzic->dzieci[ostatni] = std::move(usuniety); });
  return true;
}

void Rejestr::ustawChroniony(Korzen k, std::string_view klucz, bool chroniony) {
  std::function<void()> usunNowe;
  Wezel* w = utworz(k, klucz, usunNowe);
  const bool byl = w->chroniony;
  // Creates the key when missing; the undo also removes it then.
  w->chroniony = chroniony;
  zatwierdz([&] {
    w->chroniony = byl;
    usunNowe();
  });
}

// Marks the key and its current subtree; keys made below later inherit the flag through utworz.
// Nothing is committed here: the next commit drops the subtree from the file.
void Rejestr::ustawUlotny(Korzen k, std::string_view klucz) {
  std::function<void()> bezZapisu;
  Wezel* w = utworz(k, klucz, bezZapisu);
  std::function<void(Wezel&)> oznacz = [&](Wezel& wezel) {
    wezel.ulotny = true;
    for (auto& [_, d] : wezel.dzieci) oznacz(*d);
  };
  oznacz(*w);
}

// ---- the registry object ----

ObiektRejestru::ObiektRejestru(const Maszyna& maszyna, Dostep dostep) : maszyna_(maszyna), dostep_(dostep) {}

void ObiektRejestru::ustawKorzen(Korzen korzen) {
  // The open key is relative to the root, so it cannot outlive a change of root.
  zamknij();
  korzen_ = korzen;
}

// A path starting with "\" counts from the root; otherwise it is relative to the open key. With
// "Software\A" open, "B" gives "Software\A\B" and "\B" gives "B".
std::string ObiektRejestru::sciezka(std::string_view klucz) const {
  std::string s;
  if (!(!klucz.empty() && klucz[0] == '\\') && otwarty_) s = biezacy_;
  for (const auto& c : podzielSciezke(klucz)) s += (s.empty() ? "" : "\\") + c;
  return s;
}

bool ObiektRejestru::kluczIstnieje(std::string_view klucz) const {
  return maszyna_.rejestr().istnieje(korzen_, sciezka(klucz));
}

void ObiektRejestru::sprawdzOtwarcie(const std::string& pelna, bool doZapisu) const {
  const Rejestr& r = maszyna_.rejestr();
  if (korzen_ != Korzen::HKEY_LOCAL_MACHINE && korzen_ != Korzen::HKEY_CURRENT_USER)
    throw BladWindows(ERROR_INVALID_HANDLE, "Nieobsługiwany korzeń rejestru " + nazwaKorzenia(korzen_));
  // A handle with full access passes the write checks even to read, so without administrator
  // rights it cannot open an HKLM key at all.
  const bool zapis = doZapisu || dostep_ == Dostep::Pelny;
  if (!zapis) return;
  // Denied for a read-only handle, for HKLM without administrator rights, and for any protected
  // path.
  if (dostep_ == Dostep::Odczyt || (korzen_ == Korzen::HKEY_LOCAL_MACHINE && !maszyna_.administrator()) ||
      r.chroniony(korzen_, pelna))
    throw BladWindows(ERROR_ACCESS_DENIED, "Odmowa dostępu do " + nazwaKorzenia(korzen_) + "\\" + pelna);
}

void ObiektRejestru::otworzKlucz(std::string_view klucz, bool utworz) {
  const std::string pelna = sciezka(klucz);
  Rejestr& r = maszyna_.rejestr();
  // A missing key is created only when asked and after the write check. biezacy_ changes only on
  // success, so a failure keeps the previous key open.
  if (!r.istnieje(korzen_, pelna)) {
    if (!utworz)
      throw BladWindows(ERROR_FILE_NOT_FOUND, "Brak klucza " + nazwaKorzenia(korzen_) + "\\" + pelna);
    sprawdzOtwarcie(pelna, true);
    r.utworzKlucz(korzen_, pelna);
  } else {
    sprawdzOtwarcie(pelna, false);
  }
  biezacy_ = pelna;
  otwarty_ = true;
}

void ObiektRejestru::zamknij() {
  otwarty_ = false;
  biezacy_.clear();
}

std::optional<WartoscRejestru> ObiektRejestru::wartosc(std::string_view nazwa) const {
  // With no key open biezacy_ is empty, which reads the root.
  return maszyna_.rejestr().wartosc(korzen_, biezacy_, nazwa);
}

bool ObiektRejestru::wartoscIstnieje(std::string_view nazwa) const { return wartosc(nazwa).has_value(); }

std::optional<TypWartosci> ObiektRejestru::typWartosci(std::string_view nazwa) const {
  auto w = wartosc(nazwa);
  return w ? std::optional(w->typ) : std::nullopt;
}

std::vector<std::string> ObiektRejestru::podklucze() const {
  return maszyna_.rejestr().podklucze(korzen_, biezacy_);
}
std::vector<std::string> ObiektRejestru::nazwyWartosci() const {
  return maszyna_.rejestr().nazwyWartosci(korzen_, biezacy_);
}

namespace {

[[noreturn]] void zlyTyp(std::string_view nazwa) {
  throw BladWindows(ERROR_INVALID_DATA, "Nieprawidłowy typ wartości " + std::string(nazwa));
}
[[noreturn]] void brakWartosci(std::string_view nazwa) {
  throw BladWindows(ERROR_FILE_NOT_FOUND, "Brak wartości " + std::string(nazwa));
}

}  // namespace

std::string ObiektRejestru::czytajTekst(std::string_view nazwa) const {
  auto w = wartosc(nazwa);
  // A missing text value reads as empty, unlike numbers and binary data, which throw.
  if (!w) return {};
  if (w->typ != TypWartosci::REG_SZ && w->typ != TypWartosci::REG_EXPAND_SZ) zlyTyp(nazwa);
  return w->dane;
}

std::uint32_t ObiektRejestru::czytajLiczbe(std::string_view nazwa) const {
  auto w = wartosc(nazwa);
  if (!w) brakWartosci(nazwa);
  // A REG_DWORD of any length but 4 is treated as the wrong type.
  if (w->typ != TypWartosci::REG_DWORD || w->dane.size() != 4) zlyTyp(nazwa);
  return w->jakoLiczba();
}

std::string ObiektRejestru::czytajBinarne(std::string_view nazwa) const {
  auto w = wartosc(nazwa);
  if (!w) brakWartosci(nazwa);
  if (w->typ != TypWartosci::REG_BINARY) zlyTyp(nazwa);
  return w->dane;
}

void ObiektRejestru::zapisz(WartoscRejestru w) {
  sprawdzOtwarcie(biezacy_, true);
  // The key may have been deleted since it was opened; without this check ustaw would quietly
  // recreate it.
  if (!maszyna_.rejestr().istnieje(korzen_, biezacy_))
    throw BladWindows(ERROR_FILE_NOT_FOUND, "Klucz został usunięty: " + biezacy_);
  maszyna_.rejestr().ustaw(korzen_, biezacy_, std::move(w));
}

void ObiektRejestru::zapiszTekst(std::string_view nazwa, std::string_view tekst) {
  zapisz(WartoscRejestru::tekst(std::string(nazwa), std::string(tekst)));
}
void ObiektRejestru::zapiszTekstRozwijany(std::string_view nazwa, std::string_view tekst) {
  zapisz(WartoscRejestru::tekst(std::string(nazwa), std::string(tekst), TypWartosci::REG_EXPAND_SZ));
}
void ObiektRejestru::zapiszLiczbe(std::string_view nazwa, std::uint32_t liczba) {
  zapisz(WartoscRejestru::liczba(std::string(nazwa), liczba));
}
void ObiektRejestru::zapiszBinarne(std::string_view nazwa, std::string_view bajty) {
  zapisz(WartoscRejestru{std::string(nazwa), TypWartosci::REG_BINARY, std::string(bajty)});
}

void ObiektRejestru::usunWartosc(std::string_view nazwa) {
  sprawdzOtwarcie(biezacy_, true);
  // A missing value throws; Rejestr only returns false.
  if (!maszyna_.rejestr().usunWartosc(korzen_, biezacy_, nazwa)) brakWartosci(nazwa);
}

void ObiektRejestru::usunKlucz(std::string_view klucz) {
  const std::string pelna = sciezka(klucz);
  // The write check runs on the full path, so a protected ancestor blocks the deletion.
  sprawdzOtwarcie(pelna, true);
  if (!maszyna_.rejestr().usunKlucz(korzen_, pelna))
    throw BladWindows(ERROR_FILE_NOT_FOUND, "Brak klucza " + pelna);
}

}  // namespace platform::machine
