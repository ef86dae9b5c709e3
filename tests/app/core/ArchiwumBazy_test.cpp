/*
 * Tests the database archive layer through its public functions: the stored form of archives and
 * KopiujPlik, the day count from 2002, loading a packed base from a folder (WczytajBazeDanych and
 * WczytywanieWTle), the limits of the in-memory copy (KopiujDoPamieci) and installing an update
 * (ZainstalujAktualizacjeBazy). The helpers build real archives by running /usr/bin/7za through
 * platform::uruchom and then write them in PostacZapisana, the form the loader reads. The password
 * comes from ustawienia.ini in the test data folder, and test::zbudowanaBaza supplies the archive
 * built for the tests. Each test works in its own FolderRoboczy. The update tests swap the dialogs
 * for recorded ones, so the messages shown can be checked.
 */
#include "app/core/ArchiwumBazy.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>

#include "app/core/TabeleBazy.h"
#include "platform/dialogi/Dialogi.h"
#include "platform/fs/Ini.h"
#include "platform/process/Proces.h"
#include "support/FolderRoboczy.h"

namespace fs = std::filesystem;

namespace {

using test::FolderRoboczy;

// The value of "Haslo" in section "Baza danych", with "" as the fallback, so every archive helper
// and every load here uses one password.
std::string haslo() {
  return platform::Ini::wczytaj(fs::path(VELKORD_DATA_DIR) / "ustawienia.ini")
      ->wartosc("Baza danych", "Haslo", "");
}

// The archiver path is the one setting the tests change, for example to a path with no archiver
// behind it, so that unpacking fails. Every run of the archiver is given 30 seconds.
Ustawienia ustawienia(const fs::path& archiwizator = "/usr/bin/7za") {
  Ustawienia u;
  u.hasloArchiwum = haslo();
  u.archiwizator = archiwizator;
  u.limitArchiwizatora = std::chrono::seconds(30);
  return u;
}

// Packs the named files of `folder` with 7za and writes the stored form to `cel`; without
// a password when `hasloArchiwum` is empty.
void spakuj(const fs::path& folder, const std::vector<std::string>& pliki, const std::string& hasloArchiwum,
            const fs::path& cel, const std::string& rodzaj = "7z") {
  platform::Polecenie p;
  p.program = "/usr/bin/7za";
  p.argumenty = {"a", "-t" + rodzaj, "-mx=1", "-y"};
  // A bare -p with no value after it, so the password reaches 7za on standard input through
  // wejscie rather than on the command line.
  if (!hasloArchiwum.empty()) p.argumenty.push_back("-p");
  // Names are encrypted only in the 7z kind; the zip case gets -p alone.
  if (!hasloArchiwum.empty() && rodzaj == "7z") p.argumenty.push_back("-mhe=on");
  // The archive is built inside the source folder, so the file names in pliki stay relative to
  // folderRoboczy.
  p.argumenty.push_back((folder / "a.7z").string());
  for (const auto& plik : pliki) p.argumenty.push_back(plik);
  // A newline is sent even with no password, so the input stays the same shape in every case.
  p.wejscie = hasloArchiwum + "\n";
  p.folderRoboczy = folder;
  // ASSERT_TRUE only returns from spakuj; the calling test goes on, and the check after it then
  // fails instead.
  ASSERT_TRUE(platform::uruchom(p).udany());
  std::ifstream in(folder / "a.7z", std::ios::binary);
  std::string dane((std::istreambuf_iterator<char>(in)), {});
  // Raw 7z bytes are turned into the stored form; the loader does not accept a plain archive, as
  // ArchiwizatorOdrzucaPostacZapisana shows.
  std::ofstream(cel, std::ios::binary) << PostacZapisana(dane);
  fs::remove(folder / "a.7z");
}

// An update archive whose base is a copy of the built one, described by `opis`.
void zrobAktualizacje(const FolderRoboczy& f, const std::string& opis,
                      const std::string& hasloArchiwum = haslo()) {
  std::string blad;
  // The built archive is unpacked only to get a real base file, which is then repacked with a new
  // description.
  auto baza = RozpakujBaze(ustawienia(), test::zbudowanaBaza(), blad);
  ASSERT_TRUE(baza) << blad;
  const fs::path zrodla = f / "zrodla";
  fs::create_directories(zrodla);
  fs::copy_file(baza->plikBazy, zrodla / "Database.sqlite");
  // The tests write "<size> <version> <format>" here, for example rozmiarZbudowanej() + " 77 1"; a
  // wrong size, a newer format or another password makes the update fail.
  std::ofstream(zrodla / "Database.txt") << opis;
  // vk_database.7z is the name the update tests expect ZainstalujAktualizacjeBazy to consume and
  // remove.
  spakuj(zrodla, {"Database.sqlite", "Database.txt"}, hasloArchiwum, f / "vk_database.7z");
}

// The byte size of the unpacked built base, as text for Database.txt. It is not checked for
// failure, so it relies on the built archive unpacking.
std::string rozmiarZbudowanej() {
  std::string blad;
  auto baza = RozpakujBaze(ustawienia(), test::zbudowanaBaza(), blad);
  return std::to_string(fs::file_size(baza->plikBazy));
}

// 300 bytes, each i * 7 taken as a char. The stored form differs in exactly 4 of them, all within
// the first 50, and KopiujPlik turns the stored form back into the original.
TEST(PostacZapisana, KopiujPlikOdwracaZmianyIZachowujeDlugosc) {
  FolderRoboczy f;
  std::string dane;
  for (int i = 0; i < 300; ++i) dane.push_back(char(i * 7));
  const std::string zapisana = PostacZapisana(dane);
  int rozne = 0;
  for (std::size_t i = 0; i < dane.size(); ++i) rozne += dane[i] != zapisana[i];
  EXPECT_EQ(rozne, 4);
  for (std::size_t i = 50; i < dane.size(); ++i) EXPECT_EQ(dane[i], zapisana[i]);
  f.zapisz("z.7z", zapisana);
  ASSERT_TRUE(KopiujPlik(f / "z.7z", f / "w.7z"));
  EXPECT_EQ(f.czytaj("w.7z"), dane);
  // A file shorter than the changed bytes is copied too.
  f.zapisz("krotki", "7z");
  ASSERT_TRUE(KopiujPlik(f / "krotki", f / "k2"));
  EXPECT_EQ(f.czytaj("k2").size(), 2u);
  EXPECT_FALSE(KopiujPlik(f / "brak", f / "k3"));
}

// 7za runs to its end (Zakonczony) but exits nonzero and unpacks nothing, so the built archive in
// its stored form is not a plain 7z.
TEST(PostacZapisana, ArchiwizatorOdrzucaPostacZapisana) {
  FolderRoboczy f;
  platform::Polecenie p;
  p.program = "/usr/bin/7za";
  p.argumenty = {"x", "-y", "-o" + (f / "out").string(), test::zbudowanaBaza().string()};
  p.wejscie = haslo() + "\n";
  const auto wynik = platform::uruchom(p);
  EXPECT_EQ(wynik.stan, platform::WynikPolecenia::Stan::Zakonczony);
  EXPECT_NE(wynik.kodWyjscia, 0);
  EXPECT_FALSE(fs::exists(f / "out" / "Database.sqlite"));
}

// 2004-02-29: 2002 and 2003 give 730 days, January adds 31 and February adds 28 more, which makes
// 789. From 10 March to 12 April 2010 is 31 + 2 = 33. The loop then checks every day up to the end
// of 2030 against std::chrono.
TEST(DniOd2002, ZgadzaSieZKalendarzemIPrzykladami) {
  EXPECT_EQ(DniOd2002(2002, 1, 1), 0);
  EXPECT_EQ(DniOd2002(2004, 2, 29), 789);
  EXPECT_EQ(DniOd2002(2010, 4, 12) - DniOd2002(2010, 3, 10), 33);
  using namespace std::chrono;
  const sys_days poczatek = 2002y / January / 1;
  for (sys_days d = poczatek; d < sys_days(2031y / January / 1); d += days(1)) {
    const year_month_day ymd(d);
    ASSERT_EQ(DniOd2002(int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day()))),
              (d - poczatek).count())
        << int(ymd.year()) << "-" << unsigned(ymd.month()) << "-" << unsigned(ymd.day());
  }
  const struct {
    int rok, wynik;
  } lata[] = {{2000, 1}, {1900, 0}, {2004, 1}, {2010, 0}, {2100, 0}, {2400, 1}};
  for (const auto& l : lata) EXPECT_EQ(RokPrzestepny(l.rok), l.wynik) << l.rok;
}

// Sources are written as text, one file per table of kTabeleBazy, and packed by the build's
// packing tool. Loading them checks that no row, quote or long text is lost on the way into
// memory.
TEST(WczytanieBazy, ZrodlaPrzezNarzedzieDoPamieciBezUtratyWierszy) {
  FolderRoboczy f;
  const fs::path zrodla = f / "kb";
  fs::create_directories(zrodla);
  std::string dlugi;
  for (int i = 0; i < 600; ++i) dlugi += "\xC5\xBC";  // 1,200 bytes of "ż"
  for (const auto& t : kTabeleBazy) {
    std::ofstream out(zrodla / std::string(t.plikZrodla));
    // The first line names the columns k0 to kN, separated by tabs, so each table has exactly
    // t.kolumny columns.
    for (int k = 0; k < t.kolumny; ++k) out << (k ? "\t" : "") << "k" << k;
    out << "\n";
    // Teksty gets three rows: an apostrophe to test SQL quoting, Polish letters, and a 1,200-byte
    // text to test the length cut.
    if (t.nazwa == "Teksty") {
      out << "a\tTekst z apostrofem: O'Reilly\n";
      // Sources are UTF-8 whatever this file's execution character set is.
      out << "b\tZA\xC5\xBB\xC3\x93\xC5\x81\xC4\x86 G\xC4\x98\xC5\x9AL\xC4\x84 JA\xC5\xB9\xC5\x83 "
             "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84\n";
      out << "c\t" << dlugi << "\n";
    } else {
      for (int k = 0; k < t.kolumny; ++k) out << (k ? "\t" : "") << "w" << k;
      out << "\n";
    }
  }
  // The version 42 given here is what baza->wersja must report after loading.
  std::ofstream(zrodla / "baza.ini") << "[Baza]\nWersja = 42\nFormat = 1\n";
  platform::Polecenie p;
  p.program = VELKORD_KBPACK;
  p.argumenty = {"--zrodla",     zrodla.string(),
                 "--ustawienia", (fs::path(VELKORD_DATA_DIR) / "ustawienia.ini").string(),
                 "--wyjscie",    (f / "Database.7z").string()};
  ASSERT_TRUE(platform::uruchom(p).udany());

  std::string blad;
  auto baza = WczytajBazeDanych(f.sciezka(), ustawienia(), blad);
  ASSERT_TRUE(baza) << blad;
  EXPECT_EQ(baza->wersja, 42);
  const auto teksty = baza->baza->Query("SELECT * FROM 'Teksty'");
  ASSERT_EQ(teksty.size(), 3u);
  EXPECT_EQ(teksty[0][1], "Tekst z apostrofem: O'Reilly");
  // The Polish letters come back in the single-byte form that Database_test expects from
  // Utf8NaCp1250, not in UTF-8.
  EXPECT_EQ(teksty[1][1],
            "ZA\xAF\xD3\xA3\xC6 G\xCA\x8CL\xA5 JA\x8F\xD1 za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1");
  // The input is 1,200 bytes of two-byte letters, but conversion stops at 999 input bytes. The
  // letter starting at byte 998 is still taken whole, so 500 letters come out.
  EXPECT_EQ(teksty[2][1], std::string(500, '\xBF'));
  // Every table exists with its declared column count and holds its one row; ColumnCount reflects
  // the last Query.
  for (const auto& t : kTabeleBazy) {
    const auto wiersze = baza->baza->Query(("SELECT * FROM '" + std::string(t.nazwa) + "'").c_str());
    EXPECT_EQ(baza->baza->ColumnCount(), t.kolumny) << t.nazwa;
    EXPECT_FALSE(wiersze.empty()) << t.nazwa;
  }
  // Nothing unpacked is left behind in the working folder.
  EXPECT_FALSE(f.istnieje("Database.sqlite"));
  // Neither the unpacked base nor an intermediate archive is left in the base folder.
  EXPECT_FALSE(f.istnieje("DatabaseN.7z"));
}

TEST(WczytanieBazy, ZlyArchiwizatorHasloLubZawartoscToBlad) {
  FolderRoboczy f;
  fs::copy_file(test::zbudowanaBaza(), f / "DataBase.7z");
  std::string blad;
  // The archive is named "DataBase.7z" here, yet it is still found.
  EXPECT_TRUE(WczytajBazeDanych(f.sciezka(), ustawienia(), blad)) << "found without regard to case: " << blad;

  auto zleHaslo = ustawienia();
  zleHaslo.hasloArchiwum = "zle";
  EXPECT_FALSE(WczytajBazeDanych(f.sciezka(), zleHaslo, blad));
  // A missing archiver, and next no settings at all (nullopt), are both failures, like the wrong
  // password.
  EXPECT_FALSE(WczytajBazeDanych(f.sciezka(), ustawienia(f / "brak7za"), blad));
  EXPECT_FALSE(WczytajBazeDanych(f.sciezka(), std::nullopt, blad));

  // A third file in the archive is refused.
  fs::create_directories(f / "z");
  std::ofstream(f / "z" / "Database.sqlite") << "x";
  std::ofstream(f / "z" / "Database.txt") << "1 1 1";
  std::ofstream(f / "z" / "obcy.exe") << "x";
  // This overwrites DataBase.7z, so the refusal comes from the third file and not from a missing
  // archive.
  spakuj(f / "z", {"Database.sqlite", "Database.txt", "obcy.exe"}, haslo(), f / "DataBase.7z");
  EXPECT_FALSE(WczytajBazeDanych(f.sciezka(), ustawienia(), blad));
}

// TMPDIR pointed at a folder of the test's own, so what unpacking leaves there can be seen.
struct WlasnyTmp {
  fs::path folder;
  std::string poprzedni;
  explicit WlasnyTmp(const fs::path& f) : folder(f) {
    fs::create_directories(folder);
    // The previous value is remembered so it can be put back. An unset TMPDIR, and also one set to
    // an empty string, end up unset.
    if (const char* t = std::getenv("TMPDIR")) poprzedni = t;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~WlasnyTmp() {
    if (poprzedni.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", poprzedni.c_str(), 1);
  }
  bool pusty() const { return fs::is_empty(folder); }
};

// In each case the archive is removed, rebuilt in a hostile form and loaded. The load must fail
// with exactly the given reason and leave the private TMPDIR empty, and afterwards a good archive
// must still load cleanly.
TEST(WczytanieBazy, WrogieArchiwumOdrzuconeZPowodemBezSladuWTmp) {
  FolderRoboczy f;
  WlasnyTmp tmp(f / "tmp");
  const fs::path z = f / "z";
  fs::create_directories(z);
  const auto zrodla = [&](std::uintmax_t rozmiarBazy) {
    fs::remove(z / "Database.sqlite");
    std::ofstream(z / "Database.sqlite") << "SQLite";
    // resize_file makes a sparse file, so a 65 MB base costs almost no disk or time to create.
    fs::resize_file(z / "Database.sqlite", rozmiarBazy);  // sparse: nothing to write
    // The description states the real size, so only the size limit can cause the refusal.
    std::ofstream(z / "Database.txt") << rozmiarBazy << " 5 1";
  };
  const std::vector<std::string> pliki = {"Database.sqlite", "Database.txt"};
  const struct {
    const char* opis;
    std::function<void()> przygotuj;
    std::string powod;
  } przypadki[] = {
      {"without a password",
       [&] {
         zrodla(4096);
         spakuj(z, pliki, "", f / "Database.7z");
       },
       "archiwum bazy danych nie jest chronione hasłem"},
      {"unpacks to more than the limit",
       [&] {
         // 65u << 20 is 68,157,440 bytes, one MB past the 64 MB unpacked limit. The header says so
         // before anything is unpacked.
         zrodla(65u << 20);
         spakuj(z, pliki, haslo(), f / "Database.7z");
       },
       "rozpakowana baza danych zajęłaby więcej niż 64 MB"},
      {"another kind of archive",
       [&] {
         zrodla(4096);
         spakuj(z, pliki, haslo(), f / "Database.7z", "zip");
       },
       "plik bazy danych nie jest archiwum 7z"},
      {"archive larger than the limit",
       [&] {
         std::ofstream(f / "Database.7z") << "7z";
         // 17u << 20 is 17 MB of "7z" followed by zeros. The reason expected is the size one, so
         // the 16 MB archive limit is checked before the content.
         fs::resize_file(f / "Database.7z", 17u << 20);
       },
       "archiwum bazy danych jest większe niż 16 MB"},
      {"cut short",
       [&] {
         fs::copy_file(test::zbudowanaBaza(), f / "Database.7z", fs::copy_options::overwrite_existing);
         // Cutting a valid archive to half its length must give the same reason as a wrong
         // password.
         fs::resize_file(f / "Database.7z", fs::file_size(f / "Database.7z") / 2);
       },
       "archiwum bazy danych jest uszkodzone albo ma inne hasło"},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.opis);
    fs::remove(f / "Database.7z");
    p.przygotuj();
    std::string blad;
    EXPECT_FALSE(WczytajBazeDanych(f.sciezka(), ustawienia(), blad));
    EXPECT_EQ(blad, p.powod);
    EXPECT_TRUE(tmp.pusty());
  }
  fs::copy_file(test::zbudowanaBaza(), f / "Database.7z", fs::copy_options::overwrite_existing);
  std::string blad;
  EXPECT_TRUE(WczytajBazeDanych(f.sciezka(), ustawienia(), blad)) << blad;
  EXPECT_TRUE(tmp.pusty());
}

TEST(WczytanieBazy, WczytanieWTleTylkoZTegoSamegoPliku) {
  FolderRoboczy f;
  WlasnyTmp tmp(f / "tmp");
  fs::copy_file(test::zbudowanaBaza(), f / "Database.7z");
  std::string blad;
  int wersja = 0;
  {
    WczytywanieWTle wTle(f.sciezka(), ustawienia());
    const auto baza = wTle.wynik(blad);
    ASSERT_TRUE(baza) << blad;
    wersja = baza->wersja;
  }
  {
    // An update put in place meanwhile is what gets loaded.
    WczytywanieWTle wTle(f.sciezka(), ustawienia());
    // The update is built and renamed over Database.7z after the background load has started but
    // before wynik is asked for.
    zrobAktualizacje(f, rozmiarZbudowanej() + " " + std::to_string(wersja + 1) + " 1");
    fs::rename(f / "vk_database.7z", f / "Database.7z");
    const auto baza = wTle.wynik(blad);
    ASSERT_TRUE(baza) << blad;
    EXPECT_EQ(baza->wersja, wersja + 1);
  }
  // zrodla is left in f by zrobAktualizacje; only the private TMPDIR is expected to be empty.
  fs::remove_all(f / "zrodla");
  EXPECT_TRUE(tmp.pusty());
  // A start that ends before the base is wanted leaves nothing behind.
  { WczytywanieWTle wTle(f.sciezka(), ustawienia()); }
  EXPECT_TRUE(tmp.pusty());
}

// A file base with the nine tables, each filled by its statement from `wypelnij` (a table
// without one is created empty; a statement may also put something else in its place).
fs::path plikBazy(const FolderRoboczy& f, const std::map<std::string, std::string>& wypelnij) {
  fs::path plik = f / "baza.sqlite";
  fs::remove(plik);
  sqlite3* db = nullptr;
  sqlite3_open(plik.c_str(), &db);
  for (const auto& t : kTabeleBazy) {
    const auto w = wypelnij.find(std::string(t.nazwa));
    // rfind("CREATE", 0) == 0 tests for a prefix. A statement starting with CREATE stands in for
    // the table's own creation; any other statement runs after the table is created.
    if (w == wypelnij.end() || w->second.rfind("CREATE", 0) != 0) {
      EXPECT_EQ(sqlite3_exec(db, std::string(t.utworz).c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    if (w != wypelnij.end()) {
      EXPECT_EQ(sqlite3_exec(db, w->second.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
  }
  sqlite3_close(db);
  return plik;
}

// The limits of KopiujDoPamieci: 100,000 rows counted over all tables, so 50,000 + 50,001 goes one
// row over. Also 17,000 texts of 999 bytes, which is 16,983,000 bytes and above 16 MB, and a table
// that is really a view. An empty reason means the copy must succeed.
TEST(WczytanieBazy, KopiaDoPamieciMaGranice) {
  FolderRoboczy f;
  // A recursive CTE counting from 1. Each case appends its upper bound and the INSERT that uses
  // it.
  const std::string wiersze = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ";
  const struct {
    const char* opis;
    std::map<std::string, std::string> wypelnij;
    std::string powod;  // "" when the copy succeeds
  } przypadki[] = {
      {"rows at the limit",
       {{"Procesy Temp", wiersze + "100000) INSERT INTO 'Procesy Temp' SELECT 'x' FROM n"}},
       ""},
      {"one row more",
       {{"Procesy Temp", wiersze + "50000) INSERT INTO 'Procesy Temp' SELECT 'x' FROM n"},
        {"Procesy System32", wiersze + "50001) INSERT INTO 'Procesy System32' SELECT 'x' FROM n"}},
       "baza danych ma więcej niż 100000 wierszy"},
      {"more text than the limit",
       {{"Teksty", wiersze + "17000) INSERT INTO 'Teksty' SELECT i, printf('%.999c', 'a') FROM n"}},
       "teksty bazy danych zajęłyby w pamięci więcej niż 16 MB"},
      {"a view in place of a table",
       {{"Teksty", "CREATE VIEW Teksty AS SELECT 'a' AS Nazwa, 'b' AS Wartosc"}},
       "tabela Teksty nie jest tabelą"},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.opis);
    std::string blad;
    const auto baza = KopiujDoPamieci(plikBazy(f, p.wypelnij), blad);
    EXPECT_EQ(blad, p.powod);
    EXPECT_EQ(baza != nullptr, p.powod.empty());
  }
}

struct Aktualizacja : ::testing::Test {
  FolderRoboczy f;
  platform::DialogiNagrane dialogi;
  // ZamianaDialogow is given dialogi, so dialogi must be declared, and so constructed, before it.
  // The recorded dialogs are used while the fixture lives.
  platform::ZamianaDialogow zamiana{dialogi};
  std::string przed;
  // -1 marks "no version reported", which BezAktualizacjiNicSieNieDzieje expects to stay.
  int wersja = -1;

  void SetUp() override {
    fs::copy_file(test::zbudowanaBaza(), f / "Database.7z");
    // The bytes of the installed base before any update, which every failed install must leave
    // unchanged.
    przed = f.czytaj("Database.7z");
  }
  void zainstaluj(const std::optional<Ustawienia>& u = ustawienia()) {
    ZainstalujAktualizacjeBazy(f.sciezka(), u, wersja);
  }
};

constexpr const char* kZaktualizowana = "Baza danych została zaktualizowana.";
constexpr const char* kUszkodzona =
    "Plik aktualizacji bazy danych jest uszkodzony. Proszę ponownie pobrać plik aktualizacyjny.";
constexpr const char* kPytanie =
    "Podczas ostatniej aktualizacji bazy danych program przestał odpowiadać. Czy chcesz uruchomić program "
    "bez "
    "aktualizacji bazy ?";

// With no vk_database.7z present, nothing is shown, the base is untouched and no version is
// reported.
TEST_F(Aktualizacja, BezAktualizacjiNicSieNieDzieje) {
  zainstaluj();
  EXPECT_TRUE(dialogi.pokazane.empty());
  EXPECT_EQ(f.czytaj("Database.7z"), przed);
  EXPECT_EQ(wersja, -1);
}

// A good update shows only the success message, replaces Database.7z byte for byte and removes
// both the update file and the error.err marker. Its version, 77, is reported.
TEST_F(Aktualizacja, DobraAktualizacjaZastepujeBaze) {
  zrobAktualizacje(f, rozmiarZbudowanej() + " 77 1");
  const std::string nowa = f.czytaj("vk_database.7z");
  zainstaluj();
  EXPECT_EQ(dialogi.teksty(), std::vector<std::string>{kZaktualizowana});
  EXPECT_EQ(f.czytaj("Database.7z"), nowa);
  EXPECT_FALSE(f.istnieje("vk_database.7z"));
  EXPECT_FALSE(f.istnieje("error.err"));
  EXPECT_EQ(wersja, 77);
}

// Each failure shows exactly one message and keeps the old base, and it still removes the update
// file and the marker. "1 77 1" fails through a size that does not match, and format 2 fails as
// newer than the program.
TEST_F(Aktualizacja, NieudanaAktualizacjaZostawiaStaraBaze) {
  const struct {
    const char* opis;
    std::string zawartosc;
    std::string hasloArchiwum;
    fs::path archiwizator;
    std::string komunikat;
  } przypadki[] = {
      {"size mismatch", "1 77 1", haslo(), "/usr/bin/7za", kUszkodzona},
      {"newer format", rozmiarZbudowanej() + " 77 2", haslo(), "/usr/bin/7za",
       "Plik aktualizacji bazy danych jest niekompatybilny z zainstalowaną wersją programu. Proszę pobrać "
       "najnowszą "
       "wersję programu ze strony www.velkord.pl."},
      {"wrong password", rozmiarZbudowanej() + " 77 1", "inne", "/usr/bin/7za", kUszkodzona},
      {"archiver missing", rozmiarZbudowanej() + " 77 1", haslo(), "/nie/ma/7za", kUszkodzona},
  };
  for (const auto& p : przypadki) {
    dialogi.pokazane.clear();
    zrobAktualizacje(f, p.zawartosc, p.hasloArchiwum);
    zainstaluj(ustawienia(p.archiwizator));
    EXPECT_EQ(dialogi.teksty(), std::vector<std::string>{p.komunikat}) << p.opis;
    EXPECT_EQ(f.czytaj("Database.7z"), przed) << p.opis;
    EXPECT_FALSE(f.istnieje("vk_database.7z")) << p.opis;
    EXPECT_FALSE(f.istnieje("error.err")) << p.opis;
    fs::remove_all(f / "zrodla");
  }
}

// An error.err holding "1\r\n" asks whether to start without the update. Yes skips the install and
// No installs it; "0\r\n" or any other text asks nothing and installs. The marker and the update
// file are gone in every case.
TEST_F(Aktualizacja, ZnacznikAwariiPytaOPominiecie) {
  const struct {
    const char* znacznik;
    bool pytanie;
    bool odpowiedz;
    bool zainstalowana;
  } przypadki[] = {
      {"1\r\n", true, true, false},   // Yes: the update goes
      {"1\r\n", true, false, true},   // No: it is installed again
      {"0\r\n", false, false, true},  // no question
      {"bzdura", false, false, true},
  };
  for (const auto& p : przypadki) {
    dialogi.pokazane.clear();
    dialogi.odpowiedzi = {p.odpowiedz};
    // The base is reset before each case, because the previous case may have installed an update
    // over it.
    fs::copy_file(test::zbudowanaBaza(), f / "Database.7z", fs::copy_options::overwrite_existing);
    zrobAktualizacje(f, rozmiarZbudowanej() + " 5 1");
    f.zapisz("error.err", p.znacznik);
    zainstaluj();
    const auto teksty = dialogi.teksty();
    EXPECT_EQ(!teksty.empty() && teksty.front() == kPytanie, p.pytanie) << p.znacznik;
    EXPECT_EQ(!teksty.empty() && teksty.back() == kZaktualizowana, p.zainstalowana) << p.znacznik;
    EXPECT_FALSE(f.istnieje("vk_database.7z"));
    EXPECT_FALSE(f.istnieje("error.err"));
    fs::remove_all(f / "zrodla");
  }
  // The marker alone still asks, and is gone whatever the answer.
  dialogi.pokazane.clear();
  f.zapisz("error.err", "1\r\n");
  zainstaluj();
  EXPECT_EQ(dialogi.teksty(), std::vector<std::string>{kPytanie});
  EXPECT_FALSE(f.istnieje("error.err"));
}

}  // namespace
