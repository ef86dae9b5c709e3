/*
 * Holds the checks that run at start, each reporting to the user through message boxes and
 * returning a value the caller acts on. They map the Windows version to the program's index and
 * check wersja.dat to greet a first run or delete files left by an older install. They confirm
 * that the SQLite library, the archiver and the packed database exist, create empty history files,
 * remove leftovers of interrupted atomic writes, and decide what happens without administrator
 * rights.
 */
#include "app/core/Start.h"

#include <dlfcn.h>
#include <sqlite3.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <string_view>

#include "app/core/ArchiwumBazy.h"
#include "app/core/Historia.h"
#include "app/core/Opcje.h"
#include "platform/dialogi/Dialogi.h"
#include "platform/fs/Pliki.h"
#include "platform/process/Proces.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kWersjaDat = "wersja.dat";
// The first number written here is the one pierwszaLiczba reads back and compares with
// kFormatDanych, so the two must change together.
constexpr const char* kZawartoscWersji = "7\r\n0.5.0\r\n";
constexpr int kFormatDanych = 7;

// Skips leading bytes up to the blank, then reads digits with an optional "-" up to the first
// other character, so "7\r\n..." gives 7 while "" and "x" give nothing.
std::optional<int> pierwszaLiczba(const std::string& tekst) {
  std::size_t i = 0;
  while (i < tekst.size() && static_cast<unsigned char>(tekst[i]) <= ' ') ++i;
  int liczba = 0;
  const char* poczatek = tekst.data() + i;
  const auto [koniec, blad] = std::from_chars(poczatek, tekst.data() + tekst.size(), liczba);
  if (blad != std::errc() || koniec == poczatek) return std::nullopt;
  return liczba;
}

void zapiszWersje(const fs::path& folder) {
  try {
    platform::zapiszAtomowo(folder / kWersjaDat, kZawartoscWersji);
  } catch (const std::exception&) {
    // Read-only folder: the notice simply comes again next time.
  }
}

}  // namespace

// Major and minor version: 5.1 gives 0, 5.0 gives 1, 6.0 gives 2, 6.1 gives 3, and anything else,
// such as 10.0, gives 99.
int IndeksWersjiWindows(int glowna, int poboczna) {
  if (glowna == 5 && poboczna == 1) return 0;
  if (glowna == 5 && poboczna == 0) return 1;
  if (glowna == 6 && poboczna == 0) return 2;
  if (glowna == 6 && poboczna == 1) return 3;
  return 99;
}

WersjaPlikow SprawdzWersjePlikow(const fs::path& folder) {
  const auto plik = platform::znajdzBezWielkosci(folder, kWersjaDat);
  if (!plik) {
    platform::informacja(std::string("Jest to pierwsze uruchomienie programu Velkord na tym komputerze. "
                                     "Zalecam zapoznać się z dokumentacją "
                                     "dołączoną do programu (plik Dokumentacja.pdf). Warto również pobrać "
                                     "najnowszą wersję bazy danych, oraz "
                                     "wysłać raport do twórcy programu. Jeżeli masz pytania dotyczące "
                                     "działania programu pisz emaila na adres ") +
                         kKontakt);
    zapiszWersje(folder);
    return WersjaPlikow::PierwszeUruchomienie;
  }
  // An unreadable file reads as empty text, so it is treated like one holding no number.
  const auto liczba = pierwszaLiczba(platform::czytajPlik(*plik).value_or(""));
  if (!liczba) {
    // Not a number: nothing is known about the old installation, so nothing is deleted.
    zapiszWersje(folder);
    return WersjaPlikow::Naprawione;
  }
  // "7" or "12" counts as current; "6" goes on to the cleanup below.
  if (*liczba >= kFormatDanych) return WersjaPlikow::Aktualne;

  // Each old name is matched in any letter case, and only names that exist are deleted.
  for (const char* stary :
       {"phig.bmp", "phig2.bmp", "plow.bmp", "pmid.bmp", "pnon.bmp", "opcje.dat", "Velkord.exe.manifest"})
    if (auto p = platform::znajdzBezWielkosci(folder, stary)) platform::usunPlik(*p);
  if (auto data = platform::znajdzBezWielkosci(folder, "Data")) {
    std::error_code ec;
    // Errors are collected in ec and ignored, so a folder that cannot be removed does not stop the
    // update notice.
    fs::remove_all(*data, ec);  // a symlink named Data goes, its target stays
  }
  platform::informacja(std::string("Program Velkord został zaktualizowany do wersji 0.5.0. Aby dowiedzieć "
                                   "się więcej o zmianach wprowadzonych do "
                                   "programu przeczytaj plik 'Whats new.txt'. Zalecam również przeczytać "
                                   "poprawioną dokumentację programu "
                                   "(Dokumentacja.pdf), oraz pobrać nową wersję bazy danych. Jeżeli masz "
                                   "pytania dotyczące działania programu, "
                                   "lub zauważyłeś błędy w programie pisz emaila na adres ") +
                       kKontakt);
  zapiszWersje(folder);
  return WersjaPlikow::Aktualizacja;
}

std::optional<fs::path> PlikBibliotekiSqlite() {
  Dl_info info{};
  // dladdr gives the path of the loaded object that contains this SQLite function.
  if (!dladdr(reinterpret_cast<void*>(&sqlite3_libversion), &info) || !info.dli_fname) return std::nullopt;
  return fs::path(info.dli_fname);
}

PlikiStartowe SprawdzPlikiStartowe(const fs::path& folder, const std::optional<Ustawienia>& ustawienia) {
  std::error_code ec;
  const auto sqlite = PlikBibliotekiSqlite();
  // is_regular_file follows symlinks and reports false, not an exception, on errors through ec.
  if (!sqlite || !fs::is_regular_file(*sqlite, ec)) {
    platform::informacjaTak(
        "Program Velkord nie znalazł pliku sqlite3.dll. Aby rozwiązać problem należy z oficjalnej strony www "
        "ściągnąć "
        "najnowszą wersję programu Velkord");
    return PlikiStartowe::BrakSqlite;
  }
  // Without settings the fixed default is used; the path must be absolute, a regular file and
  // executable for this process.
  const fs::path archiwizator = ustawienia ? ustawienia->archiwizator : fs::path("/usr/bin/7za");
  if (!archiwizator.is_absolute() || !fs::is_regular_file(archiwizator, ec) ||
      ::access(archiwizator.c_str(), X_OK) != 0) {
    platform::informacjaTak(
        "Program Velkord nie znalazł pliku 7za.exe. Aby rozwiązać problem należy z oficjalnej strony www "
        "ściągnąć "
        "najnowszą wersję programu Velkord");
    return PlikiStartowe::Brak7za;
  }
  if (!platform::znajdzBezWielkosci(folder, "DataBase.7z")) {
    platform::informacjaTak(kBrakPlikuBazy);
    return PlikiStartowe::BrakBazy;
  }
  try {
    // Each file is created only when no name matches in any letter case, so existing history is
    // never overwritten.
    if (!platform::znajdzBezWielkosci(folder, "historia.dat"))
      platform::zapiszAtomowo(folder / "historia.dat", "");
    if (!platform::znajdzBezWielkosci(folder, "other.dat"))
      platform::zapiszAtomowo(folder / "other.dat", "0\r\n");
  } catch (const std::exception&) {
    // The history page reads missing files as an empty history.
  }
  return PlikiStartowe::Komplet;
}

int UsunPozostalosciZapisow(const fs::path& folder) {
  // Leftovers are looked for only next to these files, the ones written through zapiszAtomowo; the
  // count removed is returned.
  return platform::usunPozostalosciZapisow(
      folder, {kPlikHistorii, kPlikLicznika, kPlikUszkodzonejHistorii, kPlikOpcji, kWersjaDat, "error.err"});
}

// Worked case: index 99, user declines elevation, so no rights notice (index not below 2), then
// the compatibility warning, then BrakDzialajDalej.
Prawa OcenPrawa(bool saPrawa, int indeksWersji, const fs::path& podniesienie, const fs::path& program) {
  if (saPrawa) return Prawa::Sa;
  // Elevation is offered only for indices above 1 (2, 3 and 99); XP and 2000 go straight to the
  // notice that options are blocked.
  if (indeksWersji > 1 &&
      platform::pytanie(
          "Brak praw administratora. Czy chcesz uruchomić program z prawami administratora ?")) {
    // An empty elevation path skips the launch attempt and falls through to the failure notice.
    if (!podniesienie.empty() && platform::uruchomIZapomnij(podniesienie, {program.string()}))
      return Prawa::UruchomionoZPrawami;
    platform::informacja(
        "Nie udało się uruchomić programu z prawami administratora. Program będzie działał bez praw "
        "administratora.");
  }
  if (indeksWersji < 2)
    platform::informacja(
        "Program nie posiada praw administratora. Należy uruchomić program z konta użytkownika, który "
        "posiada prawa "
        "administratora. Większość opcji programu została zablokowana.");
  if (indeksWersji == 99)
    platform::informacja(
        "Program nie jest kompatybilny z zainstalowaną wersją Windowsa. Używasz programu na własną "
        "odpowiedzialność !");
  return Prawa::BrakDzialajDalej;
}
