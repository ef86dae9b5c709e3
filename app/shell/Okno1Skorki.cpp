// TForm1: skins, the image buttons' painting and hover light, and the window's chrome.
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <initializer_list>

#include "app/core/Globalne.h"
#include "app/shell/Okno1.h"
#include "app/skorki/Skorki.h"
#include "app/skorki/WygladKontrolek.h"
#include "platform/gui/MalarzKontrolek.h"
#include "platform/gui/MalarzPrzyciskow.h"
#include "platform/gui/PrzyciskObrazkowy.h"
#include "platform/gui/SiatkaTekstowa.h"
#include "platform/gui/TekstQt.h"

namespace {

// This is the count of image buttons, named Image1 to Image86. Every loop over the buttons covers
// this range.
constexpr int kPrzyciskow = 86;

// Gives the key looked up in the skin's [Sign] section. Brak, and any value outside the cases
// listed, gives "No".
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

platform::KoloryRysowania rysowanie(const ParaKolorow& k) { return {k.tlo, k.tekst}; }

// Colours are read from the record at every paint, so a later skin needs no new install.
platform::KoloryElementu koloryElementow(std::string_view sekcja) {
  return [sekcja](bool zaznaczony) { return rysowanie(Kolory(Skorka, KluczeElementu(sekcja, zaznaczony))); };
}

RodzajSiatki rodzajSiatki(int n) {
  // StringGrid2 uses the wizard colours and StringGrid3 the process colours. Every other grid
  // number uses the plain scheme.
  return n == 2 ? RodzajSiatki::Kreator : n == 3 ? RodzajSiatki::Procesy : RodzajSiatki::Zwykla;
}

void rysujSiatke(platform::SiatkaTekstowa& siatka, RodzajSiatki rodzaj) {
  platform::rysujKomorki(
      siatka,
      [rodzaj](const platform::SiatkaTekstowa& s, int, int wiersz, bool zaznaczona) {
        // Cells 2, 3 and 5 of the painted row go into KluczeKomorki, so a row's colours can follow
        // its contents.
        const std::string k2 = s.Cells(2, wiersz), k3 = s.Cells(3, wiersz), k5 = s.Cells(5, wiersz);
        return rysowanie(Kolory(Skorka, KluczeKomorki(rodzaj, {false, zaznaczona, wiersz, k2, k3, k5})));
      },
      [] { return rysowanie(Kolory(Skorka, KluczeKomorki(RodzajSiatki::Zwykla, {.stala = true}))); },
      [](int wysokosc, int potrzeba, int domyslna) {
        const auto w = DopasujWiersz(wysokosc, potrzeba, domyslna);
        return platform::Dopasowanie{w.wysokosc, w.odGory};
      });
}

struct Role {
  QPalette::ColorRole tlo, tekst;
};

// Only the given roles: the rest a control takes from its parent and its class, as with any
// palette set, so one palette serves every control of a family.
QPalette paleta(std::initializer_list<Role> role, const ParaKolorow& k) {
  QPalette p;
  // Disabled text stands halfway to its background, greyed as the system greys it.
  const QColor szary((k.tekst.red() + k.tlo.red()) / 2, (k.tekst.green() + k.tlo.green()) / 2,
                     (k.tekst.blue() + k.tlo.blue()) / 2);
  // Each role pair gets the background and text colours. Only the text role gets a disabled
  // colour.
  for (const auto [tlo, tekst] : role) {
    p.setColor(tlo, k.tlo);
    p.setColor(tekst, k.tekst);
    p.setColor(QPalette::Disabled, tekst, szary);
  }
  return p;
}

void ustawKolory(QWidget& w, QPalette::ColorRole tlo, QPalette::ColorRole tekst, const ParaKolorow& k) {
  w.setPalette(paleta({{tlo, tekst}}, k));
}

// The layout's own colour sheet would cover the skin's.
void bezArkusza(QWidget& w) {
  // A widget with no style sheet is left untouched.
  if (!w.styleSheet().isEmpty()) w.setStyleSheet(QString());
}

// What a family's controls are given, made once for all of them.
struct WygladRodziny {
  QPalette kontrolka;
  QPalette lista;  // a drop-down list's own
  // This flag is read only for labels. The other families fill their background unconditionally or
  // not at all.
  bool wypelnij = true;
};

WygladRodziny wygladRodziny(const RodzinaKontrolek& r, const ParaKolorow& k) {
  // Qt fills buttons and draws a closed combo box's face with the Button roles.
  constexpr Role przycisk{QPalette::Button, QPalette::ButtonText};
  switch (r.klasa) {
    case KlasaKontrolki::Etykieta:
      // Labels fill their background unless the skin's [Text] section sets the Transparent flag.
      return {
          paleta({{QPalette::Window, QPalette::WindowText}}, k), {}, !Skorka.flaga("[Text]", "Transparent")};
    case KlasaKontrolki::RamkaGrupy:
    case KlasaKontrolki::PoleWyboru:
    case KlasaKontrolki::PrzyciskOpcji:
      return {paleta({{QPalette::Window, QPalette::WindowText}, przycisk}, k), {}, true};
    case KlasaKontrolki::Memo:
    case KlasaKontrolki::PoleEdycji:
    case KlasaKontrolki::Siatka: return {paleta({{QPalette::Base, QPalette::Text}}, k), {}, true};
    case KlasaKontrolki::ListaRozwijana:
      // Combo boxes get the Button roles for their closed face, plus a separate Base/Text palette
      // for the drop-down view.
      return {paleta({{QPalette::Base, QPalette::Text}, przycisk}, k),
              paleta({{QPalette::Base, QPalette::Text}}, k), true};
  }
  // Reached only for a class outside the cases above. It gives a default palette and filling
  // turned on.
  return {};
}

void zastosujDoKontrolki(QWidget& w, const RodzinaKontrolek& r, const WygladRodziny& wyglad) {
  switch (r.klasa) {
    case KlasaKontrolki::Etykieta:
      bezArkusza(w);
      w.setPalette(wyglad.kontrolka);
      w.setAutoFillBackground(wyglad.wypelnij);
      break;
    case KlasaKontrolki::RamkaGrupy:
      if (auto* g = qobject_cast<QGroupBox*>(&w))
        platform::rysujRamkeGrupy(*g, [klucze = r.klucze] { return rysowanie(Kolory(Skorka, klucze)); });
      [[fallthrough]];
    case KlasaKontrolki::PoleWyboru:
    case KlasaKontrolki::PrzyciskOpcji:
      w.setPalette(wyglad.kontrolka);
      w.setAutoFillBackground(true);
      break;
    case KlasaKontrolki::Memo:
    case KlasaKontrolki::PoleEdycji:
    case KlasaKontrolki::Siatka: w.setPalette(wyglad.kontrolka); break;
    case KlasaKontrolki::ListaRozwijana:
      // A widget in this family that is not a QComboBox is skipped entirely.
      if (auto* c = qobject_cast<QComboBox*>(&w)) {
        w.setPalette(wyglad.kontrolka);
        if (c->view()) c->view()->setPalette(wyglad.lista);
        platform::rysujListeRozwijana(*c, koloryElementow("[ComboBox]"));
      }
      break;
  }
}

void pokazOpis(const OpisSkorki& opis, QLabel* autor, QLabel* wersja, QLabel* komentarze) {
  // Only fields the description contains overwrite their labels. Missing ones keep the previous
  // skin's text.
  if (opis.autor) autor->setText(platform::naQString(*opis.autor));
  if (opis.wersja) wersja->setText(platform::naQString(*opis.wersja));
  if (opis.komentarze) komentarze->setText(platform::naQString(*opis.komentarze));
}

}  // namespace

void TForm1::WczytajListeSkorek() {
  for (const auto& n : ::WczytajListeSkorek(folderRoboczy_)) ComboBox5->addItem(platform::naQString(n));
}

void TForm1::WczytajSkorke() {
  // The skin named by g_PlikSkorki is loaded, its description shown, and only then are its colours
  // and images applied.
  const auto w = ::WczytajSkorke(folderRoboczy_, g_PlikSkorki);
  pokazOpis(w.opis, Label169, Label170, Label171);
  ZastosujSkorke();
}

void TForm1::ComboBox5Change() {
  // Choosing a skin in the combo only previews its description. Nothing is repainted.
  pokazOpis(PodgladSkorki(folderRoboczy_, platform::zQString(ComboBox5->currentText())), Label169, Label170,
            Label171);
}

void TForm1::ZastosujSkorke() {
  // From its top row, so the strip drawn below the title continues it.
  Tytul->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Tytul->setPixmap(QPixmap::fromImage(Skorka.obraz("[Top]", "Image")));
  UstawPasekRamki();
  const QColor tlo = Skorka.kolor("[Background]", "Color");
  for (int n = 1; n <= 17; ++n)
    if (auto* t = Kontrolka<QLabel>(QString("tlo%1").arg(n))) {
      bezArkusza(*t);
      // Both colours are the skin background, so any text on these labels blends into it.
      ustawKolory(*t, QPalette::Window, QPalette::WindowText, {tlo, tlo});
      t->setAutoFillBackground(true);
    }
  // A missing member is passed over: painting never stops the program or asks anything.
  for (const RodzinaKontrolek& r : RodzinyKontrolek()) {
    // One palette set is built per family and shared by every member, so a family with many
    // members costs a single build.
    const WygladRodziny wyglad = wygladRodziny(r, Kolory(Skorka, r.klucze));
    for (int n = 1; n <= r.ile; ++n)
      if (auto* w = Kontrolka<QWidget>(platform::naQString(r.prefiks) + QString::number(n)))
        zastosujDoKontrolki(*w, r, wyglad);
  }
  for (QListWidget* lista : {RejestrLista, UslugiLista}) {
    ustawKolory(*lista, QPalette::Base, QPalette::Text, Kolory(Skorka, KluczeElementu("[List]", false)));
    platform::rysujElementy(*lista, koloryElementow("[List]"));
  }
  for (int n = 1; n <= 5; ++n)
    if (auto* s = Kontrolka<platform::SiatkaTekstowa>(QString("StringGrid%1").arg(n)))
      rysujSiatke(*s, rodzajSiatki(n));
  // A single painter, built from the skin's button look, is shared by all the image buttons.
  const auto malarz = platform::malarzPrzyciskow(Skorka.wygladPrzyciskow());
  for (int n = 1; n <= kPrzyciskow; ++n)
    if (auto* p = Kontrolka<platform::PrzyciskObrazkowy>(QString("Image%1").arg(n))) p->ustawMalarza(malarz);
  // Every button is reset to its rest state before the no-rights overrides below.
  RysujPrzycisk(1, kPrzyciskow, 1);
  PokazZnak(RejestrAlert, element_.ikona);
  PokazZnak(UslugiAlert, znakUslugi_);
  // The services list fills only with administrator rights.
  const bool prawa = UslugiLista->count() > 0;
  // The loop indexes three labels, so ZnakiStartu must return no more than three keys.
  const auto znaki = ZnakiStartu(prawa, g_PodejrzaneProcesy, g_WiekBazy, g_NieznaneElementy);
  QLabel* alerty[] = {Alert1, Alert2, Alert3};
  for (std::size_t i = 0; i < znaki.size(); ++i)
    alerty[i]->setPixmap(QPixmap::fromImage(Skorka.obraz("[Sign]", znaki[i])));
  if (!prawa) {
    // Without rights, buttons 3–6 and 84–85 are drawn in state 3.
    RysujPrzycisk(3, 6, 3);
    RysujPrzycisk(84, 85, 3);
  }
  QPalette miernik = Gauge1->palette();
  miernik.setColor(QPalette::Highlight, Skorka.kolor("[ProgressBar]", "Color"));
  Gauge1->setPalette(miernik);
}

void TForm1::UstawPasekRamki() {
  // The strip is placed 4 pixels right of and 70 above the page area's corner, and it is also
  // given the page area's geometry.
  if (ramka_)
    ramka_->ustawPasek(Skorka.obraz("[Top]", "Image"), QPoint(OknoGlowne->x() + 4, OknoGlowne->y() - 70),
                       OknoGlowne->geometry());
}

void TForm1::PokazZnak(QLabel* gdzie, narzedzia::Ikona ikona) {
  gdzie->setPixmap(QPixmap::fromImage(Skorka.obraz("[Sign]", kluczZnaku(ikona))));
}

Bramki TForm1::bramki() const {
  // Gathers the access flags, the current registry element's and service's button flags, and the
  // cleaning and report flags for StanSpoczynku and the hover rules.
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
    if (auto* p = Kontrolka<platform::PrzyciskObrazkowy>(QString("Image%1").arg(n)))
      p->ustawStan(stan == 1 ? StanSpoczynku(n, b) : stan);
}

void TForm1::Memo4MouseMove() {
  // This restores buttons left lit by a hover, then collapses text selections on whichever of the
  // four pages is showing.
  for (const auto [n, s] : ::NiepodswietlonyPrzycisk(bramki())) RysujPrzycisk(n, n, s);
  const QWidget* strona = OknoGlowne->currentWidget();
  if (strona == ORejestr) platform::zwinZaznaczenie({Memo4, Memo3, Edit5});
  if (strona == OUslugi) platform::zwinZaznaczenie({Memo7, Memo6});
  if (strona == OKreatory) platform::zwinZaznaczenie({Memo10});
  if (strona == OInfoVK) platform::zwinZaznaczenie({Memo2});
}

void TForm1::FormCreate() {
  platform::ustawRegionOkna(*this);
  // The frame is created only once, even if FormCreate runs again.
  if (!ramka_) ramka_ = new platform::RamkaOkna(*this);
  UstawPasekRamki();
  new platform::PrzesuwanieOkna(*Tytul);
  auto* zwijanie = new platform::ZwijanieZaznaczenia([this] { Memo4MouseMove(); }, this);
  // Moving the mouse over these memos ends up in Memo4MouseMove through ZwijanieZaznaczenia.
  for (QWidget* memo : {Memo4, Memo7, Memo9, Memo10, Memo14}) zwijanie->obserwuj(*memo);
}

void TForm1::FormPaint() {
  if (ramka_) ramka_->update();
}

void TForm1::PolaczPodswietlenie() {
  for (int n = 1; n <= kPrzyciskow; ++n) {
    auto* p = Kontrolka<platform::PrzyciskObrazkowy>(QString("Image%1").arg(n));
    if (!p) continue;
    // On hover, PodswietlonyPrzycisk lists the buttons and states to draw for button n, checked
    // against the current gates.
    connect(p, &platform::PrzyciskObrazkowy::najechano, this, [this, n] {
      for (const auto [m, s] : ::PodswietlonyPrzycisk(n, bramki())) RysujPrzycisk(m, m, s);
    });
    connect(p, &platform::PrzyciskObrazkowy::opuszczono, this, [this] {
      // On leave, the unlit states are redrawn and the frame repainted.
      for (const auto [m, s] : ::NiepodswietlonyPrzycisk(bramki())) RysujPrzycisk(m, m, s);
      FormPaint();
    });
  }
}
