// TForm1: the service wizards page.
#include <QComboBox>
#include <QHeaderView>
#include <QPlainTextEdit>

#include "app/core/Globalne.h"
#include "app/shell/Okno1.h"
#include "platform/gui/SiatkaTekstowa.h"
#include "platform/gui/TekstQt.h"

namespace {

// Combo indexes 1 and 2 map onto the FiltrKreatora values of the same number. Index 0, and -1 when
// the combo is empty, give Wszystkie.
narzedzia::FiltrKreatora filtr(int indeks) {
  return indeks == 1 || indeks == 2 ? narzedzia::FiltrKreatora(indeks) : narzedzia::FiltrKreatora::Wszystkie;
}

// Blank cells hold " ", as the grid's rows always did.
void pokazWiersze(platform::SiatkaTekstowa& siatka, const std::vector<narzedzia::WierszKreatora>& wiersze) {
  // Row 0 is the header and is never written. The count comes from WierszeSiatkiKreatora and may
  // exceed wiersze.size()+1. For example, 3 rows and a count of 6 fill rows 1–3 and blank rows
  // 4–5.
  siatka.UstawRowCount(narzedzia::WierszeSiatkiKreatora(wiersze));
  for (int r = 1; r < siatka.RowCount(); ++r)
    for (std::size_t k = 0; k < 4; ++k)
      siatka.UstawCells(int(k), r,
                        std::size_t(r) <= wiersze.size() ? wiersze[std::size_t(r) - 1].komorki[k] : " ");
}

}  // namespace

// The steps run in order: the description is shown, the kind is stored, row heights are reset, the
// grid scrolls up, and only then is it refilled.
void TForm1::WybierzKreator(narzedzia::RodzajKreatora rodzaj) {
  Memo9->setPlainText(platform::naQString(narzedzia::OpisKreatora(rodzaj)));
  // The kind is stored as an int, so WypelnijKreator and KreatoryZatwierdzClick read the same kind
  // back.
  g_RodzajKreatora = int(rodzaj);
  for (int w = 0; w < StringGrid2->rowCount(); ++w)
    StringGrid2->setRowHeight(w, StringGrid2->DefaultRowHeight());
  StringGrid2->scrollToTop();
  WypelnijKreator();
}

void TForm1::KreatoryUslugiDomyslneClick() { WybierzKreator(narzedzia::RodzajKreatora::Domyslne); }
void TForm1::KreatoryUslugiZalecaneClick() { WybierzKreator(narzedzia::RodzajKreatora::Zalecane); }
void TForm1::KreatoryWylaczsiecClick() { WybierzKreator(narzedzia::RodzajKreatora::BezSieci); }
void TForm1::KreatoryWlaczsiecClick() { WybierzKreator(narzedzia::RodzajKreatora::ZSiecia); }

void TForm1::WypelnijKreator() {
  // kreator_ holds the rows that StringGrid2DblClick flips and KreatoryZatwierdzClick applies. A
  // refill drops any flips not yet applied.
  kreator_ = narzedzia::WypelnijKreator(*g_BazaDanych, *maszyna_, g_WersjaSystemu,
                                        narzedzia::RodzajKreatora(g_RodzajKreatora),
                                        filtr(ComboBox7->currentIndex()));
  pokazWiersze(*StringGrid2, kreator_);
}

void TForm1::ComboBox7Change() { WypelnijKreator(); }

void TForm1::WybierzPierwszyFiltrKreatora() { ComboBox7->setCurrentIndex(0); }

// Only the current row flips: a double click or "Zmień ustawienie" acts on the row chosen.
void TForm1::StringGrid2DblClick() {
  const int r = StringGrid2->Row();
  // Grid row r maps to kreator_[r-1]. The header and blank padding rows fall outside and are
  // ignored.
  if (r < 1 || r > int(kreator_.size())) return;
  auto& wiersz = kreator_[std::size_t(r) - 1];
  narzedzia::PrzelaczWierszKreatora(wiersz);
  // Only column 3 of the chosen row is rewritten. The other cells keep their text.
  StringGrid2->UstawCells(3, r, wiersz.komorki[3]);
}

void TForm1::KreatoryZatwierdzClick() {
  const auto rodzaj = narzedzia::RodzajKreatora(g_RodzajKreatora);
  const auto w = narzedzia::ZastosujKreator(*g_BazaDanych, *maszyna_, g_WersjaSystemu, rodzaj,
                                            filtr(ComboBox7->currentIndex()), kreator_, OpcjeStron(),
                                            TerazDoHistorii, ZapisDoHistorii());
  // When nothing was applied, kreator_ and the grid keep the user's flipped rows.
  if (!w.zastosowano) return;
  kreator_ = w.wiersze;
  pokazWiersze(*StringGrid2, kreator_);
}

void TForm1::KreatoryPokazOpis2Click() {
  // This acts only while the wizards page is showing.
  if (OknoGlowne->currentWidget() == OKreatory) UslugiListaClick();
}
