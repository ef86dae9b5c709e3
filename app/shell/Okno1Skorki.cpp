// TForm1: skins, the image buttons' painting and hover light, and the window's chrome.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStackedWidget>

#include "app/shell/Globalne.h"
#include "app/shell/Okno1.h"
#include "app/shell/Skorki.h"
#include "platform/gui/MalarzPrzyciskow.h"
#include "platform/gui/PrzyciskObrazkowy.h"
#include "platform/text/Cp1250.h"

namespace {

constexpr int kPrzyciskow = 86;

const char* kluczZnaku(narzedzia::Ikona ikona) {
  switch (ikona) {
    case narzedzia::Ikona::Zielona: return "Green";
    case narzedzia::Ikona::Zolta: return "Yellow";
    case narzedzia::Ikona::Czerwona1: return "Red 1";
    case narzedzia::Ikona::Czerwona2: return "Red 2";
    case narzedzia::Ikona::Brak: break;
  }
  return "No";
}

void pokazOpis(const OpisSkorki& opis, QLabel* autor, QLabel* wersja, QLabel* komentarze) {
  if (opis.autor) autor->setText(platform::naQString(*opis.autor));
  if (opis.wersja) wersja->setText(platform::naQString(*opis.wersja));
  if (opis.komentarze) komentarze->setText(platform::naQString(*opis.komentarze));
}

}  // namespace

void TForm1::WczytajListeSkorek() {
  for (const auto& n : ::WczytajListeSkorek(folderRoboczy_)) ComboBox5->addItem(platform::naQString(n));
}

void TForm1::WczytajSkorke() {
  const auto w = ::WczytajSkorke(folderRoboczy_, g_PlikSkorki);
  pokazOpis(w.opis, Label169, Label170, Label171);
  ZastosujSkorke();
}

void TForm1::ComboBox5Change() {
  pokazOpis(PodgladSkorki(folderRoboczy_, platform::zQString(ComboBox5->currentText())), Label169, Label170,
            Label171);
}

void TForm1::ZastosujSkorke() {
  Tytul->setPixmap(QPixmap::fromImage(Skorka.obraz("[Top]", "Image")));
  UstawPasekRamki();
  const auto malarz = platform::malarzPrzyciskow(Skorka.wygladPrzyciskow());
  for (int n = 1; n <= kPrzyciskow; ++n)
    if (auto* p = findChild<platform::PrzyciskObrazkowy*>(QString("Image%1").arg(n))) p->ustawMalarza(malarz);
  RysujPrzycisk(1, kPrzyciskow, 1);
  PokazZnak(RejestrAlert, element_.ikona);
  PokazZnak(UslugiAlert, znakUslugi_);
  // The database-age sign; the other two start-page signs belong to pages not built yet.
  const bool prawa = UslugiLista->count() > 0;
  const auto wiek = g_WiekBazy < 30 ? narzedzia::Ikona::Zielona
                    : g_WiekBazy < 60 ? narzedzia::Ikona::Zolta
                                      : narzedzia::Ikona::Czerwona1;
  PokazZnak(Alert2, prawa ? wiek : narzedzia::Ikona::Brak);
  if (!prawa) {
    PokazZnak(Alert1, narzedzia::Ikona::Brak);
    PokazZnak(Alert3, narzedzia::Ikona::Brak);
  }
}

void TForm1::UstawPasekRamki() {
  if (ramka_)
    ramka_->ustawPasek(Skorka.obraz("[Top]", "Image"), QPoint(OknoGlowne->x() + 4, OknoGlowne->y() - 70),
                       OknoGlowne->geometry());
}

void TForm1::PokazZnak(QLabel* gdzie, narzedzia::Ikona ikona) {
  gdzie->setPixmap(QPixmap::fromImage(Skorka.obraz("[Sign]", kluczZnaku(ikona))));
}

Bramki TForm1::bramki() const {
  Bramki b;
  b.DostepRejestr = g_DostepRejestr;
  b.DostepUslugi = g_DostepUslugi;
  b.DostepNarzedzia = g_DostepNarzedzia;
  b.DostepHistoria = g_DostepHistoria;
  b.RejestrZatwierdzAktywny = element_.zatwierdzAktywny;
  b.RejestrDomyslneAktywny = element_.domyslneAktywny;
  b.UslugiZatwierdzAktywny = usluga_.zatwierdzAktywny;
  b.UslugiDomyslneAktywny = usluga_.domyslneAktywny;
  b.TrwaCzyszczenie = g_TrwaCzyszczenie;
  b.RaportGotowy = g_RaportGotowy;
  return b;
}

void TForm1::RysujPrzycisk(int pierwszy, int ostatni, int stan) {
  const Bramki b = bramki();
  for (int n = pierwszy; n <= ostatni; ++n)
    if (auto* p = findChild<platform::PrzyciskObrazkowy*>(QString("Image%1").arg(n)))
      p->ustawStan(stan == 1 ? StanSpoczynku(n, b) : stan);
}

void TForm1::Memo4MouseMove() {
  for (const auto [n, s] : ::NiepodswietlonyPrzycisk(bramki())) RysujPrzycisk(n, n, s);
  const QWidget* strona = OknoGlowne->currentWidget();
  if (strona == ORejestr) platform::zwinZaznaczenie({Memo4, Memo3, Edit5});
  if (strona == OUslugi) platform::zwinZaznaczenie({Memo7, Memo6});
  if (strona == OKreatory) platform::zwinZaznaczenie({Memo10});
  if (strona == OInfoVK) platform::zwinZaznaczenie({Memo2});
}

void TForm1::FormCreate() {
  platform::ustawRegionOkna(*this);
  if (!ramka_) ramka_ = new platform::RamkaOkna(*this);
  UstawPasekRamki();
  new platform::PrzesuwanieOkna(*Tytul);
  auto* zwijanie = new platform::ZwijanieZaznaczenia([this] { Memo4MouseMove(); }, this);
  for (QWidget* memo : {Memo4, Memo7, Memo9, Memo10, Memo14}) zwijanie->obserwuj(*memo);
}

void TForm1::FormPaint() {
  if (ramka_) ramka_->update();
}

void TForm1::PolaczPodswietlenie() {
  for (int n = 1; n <= kPrzyciskow; ++n) {
    auto* p = findChild<platform::PrzyciskObrazkowy*>(QString("Image%1").arg(n));
    if (!p) continue;
    connect(p, &platform::PrzyciskObrazkowy::najechano, this, [this, n] {
      for (const auto [m, s] : ::PodswietlonyPrzycisk(n, bramki())) RysujPrzycisk(m, m, s);
    });
    connect(p, &platform::PrzyciskObrazkowy::opuszczono, this, [this] {
      for (const auto [m, s] : ::NiepodswietlonyPrzycisk(bramki())) RysujPrzycisk(m, m, s);
      FormPaint();
    });
  }
}
