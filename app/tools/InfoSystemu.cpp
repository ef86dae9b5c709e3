/*
 * Gathers the text of the system information pages: Windows and processor fields, memory figures,
 * the drive list, the details of one drive and the disk tools' command lines. Registry access goes
 * through otworzHklm and czytajTekst, which turn each BladWindows into an empty result. A missing
 * key, a missing value or a lack of rights therefore leaves a field empty instead of stopping the
 * page. Registry fields are read only when the rights counter text is not "0"; safe mode,
 * processor environment variables and drives are read regardless.
 */
#include "app/tools/InfoSystemu.h"

#include "platform/machine/BladWindows.h"
#include "platform/machine/Foldery.h"
#include "platform/machine/Rejestr.h"

namespace narzedzia {

namespace pm = platform::machine;
namespace ph = platform::host;

namespace {

constexpr const char* kKluczWersji = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kKluczProcesora = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
// Present only while Windows runs in safe mode; OptionValue 1 minimal, 2 with networking.
constexpr const char* kKluczTrybuAwaryjnego = "SYSTEM\\CurrentControlSet\\Control\\SafeBoot\\Option";

std::string bezWiodacychSpacji(std::string s) {
  // When the text is all spaces, find_first_not_of gives npos and the min turns it into the
  // length, so the whole string is erased.
  return s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
}

// HKLM opened with full access, as the pages open it: nothing without rights.
std::optional<pm::ObiektRejestru> otworzHklm(
    const pm::Maszyna& m, const char* klucz,
    pm::ObiektRejestru::Dostep dostep = pm::ObiektRejestru::Dostep::Pelny) {
  try {
    pm::ObiektRejestru r(m, dostep);
    r.ustawKorzen(pm::Korzen::HKEY_LOCAL_MACHINE);
    // Existence is checked before opening, so an absent key gives an empty result without an
    // exception.
    if (!r.kluczIstnieje(klucz)) return std::nullopt;
    r.otworzKlucz(klucz, false);
    return r;
  } catch (const pm::BladWindows&) {
    return std::nullopt;
  }
}

std::optional<std::string> czytajTekst(const pm::ObiektRejestru& r, const char* nazwa) {
  try {
    return r.czytajTekst(nazwa);
  } catch (const pm::BladWindows&) {
    return std::nullopt;
  }
}

std::string trybPracy(const pm::Maszyna& m) {
  if (auto r = otworzHklm(m, kKluczTrybuAwaryjnego, pm::ObiektRejestru::Dostep::Odczyt)) {
    try {
      const auto v = r->czytajLiczbe("OptionValue");
      // A missing key, a failed read or any other value reports normal mode.
      if (v == 1) return "Awaryjny";
      if (v == 2) return "Awaryjny z obsługą sieci";
    } catch (const pm::BladWindows&) {
    }
  }
  return "Normalny";
}

// Both helpers shift down and truncate; for 3221225472 bytes kb gives "3145728 KB" and mb gives
// "(3072 MB)". megabajty gives the same number as mb, without parentheses.
std::string kb(std::uint64_t v) { return std::to_string(v >> 10) + " KB"; }
std::string mb(std::uint64_t v) { return "(" + std::to_string(v >> 20) + " MB)"; }
std::string megabajty(std::uint64_t v) { return std::to_string(v / 1024 / 1024) + " MB"; }

}  // namespace

FolderySpecjalne PobierzSciezkiSystemowe(const pm::Maszyna& m) {
  FolderySpecjalne f;
  f.windows = pm::sciezkaFolderu(m, pm::FolderSpecjalny::Windows);
  f.programFiles = pm::sciezkaFolderu(m, pm::FolderSpecjalny::ProgramFiles);
  f.system = pm::sciezkaFolderu(m, pm::FolderSpecjalny::System);
  f.windowsTemp = f.windows + "\\Temp\\";
  f.temp = m.rozwinZmienne("%TEMP%");
  // Expansion leaves the text unchanged when TEMP is not set, which is the cue to fall back to the
  // special folder.
  if (f.temp == "%TEMP%") f.temp = pm::sciezkaFolderu(m, pm::FolderSpecjalny::Temp);
  return f;
}

std::optional<std::string> DekodujKluczProduktu(std::string_view dane) {
  constexpr std::string_view kCyfry = "BCDFGHJKMPQRTVWXY2346789";
  constexpr std::size_t kPoczatek = 52, kDlugosc = 15;
  // Needs at least 67 bytes; a shorter value gives an empty result.
  if (dane.size() < kPoczatek + kDlugosc) return std::nullopt;
  std::array<unsigned, kDlugosc> liczba{};
  // Byte 52+i carries the weight 256^i, so the 15 bytes form one little-endian number.
  for (std::size_t i = 0; i < kDlugosc; ++i) liczba[i] = static_cast<unsigned char>(dane[kPoczatek + i]);
  std::string cyfry(25, ' ');
  // Long division by 24, most significant byte first; each remainder is the next digit
  // from the right.
  for (int k = 24; k >= 0; --k) {
    unsigned reszta = 0;
    for (int i = int(kDlugosc) - 1; i >= 0; --i) {
      const unsigned v = reszta << 8 | liczba[std::size_t(i)];
      liczba[std::size_t(i)] = v / 24;
      reszta = v % 24;
    }
    // The 25 divisions fill all 25 places from the right.
    cyfry[std::size_t(k)] = kCyfry[reszta];
  }
  std::string klucz;
  // The result is five groups of five joined by dashes, 29 characters in all.
  for (std::size_t g = 0; g < 5; ++g) klucz += (g ? "-" : "") + cyfry.substr(g * 5, 5);
  return klucz;
}

std::optional<std::string> OdczytajKluczWindows(const pm::Maszyna& m) {
  // Opened with full access, so without rights the result is empty even when the value exists.
  auto r = otworzHklm(m, "SOFTWARE\\MICROSOFT\\Windows NT\\CurrentVersion");
  if (!r) return std::nullopt;
  try {
    return DekodujKluczProduktu(r->czytajBinarne("DigitalProductId"));
  } catch (const pm::BladWindows&) {
    return std::nullopt;
  }
}

PolaInformacji WyswietlInfoWindows(const pm::Maszyna& m, const FolderySpecjalne& foldery,
                                   std::string_view licznikPraw) {
  PolaInformacji pola;
  if (licznikPraw != "0") {
    if (auto r = otworzHklm(m, kKluczWersji)) {
      const char* nazwy[] = {"ProductName",     "CurrentVersion", "ProductId",
                             "RegisteredOwner", "PathName",       "SourcePath"};
      // Field order follows the names, 0 for the product name through 5 for the source path; 6 is
      // the decoded key and 7 the working mode.
      for (std::size_t i = 0; i < 6; ++i) pola[i] = czytajTekst(*r, nazwy[i]);
      if (auto klucz = OdczytajKluczWindows(m)) pola[6] = *klucz;
      // The registry path is replaced by the Windows folder found earlier, but only when the
      // version key could be opened.
      pola[4] = foldery.windows;
    }
  }
  pola[7] = trybPracy(m);
  return pola;
}

PolaInformacji WyswietlInfoProcesora(const pm::Maszyna& m, std::string_view licznikPraw) {
  PolaInformacji pola;
  if (licznikPraw != "0") {
    if (auto r = otworzHklm(m, kKluczProcesora)) {
      const char* nazwy[] = {"ProcessorNameString", "Identifier", "VendorIdentifier"};
      // Fields 0-2 follow the names, with leading spaces removed; a value that cannot be read
      // leaves its field unset.
      for (std::size_t i = 0; i < 3; ++i)
        if (auto t = czytajTekst(*r, nazwy[i])) pola[i] = bezWiodacychSpacji(*t);
      try {
        // Field 3 stays unset when the clock value cannot be read.
        pola[3] = std::to_string(r->czytajLiczbe("~MHz")) + " MHz";
      } catch (const pm::BladWindows&) {
      }
    }
  }
  const char* zmienne[] = {"PROCESSOR_ARCHITECTURE", "PROCESSOR_LEVEL", "PROCESSOR_REVISION",
                           "NUMBER_OF_PROCESSORS"};
  // Fields 4-7 come from the machine's environment and are filled even without rights.
  for (std::size_t i = 0; i < 4; ++i) pola[4 + i] = m.zmienna(zmienne[i]);
  return pola;
}

std::array<std::string, 13> OpisPamieci(const ph::StanPamieci& p) {
  // Thirteen strings: each of six amounts appears as a KB and MB pair, and the load in percent
  // sits at index 4, after the two physical pairs.
  return {kb(p.fizyczna),
          mb(p.fizyczna),
          kb(p.wolnaFizyczna),
          mb(p.wolnaFizyczna),
          std::to_string(p.obciazenie) + " %",
          kb(p.plikWymiany),
          mb(p.plikWymiany),
          kb(p.wolnyPlikWymiany),
          mb(p.wolnyPlikWymiany),
          kb(p.wirtualna),
          mb(p.wirtualna),
          kb(p.wolnaWirtualna),
          mb(p.wolnaWirtualna)};
}

std::optional<std::array<std::string, 13>> TimerRamTimer() {
  const auto p = ph::czytajPamiec();
  // Empty when the memory state cannot be read.
  if (!p) return std::nullopt;
  return OpisPamieci(*p);
}

std::vector<WierszDysku> WyswietlDyski(const std::vector<ph::Dysk>& dyski) {
  std::vector<WierszDysku> w;
  for (const auto& d : dyski) {
    const char* rodzaj = nullptr;
    switch (d.rodzaj) {
      case ph::DRIVE_REMOVABLE: rodzaj = "Dysk wymienny"; break;
      case ph::DRIVE_FIXED: rodzaj = "Dysk twardy"; break;
      case ph::DRIVE_REMOTE: rodzaj = "Dysk sieciowy"; break;
      case ph::DRIVE_CDROM: rodzaj = "Napęd optyczny"; break;
      case ph::DRIVE_RAMDISK: rodzaj = "RAM dysk"; break;
      // Drive kinds not listed here, and letters outside C-Z such as A and B, are left out of the
      // list.
      default: continue;
    }
    if (d.litera < 'C' || d.litera > 'Z') continue;
    w.push_back({std::string(1, d.litera) + ":", d.odczytany ? "[" + d.etykieta + "]" : "", rodzaj});
  }
  return w;
}

std::vector<WierszDysku> WyswietlDyski(const pm::Maszyna& m) {
  return WyswietlDyski(ph::czytajDyski(m.dyskC()));
}

std::optional<ph::Dysk> DyskWiersza(const pm::Maszyna& m, std::string_view kolumna0) {
  if (kolumna0.empty()) return std::nullopt;
  // The drives are read afresh on each call and matched against the first character of the cell,
  // letter case included.
  for (auto& d : ph::czytajDyski(m.dyskC()))
    if (d.litera == kolumna0.front()) return d;
  return std::nullopt;
}

SzczegolyDysku StringGrid4Click(const pm::Maszyna& m, const ph::Dysk& d) {
  SzczegolyDysku s;
  s.etykieta = d.odczytany ? "[" + d.etykieta + "]" : "";
  switch (d.rodzaj) {
    case ph::DRIVE_REMOVABLE: s.rodzaj = "Stacja dyskietek"; break;
    case ph::DRIVE_FIXED: s.rodzaj = "Dysk lokalny"; break;
    case ph::DRIVE_REMOTE: s.rodzaj = "Dysk sieciowy "; break;
    case ph::DRIVE_CDROM: s.rodzaj = "Napęd CD/DVD "; break;
    case ph::DRIVE_RAMDISK: s.rodzaj = "RAM dysk "; break;
    default: break;
  }
  s.systemPlikow = d.odczytany ? d.systemPlikow : "";
  // Used and free as df shows them: the blocks reserved for root count as neither, so the
  // gauge and the low-space remark measure the used share of what is used or free.
  const std::uint64_t rozmiar = d.rozmiar, wolne = std::min(d.wolne, d.rozmiar),
                      zajete = std::min(d.zajete, rozmiar - wolne), dostepne = zajete + wolne;
  // The clamps keep the subtractions from wrapping when free or used space exceeds the size.
  // Example: size 100, free 10 and used 85 give available 95, so the used share is 85 of 95.
  s.pojemnosc = megabajty(rozmiar);
  s.wolne = megabajty(wolne);
  s.zajete = megabajty(zajete);
  // A 32-bit gauge overflows past 2 TiB; halving both ends keeps the share.
  std::uint64_t maks = dostepne / 1024, pozycja = dostepne / 1024 - wolne / 1024;
  // Example: 3 TiB available is 3221225472 KB, which is over the limit, so both ends halve once,
  // to 1610612736 and half the position.
  while (maks > 0x7FFFFFFFull) {
    maks >>= 1;
    pozycja >>= 1;
  }
  s.skalaMaks = int(maks);
  s.skalaPozycja = int(pozycja);

  // Above 90 percent used, compared in whole KB so that exactly 90 never counts.
  const std::uint64_t uzyteKb = dostepne / 1024 - wolne / 1024, rozmiarKb = dostepne / 1024;
  // Only fixed disks get the low-space remark. Example: 9 KB used of 10 is exactly 90 percent, and
  // 90 > 90 is false.
  const bool malo = d.rodzaj == ph::DRIVE_FIXED && uzyteKb * 10 > rozmiarKb * 9;
  bool systemowy = false;
  if (auto r = otworzHklm(m, kKluczWersji, pm::ObiektRejestru::Dostep::Odczyt))
    if (auto sciezka = czytajTekst(*r, "PathName"); sciezka && !sciezka->empty())
      systemowy = sciezka->front() == d.litera;
  s.uwagi = "Uwagi:";
  if (d.rodzaj == ph::DRIVE_CDROM && !d.odczytany) s.uwagi = "Uwagi: Napęd optyczny jest pusty.";
  if (malo) s.uwagi = "Uwagi: Na dysku znajduje się mało wolnego miejsca.";
  // Later remarks overwrite earlier ones: the system-drive remark replaces low space alone, and a
  // drive with both gets the combined text.
  if (systemowy)
    s.uwagi =
        malo ? "Uwagi: Dysk systemowy. Na dysku znajduje się mało wolnego miejsca." : "Uwagi: Dysk systemowy";
  return s;
}

std::string NarzedzieDysku::wierszPolecenia() const {
  // No trailing space when there are no parameters, so the disk manager runs as plain
  // "diskmgmt.msc".
  return parametry.empty() ? plik : plik + " " + parametry;
}

NarzedzieDysku DyskDefragmentator(char litera, int wersja) {
  // Example: 'C' with version 1 gives "C: /v", and with version 2 it gives "C: -v".
  return {"defrag.exe", std::string(1, litera) + (wersja < 2 ? ": /v" : ": -v")};
}
NarzedzieDysku DyskCheckDisk(char litera) { return {"chkdsk.exe", std::string(1, litera) + ": /F"}; }
NarzedzieDysku DyskMenadzerDyskow() { return {"diskmgmt.msc", ""}; }

std::string KomunikatNarzedziaDysku(const NarzedzieDysku& n) {
  // The message shows the full command line, parameters included.
  return "Narzędzie systemu Windows \"" + n.wierszPolecenia() + "\" nie jest dostępne na tym komputerze.";
}

}  // namespace narzedzia
