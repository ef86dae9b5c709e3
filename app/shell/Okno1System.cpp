// The special folders and the system-information pages: Windows, processor, memory and
// drives with the disk tools. The readers live in app/tools/InfoSystemu.
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>

#include "app/core/Globalne.h"
#include "app/shell/Okno1.h"
#include "platform/dialogi/Dialogi.h"
#include "platform/gui/SiatkaTekstowa.h"
#include "platform/gui/TekstQt.h"

namespace {

QString T(std::string_view cp1250) { return platform::naQString(cp1250); }

// An empty field leaves its label as it was.
void wypelnij(const narzedzia::PolaInformacji& pola, std::initializer_list<QLabel*> etykiety) {
  std::size_t i = 0;
  for (QLabel* etykieta : etykiety) {
    if (pola[i]) etykieta->setText(T(*pola[i]));
    ++i;
  }
}

}  // namespace

// Step 2.
void TForm1::PobierzSciezkiSystemowe() { foldery_ = narzedzia::PobierzSciezkiSystemowe(*maszyna_); }

void TForm1::WyswietlInfoWindows() {
  wypelnij(narzedzia::WyswietlInfoWindows(*maszyna_, foldery_, platform::zQString(Label156->text())),
           {WindowsInfo1, WindowsInfo2, WindowsInfo3, WindowsInfo4, WindowsInfo5, WindowsInfo6, WindowsInfo7,
            WindowsInfo8});
}

void TForm1::WyswietlInfoProcesora() {
  wypelnij(
      narzedzia::WyswietlInfoProcesora(*maszyna_, platform::zQString(Label156->text())),
      {ProcesorInfo1, ProcesorInfo2, ProcesorInfo3, ProcesorInfo4, ProcesorInfo5, Label49, Label51, Label53});
}

// Step 27 and each TimerRam tick; the tick that finds its page gone still writes.
void TForm1::TimerRamTimer() {
  if (OknoGlowne->currentWidget() != OInfoRam) TimerRam->stop();
  const auto teksty = narzedzia::TimerRamTimer();
  if (!teksty) return;
  QLabel* const etykiety[] = {RamInfo1, RamInfo2, RamInfo3,  RamInfo4,  RamInfo5,  RamInfo6, RamInfo7,
                              RamInfo8, RamInfo9, RamInfo10, RamInfo11, RamInfo12, RamInfo13};
  for (std::size_t i = 0; i < teksty->size(); ++i) etykiety[i]->setText(T((*teksty)[i]));
}

// Step 12 and each TimerDyski tick.
void TForm1::WyswietlDyski() {
  const auto wiersze = narzedzia::WyswietlDyski(*maszyna_);
  StringGrid4->UstawRowCount(int(wiersze.size()) + 1);
  for (std::size_t i = 0; i < wiersze.size(); ++i) {
    const int w = int(i) + 1;
    StringGrid4->UstawCells(0, w, wiersze[i].dysk);
    StringGrid4->UstawCells(1, w, wiersze[i].etykieta);
    StringGrid4->UstawCells(2, w, wiersze[i].rodzaj);
  }
}

void TForm1::TimerDyskiTimer() {
  if (OknoGlowne->currentWidget() != OInfoDyski) TimerDyski->stop();
  WyswietlDyski();
}

void TForm1::StringGrid4Click() {
  if (StringGrid4->Row() < 1) StringGrid4->UstawRow(1);
  const auto dysk = narzedzia::DyskWiersza(*maszyna_, StringGrid4->Cells(0, StringGrid4->Row()));
  if (!dysk) return;
  const auto s = narzedzia::StringGrid4Click(*maszyna_, *dysk);
  Label119->setText(T(s.etykieta));
  if (s.rodzaj) Label121->setText(T(*s.rodzaj));
  Label123->setText(T(s.systemPlikow));
  Label125->setText(T(s.pojemnosc));
  Label127->setText(T(s.wolne));
  Label129->setText(T(s.zajete));
  // A range of 0..0 would turn the gauge into a busy indicator: an empty drive shows empty.
  Gauge1->setRange(0, std::max(s.skalaMaks, 1));
  Gauge1->setValue(s.skalaPozycja);
  Label130->setText(T(s.uwagi));
}

char TForm1::LiteraDysku() {
  if (StringGrid4->Row() < 1) StringGrid4->UstawRow(1);
  const std::string dysk = StringGrid4->Cells(0, StringGrid4->Row());
  return dysk.empty() ? 'C' : dysk.front();
}

// Linux has none of the disk tools: the page says which one would have run.
void TForm1::DyskDefragmentatorClick() {
  platform::informacja(
      narzedzia::KomunikatNarzedziaDysku(narzedzia::DyskDefragmentator(LiteraDysku(), g_WersjaSystemu)));
}
void TForm1::DyskCheckDiskClick() {
  platform::informacja(narzedzia::KomunikatNarzedziaDysku(narzedzia::DyskCheckDisk(LiteraDysku())));
}
void TForm1::DyskMenadzerDyskow() {
  platform::informacja(narzedzia::KomunikatNarzedziaDysku(narzedzia::DyskMenadzerDyskow()));
}
