// Builds the knowledge-base archive from the sources in data/kb: Database.sqlite and
// Database.txt, packed by 7za with the archive password and written in stored form.
//
//   velkord-kbpack --zrodla DIR --ustawienia FILE --wyjscie FILE [--wersja N] [--format N]
//
// The password is read from the settings file and given to 7za on its standard input.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/ArchiwumBazy.h"
#include "app/core/TabeleBazy.h"
#include "platform/fs/Ini.h"
#include "platform/fs/Pliki.h"
#include "platform/process/Proces.h"

namespace fs = std::filesystem;

namespace {

// Every failure in the tool goes through this throw, so main can report it with the program name
// and exit code 1.
[[noreturn]] void przerwij(const std::string& co) { throw std::runtime_error(co); }

// Splits on every tab and keeps empty fields, so "a\tb\t" gives three fields {"a", "b", ""} and an
// empty line gives one empty field.
std::vector<std::string> podziel(std::string_view linia) {
  std::vector<std::string> pola;
  for (;;) {
    const auto tab = linia.find('\t');
    pola.emplace_back(linia.substr(0, tab));
    if (tab == std::string_view::npos) return pola;
    linia.remove_prefix(tab + 1);
  }
}

// Rows of one source file; the header must name the table's columns, in number.
std::vector<std::vector<std::string>> czytajZrodlo(const fs::path& plik, int kolumny) {
  auto dane = platform::czytajPlik(plik);
  if (!dane) przerwij("nie można odczytać " + plik.string());
  std::vector<std::vector<std::string>> wiersze;
  // Line numbers in error messages count every physical line, including blank and '#' lines that
  // are skipped.
  std::string_view reszta = *dane;
  bool naglowek = true;
  int numer = 0;
  while (!reszta.empty()) {
    const auto koniec = reszta.find('\n');
    std::string_view linia = reszta.substr(0, koniec);
    reszta = koniec == std::string_view::npos ? std::string_view() : reszta.substr(koniec + 1);
    ++numer;
    // Strips a trailing CR so sources saved with CRLF endings split the same as LF ones.
    if (!linia.empty() && linia.back() == '\r') linia.remove_suffix(1);
    if (linia.empty() || linia.front() == '#') continue;
    auto pola = podziel(linia);
    if (int(pola.size()) != kolumny)
      przerwij(plik.string() + ":" + std::to_string(numer) + ": " + std::to_string(pola.size()) +
               " pól zamiast " + std::to_string(kolumny));
    // The first non-comment line is the header; it passes the same column-count check but is not
    // returned as data.
    if (naglowek) {
      naglowek = false;
      continue;
    }
    wiersze.push_back(std::move(pola));
  }
  // Still true only if the file had no non-comment line, so an empty or comment-only source is
  // rejected.
  if (naglowek) przerwij(plik.string() + ": brak wiersza nagłówka");
  return wiersze;
}

void wykonaj(sqlite3* db, const std::string& sql) {
  char* blad = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &blad) != SQLITE_OK) {
    std::string tekst = blad ? blad : "?";
    // sqlite3_exec allocates the message, which must be released with sqlite3_free before
    // rethrowing as a string.
    sqlite3_free(blad);
    przerwij("SQLite: " + tekst);
  }
}

void zbudujBaze(const fs::path& zrodla, const fs::path& plikBazy) {
  sqlite3* db = nullptr;
  if (sqlite3_open(plikBazy.c_str(), &db) != SQLITE_OK) przerwij("nie można utworzyć " + plikBazy.string());
  try {
    // All tables go into one transaction; if anything throws, the connection is closed without
    // COMMIT and SQLite rolls the work back.
    wykonaj(db, "BEGIN");
    for (const auto& tabela : kTabeleBazy) {
      wykonaj(db, std::string(tabela.utworz));
      const auto wiersze = czytajZrodlo(zrodla / std::string(tabela.plikZrodla), tabela.kolumny);
      // For a table with 3 columns this builds INSERT INTO 'name' VALUES(?,?,?).
      std::string wstaw = "INSERT INTO '" + std::string(tabela.nazwa) + "' VALUES(?";
      for (int k = 1; k < tabela.kolumny; ++k) wstaw += ",?";
      wstaw += ")";
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(db, wstaw.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        przerwij(sqlite3_errmsg(db));
      for (const auto& w : wiersze) {
        // Reset before rebinding so the one prepared statement is reused for every row.
        sqlite3_reset(stmt);
        for (int k = 0; k < tabela.kolumny; ++k)
          sqlite3_bind_text(stmt, k + 1, w[k].data(), int(w[k].size()), SQLITE_STATIC);
        if (sqlite3_step(stmt) != SQLITE_DONE) {
          sqlite3_finalize(stmt);
          przerwij(sqlite3_errmsg(db));
        }
      }
      sqlite3_finalize(stmt);
    }
    wykonaj(db, "COMMIT");
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
  sqlite3_close(db);
}

int glowna(int argc, char** argv) {
  std::map<std::string, std::string> opcje;
  // Arguments are taken in pairs; a repeated option keeps its last value and an unpaired trailing
  // argument is ignored.
  for (int i = 1; i + 1 < argc; i += 2) opcje[argv[i]] = argv[i + 1];
  // Exit code 2 marks a usage error, apart from the 1 that main returns for thrown failures.
  if (!opcje.count("--zrodla") || !opcje.count("--ustawienia") || !opcje.count("--wyjscie")) {
    std::cerr
        << "użycie: velkord-kbpack --zrodla DIR --ustawienia FILE --wyjscie FILE [--wersja N] [--format N]\n";
    return 2;
  }
  const fs::path zrodla = opcje["--zrodla"];
  auto ustawienia = platform::Ini::wczytaj(opcje["--ustawienia"]);
  if (!ustawienia) przerwij("nie można odczytać " + opcje["--ustawienia"]);
  const std::string haslo = ustawienia->wartosc("Baza danych", "Haslo", "");
  const fs::path archiwizator = ustawienia->wartosc("Programy", "7za", "/usr/bin/7za");
  if (haslo.empty()) przerwij("brak hasła archiwum w ustawieniach");

  // baza.ini is optional; if it is missing, an empty ini is used, so version and format fall back
  // to "1" unless given on the command line.
  auto opisBazy = platform::Ini::wczytaj(zrodla / "baza.ini").value_or(platform::Ini::zTekstu(""));
  const std::string wersja =
      opcje.count("--wersja") ? opcje["--wersja"] : opisBazy.wartosc("Baza", "Wersja", "1");
  const std::string format =
      opcje.count("--format") ? opcje["--format"] : opisBazy.wartosc("Baza", "Format", "1");

  FolderTymczasowy tmp;
  const fs::path plikBazy = tmp.sciezka() / "Database.sqlite";
  zbudujBaze(zrodla, plikBazy);
  // The size is read after zbudujBaze has closed the database, so it is the final file size; the
  // three values are written one per CRLF-ended line.
  platform::zapiszAtomowo(tmp.sciezka() / "Database.txt", std::to_string(fs::file_size(plikBazy)) + "\r\n" +
                                                              wersja + "\r\n" + format + "\r\n");

  const fs::path archiwum = tmp.sciezka() / "baza.7z";
  platform::Polecenie polecenie;
  polecenie.program = archiwizator;
  // "-p" with no value makes 7za ask for the password, which is fed on stdin; this keeps it out of
  // the argument list. "-mhe=on" also encrypts the archive headers.
  polecenie.argumenty = {"a",           "-t7z", "-mhe=on", "-p", "-y", archiwum.string(), "Database.sqlite",
                         "Database.txt"};
  polecenie.wejscie = haslo + "\n";
  // Running inside the temporary folder lets the two members be stored under their bare names.
  polecenie.folderRoboczy = tmp.sciezka();
  const auto wynik = platform::uruchom(polecenie);
  if (!wynik.udany())
    przerwij("7za nie spakował bazy (" + wynik.blad + " kod " + std::to_string(wynik.kodWyjscia) + ")");

  auto dane = platform::czytajPlik(archiwum);
  if (!dane) przerwij("brak archiwum od 7za");
  const fs::path wyjscie = opcje["--wyjscie"];
  // The output folder is created first when the path has one; a bare file name is written in the
  // current directory.
  if (wyjscie.has_parent_path()) fs::create_directories(wyjscie.parent_path());
  platform::zapiszAtomowo(wyjscie, PostacZapisana(std::move(*dane)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return glowna(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "velkord-kbpack: " << e.what() << "\n";
    return 1;
  }
}
