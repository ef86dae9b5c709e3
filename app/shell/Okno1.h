#pragma once
// The main window: every page's controls under the names the program uses for them, the
// start-up sequence and shut-down. Handlers stay thin; the rules live in GUI-free units.
#include <QWidget>
#include <filesystem>
#include <optional>

#include "app/shell/Ustawienia.h"
#include "platform/fs/Pliki.h"
#include "platform/machine/Maszyna.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QStackedWidget;
namespace platform {
class PrzyciskObrazkowy;
}

class TForm1 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm1(QWidget* owner = nullptr);
  ~TForm1() override;

  // True when start-up was asked to end (second copy, missing file, restart with rights):
  // the window is then never shown.
  bool ZakonczonoPodczasStartu() const { return koniec_; }
  // The last start-up step that ran (1-33).
  int OstatniKrok() const { return ostatniKrok_; }

  // Start-up steps, in order.
  void SprawdzJednaKopie();
  void PobierzSciezkiSystemowe();
  void SprawdzWersjePlikow();
  void WykryjWersjeWindows();
  void WczytajListeSkorek();
  void SprawdzPlikiStartowe();
  void ZainstalujAktualizacjeBazy();
  void WczytajBazeDanych();
  void UstawNaglowkiTabel();
  void WczytajTeksty();
  void WczytajOpcje();
  void WyswietlDyski();
  void WyswietlProcesy();
  void PoliczProcesyWBazie();
  void WypelnijListeBibliotek();
  void WybierzPierwszaKategorieRejestru();
  void WypelnijKategorieRejestru();
  void WyswietlElementyRejestru();
  void PoliczRejestrWBazie();
  void WypelnijListeUslug();
  void PoliczUslugiWBazie();
  void SprawdzPrawaAdministratora();
  void WyswietlStanSystemu();
  void KreatoryUslugiDomyslneClick();
  void WczytajSkorke();
  void WyswietlInfoWindows();
  void TimerRamTimer();
  void WyswietlInfoProcesora();
  void WybierzPierwszyRodzajRaportu();
  void ComboBox6Change();
  void WybierzPierwszyFiltrKreatora();
  void UkryjKolumneIdProcesow();
  void PokazStroneStartowa();

  void ZastosujOpcje();
  void ZapiszOpcje();

  int ZakonczProgram(int bezZamykaniaBazy);
  void FormCreate();
  void StartClick();
  void InformacjeClick();
  void KoniecClick();

  // Controls.
  QLabel* Tytul = nullptr;
  platform::PrzyciskObrazkowy* Image1 = nullptr;
  platform::PrzyciskObrazkowy* Image2 = nullptr;
  platform::PrzyciskObrazkowy* Image3 = nullptr;
  platform::PrzyciskObrazkowy* Image4 = nullptr;
  platform::PrzyciskObrazkowy* Image5 = nullptr;
  platform::PrzyciskObrazkowy* Image6 = nullptr;
  platform::PrzyciskObrazkowy* Image7 = nullptr;
  platform::PrzyciskObrazkowy* Image8 = nullptr;
  platform::PrzyciskObrazkowy* Image15 = nullptr;
  QStackedWidget* OknoGlowne = nullptr;
  QWidget *OStart = nullptr, *OInfoVK = nullptr, *OInfoWin = nullptr, *OInfoProc = nullptr, *OInfoRam = nullptr,
          *ORejestr = nullptr, *OUslugi = nullptr, *ONarzedzia = nullptr, *OHistoria = nullptr, *OOpcje = nullptr,
          *OCzyszczenie = nullptr, *OKreatory = nullptr, *OProcesy = nullptr, *OInfoDyski = nullptr,
          *OBiblioteki = nullptr, *ORaport = nullptr, *OProcesinfo = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QPlainTextEdit* Memo2 = nullptr;
  QLabel *Label9 = nullptr, *Label33 = nullptr, *Label81 = nullptr, *Label86 = nullptr, *Label152 = nullptr,
         *Label153 = nullptr, *Label155 = nullptr, *Label156 = nullptr;
  QCheckBox* NarzedziaSciezka2 = nullptr;
  QListWidget* RejestrLista = nullptr;
  QListWidget* UslugiLista = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void UtworzKontrolki();

  std::filesystem::path folderRoboczy_;
  std::optional<platform::machine::Maszyna> maszyna_;
  std::optional<Ustawienia> ustawienia_;
  std::optional<platform::BlokadaNazwana> jednaKopia_;  // held for the window's (the program's) life
  bool uruchamianie_ = true;
  bool koniec_ = false;
  int ostatniKrok_ = 0;
};

// Texts of table Teksty into the start and program pages (start-up step 10).
void WczytajTeksty();

// The program's entry: application object, title, main window, message loop. Returns 0.
int WinMain(int argc, char** argv);
