// TForm1: the services page.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStackedWidget>

#include "app/core/Globalne.h"
#include "app/shell/Okno1.h"
#include "platform/gui/Formularz.h"
#include "platform/gui/SiatkaTekstowa.h"
#include "platform/gui/TekstQt.h"

// The list is cleared first so that a repeat call does not duplicate names; each name from
// narzedzia::ListaUslug is converted to a QString and inserted through platform::dodajPoPolsku.
void TForm1::WypelnijListeUslug() {
  UslugiLista->clear();
  for (const auto& n : narzedzia::ListaUslug(*maszyna_))
    platform::dodajPoPolsku(*UslugiLista, platform::naQString(n));
}

void TForm1::UslugiClick() {
  // Only a g_DostepUslugi of exactly 1 opens the page; any other value ignores the click.
  if (g_DostepUslugi != 1) return;
  PokazStrone(OUslugi);
  // Right after the page shows, the details are refilled for whatever is selected.
  UslugiListaClick();
}

// On the services page the name comes from the list's current item and the description goes to
// Memo7. On the wizards page the name comes from the first column of StringGrid2's current row and
// the description goes to Memo10. On any other page the name stays empty and no memo receives the
// description.
void TForm1::UslugiListaClick() {
  using narzedzia::StronaUslugi;
  StronaUslugi strona = StronaUslugi::Uslugi;
  std::string nazwa;
  QPlainTextEdit* memoOpisu = nullptr;
  if (OknoGlowne->currentWidget() == OUslugi) {
    for (auto* m : {Memo7, Memo5, Memo6}) m->clear();
    if (const auto* w = UslugiLista->currentItem()) nazwa = platform::zQString(w->text());
    memoOpisu = Memo7;
  } else if (OknoGlowne->currentWidget() == OKreatory) {
    strona = StronaUslugi::Kreatory;
    Memo10->clear();
    nazwa = StringGrid2->Cells(0, StringGrid2->Row());
    memoOpisu = Memo10;
  }
  const auto p = narzedzia::PokazUsluge(*g_BazaDanych, *maszyna_, g_WersjaSystemu, OpcjeStron(), strona,
                                        nazwa, g_OryginalnyOpis);
  // UslugiZatwierdzClick, UslugiDomyslneClick and Image9Click act on usluga_, so this must run
  // before they do.
  usluga_ = p.stan;
  if (memoOpisu && !p.opis.empty()) platform::wypiszLinie(*memoOpisu, p.opis);
  // The missing-description note goes to Memo7 whichever page is showing.
  if (p.brakOpisu) platform::wypiszLinie(*Memo7, narzedzia::BrakOpisuUslugi());
  if (p.stan.wybrana) {
    Memo5->setPlainText(platform::naQString(p.sciezka));
    Memo6->setPlainText(platform::naQString(p.kluczTekst));
    Edit1->setText(platform::naQString(p.stanTekst));
    ComboBox3->setCurrentIndex(p.indeksStartu);
  }
  znakUslugi_ = p.ikona;
  PokazZnak(UslugiAlert, p.ikona);
  // BezZmian leaves the hint as it was; Image9Click passes this hint back to decide between
  // starting and stopping.
  if (p.przycisk != narzedzia::PrzyciskStartu::BezZmian)
    Image9->setHint(std::string(p.przycisk == narzedzia::PrzyciskStartu::Uruchom
                                    ? narzedzia::kHintUruchom
                                    : narzedzia::kHintZatrzymaj));
  // These are the rest states StanSpoczynku gives buttons 9, 43 and 44: Image44 needs both flags,
  // as MozeSwiecic's case 44 does.
  const bool zatwierdz = usluga_.zatwierdzAktywny;
  Image9->ustawStan(zatwierdz ? 1 : 3);
  Image43->ustawStan(zatwierdz ? 1 : 3);
  Image44->ustawStan(zatwierdz && usluga_.domyslneAktywny ? 1 : 3);
  ComboBox3->setEnabled(zatwierdz);
}

void TForm1::UslugiZatwierdzClick() {
  const auto w = narzedzia::ZmienStartUslugi(*maszyna_, usluga_, ComboBox3->currentIndex(), OpcjeStron(),
                                             TerazDoHistorii, ZapisDoHistorii());
  // The combo box moves only when the change reports an index.
  if (w.indeksStartu) ComboBox3->setCurrentIndex(*w.indeksStartu);
}

void TForm1::UslugiDomyslneClick() {
  int indeks = ComboBox3->currentIndex();
  const auto w = narzedzia::DomyslnyStartUslugi(*maszyna_, usluga_, OpcjeStron(), TerazDoHistorii, indeks,
                                                ZapisDoHistorii());
  // When no index comes back, the selection made before the call is kept.
  ComboBox3->setCurrentIndex(w.indeksStartu.value_or(indeks));
}

void TForm1::Image9Click() {
  const auto w = narzedzia::UruchomLubZatrzymajUsluge(*maszyna_, usluga_, Image9->hint());
  // Nic means nothing was done, so the status text and hint stay as they are.
  if (w.wynik == narzedzia::SterowanieUslugi::Nic) return;
  Edit1->setText(platform::naQString(w.stanTekst));
  if (w.przycisk == narzedzia::PrzyciskStartu::BezZmian) return;
  Image9->setHint(std::string(w.przycisk == narzedzia::PrzyciskStartu::Uruchom ? narzedzia::kHintUruchom
                                                                               : narzedzia::kHintZatrzymaj));
  RysujPrzycisk(9, 9, 2);
}

void TForm1::UslugiOpisWindowsClick() {
  std::string hint;
  // PrzelaczOpisUslugi flips which description is shown and fills hint through the reference; the
  // re-show then prints the description that matches the new setting.
  g_OryginalnyOpis = narzedzia::PrzelaczOpisUslugi(g_OryginalnyOpis, hint);
  Image10->setHint(hint);
  RysujPrzycisk(10, 10, 2);
  UslugiListaClick();
}
