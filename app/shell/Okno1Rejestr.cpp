// TForm1: the registry-tweak page.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include "app/core/Globalne.h"
#include "app/shell/Okno1.h"
#include "platform/gui/Formularz.h"
#include "platform/gui/TekstQt.h"

void TForm1::WybierzPierwszaKategorieRejestru() { ComboBox1->setCurrentIndex(0); }

void TForm1::WypelnijKategorieRejestru() {
  RejestrLista->clear();
  for (const auto& k : narzedzia::KategorieRejestru(*g_BazaDanych))
    ComboBox1->addItem(platform::naQString(k));
}

void TForm1::WyswietlElementyRejestru() {
  RejestrLista->clear();
  // Each element is added to the list through dodajPoPolsku, not appended directly.
  for (const auto& n :
       narzedzia::ElementyRejestru(*g_BazaDanych, ComboBox1->currentIndex(),
                                   platform::zQString(ComboBox1->currentText()), g_WersjaSystemu))
    platform::dodajPoPolsku(*RejestrLista, platform::naQString(n));
  // The first element is selected. An empty list leaves none selected, and RejestrElementyClick
  // then gets nullopt.
  if (RejestrLista->count() > 0) RejestrLista->setCurrentRow(0);
  RejestrElementyClick();
}

void TForm1::RejestrElementyClick() {
  const QListWidgetItem* wybrany = RejestrLista->currentItem();
  // element_ is kept because bramki() reads its zatwierdzAktywny and domyslneAktywny for button
  // states, and the commit and default handlers pass it on.
  element_ = narzedzia::PokazElementRejestru(
      *g_BazaDanych, *maszyna_, g_WersjaSystemu, OpcjeStron(),
      wybrany ? std::optional(platform::zQString(wybrany->text())) : std::nullopt);
  platform::wypiszLinie(*Memo4, element_.opis);
  Memo3->setPlainText(platform::naQString(element_.kluczTekst));
  PokazZnak(RejestrAlert, element_.ikona);
  // State 1 selects the button's rest state and 3 the disabled look.
  Image41->ustawStan(element_.zatwierdzAktywny ? 1 : 3);
  Image42->ustawStan(element_.domyslneAktywny ? 1 : 3);
  ComboBox2->setEnabled(element_.zatwierdzAktywny);
  RejestrWartosc2->setEnabled(element_.zatwierdzAktywny);
  // For an element not found, the value name, the editor choice and the value all keep what the
  // previous element showed.
  if (!element_.znaleziony) return;
  Edit5->setText(platform::naQString(element_.nazwaWartosci));
  // BezZmian keeps whichever editor is currently visible.
  if (element_.edytor != narzedzia::Edytor::BezZmian) {
    const bool wybor = element_.edytor == narzedzia::Edytor::Wybor;
    ComboBox2->setHidden(!wybor);
    RejestrWartosc2->setHidden(wybor);
  }
  // The old value goes only to the editor that is visible. A value that IndeksWyboru cannot place
  // leaves the combo's index unchanged.
  if (!ComboBox2->isHidden()) {
    if (auto i = narzedzia::IndeksWyboru(element_.staraWartosc)) ComboBox2->setCurrentIndex(*i);
  } else {
    RejestrWartosc2->setText(platform::naQString(element_.staraWartosc));
  }
}

void TForm1::RejestrClick() {
  // The page opens only when g_DostepRejestr is 1.
  if (g_DostepRejestr != 1) return;
  RejestrElementyClick();
  PokazStrone(ORejestr);
}

namespace {

// An empty optional leaves both editors alone. Otherwise the value is written only to the one that
// is visible.
void doEdytora(QComboBox* wybor, QLineEdit* tekst, const std::optional<std::string>& wartosc) {
  if (!wartosc) return;
  if (!wybor->isHidden()) {
    if (auto i = narzedzia::IndeksWyboru(*wartosc)) wybor->setCurrentIndex(*i);
  } else {
    tekst->setText(platform::naQString(*wartosc));
  }
}

}  // namespace

void TForm1::RejestrZatwierdzClick() {
  // A visible combo supplies the value from its index; otherwise the text field supplies it.
  const std::string wartosc = !ComboBox2->isHidden() ? narzedzia::WartoscWyboru(ComboBox2->currentIndex())
                                                     : platform::zQString(RejestrWartosc2->text());
  const auto w = narzedzia::ZatwierdzElementRejestru(*maszyna_, element_, wartosc, OpcjeStron(),
                                                     TerazDoHistorii, ZapisDoHistorii());
  doEdytora(ComboBox2, RejestrWartosc2, w.doEdytora);
}

void TForm1::RejestrDomyslneClick() {
  using narzedzia::Edytor;
  const bool wybor = !ComboBox2->isHidden();
  const bool tekst = !RejestrWartosc2->isHidden();
  // With neither editor visible the choice is BezZmian, and the value is still read from the
  // hidden text field.
  const Edytor widoczny = wybor ? Edytor::Wybor : tekst ? Edytor::Tekst : Edytor::BezZmian;
  const std::string wartosc = wybor ? narzedzia::WartoscWyboru(ComboBox2->currentIndex())
                                    : platform::zQString(RejestrWartosc2->text());
  const auto w = narzedzia::DomyslnyElementRejestru(*maszyna_, element_, widoczny, wartosc, OpcjeStron(),
                                                    TerazDoHistorii, ZapisDoHistorii());
  doEdytora(ComboBox2, RejestrWartosc2, w.doEdytora);
}
