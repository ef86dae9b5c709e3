#pragma once
// The main window: every page's controls under the names the program uses for them, the
// start-up sequence and shut-down. Handlers stay thin; the rules live in GUI-free units.
#include <QDate>
#include <QHash>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>

#include "app/core/ArchiwumBazy.h"
#include "app/core/Ustawienia.h"
#include "app/skorki/Podswietlenie.h"
#include "app/tools/InfoSystemu.h"
#include "app/tools/Kreatory.h"
#include "app/tools/Procesy.h"
#include "app/tools/RejestrTweaki.h"
#include "app/tools/Uslugi.h"
#include "platform/fs/Pliki.h"
#include "platform/machine/Maszyna.h"
#include "ui_Form1.h"

class QTimer;
namespace platform {
class RamkaOkna;
}
namespace zolv {
class TZolvSmtpClient;
enum TZolvSmtpStates : std::uint8_t;
enum TZolvSmtpTasks : std::uint8_t;
}  // namespace zolv

// The start-up's work that needs no window, each part on a thread of its own: the knowledge
// base unpacked (taken by step 8), /proc read (taken by step 13) and the emulated machine
// opened (taken before step 1). WinMain begins it before the application object, so it
// overlaps Qt's own start as well; a window built without it begins it itself.
struct PracaStartu {
  std::filesystem::path folder;
  std::optional<Ustawienia> ustawienia;
  std::unique_ptr<WczytywanieWTle> baza;
  std::future<std::vector<platform::host::ProcesHosta>> procesy;
  std::filesystem::path folderMaszyny;
  std::future<platform::machine::Maszyna> maszyna;

  static std::unique_ptr<PracaStartu> zacznij();  // in the working directory
};
// Begun by WinMain, taken by the window's constructor.
inline std::unique_ptr<PracaStartu> g_PracaStartu;

class TForm1 : public QWidget, public Ui::UkladTForm1 {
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
  void FormPaint();
  void StartClick();
  void InformacjeClick();
  void KoniecClick();

  // Navigation (menu buttons, tools page and its back buttons, information-page row).
  void RejestrClick();
  void UslugiClick();
  void NarzedziaClick();
  void HistoriaClick();
  void OpcjeClick();
  void InfoVelkord();
  void InfoWindows();
  void InfoProcesor();
  void InfoRam();
  void InfoDyski1Click();
  void NarzedziaSciezkiClick();
  void NarzedziaKreatoryClick();
  void ProcesyClick();
  void BibliotekiClick();
  void Image67Click();
  void Image80Click();
  void KreatoryPowrotClick();
  void CzyszczenieSciezekPowrotClick();
  void CzyszczenieKoniecClick();
  void Image83Click();
  // Documents and the contact link of the program page.
  void Label73Click();
  void Label75Click();
  void Label158Click();

  // Registry page.
  void RejestrElementyClick();
  void RejestrZatwierdzClick();
  void RejestrDomyslneClick();

  // Services page (the description part also serves the wizards page).
  void UslugiListaClick();
  void UslugiZatwierdzClick();
  void UslugiDomyslneClick();
  void Image9Click();
  void UslugiOpisWindowsClick();

  // Wizards page.
  void KreatoryUslugiZalecaneClick();
  void KreatoryWylaczsiecClick();
  void KreatoryWlaczsiecClick();
  void WypelnijKreator();
  void ComboBox7Change();
  void StringGrid2DblClick();
  void KreatoryZatwierdzClick();
  void KreatoryPokazOpis2Click();

  // System information: drives and disk tools, the memory and drive timers.
  void TimerDyskiTimer();
  void StringGrid4Click();
  void DyskDefragmentatorClick();
  void DyskCheckDiskClick();
  void DyskMenadzerDyskow();

  // Processes, process details and modules.
  void OdswiezProcesyClick();
  void RadioButton1Click();
  void RadioButton2Click();
  void RadioButton3Click();
  void OpisProcesuClick();
  void TimerProcesTimer();
  void ZakonczProces();
  void ZakonczIUsunProces();
  void ProcesyInternetClick();
  void Image81Click();
  void Image86Click();

  // Report page.
  void Image70Click();
  void UtworzRaport(int rodzaj);
  void Image68Click();
  void Image69Click();
  void ZolvSmtpClient1StateChange(zolv::TZolvSmtpStates stan);
  void ZolvSmtpClient1TaskComplete(zolv::TZolvSmtpTasks zadanie);
  void TimerSMTPTimer();
  // A send that failed: the failure text in the status memo, the watchdog off, QUIT.
  void PorzucWysylke();
  // The report's save dialog: the file chosen for the proposed name, nothing when cancelled.
  // Empty: the Qt dialog. Tests put a chooser here.
  std::function<std::optional<std::filesystem::path>(const std::string& nazwa)> SaveDialog1;
  // The report's SMTP client, made at the first send.
  zolv::TZolvSmtpClient& ZolvSmtpClient1();

  // Cleaning page.
  void CzyszczenieSciezekRozpocznijClick();
  void CzyszczenieSciezekDomyslneClick();

  // The special folders of step 2; the rows of StringGrid3 (from row 1) and StringGrid5.
  const narzedzia::FolderySpecjalne& Foldery() const { return foldery_; }
  const std::vector<narzedzia::WierszProcesu>& Procesy() const { return procesy_; }

  // Skins, buttons and chrome.
  void ZastosujSkorke();
  void ComboBox5Change();
  // Paints buttons Image<pierwszy>..Image<ostatni>; state 1 means "at rest", which is 3 for a
  // button whose gate is closed.
  void RysujPrzycisk(int pierwszy, int ostatni, int stan);
  void Memo4MouseMove();
  Bramki bramki() const;

  // Options page.
  void OpcjeZatwierdzClick();
  void OpcjeDomyslneClick();

  // History page.
  void PokazElementyHistorii();
  void HistoriaPrzywrocClick();
  void HistoriaUsunClick();
  void HistoriaUsunAllClick();
  void PrzywrocElementHistorii();
  void UsunElementHisotrii();
  void SkasujCalaHistorie();

  // Controls of the form layout are the members of Ui::UkladTForm1 (data/Form1.ui).
  // Timers of the pages (not widgets); the hidden calendar is the day the program started.
  QTimer* TimerRam = nullptr;     // 1000 ms, off at start
  QTimer* TimerDyski = nullptr;   // 1000 ms, on from start
  QTimer* TimerProces = nullptr;  // 1000 ms, off at start
  QTimer* TimerSMTP = nullptr;    // 10000 ms one-shot watchdog, off at start
  QDate Kalendarz;

  const std::filesystem::path& FolderRoboczy() const { return folderRoboczy_; }
  const platform::machine::Maszyna& MaszynaOkna() const { return *maszyna_; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void UtworzKontrolki();
  void PrzygotujDoPokazania();
  void PolaczKontrolki();
  void PolaczPodswietlenie();
  // A control of the layout by its name: a look-up, where findChild walks the whole tree
  // (the skin and the button lights ask for hundreds of them).
  template <typename T>
  T* Kontrolka(const QString& nazwa) {
    if (kontrolkiPoNazwie_.isEmpty())
      for (QWidget* w : findChildren<QWidget*>())
        if (!kontrolkiPoNazwie_.contains(w->objectName())) kontrolkiPoNazwie_.insert(w->objectName(), w);
    return qobject_cast<T*>(kontrolkiPoNazwie_.value(nazwa));
  }
  void PokazStrone(QWidget* strona);
  // The answer to a confirmation while "Zawsze pytaj" is on; false for any other value of it.
  bool Potwierdz(const char* pytanie) const;

  void WybierzKreator(narzedzia::RodzajKreatora rodzaj);
  void PokazZnak(QLabel* gdzie, narzedzia::Ikona ikona);
  void UstawPasekRamki();
  narzedzia::OpcjeBezpieczenstwa OpcjeStron() const;
  // Where the pages store a change's record before they make the change.
  narzedzia::ZapisHistorii ZapisDoHistorii() const;

  narzedzia::ElementRejestru element_;
  narzedzia::StanUslugi usluga_;
  narzedzia::Ikona znakUslugi_ = narzedzia::Ikona::Brak;
  std::vector<narzedzia::WierszKreatora> kreator_;
  platform::RamkaOkna* ramka_ = nullptr;
  QHash<QString, QWidget*> kontrolkiPoNazwie_;

  std::filesystem::path folderRoboczy_;
  std::optional<platform::machine::Maszyna> maszyna_;
  std::optional<Ustawienia> ustawienia_;
  std::unique_ptr<WczytywanieWTle> bazaWTle_;                          // taken by step 8
  std::future<std::vector<platform::host::ProcesHosta>> procesyWTle_;  // taken by step 13

  // Report page: the client (shared_ptr, so this header needs no library header), the last
  // state it reported, and whether the watchdog gave the send up.
  std::shared_ptr<zolv::TZolvSmtpClient> smtp_;
  bool wysylkaPorzucona_ = false;
  std::vector<std::string> LinieRaportu() const;

  void PokazProcesy();
  void Sortuj(narzedzia::Sortowanie sortowanie);
  // The process the end buttons act on: the one on the details page while it is shown,
  // else the grid's current row; nothing when there is no row.
  const narzedzia::WierszProcesu* WybranyProces() const;
  void PoZakonczeniu(narzedzia::Zakonczenie wynik);
  char LiteraDysku();

  narzedzia::FolderySpecjalne foldery_;
  std::vector<narzedzia::WierszProcesu> procesy_;
  std::vector<narzedzia::WierszModulu> moduly_;
  std::optional<narzedzia::WierszProcesu> szczegoly_;   // the process of the details page
  std::optional<std::int64_t> startProcesu_;            // TimerProces counts from it
  std::optional<platform::BlokadaNazwana> jednaKopia_;  // held for the window's (the program's) life
  bool uruchamianie_ = true;
  bool koniec_ = false;
  int ostatniKrok_ = 0;
};

// The main window while it exists (set and cleared by its constructor and destructor).
extern TForm1* Form1;

// Texts of table Teksty into the start and program pages (start-up step 10).
void WczytajTeksty();

// The program's entry: application object, title, main window, message loop. Returns 0.
int WinMain(int argc, char** argv);
