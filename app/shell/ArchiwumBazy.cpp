/*
 * Turns the stored knowledge-base archive into an in-memory SQLite database, and installs
 * downloaded updates of it. The stored file differs from a 7z archive in a few bytes. KopiujPlik
 * restores those bytes into a copy inside a private temporary folder. The external archiver then
 * extracts that copy, with the password fed on its input, and the result must hold exactly the
 * database and its description file. KopiujDoPamieci copies each table listed in kTabeleBazy into
 * memory, and the temporary folder is removed afterwards.
 */
#include "app/shell/ArchiwumBazy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "app/shell/Start.h"
#include "app/shell/TabeleBazy.h"
#include "platform/fs/Pliki.h"
#include "platform/gui/Dialogi.h"
#include "platform/process/Proces.h"

namespace {

// Which bytes the stored form changes, and by how much (stored = valid + delta). The first
// one breaks the 7z signature, so the stored file is no archive.
struct ZmianaBajtu {
  std::size_t pozycja;
  int delta;
};
constexpr std::array<ZmianaBajtu, 4> kZmiany = {{{1, +1}, {5, -1}, {12, +1}, {30, -1}}};

// kierunek -1 turns the stored form into the archive and +1 does the reverse. The sum wraps modulo
// 256 through the char conversion, and offsets beyond the data are left alone, so the two
// directions cancel exactly.
void zmienBajty(std::string& dane, int kierunek) {
  for (const auto& z : kZmiany)
    if (z.pozycja < dane.size())
      dane[z.pozycja] = char(static_cast<unsigned char>(dane[z.pozycja]) + kierunek * z.delta);
}

}  // namespace

bool KopiujPlik(const fs::path& zrodlo, const fs::path& cel) {
  auto dane = platform::czytajPlik(zrodlo);
  if (!dane) return false;
  zmienBajty(*dane, -1);
  std::ofstream out(cel, std::ios::binary | std::ios::trunc);
  out.write(dane->data(), std::streamsize(dane->size()));
  out.close();
  // The stream is checked after close, so a failed write or a failed flush both report false.
  return bool(out);
}

// Inverse of the restore in KopiujPlik: an archive passed through PostacZapisana and then restored
// comes back unchanged.
std::string PostacZapisana(std::string archiwum) {
  zmienBajty(archiwum, +1);
  return archiwum;
}

// Gives 1 for leap years: 2004 and 2000 are leap years, 2100 is not.
int RokPrzestepny(int rok) { return ((rok % 4 == 0 && rok % 100 != 0) || rok % 400 == 0) ? 1 : 0; }

// Counts days from 1 January 2002: whole years first, then the day within the year from a month
// formula. Example: 1 March 2003 gives 365 + (90 + 2 + 1 - 33) = 425, and the March correction
// below brings it to 424, which is 365 + 59.
int DniOd2002(int rok, int miesiac, int dzien) {
  int suma = 0;
  if (rok >= 2002) {
    for (int r = 2002; r < rok; ++r) suma += RokPrzestepny(r) ? 366 : 365;
    if (miesiac == 1)
      suma += dzien - 1;
    else if (miesiac == 2)
      suma += dzien + 30;
    else
      suma += 30 * miesiac + (miesiac + 1) / 2 + dzien - (RokPrzestepny(rok) ? 32 : 33);
  }
  // The month formula is one day too high in these months: 1 May 2002 gives 150 + 3 + 1 - 33 =
  // 121, corrected here to 120.
  if (miesiac == 3 || miesiac == 5 || miesiac == 7) suma -= 1;
  return suma;
}

// ktora picks the time stamp: 0 is the status change, 1 the last access, and any other value the
// last modification. Fractions of a second are dropped.
std::optional<std::chrono::system_clock::time_point> DataPliku(const fs::path& plik, int ktora) {
  struct stat st {};
  if (::stat(plik.c_str(), &st) != 0) return std::nullopt;
  const timespec& ts = ktora == 0 ? st.st_ctim : ktora == 1 ? st.st_atim : st.st_mtim;
  return std::chrono::system_clock::time_point(std::chrono::seconds(ts.tv_sec));
}

std::optional<OpisBazy> CzytajOpisBazy(const fs::path& plik) {
  auto dane = platform::czytajPlik(plik);
  if (!dane) return std::nullopt;
  std::istringstream in(*dane);
  OpisBazy opis;
  // The description is three whitespace-separated numbers in this order; a missing or non-numeric
  // one rejects the file.
  if (!(in >> opis.rozmiar >> opis.wersja >> opis.format)) return std::nullopt;
  return opis;
}

FolderTymczasowy::FolderTymczasowy() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp replaces the six X's and creates the folder with mode
  // 0700.
  std::string wzor = (fs::path(tmp && *tmp ? tmp : "/tmp") / "velkord-XXXXXX").string();
  if (!::mkdtemp(wzor.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  sciezka_ = wzor;
}

FolderTymczasowy::~FolderTymczasowy() {
  std::error_code ec;
  // Errors are ignored so the destructor never throws.
  fs::remove_all(sciezka_, ec);
}

std::optional<RozpakowanaBaza> RozpakujBaze(const Ustawienia& ustawienia, const fs::path& archiwum,
                                            std::string& blad) {
  // wynik owns the temporary folder, so every early return below removes it together with
  // everything extracted so far.
  RozpakowanaBaza wynik;
  try {
    wynik.folder = std::make_unique<FolderTymczasowy>();
  } catch (const std::exception& e) {
    blad = e.what();
    return std::nullopt;
  }
  const fs::path folder = wynik.folder->sciezka();
  const fs::path kopia = folder / "archiwum.7z";
  const fs::path wyjscie = folder / "baza";
  if (!KopiujPlik(archiwum, kopia)) {
    blad = "nie można skopiować archiwum";
    return std::nullopt;
  }
  std::error_code ec;
  fs::create_directory(wyjscie, ec);

  platform::Polecenie polecenie;
  polecenie.program = ustawienia.archiwizator;
  // x extracts with paths, -y answers every prompt with yes, and -o names the output folder.
  polecenie.argumenty = {"x", "-y", "-o" + wyjscie.string(), kopia.string()};
  // Asked for on the archiver's prompt, so it never shows on a command line.
  polecenie.wejscie = ustawienia.hasloArchiwum + "\n";
  polecenie.limit = ustawienia.limitArchiwizatora;
  const auto wynikArchiwizatora = platform::uruchom(polecenie);
  switch (wynikArchiwizatora.stan) {
    case platform::WynikPolecenia::Stan::NieUruchomiony:
      blad = "nie można uruchomić archiwizatora: " + wynikArchiwizatora.blad;
      return std::nullopt;
    case platform::WynikPolecenia::Stan::PrzekroczonyCzas:
      blad = "archiwizator nie zakończył pracy w wyznaczonym czasie";
      return std::nullopt;
    case platform::WynikPolecenia::Stan::Zakonczony:
      break;
  }
  // Even when the archiver finished in time, a non-zero exit code still fails the unpacking.
  if (wynikArchiwizatora.kodWyjscia != 0) {
    blad = "archiwizator zakończył pracę z kodem " + std::to_string(wynikArchiwizatora.kodWyjscia);
    return std::nullopt;
  }

  int ile = 0;
  std::optional<fs::path> plikOpisu;
  // Every entry counts, whether file or folder. A folder that cannot be read gives no entries and
  // so fails the check below.
  for (const auto& wpis : fs::directory_iterator(wyjscie, ec)) {
    ++ile;
    const std::string nazwa = wpis.path().filename().string();
    if (!wpis.is_regular_file()) continue;
    if (nazwa == "Database.sqlite") wynik.plikBazy = wpis.path();
    if (nazwa == "Database.txt") plikOpisu = wpis.path();
  }
  // There must be exactly two entries, with both names present as regular files, so an archive
  // holding any extra entry is refused.
  if (ile != 2 || wynik.plikBazy.empty() || !plikOpisu) {
    blad = "archiwum nie zawiera dokładnie plików Database.sqlite i Database.txt";
    return std::nullopt;
  }
  auto opis = CzytajOpisBazy(*plikOpisu);
  if (!opis) {
    blad = "nieczytelny plik Database.txt";
    return std::nullopt;
  }
  wynik.opis = *opis;
  // The returned value keeps the folder alive, so plikBazy stays readable until the caller drops
  // it.
  return wynik;
}

std::unique_ptr<Database> KopiujDoPamieci(const fs::path& plikBazy, std::string& blad) {
  Database plik(plikBazy.c_str());
  // All nine tables are created first, so a table that is empty in the file still exists in
  // memory.
  auto pamiec = std::make_unique<Database>(":memory:", Database::Teksty::Cp1250);
  for (const auto& tabela : kTabeleBazy) pamiec->Query(std::string(tabela.utworz).c_str());

  for (const auto& tabela : kTabeleBazy) {
    const std::string nazwa(tabela.nazwa);
    auto wiersze = plik.Query(("SELECT * FROM '" + nazwa + "';").c_str());
    if (!plik.Udane()) {
      blad = "tabela " + nazwa + ": " + plik.Blad();
      return nullptr;
    }
    // An empty table is skipped before the column check.
    if (wiersze.empty()) continue;
    if (plik.ColumnCount() != tabela.kolumny) {
      blad = "tabela " + nazwa + " ma " + std::to_string(plik.ColumnCount()) + " kolumn";
      return nullptr;
    }
    // Example: Rejestr, with 14 columns, gives INSERT INTO 'Rejestr' VALUES(?,...) with 14
    // placeholders.
    std::string wstaw = "INSERT INTO '" + nazwa + "' VALUES(?";
    for (int k = 1; k < tabela.kolumny; ++k) wstaw += ",?";
    wstaw += ");";
    pamiec->WstawWiersze(wstaw.c_str(), wiersze);
  }
  plik.Close();
  return pamiec;
}

// Installs vk_database.7z from the working folder. A marker, error.err holding 1, is written
// before unpacking and removed at the end. A start that finds the marker therefore knows the
// previous unpacking never finished, and lets the user drop the update. The update is kept only
// when it unpacks, its format is at most 1 and the extracted database has the size its description
// gives. It then replaces Database.7z by rename and stays in stored form. A rejected update is
// deleted and the user is told.
void ZainstalujAktualizacjeBazy(const fs::path& folder, const std::optional<Ustawienia>& ustawienia,
                                int& wersjaBazy) {
  const fs::path znacznik = folder / "error.err";
  if (auto stary = platform::znajdzBezWielkosci(folder, "error.err")) {
    std::istringstream in(platform::czytajPlik(*stary).value_or(""));
    int wartosc = 0;
    // A marker that cannot be read, or is not a number, counts as 0 and asks nothing.
    if (!(in >> wartosc)) wartosc = 0;
    if (wartosc == 1 &&
        platform::pytanie("Podczas ostatniej aktualizacji bazy danych program przestał odpowiadać. Czy chcesz "
                          "uruchomić program bez aktualizacji bazy ?")) {
      platform::usunPlik(*stary);
      if (auto aktualizacja = platform::znajdzBezWielkosci(folder, "vk_database.7z")) platform::usunPlik(*aktualizacja);
    }
  }

  if (auto aktualizacja = platform::znajdzBezWielkosci(folder, "vk_database.7z")) {
    try {
      // A marker that cannot be written only loses the question on the next start.
      platform::zapiszAtomowo(znacznik, "1\r\n");
    } catch (const std::exception&) {
    }
    std::string blad;
    // Without settings nothing can be unpacked, so the update is treated as damaged below.
    auto rozpakowana = ustawienia ? RozpakujBaze(*ustawienia, *aktualizacja, blad) : std::nullopt;
    // The version is taken from any update that unpacked, whether compatible or not.
    if (rozpakowana) wersjaBazy = rozpakowana->opis.wersja;
    std::error_code ec;
    // A format above 1 is refused first. After that, the extracted database must match the
    // description's size: rozmiar 1048576 needs a file of exactly that many bytes.
    if (rozpakowana && rozpakowana->opis.format > 1) {
      platform::usunPlik(*aktualizacja);
      platform::informacja(std::string("Plik aktualizacji bazy danych jest niekompatybilny z zainstalowaną wersją "
                                       "programu. Proszę pobrać najnowszą wersję programu ze strony ") +
                           kStronaWww + ".");
    } else if (rozpakowana && (long long)fs::file_size(rozpakowana->plikBazy, ec) == rozpakowana->opis.rozmiar) {
      // One rename over the old archive: the program never stands without a knowledge base.
      const fs::path cel = platform::znajdzBezWielkosci(folder, "Database.7z").value_or(folder / "Database.7z");
      // A failed rename leaves the update file where it was.
      if (fs::rename(*aktualizacja, cel, ec); !ec) {
        platform::informacja("Baza danych została zaktualizowana.");
      } else {
        platform::informacja(
            "Plik aktualizacji bazy danych jest uszkodzony. Proszę ponownie pobrać plik aktualizacyjny.");
      }
    } else {
      platform::usunPlik(*aktualizacja);
      platform::informacja("Plik aktualizacji bazy danych jest uszkodzony. Proszę ponownie pobrać plik aktualizacyjny.");
    }
  }
  // Runs on every path, so the marker only outlives a start that never got this far.
  if (auto stary = platform::znajdzBezWielkosci(folder, "error.err")) platform::usunPlik(*stary);
}

// Loads Database.7z, found by name regardless of case, into memory. The database's modification
// time dates it, or the current time when that cannot be read. The extraction folder is removed on
// return, after the copy into memory.
std::optional<WczytanaBaza> WczytajBazeDanych(const fs::path& folder, const std::optional<Ustawienia>& ustawienia,
                                             std::string& blad) {
  if (!ustawienia) {
    blad = "brak ustawień programu";
    return std::nullopt;
  }
  const auto archiwum = platform::znajdzBezWielkosci(folder, "Database.7z");
  if (!archiwum) {
    blad = "brak pliku Database.7z";
    return std::nullopt;
  }
  auto rozpakowana = RozpakujBaze(*ustawienia, *archiwum, blad);
  if (!rozpakowana) return std::nullopt;
  WczytanaBaza wynik;
  wynik.wersja = rozpakowana->opis.wersja;
  wynik.dataPliku = DataPliku(rozpakowana->plikBazy, 2).value_or(std::chrono::system_clock::now());
  wynik.baza = KopiujDoPamieci(rozpakowana->plikBazy, blad);
  if (!wynik.baza) return std::nullopt;
  return wynik;
}
