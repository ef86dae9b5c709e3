// The main window's layout, navigation, options page, history page and knowledge-base counts.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "app/core/Database.h"
#include "app/core/Globalne.h"
#include "app/core/Historia.h"
#include "app/core/Opcje.h"
#include "app/core/Start.h"
#include "app/core/Statystyki.h"
#include "app/shell/Okno1.h"
#include "app/shell/Otwieranie.h"
#include "platform/dialogi/Dialogi.h"
#include "platform/gui/PrzyciskObrazkowy.h"
#include "platform/gui/SiatkaTekstowa.h"
#include "platform/gui/TekstQt.h"
#include "platform/machine/Rejestr.h"
#include "platform/process/Powloka.h"
#include "support/Piksele.h"
#include "support/ProgramWFolderze.h"

namespace {

namespace fs = std::filesystem;

// The fixture supplies the working folder f, with its simulated machine, and the recorded dialogs
// in dialogi.
struct Okno : test::ProgramWFolderze {};

// Lists every named control with the Qt class it must have. rodzina adds a numbered run, so
// ("Alert", 1, 3, "QLabel") adds Alert1, Alert2 and Alert3.
std::vector<std::pair<std::string, std::string>> kontrolki() {
  std::vector<std::pair<std::string, std::string>> t;
  const auto rodzina = [&t](const char* przedrostek, int od, int doN, const char* klasa) {
    for (int i = od; i <= doN; ++i) t.emplace_back(przedrostek + std::to_string(i), klasa);
  };
  rodzina("Label", 1, 178, "QLabel");
  rodzina("WindowsInfo", 1, 10, "QLabel");
  rodzina("ProcesorInfo", 1, 5, "QLabel");
  rodzina("RamInfo", 1, 13, "QLabel");
  rodzina("IloscProcesow", 1, 3, "QLabel");
  rodzina("tlo", 1, 17, "QLabel");
  rodzina("Alert", 1, 3, "QLabel");
  rodzina("Image", 1, 86, "platform::PrzyciskObrazkowy");
  rodzina("StringGrid", 1, 5, "platform::SiatkaTekstowa");
  rodzina("Memo", 1, 14, "QPlainTextEdit");
  rodzina("Edit", 1, 5, "QLineEdit");
  rodzina("ComboBox", 1, 7, "QComboBox");
  rodzina("CheckBox", 1, 4, "QCheckBox");
  rodzina("NarzedziaSciezka", 1, 7, "QCheckBox");
  rodzina("RadioButton", 1, 3, "QRadioButton");
  rodzina("GroupBox", 1, 14, "QGroupBox");
  for (const char* n : {"OStart", "OInfoVK", "OInfoWin", "OInfoProc", "OInfoRam", "ORejestr", "OUslugi",
                        "ONarzedzia", "OHistoria", "OOpcje", "OCzyszczenie", "OKreatory", "OProcesy",
                        "OInfoDyski", "OBiblioteki", "ORaport", "OProcesinfo"})
    t.emplace_back(n, "QWidget");
  t.insert(t.end(), {{"Tytul", "QLabel"},
                     {"OknoGlowne", "QStackedWidget"},
                     {"RejestrLista", "QListWidget"},
                     {"UslugiLista", "QListWidget"},
                     {"RejestrWartosc2", "QLineEdit"},
                     {"RejestrAlert", "QLabel"},
                     {"UslugiAlert", "QLabel"},
                     {"Gauge1", "QProgressBar"}});
  return t;
}

TEST_F(Okno, KazdaKontrolkaIstniejeISaZrzutyStron) {
  TForm1 okno;
  ASSERT_EQ(okno.OstatniKrok(), 33);
  for (const auto& [nazwa, klasa] : kontrolki()) {
    const auto* w = okno.findChild<QWidget*>(QString::fromStdString(nazwa));
    ASSERT_NE(w, nullptr) << nazwa;
    // The class name is compared exactly, so a subclass of the expected class fails too.
    EXPECT_EQ(w->metaObject()->className(), klasa) << nazwa;
  }
  EXPECT_EQ(okno.Tytul->geometry(), QRect(1, 1, 798, 71));
  EXPECT_EQ(okno.OknoGlowne->geometry(), QRect(-3, 72, 806, 530));
  EXPECT_EQ(okno.Image8->geometry(), QRect(685, 41, 95, 20));
  EXPECT_EQ(okno.Image8->hint(), "WYJŚCIE,22,2,");
  EXPECT_EQ(okno.Image63->hint(), "Sprawdź w Internecie,35,2,");
  // Image buttons come in only four widths; a new width fails here.
  for (auto* przycisk : okno.findChildren<platform::PrzyciskObrazkowy*>())
    EXPECT_TRUE(QList<int>({85, 95, 120, 190}).contains(przycisk->width()))
        << przycisk->objectName().toStdString();
  for (auto* ukryty : {okno.Image64, okno.Image67}) EXPECT_TRUE(ukryty->isHidden());
  EXPECT_EQ(okno.StringGrid1->ColCount(), 4);
  EXPECT_EQ(okno.StringGrid1->ColWidths(1), 376);
  EXPECT_EQ(okno.StringGrid1->Cells(3, 0), "Przechowywana wartość");
  EXPECT_EQ(okno.StringGrid3->ColWidths(1), -1);
  EXPECT_EQ(okno.ComboBox3->itemText(1), platform::naQString("Ręczne"));
  EXPECT_FALSE(okno.ComboBox6->isEnabled());
  EXPECT_TRUE(okno.TimerDyski->isActive());
  EXPECT_FALSE(okno.TimerRam->isActive());

  // Saves each page of the stack as an image under "strony", named by its position and object
  // name, such as "1_" followed by the first page's name.
  const test::Zrzuty zrzuty("strony");
  okno.show();
  // Called after show so the frame and the skin's strip are drawn as in the running program.
  okno.FormCreate();  // the frame and the skin's top strip, as the running program has them
  for (int i = 0; i < okno.OknoGlowne->count(); ++i) {
    okno.OknoGlowne->setCurrentIndex(i);
    const auto nazwa =
        std::to_string(i + 1) + "_" + okno.OknoGlowne->widget(i)->objectName().toStdString() + ".png";
    EXPECT_TRUE(zrzuty.zapisz(okno, nazwa));
  }
}

TEST_F(Okno, NawigacjaPrzyciskamiIFlagamiDostepu) {
  const struct {
    const char* opis;
    bool prawa;
  } przypadki[] = {{"rights", true}, {"no rights", false}};
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.opis);
    // Version 5.1, which is index 0, with or without administrator rights.
    f.ustawMaszyne("5.1", p.prawa);
    TForm1 okno;
    const struct {
      platform::PrzyciskObrazkowy* przycisk;
      QWidget* strona;
      bool zamknieta;  // closed without rights
    } menu[] = {
        {okno.Image2, okno.OInfoVK, false},  {okno.Image3, okno.ORejestr, true},
        {okno.Image4, okno.OUslugi, true},   {okno.Image5, okno.ONarzedzia, true},
        {okno.Image6, okno.OHistoria, true}, {okno.Image7, okno.OOpcje, false},
        {okno.Image85, okno.OProcesy, true}, {okno.Image84, okno.ORaport, true},
        {okno.Image1, okno.OStart, false},
    };
    for (const auto& m : menu) {
      // Every press starts from the start page, so a page closed without rights must leave OStart
      // showing.
      okno.StartClick();
      emit m.przycisk->clicked();
      const bool otwarta = p.prawa || !m.zamknieta;
      EXPECT_EQ(okno.OknoGlowne->currentWidget(), otwarta ? m.strona : okno.OStart)
          << m.przycisk->objectName().toStdString();
    }
  }
  // The tools page and the way back from each tool.
  f.ustawMaszyne("5.1", true);
  TForm1 okno;
  const struct {
    platform::PrzyciskObrazkowy *wejscie, *powrot;
    QWidget* strona;
    QWidget* poPowrocie;
  } narzedzia[] = {
      {okno.Image46, okno.Image60, okno.OCzyszczenie, okno.ONarzedzia},
      {okno.Image47, okno.Image57, okno.OKreatory, okno.ONarzedzia},
      {okno.Image62, okno.Image80, okno.ORaport, okno.ONarzedzia},
      {okno.Image45, okno.Image64, okno.OProcesy, okno.ONarzedzia},
      {okno.Image82, okno.Image65, okno.OBiblioteki, okno.ONarzedzia},
  };
  for (const auto& n : narzedzia) {
    // Tools are opened from the tools page, and each way back must return to it.
    emit okno.Image5->clicked();
    emit n.wejscie->clicked();
    EXPECT_EQ(okno.OknoGlowne->currentWidget(), n.strona) << n.wejscie->objectName().toStdString();
    emit n.powrot->clicked();
    EXPECT_EQ(okno.OknoGlowne->currentWidget(), n.poPowrocie) << n.powrot->objectName().toStdString();
  }
  // The report page goes back where it was opened from; the information row opens the RAM page's timer.
  okno.StartClick();
  emit okno.Image84->clicked();
  // The report page's way back goes to where it was opened from, here OStart rather than the tools
  // page.
  emit okno.Image80->clicked();
  EXPECT_EQ(okno.OknoGlowne->currentWidget(), okno.OStart);
  emit okno.Image19->clicked();
  EXPECT_EQ(okno.OknoGlowne->currentWidget(), okno.OInfoRam);
  // The RAM timer is inactive after construction and starts only when its page is opened.
  EXPECT_TRUE(okno.TimerRam->isActive());
  emit okno.Image40->clicked();
  EXPECT_EQ(okno.OknoGlowne->currentWidget(), okno.OInfoDyski);
}

TEST(Statystyki, LiczbyBazy) {
  // Counts come from an in-memory database, with table names containing spaces quoted as the real
  // one has them.
  Database baza(":memory:", Database::Teksty::Cp1250);
  for (const char* sql :
       {"CREATE TABLE Rejestr (Nazwa)", "CREATE TABLE Uslugi (Nazwa, Kategoria, B, Wartosc)",
        "CREATE TABLE 'Procesy' (Nazwa)", "CREATE TABLE 'Procesy System32' (Nazwa)",
        "CREATE TABLE 'Procesy Temp' (Nazwa)"})
    baza.Query(sql);
  // Empty tables give 0, not an error.
  EXPECT_EQ(PoliczProcesy(baza), 0);
  EXPECT_EQ(PoliczUslugi(baza), 0);
  baza.WstawWiersze(
      "INSERT INTO Uslugi VALUES (?, ?, ?, ?)",
      {{"a", "", "", "Alerter"}, {"b", "", "", "ALG"}, {"c", "", "", "Alerter"}, {"d", "", "", "Alerter"}});
  baza.WstawWiersze("INSERT INTO 'Procesy System32' VALUES (?)", {{"x"}, {"y"}});
  baza.WstawWiersze("INSERT INTO 'Procesy Temp' VALUES (?)", {{"z"}});
  baza.WstawWiersze("INSERT INTO Rejestr VALUES (?)", {{"r"}});
  // The four services hold only two distinct names in their last column, Alerter three times and
  // ALG once, so the count is 2.
  EXPECT_EQ(PoliczUslugi(baza), 2);
  // Processes are summed across the three tables: 0 + 2 + 1 gives 3.
  EXPECT_EQ(PoliczProcesy(baza), 3);
  EXPECT_EQ(PoliczRejestr(baza), 1);
}

TEST_F(Okno, LiczbyNaStronieProgramu) {
  TForm1 okno;
  EXPECT_EQ(okno.Label155->text().toInt(), PoliczProcesy(*g_BazaDanych));
  // A positive registry count shows that the bundled database was really loaded, not an empty one.
  EXPECT_GT(okno.Label152->text().toInt(), 0);
  EXPECT_EQ(okno.Label152->text().toInt(), PoliczRejestr(*g_BazaDanych));
  EXPECT_EQ(okno.Label153->text().toInt(), PoliczUslugi(*g_BazaDanych));
}

TEST(Powloka, AdresPocztyKodujeTematWUtf8) {
  // The subject is CP1250: its one non-ASCII byte becomes two UTF-8 bytes, and the space, '?' and
  // '&' are percent-encoded so they cannot end the subject.
  EXPECT_EQ(platform::adresPoczty("kontakt@velkord.pl",
                                  "Pytanie_dotycz\xB9"
                                  "ce programu?&"),
            "mailto:kontakt@velkord.pl?subject=Pytanie_dotycz%C4%85ce%20programu%3F%26");
}

// xdg-open as it runs without a desktop environment: no display, no session bus, no
// default applications and no mailcap rules, so BROWSER is its only way to open anything.
// `otwiera`: BROWSER records what it was given and succeeds; otherwise it fails.
class Pulpit {
 public:
  // Saves each variable's earlier value before changing it, so the destructor can put the
  // environment back.
  Pulpit(const fs::path& folder, bool otwiera) : dziennik_(folder / "otwarte") {
    const fs::path przegladarka = folder / "przegladarka";
    {
      std::ofstream skrypt(przegladarka);
      // The script appends its first argument on its own line, so each opening adds one line to
      // the log.
      skrypt << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << dziennik_.string() << "'\n";
    }
    // owner_all makes the script executable by its owner only.
    fs::permissions(przegladarka, fs::perms::owner_all);
    std::ofstream(folder / "mailcap").close();
    // With /bin/false every attempt to open fails, and nothing is logged.
    ustaw("BROWSER", otwiera ? przegladarka.string() : "/bin/false");
    ustaw("MAILCAPS", (folder / "mailcap").string());
    // All XDG folders point at this empty folder, so no default application or desktop file can be
    // found.
    for (const char* n :
         {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_RUNTIME_DIR"})
      ustaw(n, folder.string());
    for (const char* n : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_CURRENT_DESKTOP",
                          "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
                          "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID"})
      ustaw(n, std::nullopt);
  }
  // Restores in reverse order, so for a name set twice the value saved first, the one from before
  // the object existed, is written last.
  ~Pulpit() {
    for (auto it = stare_.rbegin(); it != stare_.rend(); ++it)
      it->second ? ::setenv(it->first.c_str(), it->second->c_str(), 1) : ::unsetenv(it->first.c_str());
  }
  // An empty string if the script never ran, since a missing log file reads as nothing.
  std::string otwarte() const {
    std::ifstream plik(dziennik_);
    return std::string(std::istreambuf_iterator<char>(plik), {});
  }

 private:
  void ustaw(const char* nazwa, std::optional<std::string> wartosc) {
    const char* stara = std::getenv(nazwa);
    // Records a variable that was unset as nullopt, so the destructor unsets it again instead of
    // setting it to an empty string.
    stare_.emplace_back(nazwa, stara ? std::optional<std::string>(stara) : std::nullopt);
    wartosc ? ::setenv(nazwa, wartosc->c_str(), 1) : ::unsetenv(nazwa);
  }
  fs::path dziennik_;
  std::vector<std::pair<std::string, std::optional<std::string>>> stare_;
};

// Until every watch of an opening has ended (bounded, so a stuck one fails the test).
void czekajNaOtwarcia(TForm1& okno) {
  // Allows the program's own opening limit plus 30 seconds, so a watch that ends on time is never
  // cut short.
  const auto limit = std::chrono::steady_clock::now() + kCzasOtwierania + std::chrono::seconds(30);
  const auto trwa = [&okno] {
    // An opening is watched by timers named PilnowanieOtwarcia; while any is active its outcome is
    // not yet known.
    for (auto* z : okno.findChildren<QTimer*>("PilnowanieOtwarcia"))
      if (z->isActive()) return true;
    return false;
  };
  while (trwa() && std::chrono::steady_clock::now() < limit) {
    // Events must be processed for the watch timers to fire and stop; the sleep keeps the loop
    // from spinning.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A watch still running at the limit fails the test instead of letting the results be read
  // early.
  ASSERT_FALSE(trwa());
}

TEST_F(Okno, DokumentyIAdresyOtwieraPulpitAlboKomunikatMowiCoNieOtwarte) {
  const std::string zmiany = (platform::folderDanych() / "docs" / "Whats new.txt").string();
  // Built only when the message is checked, after the window exists, so it uses g_WersjaBazy as it
  // is then.
  const auto aktualizacja = [] {
    return std::string("http://") + kStronaWww +
           "/index.php?page=velkord_update&version=" + std::to_string(g_WersjaBazy);
  };
  // otwarte is only the start of the first logged line, and an empty komunikat means no dialog is
  // expected.
  const struct {
    const char* opis;
    void (TForm1::*klik)();
    bool otwiera;
    const char* pdf;      // a documentation file put in the working folder, or none
    std::string otwarte;  // the start of what the desktop was given
    std::function<std::string()> komunikat;
  } przypadki[] = {
      {"changes open", &TForm1::Label75Click, true, nullptr, zmiany, {}},
      {"changes fail", &TForm1::Label75Click, false, nullptr, "",
       [&] { return KomunikatNieOtwarto(zmiany, 3); }},
      {"manual missing", &TForm1::Label73Click, true, nullptr, "",
       [] { return KomunikatBrakDokumentu("dokumentacja.pdf"); }},
      {"manual any case",
       &TForm1::Label73Click,
       true,
       "Dokumentacja.PDF",
       (f / "Dokumentacja.PDF").string(),
       {}},
      {"update page fails", &TForm1::Image83Click, false, nullptr, "",
       [&] { return KomunikatNieOtwarto(aktualizacja(), 3); }},
      {"mail opens", &TForm1::Label158Click, true, nullptr, "mailto:kontakt@", {}},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.opis);
    // xdg-open splits BROWSER at blanks, so the desktop's folder has none.
    const fs::path pulpit = f / ("pulpit" + std::to_string(&p - przypadki));
    fs::create_directories(pulpit);
    Pulpit srodowisko(pulpit, p.otwiera);
    if (p.pdf) f.zapisz(p.pdf, "%PDF-1.4\n");
    TForm1 okno;
    // Dialogs from construction are dropped, so only those caused by the click are compared.
    dialogi.pokazane.clear();
    (okno.*p.klik)();
    czekajNaOtwarcia(okno);
    if (p.otwarte.empty())
      EXPECT_EQ(srodowisko.otwarte(), "");
    else
      EXPECT_EQ(srodowisko.otwarte().substr(0, p.otwarte.size()), p.otwarte);
    EXPECT_EQ(dialogi.teksty(),
              p.komunikat ? std::vector<std::string>{p.komunikat()} : std::vector<std::string>{});
    // The documentation file is removed so the next case does not find it.
    if (p.pdf) fs::remove(f / p.pdf);
  }
}

TEST_F(Okno, OpcjeNaStarcieIPrzyZapisie) {
  // Created at start-up from the defaults.
  {
    TForm1 okno;
    // On a first start the file is created with exactly the default text.
    EXPECT_EQ(f.czytaj("opcje.ini"), TekstOpcji(Opcje{}));
  }
  // A value that does not convert is repaired; engine 9 shows as 5; an unknown skin stays.
  f.zapisz("opcje.ini",
           "Wpis do historii = tak\r\n[Internet]\r\nWyszukiwarka = 9\r\n[Wygl\xB9"
           "d]\r\nSk\xF3rka = Brak.ini\r\n");
  // Version 5.0 with rights; the prefetch flag and its checkbox follow from that.
  f.ustawMaszyne("5.0", true);
  TForm1 okno;
  Opcje oczekiwane;
  oczekiwane.wyszukiwarka = 5;
  oczekiwane.skorka = "Brak.ini";
  oczekiwane.czyszczenie[1] = 0;  // no prefetch on Windows 2000
  // Start-up rewrites the repaired file: the bad history flag returns to its default, the clamped
  // engine 5 is stored instead of 9, and the unknown skin name is kept.
  EXPECT_EQ(CzytajOpcje(f.czytaj("opcje.ini"), Opcje{}).opcje, oczekiwane);
  EXPECT_EQ(okno.ComboBox4->currentIndex(), 5);
  EXPECT_FALSE(okno.NarzedziaSciezka2->isEnabled());

  // Apply: asked first while "Zawsze pytaj" is on; No puts the saved values back.
  emit okno.Image7->clicked();
  okno.CheckBox4->setChecked(true);
  dialogi.odpowiedzi = {false};
  // The question is asked because Zawsze pytaj is still on; answering No puts the saved value back
  // into the checkbox.
  emit okno.Image48->clicked();
  EXPECT_FALSE(okno.CheckBox4->isChecked());
  okno.CheckBox4->setChecked(true);
  okno.CheckBox3->setChecked(false);
  dialogi.odpowiedzi = {true};
  emit okno.Image48->clicked();
  EXPECT_EQ(g_Zaawansowane, 1);
  EXPECT_EQ(g_ZawszePytaj, 0);
  EXPECT_EQ(CzytajOpcje(f.czytaj("opcje.ini"), Opcje{}).opcje.zaawansowane, 1);
  // Busy cleaning refuses the save.
  g_TrwaCzyszczenie = 1;
  okno.CheckBox2->setChecked(false);
  dialogi.pokazane.clear();
  emit okno.Image78->clicked();
  // Reset straight after the click so the flag is cleared even if a check below fails.
  g_TrwaCzyszczenie = 0;
  EXPECT_EQ(
      dialogi.teksty(),
      std::vector<std::string>{"Program jest w trakcie usuwania plików. Poczekaj do zakończenia operacji."});
  EXPECT_EQ(g_WpisDoHistorii, 1);
  // Defaults ("Zawsze pytaj" now off: no question), the built-in skin among them.
  emit okno.Image49->clicked();
  EXPECT_EQ(g_ZawszePytaj, 1);
  EXPECT_EQ(g_Zaawansowane, 0);
  EXPECT_EQ(g_PlikSkorki, "Standart.ini");
}

TEST_F(Okno, StronaHistorii) {
  TForm1 okno;
  // Records are restored into this window's simulated registry, so the value to restore is written
  // there first.
  const auto maszyna = okno.MaszynaOkna();
  {
    platform::machine::ObiektRejestru r(maszyna);
    r.otworzKlucz("Software\\Velkord Test", true);
    r.zapiszTekst("Moja wartosc", "nowa");
  }
  std::string blad;
  // Five registry records hold the old values "stara 1" to "stara 5", and a sixth is a service
  // record whose key does not exist.
  for (int i = 1; i <= 5; ++i)
    ASSERT_TRUE(
        DopiszWpisHistorii(f.sciezka(),
                           {TerazDoHistorii(), "Element " + std::to_string(i), kKategoriaRejestr,
                            "stara " + std::to_string(i), 2, "Software\\Velkord Test", "Moja wartosc", 0},
                           blad));
  ASSERT_TRUE(DopiszWpisHistorii(f.sciezka(),
                                 {TerazDoHistorii(), "Alerter", kKategoriaUsluga, "2", 3,
                                  "\\SYSTEM\\CurrentControlSet\\Services\\Brak", "Start", 1},
                                 blad));
  emit okno.Image6->clicked();
  ASSERT_EQ(okno.OknoGlowne->currentWidget(), okno.OHistoria);
  // The grid keeps 22 rows whether it holds six records or none.
  EXPECT_EQ(okno.StringGrid1->RowCount(), 22);
  EXPECT_EQ(okno.StringGrid1->Cells(1, 1), "Element 1");
  // The service record's stored value 2 is shown as a start-type name, not as the number.
  EXPECT_EQ(okno.StringGrid1->Cells(3, 6), "Automatycznie");
  EXPECT_EQ(okno.StringGrid1->Cells(0, 1).find('\x85'), std::string::npos);

  // Restore the third: asked, written, removed.
  okno.StringGrid1->UstawRow(3);
  dialogi.odpowiedzi = {true};
  emit okno.Image11->clicked();
  platform::machine::ObiektRejestru r(maszyna);
  r.otworzKlucz("Software\\Velkord Test", false);
  EXPECT_EQ(r.czytajTekst("Moja wartosc"), "stara 3");
  EXPECT_EQ(okno.StringGrid1->Cells(1, 3), "Element 4");
  EXPECT_EQ(f.czytaj("other.dat"), "5");

  // A restore that fails (the service key is missing) keeps its record and tells why.
  okno.StringGrid1->UstawRow(5);
  dialogi.pokazane.clear();
  dialogi.odpowiedzi = {true};
  emit okno.Image11->clicked();
  ASSERT_EQ(dialogi.pokazane.size(), 2u);
  EXPECT_EQ(dialogi.pokazane[1].rodzaj, platform::RodzajOkna::Ostrzezenie);
  EXPECT_EQ(LiczbaWpisowHistorii(f.sciezka()), 5);

  // Delete one: No keeps it, Yes removes it; a row past the records does nothing.
  okno.StringGrid1->UstawRow(1);
  dialogi.odpowiedzi = {false};
  emit okno.Image12->clicked();
  EXPECT_EQ(LiczbaWpisowHistorii(f.sciezka()), 5);
  dialogi.odpowiedzi = {true};
  emit okno.Image12->clicked();
  EXPECT_EQ(okno.StringGrid1->Cells(1, 1), "Element 2");
  // Row 10 is past the last record, so not even the question is shown.
  okno.StringGrid1->UstawRow(10);
  dialogi.pokazane.clear();
  emit okno.Image12->clicked();
  EXPECT_TRUE(dialogi.pokazane.empty());

  // Delete all.
  dialogi.odpowiedzi = {true};
  emit okno.Image13->clicked();
  EXPECT_EQ(f.czytaj("historia.dat"), "");
  // Deleting everything writes 0 without the CRLF that start-up puts after it.
  EXPECT_EQ(f.czytaj("other.dat"), "0");
  EXPECT_EQ(okno.StringGrid1->RowCount(), 22);
  EXPECT_EQ(okno.StringGrid1->Cells(1, 1), " ");
}

TEST_F(Okno, HistoriaZamknietaBezPraw) {
  // Version 5.1 without rights: the history button must leave the start page showing.
  f.ustawMaszyne("5.1", false);
  TForm1 okno;
  emit okno.Image6->clicked();
  EXPECT_EQ(okno.OknoGlowne->currentWidget(), okno.OStart);
}

}  // namespace
