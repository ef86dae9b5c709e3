// The processes page, the details of one process with its running time, ending a process,
// the web search and folders, and the modules page. The scan and its rules live in
// app/tools/Procesy.
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <chrono>

#include "app/core/Globalne.h"
#include "app/shell/Okno1.h"
#include "app/shell/Otwieranie.h"
#include "platform/gui/Formularz.h"
#include "platform/gui/SiatkaTekstowa.h"
#include "platform/gui/TekstQt.h"

namespace {

QString T(std::string_view cp1250) { return platform::naQString(cp1250); }

// Gives whole seconds since the epoch on the system clock. OpisProcesu and CzasTrwania both take
// it.
std::int64_t teraz() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// Step 13, "Odśwież listę", and after a process was ended.
void TForm1::WyswietlProcesy() {
  // Without a database the list and all three counters keep their old values.
  if (!g_BazaDanych) return;
  // RadioButton2 sorts by name and RadioButton3 by id. Otherwise the list sorts by threat.
  const auto sortowanie = RadioButton2->isChecked()   ? narzedzia::Sortowanie::Nazwa
                          : RadioButton3->isChecked() ? narzedzia::Sortowanie::Id
                                                      : narzedzia::Sortowanie::Zagrozenie;
  // At start-up the list read ahead; a refresh reads anew.
  auto lista = procesyWTle_.valid() ? procesyWTle_.get() : platform::host::czytajProcesy();
  auto wynik = narzedzia::WyswietlProcesy(*g_BazaDanych, *maszyna_, foldery_, lista, sortowanie);
  procesy_ = std::move(wynik.wiersze);
  // g_PodejrzaneProcesy is read again by ZastosujSkorke when it chooses the start-up signs.
  g_PodejrzaneProcesy = wynik.podejrzane;
  IloscProcesow1->setText(QString::number(wynik.wszystkie));
  IloscProcesow2->setText(QString::number(wynik.podejrzane));
  IloscProcesow3->setText(QString::number(wynik.nieznane));
  PokazProcesy();
}

void TForm1::PokazProcesy() {
  // The extra row is the header.
  StringGrid3->UstawRowCount(int(procesy_.size()) + 1);
  // Rows grown to fit an earlier text start again from the default height.
  for (int w = 0; w < StringGrid3->rowCount(); ++w)
    StringGrid3->setRowHeight(w, StringGrid3->DefaultRowHeight());
  const platform::SiatkaTekstowa::Zbiorczo zbiorczo(*StringGrid3);
  for (std::size_t i = 0; i < procesy_.size(); ++i) {
    const auto kolumny = procesy_[i].kolumny();
    // Process i goes to grid row i+1, one cell for each column its kolumny() returns.
    for (std::size_t k = 0; k < kolumny.size(); ++k) StringGrid3->UstawCells(int(k), int(i) + 1, kolumny[k]);
  }
}

void TForm1::OdswiezProcesyClick() { WyswietlProcesy(); }

void TForm1::Sortuj(narzedzia::Sortowanie sortowanie) {
  // Sorting reorders procesy_ in place without rescanning, so the counters stay as they are.
  narzedzia::SortujProcesy(procesy_, sortowanie);
  PokazProcesy();
}
void TForm1::RadioButton1Click() { Sortuj(narzedzia::Sortowanie::Zagrozenie); }
void TForm1::RadioButton2Click() { Sortuj(narzedzia::Sortowanie::Nazwa); }
void TForm1::RadioButton3Click() { Sortuj(narzedzia::Sortowanie::Id); }

const narzedzia::WierszProcesu* TForm1::WybranyProces() const {
  // On the details page the stored copy wins even if the grid selection moved. Elsewhere a header
  // or out-of-range row gives nullptr.
  if (OknoGlowne->currentWidget() == OProcesinfo && szczegoly_) return &*szczegoly_;
  const int wiersz = StringGrid3->Row();
  if (wiersz < 1 || std::size_t(wiersz) > procesy_.size()) return nullptr;
  return &procesy_[std::size_t(wiersz) - 1];
}

void TForm1::OpisProcesuClick() {
  const auto* proces = WybranyProces();
  if (!proces) return;
  // The process is copied, so a later refresh that replaces procesy_ does not disturb the details
  // or the timer.
  szczegoly_ = *proces;
  const auto s = narzedzia::OpisProcesu(*szczegoly_, teraz());
  Label149->setText(T(s.nazwa));
  Label151->setText(T(s.sciezka));
  Label159->setText(T(s.rozmiar));
  Label161->setText(T(s.id));
  Label163->setText(T(s.zagrozenie));
  Label165->setText(T(s.priorytet));
  Label176->setText(T(s.opis));
  platform::wypiszLinie(*Memo13, s.moduly);
  Label174->setText(T(s.liczbaModulow));
  Label167->setText(T(s.godzinaStartu));
  Label172->setText(T(s.czasTrwania));
  PokazStrone(OProcesinfo);
  // TimerProcesTimer reads startProcesu_ to recompute the running time on every tick.
  startProcesu_ = s.start;
  if (s.timerProces)
    TimerProces->start();
  else
    TimerProces->stop();
}

// The tick that finds its page gone still writes.
void TForm1::TimerProcesTimer() {
  if (OknoGlowne->currentWidget() != OProcesinfo) TimerProces->stop();
  // When no start time is known, the label is left as it is.
  if (startProcesu_) Label172->setText(T(narzedzia::CzasTrwania(*startProcesu_, teraz())));
}

void TForm1::PoZakonczeniu(narzedzia::Zakonczenie wynik) {
  // Any result other than Wykonane leaves the list and page untouched.
  if (wynik != narzedzia::Zakonczenie::Wykonane) return;
  WyswietlProcesy();
  // Ending a process from its details page returns to the list through ProcesyClick.
  if (OknoGlowne->currentWidget() == OProcesinfo) ProcesyClick();
}

void TForm1::ZakonczProces() {
  if (const auto* proces = WybranyProces()) PoZakonczeniu(narzedzia::ZakonczProces(*proces, OpcjeStron()));
}

void TForm1::ZakonczIUsunProces() {
  if (const auto* proces = WybranyProces())
    PoZakonczeniu(narzedzia::ZakonczIUsunProces(*maszyna_, *proces, OpcjeStron()));
}

void TForm1::ProcesyInternetClick() {
  std::string nazwa;
  if (OknoGlowne->currentWidget() == OBiblioteki) {
    // On the modules page a header selection (row 0) is moved to row 1, so the header text is
    // never searched.
    const int wiersz = std::max(StringGrid5->Row(), 1);
    nazwa = StringGrid5->Cells(0, wiersz);
  } else if (const auto* proces = WybranyProces()) {
    nazwa = proces->nazwa;
  }
  // With no name found, no address opens.
  if (!nazwa.empty()) OtworzAdres(this, narzedzia::AdresWyszukiwania(g_Wyszukiwarka, nazwa));
}

void TForm1::Image81Click() {
  // The folder button works only after a process's details were shown once.
  if (!szczegoly_) return;
  if (auto adres = narzedzia::AdresFolderu(szczegoly_->sciezkaHosta)) OtworzAdres(this, *adres);
}

// Step 15.
void TForm1::WypelnijListeBibliotek() {
  // moduly_ keeps the rows so that Image86Click can map a grid row back to its path.
  moduly_ = narzedzia::WypelnijListeBibliotek();
  StringGrid5->UstawRowCount(int(moduly_.size()) + 1);
  for (std::size_t i = 0; i < moduly_.size(); ++i) {
    const int w = int(i) + 1;
    StringGrid5->UstawCells(0, w, moduly_[i].nazwa);
    StringGrid5->UstawCells(1, w, moduly_[i].rozmiar);
    StringGrid5->UstawCells(2, w, moduly_[i].sciezka);
  }
  Label138->setText(QString::number(moduly_.size()));
}

void TForm1::Image86Click() {
  const int wiersz = StringGrid5->Row();
  // Grid row r maps to moduly_[r-1]. The header and out-of-range rows do nothing.
  if (wiersz < 1 || std::size_t(wiersz) > moduly_.size()) return;
  if (auto adres = narzedzia::AdresFolderu(moduly_[std::size_t(wiersz) - 1].sciezkaHosta))
    OtworzAdres(this, *adres);
}
