// The start page's status lines, the Windows, processor, memory and drive pages with their
// timers and disk tools, and the cleaning page, driven through their controls on a private
// machine; and offscreen screenshots of these pages.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "ProcesDziecko.h"
#include "app/core/Globalne.h"
#include "app/core/Opcje.h"
#include "app/shell/Okno1.h"
#include "app/tools/Czyszczenie.h"
#include "platform/gui/PrzyciskObrazkowy.h"
#include "platform/gui/SiatkaTekstowa.h"
#include "platform/gui/TekstQt.h"
#include "platform/machine/Foldery.h"
#include "support/Piksele.h"
#include "support/ProgramWFolderze.h"

namespace {

namespace fs = std::filesystem;
namespace pm = platform::machine;
using platform::zQString;

// The fixture adds nothing of its own. Its members f, the machine folder, and dialogi, the
// recorded dialogs, are used throughout the tests below.
struct StronySystemu : test::ProgramWFolderze {};

// Gives the label text as std::string, so it can be compared directly with the expected strings
// and printed in failure messages.
std::string tekst(const QLabel* l) { return zQString(l->text()); }

// One tick of a page timer, as its interval would fire it.
void tik(QTimer* timer) { QMetaObject::invokeMethod(timer, "timeout"); }

// The value of the first "<klucz>\t: value" line of /proc/cpuinfo, and the count of such lines.
std::pair<std::string, int> cpuinfo(std::string_view klucz) {
  // If the file cannot be opened, the loop never runs and the result is an empty value with a
  // count of 0.
  std::ifstream plik("/proc/cpuinfo");
  std::string linia, pierwsza;
  int n = 0;
  while (std::getline(plik, linia)) {
    // A line counts only when it starts with the key and has a colon. rfind with position 0 tests
    // for a prefix without scanning the rest of the line.
    if (linia.rfind(klucz, 0) != 0 || linia.find(':') == std::string::npos) continue;
    // Only the first match keeps its value: the text after the colon with leading spaces skipped.
    // For example, "model name\t: ABC 1.0" gives "ABC 1.0". Later matches only raise the count.
    if (n++ == 0) pierwsza = linia.substr(linia.find_first_not_of(' ', linia.find(':') + 1));
  }
  return {pierwsza, n};
}

// Reads whitespace-separated tokens in pairs and returns the number after "MemTotal:" without its
// kB unit. Returns an empty string when the file cannot be read or no pair matches.
std::string memTotalKb() {
  std::ifstream plik("/proc/meminfo");
  std::string nazwa, wartosc;
  while (plik >> nazwa >> wartosc)
    if (nazwa == "MemTotal:") return wartosc;
  return "";
}

using Dziecko = test::ProcesDziecko;

TEST_F(StronySystemu, LinieStronyStartowej) {
  const struct {
    bool prawa;
    // Each case runs on a fresh machine. Only the case without rights checks exact texts for every
    // line.
    std::string procesy, skan, wiek, elementy;  // "" where only a form is checked
  } przypadki[] = {
      {true, "", "Skanowanie procesów zostało zakończone.", "", ""},
      {false, "Brak danych", "Nie można wykonać skanowania bez praw administratora.", "0 dni temu.",
       "0 nieznanych elementów."},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.prawa);
    // The machine is set before the window is built, because building the window runs the
    // start-page scan against it.
    f.ustawMaszyne("5.1", p.prawa);
    // A suspicious process already runs when the program starts.
    std::optional<Dziecko> robak;
    {
      // The machine handle lives only inside this block. The child started from msblast.exe's host
      // path stays in robak, so it runs through the window's construction and every check, and it
      // ends when the iteration ends.
      const auto maszyna = pm::Maszyna::otworz(pm::folderMaszyny());
      robak.emplace(pm::naSciezkeHosta(maszyna, "C:\\WINDOWS\\system32\\msblast.exe"));
    }
    TForm1 okno;
    EXPECT_EQ(tekst(okno.Label2), p.skan);
    // Without rights the scan cannot run, so the lines show fixed texts instead of counts.
    if (!p.prawa) {
      EXPECT_EQ(tekst(okno.Label1), p.procesy);
      EXPECT_EQ(tekst(okno.Label4), p.wiek);
      EXPECT_EQ(tekst(okno.Label7), p.elementy);
      EXPECT_EQ(g_NieznaneElementy, 0);  // its starting value: no scan counted it
      continue;
    }
    // The suspicious count must be at least 1, because the msblast.exe child is running during the
    // scan.
    const int podejrzane = okno.IloscProcesow2->text().toInt();
    ASSERT_GE(podejrzane, 1);
    // Only the start of the line is matched, so any ending of the word after the count passes.
    EXPECT_TRUE(QRegularExpression(QString("^Wykryto %1 podejrzan").arg(podejrzane))
                    .match(okno.Label1->text())
                    .hasMatch())
        << tekst(okno.Label1);
    // For example, an age of 1 expects "1 dzień temu." and 3 expects "3 dni temu.". An age of 0
    // takes the second form, matching "0 dni temu." in the case without rights.
    EXPECT_EQ(tekst(okno.Label4),
              std::to_string(g_WiekBazy) + (g_WiekBazy == 1 ? " dzień temu." : " dni temu."));
    // Unknown processes and the machine's services the knowledge base does not describe.
    EXPECT_GT(g_NieznaneElementy, okno.IloscProcesow3->text().toInt());
    // rfind at position 0 equal to 0 means Label7 starts with the count followed by " nieznan".
    EXPECT_EQ(tekst(okno.Label7).rfind(std::to_string(g_NieznaneElementy) + " nieznan", 0), 0u)
        << tekst(okno.Label7);
  }
}

TEST_F(StronySystemu, WindowsIProcesorZPrawamiIBez) {
  // The number of "processor" lines is the logical CPU count that Label53 must show.
  const auto [model, rdzenie] = cpuinfo("processor");
  // May be empty where /proc/cpuinfo has no "model name" line. The name check below is skipped in
  // that case.
  const std::string nazwa = cpuinfo("model name").first;
  for (const bool prawa : {true, false}) {
    SCOPED_TRACE(prawa);
    f.ustawMaszyne("5.1", prawa);
    TForm1 okno;
    // These labels must all read "brak danych" without rights and must all read something else
    // with rights.
    const QLabel* const rejestrowe[] = {okno.WindowsInfo1,  okno.WindowsInfo2,  okno.WindowsInfo3,
                                        okno.WindowsInfo4,  okno.WindowsInfo5,  okno.WindowsInfo6,
                                        okno.WindowsInfo7,  okno.ProcesorInfo1, okno.ProcesorInfo2,
                                        okno.ProcesorInfo3, okno.ProcesorInfo4};
    for (const QLabel* l : rejestrowe)
      EXPECT_EQ(tekst(l) == "brak danych", !prawa) << zQString(l->objectName());
    // These three lines are expected to read the same with or without rights.
    EXPECT_EQ(tekst(okno.WindowsInfo8), "Normalny");
    EXPECT_EQ(tekst(okno.Label53), std::to_string(rdzenie));
    EXPECT_EQ(tekst(okno.ProcesorInfo5), "x86");
    if (!prawa) continue;
    EXPECT_EQ(tekst(okno.WindowsInfo5), "C:\\WINDOWS");
    // The value must be five groups of five characters from B–Y and 2–9, joined by four dashes.
    EXPECT_TRUE(
        QRegularExpression("^([B-Y2-9]{5}-){4}[B-Y2-9]{5}$").match(okno.WindowsInfo7->text()).hasMatch())
        << tekst(okno.WindowsInfo7);
    if (!nazwa.empty()) {
      EXPECT_EQ(tekst(okno.ProcesorInfo1), nazwa);
    }
    EXPECT_TRUE(okno.ProcesorInfo4->text().endsWith(" MHz"));
  }
}

TEST_F(StronySystemu, DyskiINarzedziaDysku) {
  TForm1 okno;
  // Row 0 is the header, so at least two rows are needed before the first drive's row can be
  // checked.
  ASSERT_GE(okno.StringGrid4->RowCount(), 2);
  EXPECT_EQ(okno.StringGrid4->Cells(0, 1), "C:");
  // Shown by the rights step: drive C: holds the machine's Windows.
  EXPECT_EQ(tekst(okno.Label130).rfind("Uwagi: Dysk systemowy", 0), 0u) << tekst(okno.Label130);
  // The free space is measured on the host folder that holds the machine's C: drive.
  const auto miejsce = fs::space(okno.MaszynaOkna().dyskC());
  // Capacity is shown in whole MB by integer division. For example, 10737418240 bytes gives "10240
  // MB".
  EXPECT_EQ(tekst(okno.Label125), std::to_string(miejsce.capacity / 1024 / 1024) + " MB");
  // The gauge spans what is used or free, as df's use share does (others write meanwhile).
  const double uzyteIWolne = double(miejsce.capacity - miejsce.free + miejsce.available) / 1024;
  // Worked in KiB: a capacity of 100000, free space of 20000 and available space of 15000 give a
  // maximum of 95000. The check accepts it within 1000, which is 1% of the capacity.
  EXPECT_NEAR(okno.Gauge1->maximum(), uzyteIWolne, double(miejsce.capacity) / 1024 / 100);

  // Each disk tool button must show exactly one dialog, and its text must contain the quoted
  // command for drive C:.
  const struct {
    platform::PrzyciskObrazkowy* przycisk;
    const char* polecenie;
  } narzedzia[] = {
      {okno.Image14, "\"chkdsk.exe C: /F\""},
      {okno.Image15, "\"defrag.exe C: /v\""},
      {okno.Image79, "\"diskmgmt.msc\""},
  };
  for (const auto& n : narzedzia) {
    SCOPED_TRACE(n.polecenie);
    // The dialog list is cleared before each click, so the count checks only this button's dialog.
    dialogi.pokazane.clear();
    emit n.przycisk->clicked();
    ASSERT_EQ(dialogi.pokazane.size(), 1u);
    EXPECT_NE(dialogi.pokazane[0].tekst.find(n.polecenie), std::string::npos) << dialogi.pokazane[0].tekst;
  }
}

TEST_F(StronySystemu, TimeryOdswiezajaIWylaczajaSiePoZejsciuZeStrony) {
  TForm1 okno;
  // The page shows the kB figure from /proc/meminfo followed by " KB".
  const std::string ram = memTotalKb() + " KB";
  // wyczysc blanks what the timer writes, and odswiezone checks that it was written again. For
  // drives, a row count of 1 leaves only the header, so "C:" in row 1 proves a refill.
  const struct {
    const char* opis;
    platform::PrzyciskObrazkowy* otworz;
    QTimer* timer;
    std::function<void()> wyczysc;
    std::function<bool()> odswiezone;
  } przypadki[] = {
      {"memory", okno.Image19, okno.TimerRam, [&] { okno.RamInfo1->clear(); },
       [&] { return tekst(okno.RamInfo1) == ram; }},
      {"drives", okno.Image20, okno.TimerDyski, [&] { okno.StringGrid4->UstawRowCount(1); },
       [&] { return okno.StringGrid4->Cells(0, 1) == "C:"; }},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.opis);
    // Opening a page must start that page's timer.
    emit p.otworz->clicked();
    ASSERT_TRUE(p.timer->isActive());
    p.wyczysc();
    // The tick is invoked directly rather than waited for, so the test does not depend on the
    // timer's interval.
    tik(p.timer);
    EXPECT_TRUE(p.odswiezone());
    EXPECT_TRUE(p.timer->isActive());
    // After the window goes to the start page, one more tick still refreshes the page, and after
    // that tick the timer must be inactive.
    emit okno.Image1->clicked();
    p.wyczysc();
    tik(p.timer);  // the last tick still writes
    EXPECT_TRUE(p.odswiezone());
    EXPECT_FALSE(p.timer->isActive());
  }
}

// ---- Cleaning.

struct Plik {
  const char* sciezka;  // Windows path in the machine
  int wybor;            // the choice (0-6) that takes it, -1 none
};
// Files under C:\WINDOWS with the cleaning choice that removes each one. Entries with -1 sit in
// the same folders and must survive every choice, for example zostaje.txt beside a.log in Logs.
const Plik kPliki[] = {
    {"C:\\WINDOWS\\Temp\\w.tmp", 0},
    {"C:\\WINDOWS\\Prefetch\\X.EXE-1234.pf", 1},
    {"C:\\WINDOWS\\Logs\\a.log", 5},
    {"C:\\WINDOWS\\Logs\\zostaje.txt", -1},
    {"C:\\WINDOWS\\system32\\wbem\\Logs\\w.log", 5},
    {"C:\\WINDOWS\\system32\\wbem\\Logs\\zostaje.dat", -1},
};

TEST_F(StronySystemu, CzyszczenieUsuwaTylkoWybraneWMaszynie) {
  TForm1 okno;
  const auto& m = okno.MaszynaOkna();
  // The user's folders by their special folders.
  std::vector<std::pair<std::string, int>> pliki;
  for (const auto& p : kPliki) pliki.emplace_back(p.sciezka, p.wybor);
  // Paths that depend on the user are taken from the machine's special folders rather than written
  // out. Index.dat in Cookies must stay even when choice 3 is on.
  pliki.emplace_back(pm::sciezkaFolderu(m, pm::FolderSpecjalny::Temp) + "\\a.tmp", 0);
  pliki.emplace_back(pm::sciezkaFolderu(m, pm::FolderSpecjalny::Temp) + "\\kat\\b.tmp", 0);
  pliki.emplace_back(pm::sciezkaFolderu(m, pm::FolderSpecjalny::Recent) + "\\dok.lnk", 2);
  pliki.emplace_back(pm::sciezkaFolderu(m, pm::FolderSpecjalny::Cookies) + "\\user@strona.txt", 3);
  pliki.emplace_back(pm::sciezkaFolderu(m, pm::FolderSpecjalny::Cookies) + "\\index.dat", -1);
  pliki.emplace_back(pm::sciezkaFolderu(m, pm::FolderSpecjalny::Kosz) + "\\Dc1.txt", 6);
  // A link from the machine's Temp to a folder outside it: the link goes, never what it leads to.
  const fs::path poza = f / "poza/zostaje.txt";
  const fs::path dowiazanie =
      pm::naSciezkeHosta(m, pm::sciezkaFolderu(m, pm::FolderSpecjalny::Temp)) / "poza";

  // The checkboxes are listed in the same order as the indices 0–6 of WyborCzyszczenia.
  QCheckBox* const pola[] = {okno.NarzedziaSciezka1, okno.NarzedziaSciezka2, okno.NarzedziaSciezka3,
                             okno.NarzedziaSciezka4, okno.NarzedziaSciezka5, okno.NarzedziaSciezka6,
                             okno.NarzedziaSciezka7};
  // uruchomiono tells whether a run writes its log to Memo8. With nothing chosen, no run happens.
  const struct {
    const char* opis;
    narzedzia::WyborCzyszczenia wybor;
    bool uruchomiono;
  } przypadki[] = {
      {"temp only", {1, 0, 0, 0, 0, 0, 0}, true},
      {"everything", {1, 1, 1, 1, 1, 1, 1}, true},
      {"nothing", {0, 0, 0, 0, 0, 0, 0}, false},
  };
  // Image46 must open the cleaning page before Image58 can start a run.
  emit okno.Image46->clicked();
  ASSERT_EQ(okno.OknoGlowne->currentWidget(), okno.OCzyszczenie);
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.opis);
    // Every file is recreated in each case, because the previous case deleted some of them.
    for (const auto& [sciezka, wybor] : pliki) {
      const fs::path plik = pm::naSciezkeHosta(m, sciezka);
      fs::create_directories(plik.parent_path());
      std::ofstream(plik) << "x";
    }
    fs::create_directories(poza.parent_path());
    std::ofstream(poza) << "x";
    // The link is created only when the previous case removed it. Creating it while it already
    // exists would throw.
    if (!fs::is_symlink(dowiazanie)) fs::create_directory_symlink(poza.parent_path(), dowiazanie);
    // The URL history gets one address, so choice 4 shows its effect as the history becoming
    // empty.
    const fs::path historia = pm::naSciezkeHosta(m, pm::plikHistoriiUrl(m));
    fs::create_directories(historia.parent_path());
    std::ofstream(historia) << "http://strona.pl/\r\n";
    ASSERT_FALSE(pm::historiaUrl(m).empty());
    // A known memo text lets the "nothing" case prove that no run wrote to Memo8.
    okno.Memo8->setPlainText("poprzedni przebieg");

    for (std::size_t i = 0; i < 7; ++i) pola[i]->setChecked(p.wybor[i] != 0);
    emit okno.Image58->clicked();

    EXPECT_EQ(g_Stan.opcje.czyszczenie, p.wybor);
    // A file must survive when it has no choice or its choice is off. For example, with "temp
    // only" ({1,0,…}) w.tmp is removed and X.EXE-1234.pf stays.
    for (const auto& [sciezka, wybor] : pliki)
      EXPECT_EQ(fs::exists(pm::naSciezkeHosta(m, sciezka)), wybor < 0 || p.wybor[std::size_t(wybor)] == 0)
          << sciezka;
    EXPECT_TRUE(fs::exists(poza));
    // The target file always stays. The link goes only when choice 0, Temp, is on.
    EXPECT_EQ(fs::is_symlink(dowiazanie), p.wybor[0] == 0);
    EXPECT_EQ(pm::historiaUrl(m).empty(), p.wybor[4] == 1);
    const QString memo = okno.Memo8->toPlainText();
    if (p.uruchomiono) {
      EXPECT_TRUE(memo.startsWith(platform::naQString("Rozpoczynam usuwanie plików...")));
      EXPECT_TRUE(memo.endsWith(platform::naQString("Usuwanie plików zakończone.")));
    } else {
      EXPECT_EQ(memo, "poprzedni przebieg");
    }
    // The in-progress flag must be back at 0 once the run ends.
    EXPECT_EQ(g_TrwaCzyszczenie, 0);
  }
}

TEST_F(StronySystemu, CzyszczenieDomyslne) {
  TForm1 okno;
  QCheckBox* const pola[] = {okno.NarzedziaSciezka1, okno.NarzedziaSciezka2, okno.NarzedziaSciezka3,
                             okno.NarzedziaSciezka4, okno.NarzedziaSciezka5, okno.NarzedziaSciezka6,
                             okno.NarzedziaSciezka7};
  // czesc differs from wszystko, so it is visible whether the defaults were restored.
  const narzedzia::WyborCzyszczenia wszystko{1, 1, 1, 1, 1, 1, 1}, czesc{1, 0, 1, 0, 0, 0, 0};
  // pytaj and trwa set the globals before the click. odpowiedzi answers the questions in order,
  // wynik is the choice expected afterwards, and okna lists the expected dialog texts.
  const struct {
    const char* opis;
    int pytaj, trwa;
    std::deque<bool> odpowiedzi;
    narzedzia::WyborCzyszczenia wynik;
    std::vector<std::string> okna;
  } przypadki[] = {
      {"asked, yes",
       1,
       0,
       {true},
       wszystko,
       {"Czy chcesz przywrócić ustawienia domyślne ? Obecne ustawienia zostaną utracone !"}},
      {"asked, no",
       1,
       0,
       {false},
       czesc,
       {"Czy chcesz przywrócić ustawienia domyślne ? Obecne ustawienia zostaną utracone !"}},
      {"unasked", 0, 0, {}, wszystko, {}},
      {"while cleaning", 0, 1, {}, czesc, {std::string(narzedzia::kCzyszczenieTrwa)}},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.opis);
    // Every case starts from czesc, both in the checkboxes and in the saved options.
    for (std::size_t i = 0; i < 7; ++i) pola[i]->setChecked(czesc[i] != 0);
    okno.ZapiszOpcje();
    g_ZawszePytaj = p.pytaj;
    g_TrwaCzyszczenie = p.trwa;
    dialogi.pokazane.clear();
    dialogi.odpowiedzi = p.odpowiedzi;
    emit okno.Image59->clicked();
    // The in-progress flag is cleared right after the click, so later cases and the window's
    // teardown do not see a cleaning in progress.
    g_TrwaCzyszczenie = 0;
    EXPECT_EQ(dialogi.teksty(), p.okna);
    EXPECT_EQ(g_Stan.opcje.czyszczenie, p.wynik);
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(pola[i]->isChecked(), p.wynik[i] != 0);
  }
}

// ---- Screenshots.

TEST_F(StronySystemu, ZrzutyStron) {
  // The child is declared before the window, so it is destroyed after the window.
  std::optional<Dziecko> proces;
  TForm1 okno;
  // The child starts once the window exists, using the window's machine, so the process pages have
  // a process to select.
  proces.emplace(pm::naSciezkeHosta(okno.MaszynaOkna(), "C:\\WINDOWS\\system32\\msblast.exe"));
  okno.show();
  const test::Zrzuty zrzuty("strony_system");
  auto zrzut = [&](const std::string& nazwa) {
    // Grids fit their rows to the text while painting: the second picture is the settled one.
    okno.grab();
    // Processing events after the first grab lets the row fitting requested during painting take
    // effect before the saved picture is taken.
    QCoreApplication::processEvents();
    EXPECT_TRUE(zrzuty.zapisz(okno, nazwa + ".png")) << nazwa;
  };
  zrzut("start");
  emit okno.Image17->clicked();
  zrzut("windows");
  emit okno.Image18->clicked();
  zrzut("procesor");
  emit okno.Image19->clicked();
  zrzut("pamiec");
  emit okno.Image20->clicked();
  zrzut("dyski");
  emit okno.Image45->clicked();
  emit okno.Image66->clicked();
  // Row 0 is the header. The row whose column 1 holds the child's pid becomes current, so Image73
  // opens that process's details.
  for (int w = 1; w < okno.StringGrid3->RowCount(); ++w)
    if (okno.StringGrid3->Cells(1, w) == std::to_string(proces->pid())) okno.StringGrid3->UstawRow(w);
  zrzut("procesy");
  emit okno.Image73->clicked();
  ASSERT_EQ(okno.OknoGlowne->currentWidget(), okno.OProcesinfo);
  zrzut("szczegoly_procesu");
  emit okno.Image82->clicked();
  zrzut("moduly");
  // The cleaning page is captured after a run, so the picture includes the run's log.
  emit okno.Image46->clicked();
  emit okno.Image58->clicked();
  zrzut("czyszczenie");
}

}  // namespace
