// Owner-drawn list items, combo faces and grid cells, probed in their pixels offscreen.
#include "platform/gui/MalarzKontrolek.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>

#include "platform/gui/SiatkaTekstowa.h"
#include "support/Piksele.h"

namespace {

using platform::KoloryRysowania;

// Colours chosen far apart, so a sampled pixel points to one source: the normal pair, the selected
// pair, or the header.
const QColor kTlo(10, 120, 200), kTekst(250, 250, 0), kAktywneTlo(200, 30, 30), kAktywnyTekst(0, 0, 90);
const QColor kNaglowek(90, 90, 90);

// The colour source for the tests: the selected pair when the item is selected, the normal pair
// otherwise.
KoloryRysowania wedlugZaznaczenia(bool z) {
  return z ? KoloryRysowania{kAktywneTlo, kAktywnyTekst} : KoloryRysowania{kTlo, kTekst};
}

using test::maKolor;
using test::zrzut;

TEST(MalarzKontrolek, ListItemInSelectionColours) {
  QListWidget lista;
  lista.resize(200, 120);
  lista.addItems({"pierwszy", "drugi", "trzeci"});
  platform::rysujElementy(lista, wedlugZaznaczenia);
  lista.setCurrentRow(1);
  lista.show();
  const QImage obraz = zrzut(*lista.viewport());
  // Each row is sampled three pixels in from its right edge at mid-height, clear of the short
  // left-hand text, so the pixel shows the background. The text colour is looked for anywhere in
  // the row.
  for (int wiersz : {0, 1, 2}) {
    const QRect r = lista.visualItemRect(lista.item(wiersz));
    const bool z = wiersz == 1;
    EXPECT_EQ(obraz.pixelColor(r.right() - 3, r.center().y()), z ? kAktywneTlo : kTlo) << wiersz;
    EXPECT_TRUE(maKolor(obraz, r, z ? kAktywnyTekst : kTekst)) << wiersz;
  }
}

TEST(MalarzKontrolek, DropDownListFaceAndItsItems) {
  QComboBox lista;
  lista.resize(180, 22);
  lista.addItems({"jeden", "dwa"});
  platform::rysujListeRozwijana(lista, wedlugZaznaczenia);
  // With no focus, the face is first captured in its unfocused state.
  lista.setFocusPolicy(Qt::NoFocus);
  lista.show();
  const QImage twarz = zrzut(lista);
  EXPECT_EQ(twarz.pixelColor(60, 11), kTlo);
  EXPECT_TRUE(maKolor(twarz, QRect(2, 2, 60, 18), kTekst));
  // With the focus the face shows the active colours, as a selected item.
  lista.setFocusPolicy(Qt::StrongFocus);
  lista.activateWindow();
  lista.setFocus();
  // The active-colour check below only means something if focus really arrived.
  ASSERT_TRUE(lista.hasFocus());
  EXPECT_EQ(zrzut(lista).pixelColor(60, 11), kAktywneTlo);
  // The drop-down list paints its items from the same source; the current one is selected.
  lista.showPopup();
  QAbstractItemView* widok = lista.view();
  const QImage elementy = zrzut(*widok->viewport());
  const QRect pierwszy = widok->visualRect(widok->model()->index(0, 0));
  const QRect drugi = widok->visualRect(widok->model()->index(1, 0));
  EXPECT_EQ(elementy.pixelColor(pierwszy.right() - 3, pierwszy.center().y()), kAktywneTlo);
  EXPECT_EQ(elementy.pixelColor(drugi.right() - 3, drugi.center().y()), kTlo);
  lista.hidePopup();
}

// Grid row 0 holds the captions "Nazwa" and "Opis", and rows 1 to 3 hold "krotko" in column 0, so
// model row n is grid row n+1.
struct PaintedGrid : ::testing::Test {
  platform::SiatkaTekstowa s;
  void SetUp() override {
    s.resize(400, 200);
    s.UstawColCount(2);
    s.UstawColWidths(0, 120);
    s.UstawColWidths(1, 200);
    s.UstawRowCount(4);
    s.UstawCells(0, 0, "Nazwa");
    s.UstawCells(1, 0, "Opis");
    for (int w = 1; w <= 3; ++w) s.UstawCells(0, w, "krotko");
    platform::rysujKomorki(
        s,
        [](const platform::SiatkaTekstowa&, int, int wiersz, bool z) {
          // Grid row 2 is always green on black, whatever the selection; every other row follows
          // the selection.
          return wiersz == 2 ? KoloryRysowania{Qt::green, Qt::black} : wedlugZaznaczenia(z);
        },
        [] {
          return KoloryRysowania{kNaglowek, Qt::white};
        },
        [](int wysokosc, int potrzeba, int domyslna) {
          return potrzeba + 2 > wysokosc
                     ? platform::Dopasowanie{potrzeba + 8, true}
                     : platform::Dopasowanie{
                           wysokosc > domyslna && potrzeba + 2 <= domyslna ? domyslna : wysokosc, false};
        });
    s.show();
  }
};

// With grid row 3 current, row 1 must show the normal background, row 2 the source's green despite
// the selection rule, and row 3 the active background.
TEST_F(PaintedGrid, CellsAndHeaderInTheSourcesColours) {
  s.UstawRow(3);
  const QImage obszar = zrzut(*s.viewport());
  const auto probka = [&](int wiersz, int kolumna) {
    const QRect r = s.visualRect(s.model()->index(wiersz - 1, kolumna));
    return obszar.pixelColor(r.right() - 2, r.center().y());
  };
  EXPECT_EQ(probka(1, 1), kTlo);
  EXPECT_EQ(probka(2, 0), QColor(Qt::green));
  EXPECT_EQ(probka(3, 1), kAktywneTlo);
  const QImage naglowek = zrzut(*s.horizontalHeader()->viewport());
  // x=100 lies in the 120-wide first column past its short caption, and the white text must show
  // within the first 60 pixels.
  EXPECT_EQ(naglowek.pixelColor(100, naglowek.height() / 2), kNaglowek);
  EXPECT_TRUE(maKolor(naglowek, QRect(0, 0, 60, naglowek.height()), Qt::white));
}

TEST_F(PaintedGrid, RowGrowsForTheTallestTextAndShrinksBackWhenItIsShortened) {
  const int domyslna = s.DefaultRowHeight();
  const QString dlugi = "Bardzo długi opis, który nie mieści się w jednym wierszu tej wąskiej kolumny tabeli";
  const QString sredni = "Opis na dwa wiersze w wąskiej kolumnie";
  // The column is narrowed to 90 so the medium text also wraps.
  s.setColumnWidth(0, 90);
  s.item(0, 0)->setText(sredni);
  s.setItem(0, 1, new QTableWidgetItem(dlugi));
  // Each capture forces a paint, and the row heights are expected to be adjusted as the cells
  // paint.
  zrzut(s);
  // The row must fit the taller of its two cells, each measured at its own column width.
  const int potrzeba =
      std::max(platform::wysokoscTekstu(s, dlugi, 200), platform::wysokoscTekstu(s, sredni, 90));
  // This guarantees the growing branch; if it already fit, the check below would prove nothing.
  ASSERT_GT(potrzeba + 2, domyslna);
  // Both cells of the row paint; the row settles on the taller text and stays there.
  EXPECT_EQ(s.rowHeight(0), potrzeba + 8);
  zrzut(s);
  // On the second paint needed+2 is still at most the height needed+8, and the row is above the
  // default with a text that does not fit it, so the height is kept.
  EXPECT_EQ(s.rowHeight(0), potrzeba + 8);
  EXPECT_EQ(s.rowHeight(1), domyslna);

  s.item(0, 0)->setText("a");
  s.item(0, 1)->setText("b");
  zrzut(s);
  // With one-letter texts, needed+2 fits the default, so the shrink branch returns the row to the
  // default height.
  EXPECT_EQ(s.rowHeight(0), domyslna);
}

}  // namespace
