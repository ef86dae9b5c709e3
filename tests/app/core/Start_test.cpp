/*
 * Tests the start-up checks, each against its own FolderRoboczy with dialogs captured through
 * DialogiNagrane and ZamianaDialogow for the scope of a case. SprawdzWersjePlikow reads the number
 * at the start of wersja.dat and classifies the installation. An upgrade shows the update note and
 * deletes obsolete files and the Data tree, a first run shows the welcome text, and any result but
 * Aktualne rewrites the version file. IndeksWersjiWindows turns a major.minor pair into an index
 * that OcenPrawa uses, together with the rights flag and the user's answer, to decide how to go on
 * without administrator rights. SprawdzPlikiStartowe checks for the archiver and the database
 * archive, then creates empty history files.
 */
#include "app/core/Start.h"

#include <gtest/gtest.h>

#include "platform/dialogi/Dialogi.h"
#include "support/FolderRoboczy.h"

namespace fs = std::filesystem;

namespace {

using test::FolderRoboczy;

// Shown once on a first run; compared whole, so any change to the wording must be made here too.
const std::string kPierwsze =
    "Jest to pierwsze uruchomienie programu Velkord na tym komputerze. Zalecam zapoznać się z dokumentacją "
    "dołączoną "
    "do programu (plik Dokumentacja.pdf). Warto również pobrać najnowszą wersję bazy danych, oraz wysłać "
    "raport do "
    "twórcy programu. Jeżeli masz pytania dotyczące działania programu pisz emaila na adres "
    "kontakt@velkord.pl";
// Shown only when wersja.dat holds an older number.
const std::string kZaktualizowany =
    "Program Velkord został zaktualizowany do wersji 0.5.0. Aby dowiedzieć się więcej o zmianach "
    "wprowadzonych do "
    "programu przeczytaj plik 'Whats new.txt'. Zalecam również przeczytać poprawioną dokumentację programu "
    "(Dokumentacja.pdf), oraz pobrać nową wersję bazy danych. Jeżeli masz pytania dotyczące działania "
    "programu, lub "
    "zauważyłeś błędy w programie pisz emaila na adres kontakt@velkord.pl";
// Files left behind by older installations, which only an upgrade is expected to remove.
const char* kStare[] = {"phig.bmp",  "phig2.bmp",           "plow.bmp", "pmid.bmp", "pnon.bmp",
                        "opcje.dat", "Velkord.exe.manifest"};

TEST(WersjaPlikow, PierwszeUruchomienieAktualizacjaINaprawa) {
  // Traced from the cases: no file means a first run, 6 means an upgrade, 7 or 8 means current,
  // and a word or an empty file gives Naprawione without any message.
  const struct {
    const char* opis;
    std::optional<std::string> wersja;  // nothing: no wersja.dat
    WersjaPlikow wynik;
    std::vector<std::string> komunikaty;
    bool stareUsuniete;
  } przypadki[] = {
      {"first run", std::nullopt, WersjaPlikow::PierwszeUruchomienie, {kPierwsze}, false},
      {"older installation", "6\r\n0.4.0\r\n", WersjaPlikow::Aktualizacja, {kZaktualizowany}, true},
      {"this version", "7\r\n0.5.0\r\n", WersjaPlikow::Aktualne, {}, false},
      {"newer data", "8", WersjaPlikow::Aktualne, {}, false},
      {"no number", "siedem", WersjaPlikow::Naprawione, {}, false},
      {"empty file", "", WersjaPlikow::Naprawione, {}, false},
  };
  for (const auto& p : przypadki) {
    FolderRoboczy f;
    platform::DialogiNagrane dialogi;
    platform::ZamianaDialogow zamiana(dialogi);
    if (p.wersja) f.zapisz("wersja.dat", *p.wersja);
    // The obsolete files and a nested Data tree are seeded in every case, so a case that deletes
    // them without upgrading is caught.
    for (const char* stary : kStare) f.zapisz(stary, "x");
    f.zapisz("Data/plik.txt", "x");
    f.zapisz("Data/pod/plik2.txt", "x");

    EXPECT_EQ(SprawdzWersjePlikow(f.sciezka()), p.wynik) << p.opis;
    EXPECT_EQ(dialogi.teksty(), p.komunikaty) << p.opis;
    for (const char* stary : kStare) EXPECT_EQ(f.istnieje(stary), !p.stareUsuniete) << p.opis << " " << stary;
    EXPECT_EQ(f.istnieje("Data"), !p.stareUsuniete) << p.opis;
    // For every result other than Aktualne the file is rewritten with this build's number and
    // version string; for Aktualne its content is not checked.
    if (p.wynik != WersjaPlikow::Aktualne) {
      EXPECT_EQ(f.czytaj("wersja.dat"), "7\r\n0.5.0\r\n") << p.opis;
    }
  }
}

// When Data is a directory symlink, the upgrade triggered by version 6 must remove the link itself
// without following it into the folder it points to.
TEST(WersjaPlikow, FolderDataBedacyDowiazaniemNieCiagnieZaSobaCelu) {
  FolderRoboczy f;
  platform::DialogiNagrane dialogi;
  platform::ZamianaDialogow zamiana(dialogi);
  f.zapisz("poza/wazny.txt", "nie ruszać");
  fs::create_directory_symlink(f / "poza", f / "Data");
  f.zapisz("wersja.dat", "6");
  SprawdzWersjePlikow(f.sciezka());
  // symlink_status looks at the link, so this also fails if a dangling link is left behind.
  EXPECT_FALSE(fs::exists(fs::symlink_status(f / "Data")));
  EXPECT_EQ(f.czytaj("poza/wazny.txt"), "nie ruszać");
}

// 5.1 maps to 0, 5.0 to 1, 6.0 to 2 and 6.1 to 3; every other pair, older or newer, maps to 99.
TEST(IndeksWersji, WersjeWindows) {
  const struct {
    int glowna, poboczna, indeks;
  } przypadki[] = {{5, 1, 0},  {5, 0, 1},  {6, 0, 2},   {6, 1, 3},
                   {5, 2, 99}, {6, 2, 99}, {10, 0, 99}, {4, 0, 99}};
  for (const auto& p : przypadki)
    EXPECT_EQ(IndeksWersjiWindows(p.glowna, p.poboczna), p.indeks) << p.glowna << "." << p.poboczna;
}

const char* kPytaniePrawa =
    "Brak praw administratora. Czy chcesz uruchomić program z prawami administratora ?";
const char* kBrakPraw =
    "Program nie posiada praw administratora. Należy uruchomić program z konta użytkownika, który posiada "
    "prawa "
    "administratora. Większość opcji programu została zablokowana.";
const char* kNiekompatybilny =
    "Program nie jest kompatybilny z zainstalowaną wersją Windowsa. Używasz programu na własną "
    "odpowiedzialność !";
const char* kNieUruchomiono =
    "Nie udało się uruchomić programu z prawami administratora. Program będzie działał bez praw "
    "administratora.";

// With rights the result is Sa and nothing is shown. For indexes 0 and 1 a warning is shown and
// the program goes on. Otherwise the user is asked; for index 99 an incompatibility warning
// follows the question. Yes restarts the program only if the elevation program runs successfully,
// otherwise a failure notice is shown.
TEST(Prawa, WynikWedlugWersjiIOdpowiedzi) {
  const struct {
    const char* opis;
    bool saPrawa;
    int indeks;
    bool odpowiedz;
    const char* podniesienie;
    Prawa wynik;
    std::vector<std::string> komunikaty;
  } przypadki[] = {
      {"rights on XP", true, 0, false, "", Prawa::Sa, {}},
      {"rights on other", true, 99, false, "", Prawa::Sa, {}},
      {"XP", false, 0, false, "", Prawa::BrakDzialajDalej, {kBrakPraw}},
      {"2000", false, 1, false, "", Prawa::BrakDzialajDalej, {kBrakPraw}},
      {"Vista, No", false, 2, false, "/bin/true", Prawa::BrakDzialajDalej, {kPytaniePrawa}},
      {"7, Yes", false, 3, true, "/bin/true", Prawa::UruchomionoZPrawami, {kPytaniePrawa}},
      {"other, No",
       false,
       99,
       false,
       "/bin/true",
       Prawa::BrakDzialajDalej,
       {kPytaniePrawa, kNiekompatybilny}},
      {"7, Yes, no elevation program",
       false,
       3,
       true,
       "",
       Prawa::BrakDzialajDalej,
       {kPytaniePrawa, kNieUruchomiono}},
      {"7, Yes, elevation fails",
       false,
       3,
       true,
       "/nie/ma/programu",
       Prawa::BrakDzialajDalej,
       {kPytaniePrawa, kNieUruchomiono}},
  };
  for (const auto& p : przypadki) {
    platform::DialogiNagrane dialogi;
    platform::ZamianaDialogow zamiana(dialogi);
    // The recorded answer to the rights question; cases that never ask ignore it.
    dialogi.odpowiedzi = {p.odpowiedz};
    // /bin/true exits with success whatever it is given, so the restart counts as started; an
    // empty path or a missing program gives the failure notice.
    EXPECT_EQ(OcenPrawa(p.saPrawa, p.indeks, p.podniesienie, "/usr/bin/velkord"), p.wynik) << p.opis;
    EXPECT_EQ(dialogi.teksty(), p.komunikaty) << p.opis;
  }
}

TEST(PlikiStartowe, KazdyBrakujacyPlikMaSwojKomunikat) {
  const std::string k7za =
      "Program Velkord nie znalazł pliku 7za.exe. Aby rozwiązać problem należy z oficjalnej strony www "
      "ściągnąć "
      "najnowszą wersję programu Velkord";
  const std::string kBaza =
      "Program Velkord nie znalazł pliku bazy danych. Aby rozwiązać problem należy z oficjalnej strony www "
      "ściągnąć "
      "najnowszą wersję bazy danych, lub programu Velkord";
  const struct {
    const char* opis;
    const char* archiwizator;
    const char* baza;  // name of the archive file, or nullptr
    PlikiStartowe wynik;
    std::vector<std::string> komunikaty;
  } przypadki[] = {
      {"all there", "/usr/bin/7za", "Database.7z", PlikiStartowe::Komplet, {}},
      {"archive name in other case", "/usr/bin/7za", "DATABASE.7Z", PlikiStartowe::Komplet, {}},
      {"no archiver", "/nie/ma/7za", "Database.7z", PlikiStartowe::Brak7za, {k7za}},
      {"archiver path not absolute", "7za", "Database.7z", PlikiStartowe::Brak7za, {k7za}},
      {"no archive", "/usr/bin/7za", nullptr, PlikiStartowe::BrakBazy, {kBaza}},
  };
  for (const auto& p : przypadki) {
    FolderRoboczy f;
    platform::DialogiNagrane dialogi;
    platform::ZamianaDialogow zamiana(dialogi);
    if (p.baza) f.zapisz(p.baza, "x");
    // A program named 7za in the working folder must not satisfy the check; only the configured
    // absolute path counts, so "7za" and a missing path both give Brak7za.
    f.zapisz("7za", "#!/bin/sh\n");  // a program in the working folder never counts
    Ustawienia u;
    u.archiwizator = p.archiwizator;
    EXPECT_EQ(SprawdzPlikiStartowe(f.sciezka(), u), p.wynik) << p.opis;
    EXPECT_EQ(dialogi.teksty(), p.komunikaty) << p.opis;
    // Each message here offers only the Tak button.
    for (const auto& w : dialogi.pokazane) EXPECT_EQ(w.przyciski, platform::Przyciski::Tak);
    const bool komplet = p.wynik == PlikiStartowe::Komplet;
    // History files are created only when both files are found; a failed check leaves the folder
    // untouched.
    EXPECT_EQ(f.istnieje("historia.dat"), komplet) << p.opis;
    if (komplet) {
      EXPECT_EQ(f.czytaj("historia.dat"), "");
      // A fresh other.dat starts at 0 with a CRLF, next to an empty historia.dat.
      EXPECT_EQ(f.czytaj("other.dat"), "0\r\n");
    }
  }
}

// Existing history files are kept as they are, not reset to the empty start-up content.
TEST(PlikiStartowe, IstniejacaHistoriaZostaje) {
  FolderRoboczy f;
  f.zapisz("Database.7z", "x");
  f.zapisz("historia.dat", "wpis");
  f.zapisz("other.dat", "1");
  Ustawienia u;
  u.archiwizator = "/usr/bin/7za";
  EXPECT_EQ(SprawdzPlikiStartowe(f.sciezka(), u), PlikiStartowe::Komplet);
  EXPECT_EQ(f.czytaj("historia.dat"), "wpis");
  EXPECT_EQ(f.czytaj("other.dat"), "1");
}

TEST(PlikiStartowe, BibliotekaSqliteToPlikKtoryProgramZaladowal) {
  // The returned path must be the file the running process actually loaded, so it has to exist as
  // a regular file.
  const auto plik = PlikBibliotekiSqlite();
  ASSERT_TRUE(plik);
  EXPECT_TRUE(fs::is_regular_file(*plik)) << *plik;
}

}  // namespace
