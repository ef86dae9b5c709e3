/*
 * Tests the main window's start sequence by building a TForm1 in a prepared program folder and
 * checking the last start step it reached, the dialogs it showed, the global state it left and the
 * files beside the program. A full start reaches step 33, and each early stop shows a lower step:
 * 1 for a second copy, 6 for a missing archiver or base, 8 for an archive that will not unpack,
 * and 22 for a restart with rights. DrugiProces forks a child that holds the single-instance lock,
 * so a window built while it lives meets another copy. The tests also cover the reset of globals,
 * the removal of leftovers from interrupted saves, a first run, starts without rights and the menu
 * page switching.
 */
#include "app/shell/Okno1.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <cstring>
#include <functional>
#include <regex>
#include <tuple>

#include "app/core/Globalne.h"
#include "app/core/Opcje.h"
#include "platform/dialogi/Dialogi.h"
#include "platform/gui/PrzyciskObrazkowy.h"
#include "platform/gui/SiatkaTekstowa.h"
#include "platform/gui/TekstQt.h"
#include "platform/machine/Foldery.h"
#include "platform/machine/Maszyna.h"
#include "support/ProgramWFolderze.h"

namespace {

namespace fs = std::filesystem;

// Converts through platform::zQString so that window texts can be compared with std::string
// literals.
std::string cp(const QString& s) { return platform::zQString(s); }

// Each test runs in the folder this fixture prepares; the members `f` (the folder) and `dialogi`
// (the recorded dialogs) come from its base.
struct Start : test::ProgramWFolderze {};

TEST_F(Start, PelnyStartPokazujeStroneStartowaITeksty) {
  TForm1 okno;
  EXPECT_FALSE(okno.ZakonczonoPodczasStartu());
  EXPECT_EQ(okno.OstatniKrok(), 33);
  // The streamed message is evaluated only when the expectation fails, that is when the list is
  // not empty, so front() is never called on an empty list.
  EXPECT_TRUE(dialogi.pokazane.empty()) << dialogi.teksty().front();
  EXPECT_EQ(Form1, &okno);
  EXPECT_EQ(cp(okno.windowTitle()), "Velkord ver. 0.5.0.0");
  EXPECT_EQ(okno.size(), QSize(800, 602));
  EXPECT_TRUE(okno.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(okno.OknoGlowne->currentWidget(), okno.OStart);

  const char* strony[] = {"OStart",   "OInfoVK",    "OInfoWin",    "OInfoProc", "OInfoRam",     "ORejestr",
                          "OUslugi",  "ONarzedzia", "OHistoria",   "OOpcje",    "OCzyszczenie", "OKreatory",
                          "OProcesy", "OInfoDyski", "OBiblioteki", "ORaport",   "OProcesinfo"};
  // ASSERT stops the test here, so the loop below never indexes past the real page count.
  ASSERT_EQ(okno.OknoGlowne->count(), 17);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(okno.OknoGlowne->widget(i)->objectName().toStdString(), strony[i]);

  ASSERT_TRUE(g_BazaDanych && g_BazaDanych->Otwarta());
  const auto teksty = g_BazaDanych->Query("SELECT * FROM 'Teksty'");
  std::string memo1, memo2;
  // Rebuilds the expected memo texts from the first 27 rows of Teksty. Rows 0 to 6 go to Memo1 and
  // rows 7 to 26 go to Memo2, joined by newlines. Rows whose second column is a single space are
  // skipped.
  for (std::size_t i = 0; i < teksty.size() && i < 27; ++i) {
    if (teksty[i][1] == " ") continue;
    std::string& memo = i < 7 ? memo1 : memo2;
    memo += (memo.empty() ? "" : "\n") + teksty[i][1];
  }
  EXPECT_EQ(cp(okno.Memo1->toPlainText()), memo1);
  EXPECT_EQ(cp(okno.Memo2->toPlainText()), memo2);
  EXPECT_FALSE(memo2.empty());
  EXPECT_EQ(okno.Label81->text().toInt(), g_WersjaBazy);
  EXPECT_GT(g_WersjaBazy, 0);
  // Label9 must hold a date in the form "(dd.mm.yyyy)", with exactly two, two and four digits.
  EXPECT_TRUE(std::regex_match(okno.Label9->text().toStdString(), std::regex(R"(\(\d\d\.\d\d\.\d{4}\))")))
      << okno.Label9->text().toStdString();
  EXPECT_GE(g_WiekBazy, 0);
  EXPECT_FALSE(okno.Image15->isHidden());  // the defragmenter is an XP tool

  // Nothing unpacked stays beside the program.
  EXPECT_FALSE(f.istnieje("Database.sqlite"));
  EXPECT_FALSE(f.istnieje("Database.txt"));
  EXPECT_FALSE(f.istnieje("DatabaseN.7z"));
  // other.dat is expected to hold "0" followed by a CRLF line end.
  EXPECT_EQ(f.czytaj("other.dat"), "0\r\n");

  // KoniecClick must close the shared database as well as end the window.
  okno.KoniecClick();
  EXPECT_FALSE(g_BazaDanych->Otwarta());
  okno.ZakonczProgram(0);  // closing twice is harmless
}

// The work WinMain begins before the window is taken by it only in the folder it was begun
// in; elsewhere the window begins its own, so the base is this folder's either way.
TEST_F(Start, PracaZaczetaPrzedOknem) {
  // Both cases use the same fixture folder. In the second case the work is begun inside a
  // temporary empty folder, which is gone by the time the window is built.
  for (const bool wTymFolderze : {true, false}) {
    SCOPED_TRACE(wTymFolderze ? "begun here" : "begun in another folder");
    if (wTymFolderze) {
      g_PracaStartu = PracaStartu::zacznij();
    } else {
      test::FolderRoboczy inny;  // empty: no settings, no knowledge base
      g_PracaStartu = PracaStartu::zacznij();
    }
    TForm1 okno;
    // The window takes over the started work and clears g_PracaStartu.
    EXPECT_FALSE(g_PracaStartu);
    EXPECT_FALSE(okno.ZakonczonoPodczasStartu());
    EXPECT_EQ(okno.OstatniKrok(), 33);
    EXPECT_TRUE(dialogi.pokazane.empty()) << dialogi.teksty().front();
    ASSERT_TRUE(g_BazaDanych && g_BazaDanych->Otwarta());
    EXPECT_GT(g_WersjaBazy, 0);
    EXPECT_GT(okno.StringGrid3->RowCount(), 1);  // the processes read ahead are shown
    okno.KoniecClick();
  }
}

// Another process holds the single-instance lock until the object goes.
class DrugiProces {
 public:
  // Uses two pipes. `start` carries one byte from the child saying whether it got the lock, and
  // `koniec_` keeps the child alive until the parent closes its write end.
  explicit DrugiProces(const fs::path& plikBlokady) {
    int start[2];
    EXPECT_EQ(::pipe(start), 0);
    EXPECT_EQ(::pipe(koniec_), 0);
    pid_ = ::fork();
    // In the child, the write end of `koniec_` is closed first. Otherwise the child's own copy
    // would keep the pipe open and its read would never see end of file.
    if (pid_ == 0) {
      ::close(koniec_[1]);
      const int fd = ::open(plikBlokady.c_str(), O_RDWR | O_CREAT, 0600);
      // LOCK_NB makes the child report '0' at once, instead of waiting, when the lock is already
      // taken.
      const char ok = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? '1' : '0';
      (void)!::write(start[1], &ok, 1);
      char c;
      (void)!::read(koniec_[0], &c, 1);
      ::_exit(0);
    }
    // The parent blocks until the child reports. This guarantees the lock is held before the test
    // builds a window.
    char ok = '0';
    EXPECT_EQ(::read(start[0], &ok, 1), 1);
    EXPECT_EQ(ok, '1');
    ::close(start[0]);
    ::close(start[1]);
    ::close(koniec_[0]);
  }
  // Closing the last write end makes the child's read return end of file, so the child exits.
  // waitpid then reaps it, and the lock is freed with its descriptor.
  ~DrugiProces() {
    ::close(koniec_[1]);
    int status;
    ::waitpid(pid_, &status, 0);
  }

 private:
  pid_t pid_ = -1;
  int koniec_[2];
};

TEST_F(Start, KoniecWczesnegoKrokuZatrzymujeStart) {
  const std::string kJuzUruchomiony =
      "Program Velkord jest już uruchomiony. W tym samym czasie może być uruchomiona jedynie jedna kopia "
      "programu.";
  const std::string kBrakBazy =
      "Program Velkord nie znalazł pliku bazy danych. Aby rozwiązać problem należy z oficjalnej strony www "
      "ściągnąć "
      "najnowszą wersję bazy danych, lub programu Velkord";
  const std::string kBrak7za =
      "Program Velkord nie znalazł pliku 7za.exe. Aby rozwiązać problem należy z oficjalnej strony www "
      "ściągnąć "
      "najnowszą wersję programu Velkord";
  {
    SCOPED_TRACE("second copy");
    fs::create_directories(f / "machine");
    // With the lock held, start must stop at step 1 before opening the base or writing
    // historia.dat.
    DrugiProces pierwszaKopia(f / "machine" / "Velkord.lock");
    TForm1 okno;
    EXPECT_TRUE(okno.ZakonczonoPodczasStartu());
    EXPECT_EQ(okno.OstatniKrok(), 1);
    EXPECT_EQ(dialogi.teksty(), std::vector<std::string>{kJuzUruchomiony});
    EXPECT_FALSE(g_BazaDanych);
    EXPECT_FALSE(f.istnieje("historia.dat"));
  }
  // Each case damages the folder in one way and names the step start must stop at and the only
  // message it must show.
  const struct {
    const char* opis;
    std::function<void()> przygotuj;
    int krok;
    std::string komunikat;
  } przypadki[] = {
      {"no archiver", [&] { f.przygotujProgram("/nie/ma/7za"); }, 6, kBrak7za},
      {"no knowledge base", [&] { fs::remove(f / "Database.7z"); }, 6, kBrakBazy},
      // The file is there: the message says what is wrong with it instead.
      {"archive that does not unpack", [&] { f.zapisz("Database.7z", "to nie jest archiwum"); }, 8,
       "Program Velkord nie mógł wczytać bazy danych (archiwum bazy danych jest uszkodzone albo ma inne "
       "hasło). Aby "
       "rozwiązać problem należy z oficjalnej strony www ściągnąć najnowszą wersję bazy danych, lub programu "
       "Velkord"},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.opis);
    // The folder is restored and the dialog record cleared before each case, so one case's damage
    // or messages do not carry into the next.
    f.przygotujProgram();
    dialogi.pokazane.clear();
    p.przygotuj();
    TForm1 okno;
    EXPECT_TRUE(okno.ZakonczonoPodczasStartu());
    EXPECT_EQ(okno.OstatniKrok(), p.krok);
    EXPECT_EQ(dialogi.teksty(), std::vector<std::string>{p.komunikat});
    EXPECT_FALSE(g_BazaDanych);
  }
}

// A window starts on the state of a fresh process, whatever the program before it left
// there; a start ended at the first step shows it untouched.
TEST_F(Start, KazdeOknoZaczynaOdStanuPoczatkowego) {
  // Every global is set away from its initial value, so the checks below can only pass if the
  // window resets them.
  g_WersjaSystemu = 0;
  g_DostepUslugi = g_DostepRejestr = g_DostepHistoria = g_DostepNarzedzia = 0;
  g_BazaDanych = std::make_unique<Database>(":memory:");
  g_WersjaBazy = g_WiekBazy = 7;
  g_Stan.opcje = {0, 0, 1, 5, "Inna.ini", {0, 0, 0, 0, 0, 0, 0}};
  g_TrwaCzyszczenie = g_RaportGotowy = g_RaportPowrot = 1;
  g_RodzajKreatora = 2;
  g_OryginalnyOpis = true;
  g_OstatniPrzycisk = 3;
  g_PoprzedniPrzycisk = 5;
  g_PodejrzaneProcesy = g_NieznaneElementy = 9;

  fs::create_directories(f / "machine");
  // The held lock stops start at step 1, so the globals are seen right after the reset, before any
  // later step changes them.
  DrugiProces pierwszaKopia(f / "machine" / "Velkord.lock");
  TForm1 okno;
  ASSERT_EQ(okno.OstatniKrok(), 1);
  // Expected reset values: system version 99, all four access flags 1, no base, version and age 0,
  // default options, kreator kind 4, and every counter 0.
  EXPECT_EQ(std::tuple(g_WersjaSystemu, g_DostepUslugi, g_DostepRejestr, g_DostepHistoria, g_DostepNarzedzia),
            std::tuple(99, 1, 1, 1, 1));
  EXPECT_FALSE(g_BazaDanych);
  EXPECT_EQ(std::tuple(g_WersjaBazy, g_WiekBazy), std::tuple(0, 0));
  EXPECT_EQ(g_Stan.opcje, Opcje{});
  EXPECT_EQ(std::tuple(g_TrwaCzyszczenie, g_RaportGotowy, g_RaportPowrot), std::tuple(0, 0, 0));
  EXPECT_EQ(std::tuple(g_RodzajKreatora, g_OryginalnyOpis), std::tuple(4, false));
  EXPECT_EQ(std::tuple(g_OstatniPrzycisk, g_PoprzedniPrzycisk), std::tuple(0, 0));
  EXPECT_EQ(std::tuple(g_PodejrzaneProcesy, g_NieznaneElementy), std::tuple(0, 0));
}

TEST_F(Start, PozostalosciPrzerwanychZapisowZnikajaPrzyStarcieTylkoSwoje) {
  namespace pm = platform::machine;
  const fs::path historiaUrl = [&] {
    const auto m = pm::Maszyna::otworz(f / "machine");
    return pm::naSciezkeHosta(m, pm::plikHistoriiUrl(m)).parent_path();
  }();
  fs::create_directories(historiaUrl);
  // Leftovers are hidden copies named "." + a known file + "." + six letters or digits, in the
  // program folder, the machine folder or the history-url folder.
  const fs::path pozostalosci[] = {
      f / ".historia.dat.Ab12Cd",
      f / ".other.dat.000000",
      f / ".opcje.ini.zzzzzz",
      f / ".wersja.dat.abcdef",
      f / "machine" / ".registry.reg.abc123",
      f / "machine" / ".services.state.ABCDEF",
      f / "machine" / ".machine.ini.x1y2z3",
      historiaUrl / ".index.dat.q1w2e3",
  };
  // Near misses that must survive: five or seven characters, an extra prefix, a hyphen, a file not
  // in the known set, a deeper folder, or a known name in the wrong folder.
  const fs::path obce[] = {
      f / ".historia.dat.abc12",
      f / ".historia.dat.abc1234",
      f / "x.historia.dat.abc123",
      f / ".historia.dat.ab-123",
      f / ".Database.7z.abc123",
      f / "machine" / "drive_c" / ".registry.reg.abc123",
      f / "machine" / ".historia.dat.abc123",
  };
  for (const auto& p : pozostalosci) f.zapisz(p.lexically_relative(f.sciezka()).string(), "kopia");
  for (const auto& p : obce) f.zapisz(p.lexically_relative(f.sciezka()).string(), "obcy");
  // A directory and a symlink that match the pattern must also be left alone; only regular files
  // go.
  fs::create_directory(f / ".opcje.ini.folder");
  fs::create_symlink(f / "opcje.ini", f / ".opcje.ini.link12");
  auto zostaly = [&] {
    int ile = 0;
    for (const auto& p : pozostalosci) ile += fs::exists(p);
    return ile;
  };
  {
    // Another copy holds the lock: its saves may be going on.
    DrugiProces pierwszaKopia(f / "machine" / "Velkord.lock");
    TForm1 okno;
    EXPECT_EQ(zostaly(), int(std::size(pozostalosci)));
  }
  TForm1 okno;
  ASSERT_FALSE(okno.ZakonczonoPodczasStartu());
  EXPECT_EQ(zostaly(), 0);
  for (const auto& p : obce) EXPECT_TRUE(fs::exists(p)) << p;
  EXPECT_TRUE(fs::is_directory(f / ".opcje.ini.folder"));
  EXPECT_TRUE(fs::is_symlink(f / ".opcje.ini.link12"));
}

TEST_F(Start, PierwszeUruchomienieIWindows2000) {
  // Without wersja.dat the start counts as a first run. It shows one dialog and writes "7" and
  // "0.5.0", each with a CRLF line end.
  fs::remove(f / "wersja.dat");
  f.ustawMaszyne("5.0", true);
  TForm1 okno;
  EXPECT_EQ(okno.OstatniKrok(), 33);
  ASSERT_EQ(dialogi.pokazane.size(), 1u);
  EXPECT_EQ(dialogi.pokazane[0].tekst.rfind("Jest to pierwsze uruchomienie programu Velkord", 0), 0u);
  EXPECT_EQ(f.czytaj("wersja.dat"), "7\r\n0.5.0\r\n");
  EXPECT_EQ(g_WersjaSystemu, 1);
  EXPECT_EQ(cp(okno.NarzedziaSciezka2->text()), "Folder Prefetch - niedostępne dla Windows 2000");
  EXPECT_TRUE(okno.Image15->isHidden());
}

TEST_F(Start, BezPrawStronyZostajaZamkniete) {
  // Each case gives the system version, the answer to the rights dialog, the elevation command
  // written into ustawienia.ini, the expected step and the number of dialogs shown.
  const struct {
    const char* opis;
    const char* wersja;
    bool odpowiedz;
    const char* podniesienie;
    int krok;
    std::size_t komunikaty;
  } przypadki[] = {
      {"XP", "5.1", false, "", 33, 1},
      {"Vista, No", "6.0", false, "/bin/true", 33, 1},
      {"7, Yes: restarted with rights", "6.1", true, "/bin/true", 22, 1},
      {"other, No", "6.2", false, "/bin/true", 33, 2},
  };
  const std::string ustawienia = f.czytaj("ustawienia.ini");
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.opis);
    f.ustawMaszyne(p.wersja, false);
    std::string zmienione = ustawienia;
    // Replaces the 24 characters of "Podniesienie uprawnien =" with the key, "= " and the command.
    // Whatever followed the "=" stays after the inserted command.
    zmienione.replace(zmienione.find("Podniesienie uprawnien ="), 24,
                      std::string("Podniesienie uprawnien = ") + p.podniesienie);
    f.zapisz("ustawienia.ini", zmienione);
    dialogi.pokazane.clear();
    dialogi.odpowiedzi = {p.odpowiedz};
    TForm1 okno;
    EXPECT_EQ(okno.OstatniKrok(), p.krok);
    // Any step other than 33 counts as ending during start, as the "Yes" case does at step 22.
    EXPECT_EQ(okno.ZakonczonoPodczasStartu(), p.krok != 33);
    EXPECT_EQ(dialogi.pokazane.size(), p.komunikaty);
    // In every case all four access flags stay 0, and Label156 shows "0".
    EXPECT_EQ(g_DostepUslugi + g_DostepRejestr + g_DostepHistoria + g_DostepNarzedzia, 0);
    EXPECT_EQ(okno.Label156->text(), "0");
  }
}

TEST_F(Start, PrzyciskiMenuPrzelaczajaStrony) {
  TForm1 okno;
  okno.InformacjeClick();
  EXPECT_EQ(okno.OknoGlowne->currentWidget(), okno.OInfoVK);
  okno.StartClick();
  EXPECT_EQ(okno.OknoGlowne->currentWidget(), okno.OStart);
  // The exit button's hint is checked as the raw stored string, commas included.
  EXPECT_EQ(okno.Image8->hint(), "WYJŚCIE,22,2,");
}

}  // namespace
