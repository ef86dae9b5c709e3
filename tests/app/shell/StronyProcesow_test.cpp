// The processes, process-details and modules pages driven through their controls. The
// processes classified and ended are the test's own children: copies of sleep placed in the
// emulated machine (or, once, outside it) and started by the test.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimer>
#include <filesystem>

#include "ProcesDziecko.h"
#include "app/core/Globalne.h"
#include "app/shell/Okno1.h"
#include "app/tools/Procesy.h"
#include "app/tools/Wspolne.h"
#include "platform/gui/PrzyciskObrazkowy.h"
#include "platform/gui/SiatkaTekstowa.h"
#include "platform/gui/TekstQt.h"
#include "platform/machine/Foldery.h"
#include "support/ProgramWFolderze.h"

namespace {

namespace fs = std::filesystem;
using platform::zQString;

// Adds nothing to the fixture; the tests use its working folder f and its scripted dialogs, whose
// odpowiedzi each case sets before the click that asks.
struct StronyProcesow : test::ProgramWFolderze {};

// One tick of a page timer, as its interval would fire it.
void tik(QTimer* timer) { QMetaObject::invokeMethod(timer, "timeout"); }

using Dziecko = test::ProcesDziecko;

// Maps a Windows path of the window's emulated machine to the host file behind it, so a child
// started from there is seen by the program under that Windows path.
fs::path wMaszynie(const TForm1& okno, std::string_view sciezkaWindows) {
  return platform::machine::naSciezkeHosta(okno.MaszynaOkna(), sciezkaWindows);
}

// The grid row of a pid, 0 when it is not listed.
int wierszProcesu(const TForm1& okno, int pid) {
  // Row 0 is the header, so the search starts at 1; the pid is matched as text in column 1.
  for (int w = 1; w < okno.StringGrid3->RowCount(); ++w)
    if (okno.StringGrid3->Cells(1, w) == std::to_string(pid)) return w;
  return 0;
}

// Each data row's cell of column k, header skipped: element i belongs to grid row i + 1.
std::vector<std::string> kolumna(const platform::SiatkaTekstowa* siatka, int k) {
  std::vector<std::string> w;
  for (int r = 1; r < siatka->RowCount(); ++r) w.push_back(siatka->Cells(k, r));
  return w;
}

bool czas(const QLabel* etykieta) {
  // Hours take any number of digits, minutes and seconds exactly two: "0:05:07" and "12:00:00"
  // match, "5:7:00" does not.
  return QRegularExpression("^\\d+:\\d\\d:\\d\\d$").match(etykieta->text()).hasMatch();
}

TEST_F(StronyProcesow, KlasyfikacjaWedlugBazyISortowanie) {
  TForm1 okno;
  const struct {
    const char* sciezka;
    const char* opis;  // the start of column 5
    const char* pz;
  } przypadki[] = {
      {"C:\\WINDOWS\\system32\\msblast.exe", "Robak internetowy", "10"},  // its row and path
      {"C:\\WINDOWS\\svchost.exe", "Proces jest podejrzany", "8"},  // a system name elsewhere in Windows
      {"C:\\WINDOWS\\system32\\winhelp.exe", "Proces jest podejrzany", "10"},  // dangerous in System
      {"C:\\Program Files\\Inny\\nieznany.exe", "Brak opisu", "5"},
  };
  std::vector<std::unique_ptr<Dziecko>> dzieci;
  // The children must be running before the refresh click, or the list has no rows for them; they
  // stay alive until the test ends.
  for (const auto& p : przypadki) dzieci.push_back(std::make_unique<Dziecko>(wMaszynie(okno, p.sciezka)));
  emit okno.Image66->clicked();

  for (std::size_t i = 0; i < std::size(przypadki); ++i) {
    const auto& p = przypadki[i];
    SCOPED_TRACE(p.sciezka);
    const int w = wierszProcesu(okno, dzieci[i]->pid());
    ASSERT_GT(w, 0);
    const std::string sciezka = p.sciezka;
    // Column 0 holds the bare name, the part after the last backslash: "C:\\WINDOWS\\svchost.exe"
    // gives "svchost.exe".
    EXPECT_EQ(okno.StringGrid3->Cells(0, w), sciezka.substr(sciezka.rfind('\\') + 1));
    EXPECT_EQ(okno.StringGrid3->Cells(2, w), p.pz);
    EXPECT_EQ(okno.StringGrid3->Cells(3, w), std::to_string(fs::file_size(wMaszynie(okno, p.sciezka))));
    EXPECT_EQ(okno.StringGrid3->Cells(4, w), p.sciezka);
    // rfind from position 0 is a prefix test: the description only has to start with the expected
    // words.
    EXPECT_EQ(okno.StringGrid3->Cells(5, w).rfind(p.opis, 0), 0u) << okno.StringGrid3->Cells(5, w);
  }
  // Lower bounds only, since the grid may list processes besides the four children; the suspicious
  // count must also equal the global the program keeps.
  EXPECT_GE(okno.IloscProcesow2->text().toInt(), 3);
  EXPECT_EQ(g_PodejrzaneProcesy, okno.IloscProcesow2->text().toInt());
  EXPECT_GE(okno.IloscProcesow3->text().toInt(), 1);
  EXPECT_EQ(okno.IloscProcesow1->text().toInt(), okno.StringGrid3->RowCount() - 1);

  const struct {
    QRadioButton* przycisk;
    int kolumna;
    bool malejaco, liczby;
  } sortowania[] = {
      {okno.RadioButton2, 0, false, false},
      {okno.RadioButton3, 1, false, true},
      {okno.RadioButton1, 2, true, true},
  };
  for (const auto& s : sortowania) {
    SCOPED_TRACE(s.kolumna);
    // click() toggles the radio button as a user would, so the page's own handler re-sorts the
    // grid.
    s.przycisk->click();
    const auto wartosci = kolumna(okno.StringGrid3, s.kolumna);
    for (std::size_t i = 1; i < wartosci.size(); ++i) {
      if (s.liczby) {
        // Numeric columns are compared as numbers, so "10" sorts after "9"; a cell that is not a
        // number makes stol throw and fails the test.
        const long a = std::stol(wartosci[i - 1]), b = std::stol(wartosci[i]);
        EXPECT_TRUE(s.malejaco ? a >= b : a <= b) << a << " " << b;
      } else {
        // Names are compared through narzedzia::maleAZ on both sides, so the order checked is the
        // one that function gives.
        EXPECT_LE(narzedzia::maleAZ(wartosci[i - 1]), narzedzia::maleAZ(wartosci[i]));
      }
    }
  }
}

TEST_F(StronyProcesow, ZakonczenieTylkoWybranegoDziecka) {
  TForm1 okno;
  const std::string msblast = "C:\\WINDOWS\\system32\\msblast.exe";
  const struct {
    const char* opis;
    platform::PrzyciskObrazkowy* przycisk;
    bool poza;  // the file lies outside the machine
    // Put in g_Zaawansowane before the click; the last two cases differ only in it, and so get
    // different refusals.
    int zaawansowane;
    std::deque<bool> odpowiedzi;
    bool zabity, plikZostaje;
    std::vector<std::string> okna;
  } przypadki[] = {
      {"end, declined",
       okno.Image71,
       false,
       0,
       {false},
       false,
       true,
       {std::string(narzedzia::kPytanieZakoncz)}},
      {"end, confirmed",
       okno.Image71,
       false,
       0,
       {true},
       true,
       true,
       {std::string(narzedzia::kPytanieZakoncz)}},
      {"end and delete, confirmed",
       okno.Image72,
       false,
       0,
       {true},
       true,
       false,
       {std::string(narzedzia::kPytanieZakonczIUsun)}},
      {"end and delete, unknown outside",
       okno.Image72,
       true,
       0,
       {true},
       false,
       true,
       {std::string(narzedzia::kNieSklasyfikowany)}},
      {"end and delete, outside the machine",
       okno.Image72,
       true,
       1,
       {true},
       false,
       true,
       {std::string(narzedzia::kPlikPozaMaszyna)}},
  };
  // Each case starts its own child and refreshes the list, so no case depends on one before it.
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.opis);
    // Outside the machine a name no table knows: the test folder may lie in the host's /tmp,
    // where a dangerous name is rated 10.
    const fs::path plik = p.poza ? f / "poza/nieznany.exe" : wMaszynie(okno, msblast);
    Dziecko dziecko(plik);
    emit okno.Image66->clicked();
    const int w = wierszProcesu(okno, dziecko.pid());
    ASSERT_GT(w, 0);
    // The buttons act on the current row, so the child's row is made current first.
    okno.StringGrid3->UstawRow(w);
    g_Zaawansowane = p.zaawansowane;
    // Dialogs of earlier cases are dropped so teksty() compares only this case's messages.
    dialogi.pokazane.clear();
    dialogi.odpowiedzi = p.odpowiedzi;
    emit p.przycisk->clicked();
    EXPECT_EQ(dialogi.teksty(), p.okna);
    if (p.zabity) {
      EXPECT_TRUE(dziecko.zabity());
    } else {
      EXPECT_TRUE(dziecko.zyje());
    }
    // Only the confirmed end-and-delete removes the file; a declined or refused case leaves it in
    // place.
    EXPECT_EQ(fs::exists(plik), p.plikZostaje);
  }
}

TEST_F(StronyProcesow, SzczegolyZCzasemTrwaniaIZakonczenie) {
  TForm1 okno;
  okno.show();
  const std::string sciezka = "C:\\WINDOWS\\system32\\msblast.exe";
  Dziecko dziecko(wMaszynie(okno, sciezka));
  emit okno.Image45->clicked();
  emit okno.Image66->clicked();
  // The child's row is made current before Image73 opens the details page for it.
  okno.StringGrid3->UstawRow(wierszProcesu(okno, dziecko.pid()));
  emit okno.Image73->clicked();

  ASSERT_EQ(okno.OknoGlowne->currentWidget(), okno.OProcesinfo);
  EXPECT_EQ(zQString(okno.Label149->text()), "msblast.exe");
  EXPECT_EQ(zQString(okno.Label151->text()), sciezka);
  EXPECT_EQ(zQString(okno.Label161->text()), std::to_string(dziecko.pid()));
  // The same rating msblast.exe gets in the classification test.
  EXPECT_EQ(zQString(okno.Label163->text()), "10");
  EXPECT_EQ(zQString(okno.Label159->text()),
            std::to_string(fs::file_size(wMaszynie(okno, sciezka))) + " bajtów");
  EXPECT_TRUE(okno.Memo13->toPlainText().contains(QString::fromStdString(wMaszynie(okno, sciezka).string())));
  // The count label must agree with the memo's line (block) count.
  EXPECT_EQ(okno.Label174->text().toInt(), okno.Memo13->blockCount());
  EXPECT_TRUE(czas(okno.Label167));
  EXPECT_TRUE(czas(okno.Label172));
  ASSERT_TRUE(okno.TimerProces->isActive());

  // The tick rewrites the running time while the page is shown.
  okno.Label172->clear();
  // The label was cleared, so a time in it afterwards can only come from this tick.
  tik(okno.TimerProces);
  EXPECT_TRUE(czas(okno.Label172));
  EXPECT_TRUE(okno.TimerProces->isActive());

  // Ending from the details page goes back to the list, which no longer holds the process.
  dialogi.odpowiedzi = {true};
  emit okno.Image77->clicked();
  EXPECT_TRUE(dziecko.zabity());
  EXPECT_EQ(okno.OknoGlowne->currentWidget(), okno.OProcesy);
  emit okno.Image66->clicked();
  EXPECT_EQ(wierszProcesu(okno, dziecko.pid()), 0);

  // Off its page the timer switches itself off.
  tik(okno.TimerProces);
  // The current page is now the list, so the tick stops the timer rather than rewriting the label.
  EXPECT_FALSE(okno.TimerProces->isActive());
}

TEST_F(StronyProcesow, ModulyProgramu) {
  TForm1 okno;
  const auto nazwy = kolumna(okno.StringGrid5, 0);
  const auto sciezki = kolumna(okno.StringGrid5, 2);
  EXPECT_EQ(okno.Label138->text().toInt(), okno.StringGrid5->RowCount() - 1);
  // A prefix match, since the loaded library's file name may carry a version suffix after ".so".
  const auto qt = std::find_if(nazwy.begin(), nazwy.end(),
                               [](const auto& n) { return n.rfind("libQt6Widgets.so", 0) == 0; });
  ASSERT_NE(qt, nazwy.end());
  const std::size_t i = std::size_t(qt - nazwy.begin());
  EXPECT_TRUE(fs::exists(sciezki[i]));
  // Column 1 of the same module must hold a positive number; i + 1 because kolumna skipped the
  // header row.
  EXPECT_GT(std::stoul(okno.StringGrid5->Cells(1, int(i) + 1)), 0u);
  // The program itself is not one of its modules.
  EXPECT_EQ(std::count(sciezki.begin(), sciezki.end(), fs::read_symlink("/proc/self/exe").string()), 0);
}

}  // namespace
