#include "app/shell/Okno1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStackedWidget>
#include <chrono>
#include <clocale>
#include <cstdio>

#include "app/shell/ArchiwumBazy.h"
#include "app/shell/Globalne.h"
#include "app/shell/Start.h"
#include "platform/fs/Pliki.h"
#include "platform/gui/Dialogi.h"
#include "platform/gui/PrzyciskObrazkowy.h"
#include "platform/text/Cp1250.h"

TForm1* Form1 = nullptr;

namespace {

QString T(std::string_view cp1250) { return platform::naQString(cp1250); }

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

template <typename W>
W* utworz(QWidget* rodzic, const char* nazwa, int x, int y, int w, int h) {
  auto* kontrolka = new W(rodzic);
  kontrolka->setObjectName(nazwa);
  kontrolka->setGeometry(x, y, w, h);
  return kontrolka;
}

platform::PrzyciskObrazkowy* przycisk(QWidget* rodzic, const char* nazwa, int x, int y, int w, const char* hint) {
  auto* p = utworz<platform::PrzyciskObrazkowy>(rodzic, nazwa, x, y, w, 20);
  p->setHint(hint);
  return p;
}

QLabel* etykieta(QWidget* rodzic, const char* nazwa, int x, int y, int w, const char* tekst) {
  auto* l = utworz<QLabel>(rodzic, nazwa, x, y, w, 17);
  l->setText(T(tekst));
  return l;
}

QPlainTextEdit* memo(QWidget* rodzic, const char* nazwa, int x, int y, int w, int h) {
  auto* m = utworz<QPlainTextEdit>(rodzic, nazwa, x, y, w, h);
  m->setReadOnly(true);
  return m;
}

std::string dwieCyfry(int n) {
  char bufor[8];
  std::snprintf(bufor, sizeof bufor, "%02d", n);
  return bufor;
}

}  // namespace

TForm1::TForm1(QWidget* owner) : QWidget(owner) {
  Form1 = this;
  g_WersjaSystemu = 99;
  g_DostepUslugi = g_DostepRejestr = g_DostepHistoria = g_DostepNarzedzia = 1;
  g_BazaDanych.reset();
  g_WersjaBazy = g_WiekBazy = 0;

  UtworzKontrolki();
  folderRoboczy_ = std::filesystem::current_path();
  maszyna_ = platform::machine::Maszyna::otworz(platform::machine::folderMaszyny());
  ustawienia_ = wczytajUstawienia(folderRoboczy_ / kPlikUstawien);

  for (const auto& krok : kKrokiStartu) {
    ostatniKrok_ = krok.numer;
    (this->*krok.wykonaj)();
    if (koniec_) break;
  }
  uruchamianie_ = false;
}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::UtworzKontrolki() {
  setObjectName("Form1");
  setWindowTitle(T("Velkord ver. 0.5.0.0"));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setFixedSize(800, 602);

  Tytul = utworz<QLabel>(this, "Tytul", 1, 1, 798, 71);
  Tytul->setStyleSheet("background-color: #1e3c64;");
  Image1 = przycisk(Tytul, "Image1", 361, 9, 95, "MONITOR,22,2,");
  Image2 = przycisk(Tytul, "Image2", 469, 9, 95, "INFORMACJE,10,2,");
  Image3 = przycisk(Tytul, "Image3", 577, 9, 95, "REJESTR,22,2,");
  Image4 = przycisk(Tytul, "Image4", 685, 9, 95, "USŁUGI,27,2,");
  Image5 = przycisk(Tytul, "Image5", 361, 41, 95, "NARZĘDZIA,15,2,");
  Image6 = przycisk(Tytul, "Image6", 469, 41, 95, "HISTORIA,21,2,");
  Image7 = przycisk(Tytul, "Image7", 577, 41, 95, "OPCJE,29,2,");
  Image8 = przycisk(Tytul, "Image8", 685, 41, 95, "WYJŚCIE,22,2,");
  connect(Image1, &platform::PrzyciskObrazkowy::clicked, this, &TForm1::StartClick);
  connect(Image2, &platform::PrzyciskObrazkowy::clicked, this, &TForm1::InformacjeClick);
  connect(Image8, &platform::PrzyciskObrazkowy::clicked, this, &TForm1::KoniecClick);

  OknoGlowne = utworz<QStackedWidget>(this, "OknoGlowne", -3, 72, 806, 530);
  const std::pair<QWidget**, const char*> strony[] = {
      {&OStart, "OStart"},         {&OInfoVK, "OInfoVK"},       {&OInfoWin, "OInfoWin"},
      {&OInfoProc, "OInfoProc"},   {&OInfoRam, "OInfoRam"},     {&ORejestr, "ORejestr"},
      {&OUslugi, "OUslugi"},       {&ONarzedzia, "ONarzedzia"}, {&OHistoria, "OHistoria"},
      {&OOpcje, "OOpcje"},         {&OCzyszczenie, "OCzyszczenie"}, {&OKreatory, "OKreatory"},
      {&OProcesy, "OProcesy"},     {&OInfoDyski, "OInfoDyski"}, {&OBiblioteki, "OBiblioteki"},
      {&ORaport, "ORaport"},       {&OProcesinfo, "OProcesinfo"},
  };
  for (const auto& [pole, nazwa] : strony) {
    *pole = new QWidget(OknoGlowne);
    (*pole)->setObjectName(nazwa);
    OknoGlowne->addWidget(*pole);
  }

  Memo1 = memo(OStart, "Memo1", 20, 190, 766, 320);

  etykieta(OInfoVK, "Label80", 20, 16, 200, "Wersja programu:");
  etykieta(OInfoVK, "Label82", 230, 16, 200, "0.5.0.0");
  etykieta(OInfoVK, "Label83", 20, 36, 200, "Wersja bazy danych:");
  Label81 = etykieta(OInfoVK, "Label81", 230, 36, 80, "");
  Label9 = etykieta(OInfoVK, "Label9", 310, 36, 120, "");
  etykieta(OInfoVK, "Label84", 20, 56, 200, "Procesy w bazie:");
  Label155 = etykieta(OInfoVK, "Label155", 230, 56, 80, "0");
  etykieta(OInfoVK, "Label85", 20, 76, 200, "Elementy rejestru w bazie:");
  Label152 = etykieta(OInfoVK, "Label152", 230, 76, 80, "0");
  etykieta(OInfoVK, "Label87", 20, 96, 200, "Usługi w bazie:");
  Label153 = etykieta(OInfoVK, "Label153", 230, 96, 80, "0");
  etykieta(OInfoVK, "Label88", 20, 116, 200, "Dostępne elementy:");
  Label156 = etykieta(OInfoVK, "Label156", 230, 116, 80, "0");
  Memo2 = memo(OInfoVK, "Memo2", 20, 150, 766, 360);

  RejestrLista = utworz<QListWidget>(ORejestr, "RejestrLista", 20, 50, 300, 440);
  UslugiLista = utworz<QListWidget>(OUslugi, "UslugiLista", 20, 20, 300, 470);

  NarzedziaSciezka2 = utworz<QCheckBox>(OCzyszczenie, "NarzedziaSciezka2", 20, 50, 500, 20);
  NarzedziaSciezka2->setText(T("Folder Prefetch"));

  Image15 = przycisk(OInfoDyski, "Image15", 20, 300, 120, "Defragmentator,17,2,");
  Label33 = etykieta(OInfoDyski, "Label33", 150, 300, 300, "Defragmentator dysków");
  Label86 = etykieta(OInfoDyski, "Label86", 150, 318, 600, "Porządkuje pliki na dysku, aby przyspieszyć odczyt.");
  Image15->hide();
  Label33->hide();
  Label86->hide();
}

// Step 1: the named lock lives in the emulated machine, as the named mutex did in Windows.
void TForm1::SprawdzJednaKopie() {
  jednaKopia_.emplace(maszyna_->folder() / "Velkord.lock");
  if (jednaKopia_->zajeta()) return;
  platform::informacja(
      "Program Velkord jest już uruchomiony. W tym samym czasie może być uruchomiona jedynie jedna kopia programu.");
  ZakonczProgram(1);
}

void TForm1::SprawdzWersjePlikow() { ::SprawdzWersjePlikow(folderRoboczy_); }

void TForm1::WykryjWersjeWindows() {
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
  if (::SprawdzPlikiStartowe(folderRoboczy_, ustawienia_) != PlikiStartowe::Komplet) {
    ZakonczProgram(1);
    return;
  }
  if (!platform::znajdzBezWielkosci(folderRoboczy_, "opcje.ini")) {
    ZastosujOpcje();
    ZapiszOpcje();
  }
}

void TForm1::ZainstalujAktualizacjeBazy() { ::ZainstalujAktualizacjeBazy(folderRoboczy_, ustawienia_, g_WersjaBazy); }

void TForm1::WczytajBazeDanych() {
  std::string blad;
  auto baza = ::WczytajBazeDanych(folderRoboczy_, ustawienia_, blad);
  if (!baza) {
    platform::informacjaTak(
        "Program Velkord nie znalazł pliku bazy danych. Aby rozwiązać problem należy z oficjalnej strony www "
        "ściągnąć najnowszą wersję bazy danych, lub programu Velkord");
    ZakonczProgram(1);
    return;
  }
  g_BazaDanych = std::move(baza->baza);
  g_WersjaBazy = baza->wersja;
  Label81->setText(QString::number(g_WersjaBazy));

  using namespace std::chrono;
  const year_month_day plik{floor<days>(baza->dataPliku)};
  const year_month_day dzis{floor<days>(system_clock::now())};
  g_WiekBazy = DniOd2002(int(dzis.year()), int(unsigned(dzis.month())), int(unsigned(dzis.day()))) -
               DniOd2002(int(plik.year()), int(unsigned(plik.month())), int(unsigned(plik.day())));
  Label9->setText(T("(" + dwieCyfry(int(unsigned(plik.day()))) + "." + dwieCyfry(int(unsigned(plik.month()))) + "." +
                    std::to_string(int(plik.year())) + ")"));
}

void WczytajTeksty() { Form1->WczytajTeksty(); }

void TForm1::WczytajTeksty() {
  const auto teksty = g_BazaDanych->Query("SELECT * FROM 'Teksty'");
  for (std::size_t i = 0; i < teksty.size() && i < 27; ++i) {
    if (teksty[i].size() < 2 || teksty[i][1] == " ") continue;
    (i < 7 ? Memo1 : Memo2)->appendPlainText(T(teksty[i][1]));
  }
}

void TForm1::SprawdzPrawaAdministratora() {
  // Until the services page lists what the machine lets us open, rights are the machine's word.
  const bool saPrawa = maszyna_->administrator();
  Label156->setText(QString::number(RejestrLista->count() + UslugiLista->count()));
  if (saPrawa) return;
  g_DostepUslugi = g_DostepRejestr = g_DostepHistoria = g_DostepNarzedzia = 0;
  Label156->setText("0");
  const auto program = std::filesystem::read_symlink("/proc/self/exe");
  const std::filesystem::path podniesienie = ustawienia_ ? ustawienia_->podniesienie : std::filesystem::path();
  if (OcenPrawa(false, g_WersjaSystemu, podniesienie, program) == Prawa::UruchomionoZPrawami) ZakonczProgram(0);
}

void TForm1::PokazStroneStartowa() { OknoGlowne->setCurrentWidget(OStart); }

// Steps whose pages are not built yet.
void TForm1::PobierzSciezkiSystemowe() {}
void TForm1::WczytajListeSkorek() {}
void TForm1::UstawNaglowkiTabel() {}
void TForm1::WczytajOpcje() {}
void TForm1::WyswietlDyski() {}
void TForm1::WyswietlProcesy() {}
void TForm1::PoliczProcesyWBazie() {}
void TForm1::WypelnijListeBibliotek() {}
void TForm1::WybierzPierwszaKategorieRejestru() {}
void TForm1::WypelnijKategorieRejestru() {}
void TForm1::WyswietlElementyRejestru() {}
void TForm1::PoliczRejestrWBazie() {}
void TForm1::WypelnijListeUslug() {}
void TForm1::PoliczUslugiWBazie() {}
void TForm1::WyswietlStanSystemu() {}
void TForm1::KreatoryUslugiDomyslneClick() {}
void TForm1::WczytajSkorke() {}
void TForm1::WyswietlInfoWindows() {}
void TForm1::TimerRamTimer() {}
void TForm1::WyswietlInfoProcesora() {}
void TForm1::WybierzPierwszyRodzajRaportu() {}
void TForm1::ComboBox6Change() {}
void TForm1::WybierzPierwszyFiltrKreatora() {}
void TForm1::UkryjKolumneIdProcesow() {}
void TForm1::ZastosujOpcje() {}
void TForm1::ZapiszOpcje() {}

int TForm1::ZakonczProgram(int bezZamykaniaBazy) {
  if (bezZamykaniaBazy == 0 && g_BazaDanych) g_BazaDanych->Close();
  QCoreApplication::processEvents();
  if (uruchamianie_)
    koniec_ = true;
  else
    QCoreApplication::quit();
  return 0;
}

void TForm1::FormCreate() {}

void TForm1::StartClick() { OknoGlowne->setCurrentWidget(OStart); }
void TForm1::InformacjeClick() { OknoGlowne->setCurrentWidget(OInfoVK); }
void TForm1::KoniecClick() { ZakonczProgram(0); }

void TForm1::closeEvent(QCloseEvent* e) {
  ZakonczProgram(0);
  e->accept();
}

int WinMain(int argc, char** argv) {
  QApplication aplikacja(argc, argv);
  QApplication::setApplicationName("Velkord");
  QApplication::setApplicationDisplayName("Velkord");
  std::setlocale(LC_NUMERIC, "C");
  try {
    TForm1 okno;
    if (okno.ZakonczonoPodczasStartu()) return 0;
    if (const QScreen* ekran = QGuiApplication::primaryScreen())
      okno.move(ekran->availableGeometry().center() - okno.rect().center());
    okno.show();
    okno.FormCreate();
    aplikacja.exec();
  } catch (const std::exception& e) {
    platform::dialogi().pokaz(platform::RodzajOkna::Blad, e.what(), platform::Przyciski::Ok);
  }
  return 0;
}
