/*
 * Builds and drives the program's main window. WinMain starts the work that needs no window before
 * Qt starts: settings, unpacking the knowledge base, reading processes and opening the emulated
 * machine. The TForm1 constructor takes over those results, builds the controls and runs the
 * numbered start-up steps in order through member pointers. Any step may call ZakonczProgram;
 * during start-up it only marks the end, so the loop stops after that step, and later it quits the
 * event loop. The other handlers switch pages, keep the options page and opcje.ini in step with
 * the globals, and show and edit the change history.
 */
#include "app/shell/Okno1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <system_error>

#include "app/core/ArchiwumBazy.h"
#include "app/core/Globalne.h"
#include "app/core/Historia.h"
#include "app/core/Opcje.h"
#include "app/core/Start.h"
#include "app/core/Statystyki.h"
#include "app/shell/MostKomunikatow.h"
#include "app/shell/Otwieranie.h"
#include "platform/dialogi/Dialogi.h"
#include "platform/fs/Pliki.h"
#include "platform/gui/Aplikacja.h"
#include "platform/gui/Formularz.h"
#include "platform/gui/PrzyciskObrazkowy.h"
#include "platform/gui/SiatkaTekstowa.h"
#include "platform/gui/TekstQt.h"
#include "platform/process/Powloka.h"
#include "platform/text/Utf8.h"

// Points at the live window. The destructor clears it only while it still names that window.
TForm1* Form1 = nullptr;

namespace {

// Literals in this file are CP1250 text, converted here for Qt.
QString T(std::string_view cp1250) { return platform::naQString(cp1250); }

// numer is stored in ostatniKrok_ before the step runs, so it names the step that was running if
// that step throws or ends the program.
struct KrokStartu {
  int numer;
  void (TForm1::*wykonaj)();
};

// The start-up sequence; each step runs to its end before the next, and a request to end
// stops it where it stands.
constexpr KrokStartu kKrokiStartu[] = {
    {1, &TForm1::SprawdzJednaKopie},
    {2, &TForm1::PobierzSciezkiSystemowe},
    {3, &TForm1::SprawdzWersjePlikow},
    {4, &TForm1::WykryjWersjeWindows},
    {5, &TForm1::WczytajListeSkorek},
    {6, &TForm1::SprawdzPlikiStartowe},
    {7, &TForm1::ZainstalujAktualizacjeBazy},
    {8, &TForm1::WczytajBazeDanych},
    {9, &TForm1::UstawNaglowkiTabel},
    {10, &TForm1::WczytajTeksty},
    {11, &TForm1::WczytajOpcje},
    {12, &TForm1::WyswietlDyski},
    {13, &TForm1::WyswietlProcesy},
    {14, &TForm1::PoliczProcesyWBazie},
    {15, &TForm1::WypelnijListeBibliotek},
    {16, &TForm1::WybierzPierwszaKategorieRejestru},
    {17, &TForm1::WypelnijKategorieRejestru},
    {18, &TForm1::WyswietlElementyRejestru},
    {19, &TForm1::PoliczRejestrWBazie},
    {20, &TForm1::WypelnijListeUslug},
    {21, &TForm1::PoliczUslugiWBazie},
    {22, &TForm1::SprawdzPrawaAdministratora},
    {23, &TForm1::WyswietlStanSystemu},
    {24, &TForm1::KreatoryUslugiDomyslneClick},
    {25, &TForm1::WczytajSkorke},
    {26, &TForm1::WyswietlInfoWindows},
    {27, &TForm1::TimerRamTimer},
    {28, &TForm1::WyswietlInfoProcesora},
    {29, &TForm1::WybierzPierwszyRodzajRaportu},
    {30, &TForm1::ComboBox6Change},
    {31, &TForm1::WybierzPierwszyFiltrKreatora},
    {32, &TForm1::UkryjKolumneIdProcesow},
    {33, &TForm1::PokazStroneStartowa},
};

}  // namespace

TForm1::TForm1(QWidget* owner) : QWidget(owner) {
  Form1 = this;
  // Each window starts on the state of a fresh process.
  g_Stan = StanProgramu{};

  // The work without a window overlaps the building of it; the steps keep their order.
  auto praca = std::move(g_PracaStartu);
  // The background work is reused only when it exists and was started for the current working
  // folder. If WinMain's attempt threw, or the folder differs, the work starts again here, so
  // every later step sees one folder.
  if (!praca || praca->folder != std::filesystem::current_path()) praca = PracaStartu::zacznij();
  folderRoboczy_ = praca->folder;
  ustawienia_ = std::move(praca->ustawienia);
  bazaWTle_ = std::move(praca->baza);
  procesyWTle_ = std::move(praca->procesy);
  // Controls are built before any step runs, because the steps fill them.
  UtworzKontrolki();
  UruchomMostKomunikatow();
  // The machine opened in the background is used only when its thread was started for the same
  // folder. get() waits for it and rethrows whatever the thread threw, which then reaches
  // WinMain's handler.
  const auto folderMaszyny = platform::machine::folderMaszyny();
  if (praca->maszyna.valid() && praca->folderMaszyny == folderMaszyny)
    maszyna_ = praca->maszyna.get();
  else
    maszyna_ = platform::machine::Maszyna::otworz(folderMaszyny);
  // Drops whatever was not moved out, such as a machine future that was never waited on.
  praca.reset();

  // A ZakonczProgram call during a step only sets koniec_, so the current step runs to its end and
  // the remaining steps are skipped.
  for (const auto& krok : kKrokiStartu) {
    ostatniKrok_ = krok.numer;
    (this->*krok.wykonaj)();
    if (koniec_) break;
  }
  bazaWTle_.reset();  // a start that ended early stops the archiver here
  procesyWTle_ = {};  // and waits for the reading of /proc
  // From here on, ZakonczProgram quits the event loop instead of setting koniec_.
  uruchamianie_ = false;
}

std::unique_ptr<PracaStartu> PracaStartu::zacznij() {
  // Settings are read first, on this thread, because the background unpacking needs the archive
  // password and the archiver path.
  auto praca = std::make_unique<PracaStartu>();
  praca->folder = std::filesystem::current_path();
  praca->ustawienia = wczytajUstawienia(praca->folder / kPlikUstawien);
  praca->baza = std::make_unique<WczytywanieWTle>(praca->folder, praca->ustawienia);
  // /proc costs most on a host with many processes.
  try {
    // std::async with launch::async throws std::system_error when no thread can be started, and
    // the future then stays invalid.
    praca->procesy = std::async(std::launch::async, [] {
      const LokaleWatku lokale;
      return platform::host::czytajProcesy();
    });
  } catch (const std::system_error&) {
    // No thread to be had: step 13 reads them itself.
  }
  praca->folderMaszyny = platform::machine::folderMaszyny();
  try {
    // The folder is captured by value, so the thread holds its own copy.
    praca->maszyna = std::async(std::launch::async, [folder = praca->folderMaszyny] {
      const LokaleWatku lokale;
      return platform::machine::Maszyna::otworz(folder);
    });
  } catch (const std::system_error&) {
    // The window opens it itself.
  }
  return praca;
}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::UtworzKontrolki() {
  // setupUi creates the widgets named in the form, and all later code assumes they exist.
  setupUi(this);
  setWindowTitle(T("Velkord ver. 0.5.0.0"));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setFixedSize(800, 602);
  platform::ZastosujPodpowiedzi(this);
  OknoGlowne->setCurrentWidget(OStart);

  // Timers are children of the window, so Qt deletes them with it. jednorazowy makes a timer fire
  // once per start.
  const auto timer = [this](QTimer*& pole, const char* nazwa, int ms, bool jednorazowy) {
    pole = new QTimer(this);
    pole->setObjectName(nazwa);
    pole->setInterval(ms);
    pole->setSingleShot(jednorazowy);
  };
  // Only the disk timer is started here; the RAM timer is started when its page opens, and the
  // 10-second SMTP timer fires once per start.
  timer(TimerRam, "TimerRam", 1000, false);
  timer(TimerDyski, "TimerDyski", 1000, false);
  timer(TimerProces, "TimerProces", 1000, false);
  timer(TimerSMTP, "TimerSMTP", 10000, true);
  TimerDyski->start();
  Kalendarz = QDate::currentDate();
  PolaczKontrolki();
}

void TForm1::PolaczKontrolki() {
  using P = platform::PrzyciskObrazkowy;
  // One handler serves several buttons: Image16, Image21, Image26, Image31 and Image36 all open
  // OInfoVK.
  const std::pair<P*, void (TForm1::*)()> przyciski[] = {
      {Image1, &TForm1::StartClick},
      {Image2, &TForm1::InformacjeClick},
      {Image3, &TForm1::RejestrClick},
      {Image4, &TForm1::UslugiClick},
      {Image5, &TForm1::NarzedziaClick},
      {Image6, &TForm1::HistoriaClick},
      {Image7, &TForm1::OpcjeClick},
      {Image8, &TForm1::KoniecClick},
      {Image11, &TForm1::HistoriaPrzywrocClick},
      {Image12, &TForm1::HistoriaUsunClick},
      {Image13, &TForm1::HistoriaUsunAllClick},
      {Image16, &TForm1::InfoVelkord},
      {Image21, &TForm1::InfoVelkord},
      {Image26, &TForm1::InfoVelkord},
      {Image31, &TForm1::InfoVelkord},
      {Image36, &TForm1::InfoVelkord},
      {Image17, &TForm1::InfoWindows},
      {Image22, &TForm1::InfoWindows},
      {Image27, &TForm1::InfoWindows},
      {Image32, &TForm1::InfoWindows},
      {Image37, &TForm1::InfoWindows},
      {Image18, &TForm1::InfoProcesor},
      {Image23, &TForm1::InfoProcesor},
      {Image28, &TForm1::InfoProcesor},
      {Image33, &TForm1::InfoProcesor},
      {Image38, &TForm1::InfoProcesor},
      {Image19, &TForm1::InfoRam},
      {Image24, &TForm1::InfoRam},
      {Image29, &TForm1::InfoRam},
      {Image34, &TForm1::InfoRam},
      {Image39, &TForm1::InfoRam},
      {Image20, &TForm1::InfoDyski1Click},
      {Image25, &TForm1::InfoDyski1Click},
      {Image30, &TForm1::InfoDyski1Click},
      {Image35, &TForm1::InfoDyski1Click},
      {Image40, &TForm1::InfoDyski1Click},
      {Image45, &TForm1::ProcesyClick},
      {Image46, &TForm1::NarzedziaSciezkiClick},
      {Image47, &TForm1::NarzedziaKreatoryClick},
      {Image48, &TForm1::OpcjeZatwierdzClick},
      {Image49, &TForm1::OpcjeDomyslneClick},
      {Image50, &TForm1::OpcjeClick},
      {Image57, &TForm1::KreatoryPowrotClick},
      {Image60, &TForm1::CzyszczenieSciezekPowrotClick},
      {Image62, &TForm1::Image67Click},
      {Image64, &TForm1::CzyszczenieSciezekPowrotClick},
      {Image65, &TForm1::CzyszczenieSciezekPowrotClick},
      {Image67, &TForm1::Image67Click},
      {Image74, &TForm1::ProcesyClick},
      {Image78, &TForm1::OpcjeZatwierdzClick},
      {Image80, &TForm1::Image80Click},
      {Image82, &TForm1::BibliotekiClick},
      {Image83, &TForm1::Image83Click},
      {Image84, &TForm1::Image67Click},
      {Image85, &TForm1::ProcesyClick},
      {Image41, &TForm1::RejestrZatwierdzClick},
      {Image42, &TForm1::RejestrDomyslneClick},
      {Image9, &TForm1::Image9Click},
      {Image10, &TForm1::UslugiOpisWindowsClick},
      {Image43, &TForm1::UslugiZatwierdzClick},
      {Image44, &TForm1::UslugiDomyslneClick},
      {Image51, &TForm1::KreatoryUslugiDomyslneClick},
      {Image52, &TForm1::KreatoryUslugiZalecaneClick},
      {Image53, &TForm1::KreatoryWylaczsiecClick},
      {Image54, &TForm1::KreatoryWlaczsiecClick},
      {Image55, &TForm1::StringGrid2DblClick},
      {Image56, &TForm1::KreatoryZatwierdzClick},
      {Image14, &TForm1::DyskCheckDiskClick},
      {Image15, &TForm1::DyskDefragmentatorClick},
      {Image79, &TForm1::DyskMenadzerDyskow},
      {Image58, &TForm1::CzyszczenieSciezekRozpocznijClick},
      {Image59, &TForm1::CzyszczenieSciezekDomyslneClick},
      {Image66, &TForm1::OdswiezProcesyClick},
      {Image73, &TForm1::OpisProcesuClick},
      {Image71, &TForm1::ZakonczProces},
      {Image77, &TForm1::ZakonczProces},
      {Image72, &TForm1::ZakonczIUsunProces},
      {Image75, &TForm1::ZakonczIUsunProces},
      {Image61, &TForm1::ProcesyInternetClick},
      {Image76, &TForm1::ProcesyInternetClick},
      {Image63, &TForm1::ProcesyInternetClick},
      {Image81, &TForm1::Image81Click},
      {Image86, &TForm1::Image86Click},
      {Image70, &TForm1::Image70Click},
      {Image68, &TForm1::Image68Click},
      {Image69, &TForm1::Image69Click},
  };
  // Each click calls the TForm1 method paired with that button.
  for (const auto& [przycisk, akcja] : przyciski) connect(przycisk, &P::clicked, this, akcja);
  // The user's choices only: the start-up steps fill and select, then show explicitly.
  connect(ComboBox1, &QComboBox::activated, this, &TForm1::WyswietlElementyRejestru);
  connect(ComboBox5, &QComboBox::activated, this, &TForm1::ComboBox5Change);
  connect(ComboBox7, &QComboBox::activated, this, &TForm1::ComboBox7Change);
  connect(RejestrLista, &QListWidget::itemClicked, this, &TForm1::RejestrElementyClick);
  connect(UslugiLista, &QListWidget::itemClicked, this, &TForm1::UslugiListaClick);
  connect(StringGrid2, &QTableWidget::cellClicked, this, &TForm1::KreatoryPokazOpis2Click);
  connect(StringGrid2, &QTableWidget::cellDoubleClicked, this, &TForm1::StringGrid2DblClick);
  connect(StringGrid4, &QTableWidget::cellClicked, this, &TForm1::StringGrid4Click);
  connect(RadioButton1, &QRadioButton::clicked, this, &TForm1::RadioButton1Click);
  connect(RadioButton2, &QRadioButton::clicked, this, &TForm1::RadioButton2Click);
  connect(RadioButton3, &QRadioButton::clicked, this, &TForm1::RadioButton3Click);
  connect(TimerRam, &QTimer::timeout, this, &TForm1::TimerRamTimer);
  connect(TimerDyski, &QTimer::timeout, this, &TForm1::TimerDyskiTimer);
  connect(TimerProces, &QTimer::timeout, this, &TForm1::TimerProcesTimer);
  connect(TimerSMTP, &QTimer::timeout, this, &TForm1::TimerSMTPTimer);
  connect(ComboBox6, &QComboBox::activated, this, &TForm1::ComboBox6Change);
  PolaczPodswietlenie();
  // These plain labels get click handlers through PoKliknieciu.
  platform::PoKliknieciu(Label73, [this] { Label73Click(); });
  platform::PoKliknieciu(Label75, [this] { Label75Click(); });
  platform::PoKliknieciu(Label158, [this] { Label158Click(); });
  // The link labels show the address they open.
  for (QLabel* odnosnik : {WindowsInfo9, WindowsInfo10, Label116, Label157})
    platform::PoKliknieciu(odnosnik,
                           [this, odnosnik] { OtworzAdres(this, platform::zQString(odnosnik->text())); });
}

// Step 1: the named lock lives in the emulated machine, as the named mutex did in Windows.
void TForm1::SprawdzJednaKopie() {
  // zajeta() returning true is the path that continues: this process holds the lock. False means
  // another copy already holds it.
  jednaKopia_.emplace(maszyna_->folder() / "Velkord.lock");
  if (jednaKopia_->zajeta()) {
    // Only the holder of the lock may take away what interrupted saves left.
    ::UsunPozostalosciZapisow(folderRoboczy_);
    maszyna_->usunPozostalosciZapisow();
    return;
  }
  platform::informacja(
      "Program Velkord jest już uruchomiony. W tym samym czasie może być uruchomiona jedynie jedna kopia "
      "programu.");
  // Argument 1 skips closing the knowledge base, which is not loaded yet.
  ZakonczProgram(1);
}

void TForm1::SprawdzWersjePlikow() { ::SprawdzWersjePlikow(folderRoboczy_); }

void TForm1::WykryjWersjeWindows() {
  // Index 0 shows Image15, the defragmenter button, together with Label33 and Label86. Index 1
  // labels the Prefetch path unavailable, and ZastosujOpcje also unchecks and disables that box.
  g_WersjaSystemu = IndeksWersjiWindows(maszyna_->wersjaGlowna(), maszyna_->wersjaPoboczna());
  if (g_WersjaSystemu == 0) {
    Image15->show();
    Label33->show();
    Label86->show();
  } else if (g_WersjaSystemu == 1) {
    NarzedziaSciezka2->setText(T("Folder Prefetch - niedostępne dla Windows 2000"));
  }
}

void TForm1::SprawdzPlikiStartowe() {
  // Any missing required file ends the program; the check has already shown its message.
  if (::SprawdzPlikiStartowe(folderRoboczy_, ustawienia_) != PlikiStartowe::Komplet) {
    ZakonczProgram(1);
    return;
  }
  // A missing opcje.ini is written from the initial globals, so step 11 finds a file to read.
  if (!platform::znajdzBezWielkosci(folderRoboczy_, "opcje.ini")) {
    ZastosujOpcje();
    ZapiszOpcje();
  }
}

void TForm1::ZainstalujAktualizacjeBazy() {
  ::ZainstalujAktualizacjeBazy(folderRoboczy_, ustawienia_, g_WersjaBazy);
}

void TForm1::WczytajBazeDanych() {
  // Done first, so this work overlaps any unpacking the background loader is still doing.
  PrzygotujDoPokazania();
  std::string blad;
  // Uses the background loader's result when there is one; otherwise the same loading runs here,
  // synchronously.
  auto baza = bazaWTle_ ? bazaWTle_->wynik(blad) : ::WczytajBazeDanych(folderRoboczy_, ustawienia_, blad);
  bazaWTle_.reset();
  if (!baza) {
    platform::informacjaTak(KomunikatBazyNieWczytanej(folderRoboczy_, blad));
    // Argument 1 skips closing, as no database was installed.
    ZakonczProgram(1);
    return;
  }
  g_BazaDanych = std::move(baza->baza);
  // Replaces any version step 7 set from an update.
  g_WersjaBazy = baza->wersja;
  Label81->setText(QString::number(g_WersjaBazy));

  using namespace std::chrono;
  // floor<days> on system_clock gives UTC calendar dates. Example: a file dated 2010-03-10 and a
  // current date of 2010-03-15 give DniOd2002 values of 2990 and 2995, so the age is 5.
  const year_month_day plik{floor<days>(baza->dataPliku)};
  const year_month_day dzis{floor<days>(system_clock::now())};
  g_WiekBazy = DniOd2002(int(dzis.year()), int(unsigned(dzis.month())), int(unsigned(dzis.day()))) -
               DniOd2002(int(plik.year()), int(unsigned(plik.month())), int(unsigned(plik.day())));
  // Shows the file's date in parentheses, day first.
  Label9->setText(T("(" + platform::dwieCyfry(unsigned(plik.day())) + "." +
                    platform::dwieCyfry(unsigned(plik.month())) + "." + std::to_string(int(plik.year())) +
                    ")"));
}

// Work the skin and the first show would do later, done while the knowledge base is still
// being unpacked; none of it shows or depends on a step.
void TForm1::PrzygotujDoPokazania() {
  ensurePolished();
  // Asking for each list's view builds it now rather than at first use.
  for (QComboBox* lista : findChildren<QComboBox*>()) lista->view();
}

// Free-function entry point for code outside the class; it needs Form1 to be set.
void WczytajTeksty() { Form1->WczytajTeksty(); }

void TForm1::WczytajTeksty() {
  const auto teksty = g_BazaDanych->Query("SELECT * FROM 'Teksty'");
  std::vector<std::string> start, program;
  // Only the first 27 rows count, in the order the query returns them: rows 0 to 6 go to Memo1 and
  // rows 7 to 26 to Memo2. A row with no second column, or whose text is a single space, is
  // skipped.
  for (std::size_t i = 0; i < teksty.size() && i < 27; ++i) {
    if (teksty[i].size() < 2 || teksty[i][1] == " ") continue;
    (i < 7 ? start : program).push_back(teksty[i][1]);
  }
  platform::dopiszLinie(*Memo1, start);
  platform::dopiszLinie(*Memo2, program);
  // Both memos are scrolled back to the top after appending.
  for (QPlainTextEdit* memo : {Memo1, Memo2}) platform::naPoczatek(*memo);
}

// Rights are judged by the services list: a service is listed only when its key opens with
// full access.
void TForm1::SprawdzPrawaAdministratora() {
  // The count shown is the number of registry entries plus service entries listed, taken before
  // the rights decision.
  Label156->setText(QString::number(RejestrLista->count() + UslugiLista->count()));
  if (UslugiLista->count() > 0) {
    // Row 0 is the header, so row 1 is the first drive. The handlers are called by hand to fill
    // the detail panes for the first drive, registry entry and service, because selecting a list
    // row from code does not emit the click signals they are connected to.
    StringGrid4->UstawRow(1);
    StringGrid4Click();
    RejestrLista->setCurrentRow(0);
    RejestrElementyClick();
    UslugiLista->setCurrentRow(0);
    UslugiListaClick();
    return;
  }
  // When no services are listed, all four page gates are cleared.
  g_DostepUslugi = g_DostepRejestr = g_DostepHistoria = g_DostepNarzedzia = 0;
  Label156->setText("0");
  // The program's own path, used for the restart with rights.
  const auto program = std::filesystem::read_symlink("/proc/self/exe");
  const std::filesystem::path podniesienie =
      ustawienia_ ? ustawienia_->podniesienie : std::filesystem::path();
  // When the elevated copy was started, this copy ends and closes the knowledge base.
  if (OcenPrawa(false, g_WersjaSystemu, podniesienie, program) == Prawa::UruchomionoZPrawami)
    ZakonczProgram(0);
}

narzedzia::OpcjeBezpieczenstwa TForm1::OpcjeStron() const {
  return {g_WpisDoHistorii, g_ZawszePytaj, g_Zaawansowane};
}

narzedzia::ZapisHistorii TForm1::ZapisDoHistorii() const {
  // The folder is copied into the callable, so the callable does not refer back to the window.
  return [folder = folderRoboczy_](const WpisHistorii& wpis, std::string& blad) {
    return DopiszWpisHistorii(folder, wpis, blad);
  };
}

void TForm1::PokazStroneStartowa() { OknoGlowne->setCurrentWidget(OStart); }

// Step 9.
void TForm1::UstawNaglowkiTabel() {
  // Row 0 of each grid holds these headings. StringGrid3's column 1, ID, is hidden later by step
  // 32.
  const std::pair<platform::SiatkaTekstowa*, std::vector<const char*>> naglowki[] = {
      {StringGrid1, {"Data i godzina utworzenia", "Nazwa elementu", "Rodzaj", "Przechowywana wartość"}},
      {StringGrid4, {"Dysk", "Etykieta", "Rodzaj"}},
      {StringGrid2, {"Nazwa elementu", "Obecny tryb", "Tryb kreatora", "Czy zmienić ?"}},
      {StringGrid3, {"Nazwa procesu", "ID", "PZ", "Rozmiar", "Ścieżka dostępu", "Opis / uwagi"}},
      {StringGrid5, {"Nazwa biblioteki", "Wielkość (bajty)", "Scieżka dostępu", "Uwagi"}},
  };
  for (const auto& [siatka, teksty] : naglowki)
    for (std::size_t k = 0; k < teksty.size(); ++k) siatka->UstawCells(int(k), 0, teksty[k]);
}

void TForm1::PoliczProcesyWBazie() { Label155->setText(QString::number(PoliczProcesy(*g_BazaDanych))); }
void TForm1::PoliczRejestrWBazie() { Label152->setText(QString::number(PoliczRejestr(*g_BazaDanych))); }
void TForm1::PoliczUslugiWBazie() { Label153->setText(QString::number(PoliczUslugi(*g_BazaDanych))); }
void TForm1::UkryjKolumneIdProcesow() { StringGrid3->UstawColWidths(1, -1); }

// ---- Options.

void TForm1::WczytajOpcje() {
  // The current options are passed in with the path. When the reader sets doPrzepisania, the file
  // is written back from the controls just filled.
  const OdczytOpcji odczyt = WczytajPlikOpcji(folderRoboczy_, g_Stan.opcje);
  g_Stan.opcje = odczyt.opcje;
  ZastosujOpcje();
  if (odczyt.doPrzepisania) ZapiszOpcje();
}

// Copies the option globals into the controls; nothing is saved here.
void TForm1::ZastosujOpcje() {
  CheckBox2->setChecked(g_WpisDoHistorii != 0);
  CheckBox3->setChecked(g_ZawszePytaj != 0);
  CheckBox4->setChecked(g_Zaawansowane != 0);
  // The search engine index is clamped before it is used as a combo index.
  g_Wyszukiwarka = PrzytnijWyszukiwarke(g_Wyszukiwarka);
  ComboBox4->setCurrentIndex(g_Wyszukiwarka);
  // A skin that is not in the list makes findText return -1, which leaves no item selected.
  ComboBox5->setCurrentIndex(ComboBox5->findText(T(g_PlikSkorki), Qt::MatchFixedString));
  const Opcje& opcje = g_Stan.opcje;
  QCheckBox* const sciezki[7] = {NarzedziaSciezka1, NarzedziaSciezka2, NarzedziaSciezka3, NarzedziaSciezka4,
                                 NarzedziaSciezka5, NarzedziaSciezka6, NarzedziaSciezka7};
  for (int i = 0; i < 7; ++i) sciezki[i]->setChecked(opcje.czyszczenie[std::size_t(i)] != 0);
  // The Prefetch path, labelled unavailable on index 1, is forced off and locked whatever the
  // options say.
  if (g_WersjaSystemu == 1) {
    NarzedziaSciezka2->setChecked(false);
    NarzedziaSciezka2->setEnabled(false);
  }
}

void TForm1::ZapiszOpcje() {
  // Starts from the stored options, so fields without a control keep their values.
  Opcje opcje = g_Stan.opcje;
  opcje.wpisDoHistorii = CheckBox2->isChecked() ? 1 : 0;
  opcje.zawszePytaj = CheckBox3->isChecked() ? 1 : 0;
  opcje.zaawansowane = CheckBox4->isChecked() ? 1 : 0;
  opcje.wyszukiwarka = ComboBox4->currentIndex();
  opcje.skorka =
      WybranaSkorka(ComboBox5->currentIndex(), platform::zQString(ComboBox5->currentText()), g_PlikSkorki);
  const QCheckBox* const sciezki[7] = {NarzedziaSciezka1, NarzedziaSciezka2, NarzedziaSciezka3,
                                       NarzedziaSciezka4, NarzedziaSciezka5, NarzedziaSciezka6,
                                       NarzedziaSciezka7};
  for (int i = 0; i < 7; ++i) opcje.czyszczenie[std::size_t(i)] = sciezki[i]->isChecked() ? 1 : 0;
  // Compared before g_Stan.opcje is replaced, so the skin is reloaded only when it actually
  // changes.
  const bool nowaSkorka = opcje.skorka != g_PlikSkorki;
  g_Stan.opcje = opcje;
  if (nowaSkorka) WczytajSkorke();
  std::string blad;
  // If the write fails, the new options stay in effect for this run and the user is only warned.
  if (!ZapiszPlikOpcji(folderRoboczy_, opcje, blad))
    platform::ostrzezenie("Nie udało się zapisać pliku opcje.ini: " + blad);
}

bool TForm1::Potwierdz(const char* pytanie) const {
  // 0 never asks, 1 asks, and any other value refuses without asking.
  if (g_ZawszePytaj == 0) return true;
  return g_ZawszePytaj == 1 && platform::pytanie(pytanie);
}

void TForm1::OpcjeClick() {
  ZastosujOpcje();
  PokazStrone(OOpcje);
}

void TForm1::OpcjeZatwierdzClick() {
  // Options cannot change while a cleaning run is deleting files.
  if (g_TrwaCzyszczenie) {
    platform::informacja("Program jest w trakcie usuwania plików. Poczekaj do zakończenia operacji.");
    return;
  }
  if (g_ZawszePytaj == 0) {
    ZapiszOpcje();
  } else if (g_ZawszePytaj == 1) {
    // Declining reloads the controls from the stored options and discards the edits. Values other
    // than 0 and 1 do nothing.
    if (platform::pytanie("Czy chcesz wprowadzić zmiany ?"))
      ZapiszOpcje();
    else
      OpcjeClick();
  }
}

void TForm1::OpcjeDomyslneClick() {
  // Only the five general controls are reset; the cleaning-path boxes keep their state. The result
  // is saved at once.
  if (!Potwierdz("Czy chcesz przywrócić ustawienia domyślne ? Obecne ustawienia zostaną utracone !")) return;
  CheckBox2->setChecked(true);
  CheckBox3->setChecked(true);
  CheckBox4->setChecked(false);
  ComboBox4->setCurrentIndex(0);
  ComboBox5->setCurrentIndex(ComboBox5->findText("Standart.ini", Qt::MatchFixedString));
  ZapiszOpcje();
}

// ---- Pages and navigation.

void TForm1::PokazStrone(QWidget* strona) { OknoGlowne->setCurrentWidget(strona); }

void TForm1::StartClick() { PokazStrone(OStart); }
void TForm1::InformacjeClick() { PokazStrone(OInfoVK); }
void TForm1::NarzedziaClick() {
  // Once the rights step has cleared the gate, the click does nothing.
  if (g_DostepNarzedzia == 1) PokazStrone(ONarzedzia);
}
void TForm1::InfoVelkord() { PokazStrone(OInfoVK); }
void TForm1::InfoWindows() { PokazStrone(OInfoWin); }
void TForm1::InfoProcesor() { PokazStrone(OInfoProc); }
void TForm1::InfoRam() {
  PokazStrone(OInfoRam);
  // Starting the RAM timer here keeps the page updating every second.
  TimerRam->start();
}
void TForm1::InfoDyski1Click() {
  PokazStrone(OInfoDyski);
  TimerDyski->start();
}
void TForm1::NarzedziaSciezkiClick() {
  ZastosujOpcje();
  PokazStrone(OCzyszczenie);
}
void TForm1::NarzedziaKreatoryClick() { PokazStrone(OKreatory); }
void TForm1::ProcesyClick() {
  if (g_DostepNarzedzia == 1) PokazStrone(OProcesy);
}
void TForm1::BibliotekiClick() { PokazStrone(OBiblioteki); }
void TForm1::Image67Click() {
  if (g_DostepNarzedzia != 1) return;
  // The return page is recorded only when leaving the start or tools page; from any other page the
  // previous value stays. Opening also resets the report text, both buttons' state and
  // g_RaportGotowy.
  if (OknoGlowne->currentWidget() == OStart) g_RaportPowrot = 0;
  if (OknoGlowne->currentWidget() == ONarzedzia) g_RaportPowrot = 1;
  PokazStrone(ORaport);
  Memo12->clear();
  Image68->ustawStan(3);
  Image69->ustawStan(3);
  g_RaportGotowy = 0;
  Edit2->setFocus();
}
void TForm1::Image80Click() { PokazStrone(g_RaportPowrot == 0 ? OStart : ONarzedzia); }
void TForm1::KreatoryPowrotClick() { PokazStrone(ONarzedzia); }
void TForm1::CzyszczenieSciezekPowrotClick() {
  // Reapplying the stored options first discards unsaved ticks on the cleaning page.
  NarzedziaSciezkiClick();
  PokazStrone(ONarzedzia);
}
void TForm1::CzyszczenieKoniecClick() { PokazStrone(ONarzedzia); }

void TForm1::Image83Click() {
  OtworzAdres(this, std::string("http://") + kStronaWww +
                        "/index.php?page=velkord_update&version=" + std::to_string(g_WersjaBazy));
}

// A document the desktop cannot open is named in a message, so the user can open it by hand.
void TForm1::Label73Click() { OtworzDokument(this, folderRoboczy_, "dokumentacja.pdf"); }
void TForm1::Label75Click() { OtworzDokument(this, folderRoboczy_, "Whats new.txt"); }
void TForm1::Label158Click() {
  OtworzAdres(this, platform::adresPoczty(kKontakt, "Pytanie_dotyczące_programu_Velkord"));
}

// ---- Change history.

void TForm1::HistoriaClick() {
  if (g_DostepHistoria != 1) return;
  PokazStrone(OHistoria);
  PokazElementyHistorii();
}

void TForm1::PokazElementyHistorii() {
  const auto wpisy = CzytajHistorie(folderRoboczy_);
  // The grid has at least 22 rows, header included. With 3 records, rows 1 to 3 are filled and
  // rows 4 to 21 hold single spaces; 30 records give 31 rows.
  StringGrid1->UstawRowCount(std::max<int>(22, int(wpisy.size()) + 1));
  for (int w = 1; w < StringGrid1->RowCount(); ++w) {
    const auto komorki = std::size_t(w) <= wpisy.size() ? KomorkiHistorii(wpisy[std::size_t(w) - 1])
                                                        : std::vector<std::string>(4, " ");
    for (int k = 0; k < 4; ++k) StringGrid1->UstawCells(k, w, komorki[std::size_t(k)]);
  }
}

void TForm1::HistoriaPrzywrocClick() {
  const int wiersz = StringGrid1->Row();
  // Row w shows record w - 1. The header, and blank rows past the stored count, are ignored.
  if (wiersz < 1 || wiersz > LiczbaWpisowHistorii(folderRoboczy_)) return;
  if (Potwierdz("Czy napewno chcesz przywrócić element historii ?")) PrzywrocElementHistorii();
}

void TForm1::HistoriaUsunClick() {
  const int wiersz = StringGrid1->Row();
  if (wiersz < 1 || wiersz > LiczbaWpisowHistorii(folderRoboczy_)) return;
  if (Potwierdz("Czy napewno chcesz usunąć element historii ?")) UsunElementHisotrii();
}

void TForm1::HistoriaUsunAllClick() {
  if (LiczbaWpisowHistorii(folderRoboczy_) > 0 && Potwierdz("Czy napewno chcesz usunąć całą historię ?"))
    SkasujCalaHistorie();
  // The grid is refreshed even when nothing was deleted.
  PokazElementyHistorii();
}

void TForm1::PrzywrocElementHistorii() {
  std::string blad;
  // The restore works on the machine and the record index. A failure is shown, and the grid is
  // reread either way.
  if (!PrzywrocWpisHistorii(folderRoboczy_, *maszyna_, StringGrid1->Row() - 1, blad))
    platform::ostrzezenie(blad);
  PokazElementyHistorii();
}

void TForm1::UsunElementHisotrii() {
  std::string blad;
  if (!UsunWpisHistorii(folderRoboczy_, StringGrid1->Row() - 1, blad)) platform::ostrzezenie(blad);
  PokazElementyHistorii();
}

void TForm1::SkasujCalaHistorie() {
  std::string blad;
  if (!SkasujHistorie(folderRoboczy_, blad)) platform::ostrzezenie(blad);
  PokazElementyHistorii();
}

int TForm1::ZakonczProgram(int bezZamykaniaBazy) {
  // A non-zero argument leaves the knowledge base open, for ends that come before it was loaded.
  if (bezZamykaniaBazy == 0 && g_BazaDanych) g_BazaDanych->Close();
  // Pending events run before the end is requested.
  QCoreApplication::processEvents();
  if (uruchamianie_)
    koniec_ = true;
  else
    QCoreApplication::quit();
  // Always returns 0.
  return 0;
}

void TForm1::KoniecClick() { ZakonczProgram(0); }

void TForm1::closeEvent(QCloseEvent* e) {
  // Closing the window takes the same path as the end button, including closing the knowledge
  // base.
  ZakonczProgram(0);
  e->accept();
}

int WinMain(int argc, char** argv) {
  try {
    // Started before QApplication so the unpacking overlaps Qt's start. A failure is left to the
    // constructor, which starts the work over and shows its own error.
    g_PracaStartu = PracaStartu::zacznij();
  } catch (const std::exception&) {
    // The window begins it again, where a failure is shown.
  }
  QApplication aplikacja(argc, argv);
  // The name titles the boxes; a display name would be appended to the window's caption.
  QApplication::setApplicationName("Velkord");
  platform::PrzygotujAplikacje(aplikacja);
  // On Unix, QApplication sets the C library locale from the environment. This puts numbers back
  // in the C form, with a point as the decimal separator.
  std::setlocale(LC_NUMERIC, "C");
  try {
    TForm1 okno;
    // A start-up step ended the program, so it exits without showing the window.
    if (okno.ZakonczonoPodczasStartu()) return 0;
    if (const QScreen* ekran = QGuiApplication::primaryScreen())
      okno.move(ekran->availableGeometry().center() - okno.rect().center());
    okno.show();
    // FormCreate runs once the window is visible.
    okno.FormCreate();
    aplikacja.exec();
  } catch (const std::exception& e) {
    // Any exception from the window is shown in an error box, including one rethrown from a
    // background thread; the exit code stays 0.
    platform::dialogi().pokaz(platform::RodzajOkna::Blad, e.what(), platform::Przyciski::Ok);
  }
  return 0;
}
