// The skin on the started program's controls, probed in their pixels; the start page's signs;
// and screenshots of the skinned start, registry and wizard pages.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <filesystem>

#include "app/core/Globalne.h"
#include "app/shell/Okno1.h"
#include "app/skorki/Skorki.h"
#include "platform/gui/Aplikacja.h"
#include "platform/gui/PrzyciskObrazkowy.h"
#include "platform/gui/SiatkaTekstowa.h"
#include "platform/gui/TekstQt.h"
#include "support/Piksele.h"
#include "support/ProgramWFolderze.h"

namespace {

namespace fs = std::filesystem;

// Every colour of the probe skin differs from the others and from the built-in ones.
constexpr const char* kSkorkaProby =
    "; Plik konfiguracyjny skórki dla programu Velkord\r\n"
    "[Text]\r\nBackground color = 0x203040\r\nText color = 0xF0E0D0\r\nTransparent = 0\r\n"
    "[Memo]\r\nBackground color = 0x102030\r\nText color = 0xE0F0C0\r\n"
    "[List]\r\nBackground color = 0x304050\r\nText color = 0xD0D0F0\r\n"
    "Background active color = 0xA02060\r\nText active color = 0x10FF10\r\n"
    "[Table]\r\nStandart background color = 0x405060\r\nStandart text color = 0xC0C0F0\r\n"
    "Fixed background color = 0x506070\r\nFixed text color = 0xFFF0A0\r\n"
    "True background color = 0x20A020\r\nTrue text color = 0x000010\r\n"
    "Highlight background color = 0x602080\r\nHighlight text color = 0xF0F0F0\r\n"
    "Highlight True background color = 0x108010\r\n"
    "High danger background color = 0xB01010\r\nAverage danger background color = 0xB0B010\r\n"
    "Unknown background color = 0x808090\r\n"
    "[CheckBox]\r\nBackground color = 0x70A0D0\r\nText color = 0x00FFC0\r\n"
    "[RadioButton]\r\nBackground color = 0xD07030\r\nText color = 0x3000F0\r\n"
    "[ComboBox]\r\nBackground color = 0x60D060\r\nText color = 0x900090\r\n"
    "[Edit]\r\nBackground color = 0xC0A0E0\r\nText color = 0x003060\r\n"
    "[GroupBox]\r\nBackground color = 0x9090C0\r\nText color = 0xF0F000\r\n";

QColor rgb(unsigned v) { return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); }

using test::maKolor;
using test::zrzut;

// The fill of a grid cell, sampled right of its (short) text.
QColor komorka(platform::SiatkaTekstowa& s, int wiersz, int kolumna) {
  s.scrollToItem(s.item(wiersz - 1, kolumna));
  const QImage obraz = zrzut(*s.viewport());
  const QRect r = s.visualRect(s.model()->index(wiersz - 1, kolumna));
  return obraz.pixelColor(r.right() - 2, r.center().y());
}

int wierszZ(const platform::SiatkaTekstowa& s, int kolumna, std::string_view tekst) {
  for (int w = 1; w < s.RowCount(); ++w)
    if (s.Cells(kolumna, w) == tekst) return w;
  return 0;
}

bool tenSamObraz(const QLabel* l, std::string_view znak) {
  return l->pixmap().toImage().convertToFormat(QImage::Format_RGB32) ==
         Skorka.obraz("[Sign]", znak).convertToFormat(QImage::Format_RGB32);
}

struct SkorkaKontrolek : test::ProgramWFolderze {
  void TearDown() override {
    Skorka = RekordSkorki();
    g_PlikSkorki = "Standart.ini";
    g_PodejrzaneProcesy = g_NieznaneElementy = 0;
  }
  // The shown window with the loud test skin in force.
  void wSkorceProby(TForm1& okno) {
    f.zapisz("Skins/Proba.ini", kSkorkaProby);
    okno.show();
    okno.FormCreate();
    g_PlikSkorki = "Proba.ini";
    okno.WczytajSkorke();
  }
  static void pokaz(TForm1& okno, QWidget* strona) {
    okno.OknoGlowne->setCurrentWidget(strona);
    QApplication::processEvents();
  }
};

TEST_F(SkorkaKontrolek, KoloryZeSkorkiNaKontrolkach) {
  TForm1 okno;
  wSkorceProby(okno);

  // A label: its fill and its text.
  pokaz(okno, okno.ORejestr);
  QLabel* etykieta = nullptr;
  for (QLabel* l : okno.ORejestr->findChildren<QLabel*>())
    if (l->objectName().startsWith("Label") && !l->text().isEmpty()) etykieta = l;
  ASSERT_NE(etykieta, nullptr);
  const QImage napis = zrzut(*etykieta);
  EXPECT_EQ(napis.pixelColor(napis.width() - 1, napis.height() - 1), rgb(0x203040));
  EXPECT_TRUE(maKolor(napis, napis.rect(), rgb(0xF0E0D0)));

  // The description memo, filled by picking a registry item.
  QListWidget* lista = okno.RejestrLista;
  ASSERT_GE(lista->count(), 3);
  lista->setCurrentRow(1);
  emit lista->itemClicked(lista->item(1));
  ASSERT_FALSE(okno.Memo4->toPlainText().isEmpty());
  const QImage memo = zrzut(*okno.Memo4->viewport());
  EXPECT_EQ(memo.pixelColor(memo.width() - 3, memo.height() - 3), rgb(0x102030));
  EXPECT_TRUE(maKolor(memo, memo.rect(), rgb(0xE0F0C0)));

  // List items: the selected one in the active colours, the others in the normal ones.
  const QImage elementy = zrzut(*lista->viewport());
  for (int w : {0, 1, 2}) {
    const QRect r = lista->visualItemRect(lista->item(w));
    const bool z = w == 1;
    EXPECT_EQ(elementy.pixelColor(std::min(r.right(), elementy.width() - 1) - 2, r.center().y()),
              rgb(z ? 0xA02060 : 0x304050))
        << w;
    EXPECT_TRUE(maKolor(elementy, r, rgb(z ? 0x10FF10 : 0xD0D0F0))) << w;
  }

  // The wizard grid: header, an ordinary row, a row marked "Tak", both selected and not.
  emit okno.Image47->clicked();
  pokaz(okno, okno.OKreatory);
  emit okno.Image52->clicked();  // the recommended wizard marks rows for change
  platform::SiatkaTekstowa& kreator = *okno.StringGrid2;
  const int tak = wierszZ(kreator, 3, "Tak"), nie = wierszZ(kreator, 3, "Nie");
  ASSERT_GT(tak, 0);
  ASSERT_GT(nie, 0);
  const QImage naglowek = zrzut(*kreator.horizontalHeader()->viewport());
  EXPECT_EQ(naglowek.pixelColor(kreator.columnViewportPosition(3) + 60, naglowek.height() / 2),
            rgb(0x506070));
  EXPECT_TRUE(maKolor(naglowek, naglowek.rect(), rgb(0xFFF0A0)));
  kreator.clearSelection();
  kreator.setCurrentItem(nullptr);
  EXPECT_EQ(komorka(kreator, tak, 3), rgb(0x20A020));
  EXPECT_EQ(komorka(kreator, nie, 3), rgb(0x405060));
  kreator.UstawRow(tak);
  EXPECT_EQ(komorka(kreator, tak, 3), rgb(0x108010));
  kreator.UstawRow(nie);
  EXPECT_EQ(komorka(kreator, nie, 3), rgb(0x602080));
  EXPECT_EQ(komorka(kreator, tak, 3), rgb(0x20A020));

  // The process grid: threat bands, and no description over any threat.
  platform::SiatkaTekstowa& procesy = *okno.StringGrid3;
  pokaz(okno, okno.OProcesy);
  procesy.UstawRowCount(5);
  const struct {
    const char* prog;
    const char* opis;
    unsigned tlo;
  } wiersze[] = {{"9", "Opis", 0xB01010},
                 {"5", "Opis", 0xB0B010},
                 {"9", "Brak opisu", 0x808090},
                 {"1", "Opis", 0x405060}};
  for (int w = 1; w <= 4; ++w) {
    procesy.UstawCells(0, w, "p.exe");
    procesy.UstawCells(2, w, wiersze[w - 1].prog);
    procesy.UstawCells(5, w, wiersze[w - 1].opis);
  }
  procesy.clearSelection();
  procesy.setCurrentItem(nullptr);
  for (int w = 1; w <= 4; ++w) EXPECT_EQ(komorka(procesy, w, 0), rgb(wiersze[w - 1].tlo)) << w;
}

// Check boxes, radio buttons, combo boxes, edit fields and group boxes of the shown pages in
// the skin's colours: their fill (away from the text) and their text.
TEST_F(SkorkaKontrolek, PolaWyboruListyIRamkiWKolorachSkorki) {
  TForm1 okno;
  wSkorceProby(okno);
  const auto sprawdz = [&](QWidget* strona, QWidget* w, unsigned tlo, unsigned tekst) {
    SCOPED_TRACE(w->objectName().toStdString());
    pokaz(okno, strona);
    ASSERT_TRUE(w->isVisible());
    const QImage obraz = zrzut(*w);
    EXPECT_EQ(obraz.pixelColor(obraz.width() - 6, obraz.height() / 2), rgb(tlo));
    // Thin glyphs may have no pixel of exactly the pen's colour.
    bool blisko = false;
    for (int y = 0; y < obraz.height() && !blisko; ++y)
      for (int x = 0; x < obraz.width() && !blisko; ++x) {
        const QColor c = obraz.pixelColor(x, y), t = rgb(tekst);
        blisko =
            std::abs(c.red() - t.red()) + std::abs(c.green() - t.green()) + std::abs(c.blue() - t.blue()) <
            60;
      }
    EXPECT_TRUE(blisko);
  };
  for (QCheckBox* c : {okno.CheckBox2, okno.CheckBox3, okno.CheckBox4})
    sprawdz(okno.OOpcje, c, 0x70A0D0, 0x00FFC0);
  for (QCheckBox* c : {okno.NarzedziaSciezka1, okno.NarzedziaSciezka2, okno.NarzedziaSciezka7})
    sprawdz(okno.OCzyszczenie, c, 0x70A0D0, 0x00FFC0);
  for (QRadioButton* r : {okno.RadioButton1, okno.RadioButton2, okno.RadioButton3})
    sprawdz(okno.OProcesy, r, 0xD07030, 0x3000F0);
  okno.ComboBox4->clearFocus();
  sprawdz(okno.OOpcje, okno.ComboBox4, 0x60D060, 0x900090);
  emit okno.Image67->clicked();
  okno.Edit2->setText("Jan");
  okno.Edit2->clearFocus();
  sprawdz(okno.ORaport, okno.Edit2, 0xC0A0E0, 0x003060);
  sprawdz(okno.ORaport, okno.CheckBox1, 0x70A0D0, 0x00FFC0);
  for (QGroupBox* g : okno.OOpcje->findChildren<QGroupBox*>())
    if (g->objectName().startsWith("GroupBox")) sprawdz(okno.OOpcje, g, 0x9090C0, 0xF0F000);
}

// Windows 2000 has no prefetch folder: its option is unticked, disabled and looks it.
TEST_F(SkorkaKontrolek, WylaczonaOpcjaPrefetchWygladaNaWylaczona) {
  f.ustawMaszyne("5.0", true);
  TForm1 okno;
  okno.show();
  okno.FormCreate();
  emit okno.Image5->clicked();
  emit okno.Image46->clicked();
  ASSERT_EQ(okno.OknoGlowne->currentWidget(), okno.OCzyszczenie);
  ASSERT_FALSE(okno.NarzedziaSciezka2->isEnabled());
  const QImage wylaczona = zrzut(*okno.NarzedziaSciezka2), wlaczona = zrzut(*okno.NarzedziaSciezka3);
  const QRect tekst(22, 0, 200, wylaczona.height());
  EXPECT_TRUE(maKolor(wlaczona, tekst, rgb(0x000000)));
  EXPECT_FALSE(maKolor(wylaczona, tekst, rgb(0x000000)));
  EXPECT_TRUE(maKolor(wylaczona, tekst, rgb(0x707070)));  // halfway from black to E1E1E1
}

// What the shown window holds, not a fresh render: a stale paint stays in it.
QImage naEkranie(QWidget& okno) {
  for (int i = 0; i < 4; ++i) QApplication::processEvents();
  return okno.screen()->grabWindow(okno.winId()).toImage();
}

// The fill of a wizard-grid cell in the shown window.
QColor komorkaNaEkranie(TForm1& okno, int wiersz, int kolumna) {
  platform::SiatkaTekstowa& s = *okno.StringGrid2;
  const QRect r = s.visualRect(s.model()->index(wiersz - 1, kolumna));
  const QPoint p = s.viewport()->mapTo(&okno, QPoint(r.right() - 2, r.center().y()));
  return naEkranie(okno).pixelColor(p);
}

// Flipping a row's mark or applying the wizard repaints the rows whole, in the window itself.
TEST_F(SkorkaKontrolek, KreatorPrzemalowujeZmienioneWiersze) {
  TForm1 okno;
  okno.show();
  okno.FormCreate();
  emit okno.Image5->clicked();
  emit okno.Image47->clicked();
  emit okno.Image52->clicked();
  platform::SiatkaTekstowa& s = *okno.StringGrid2;
  const int tak = wierszZ(s, 3, "Tak");
  ASSERT_GT(tak, 0);
  s.UstawRow(tak);
  s.scrollToItem(s.item(tak - 1, 0));
  const QColor zaznaczonyTak = rgb(0x66AA33), zaznaczony = rgb(0x777777), tak_ = rgb(0x99FF55);
  EXPECT_EQ(komorkaNaEkranie(okno, tak, 0), zaznaczonyTak);
  emit okno.Image55->clicked();  // "Zmień ustawienie"
  ASSERT_EQ(s.Cells(3, tak), "Nie");
  for (int k : {0, 1, 2, 3}) EXPECT_EQ(komorkaNaEkranie(okno, tak, k), zaznaczony) << k;
  emit okno.Image55->clicked();
  ASSERT_EQ(s.Cells(3, tak), "Tak");
  EXPECT_EQ(komorkaNaEkranie(okno, tak, 0), zaznaczonyTak);

  // Applied: the refill shows every row of the wizard as "Nie", none left in the marked colours.
  dialogi.odpowiedzi = {true};
  emit okno.Image56->clicked();
  ASSERT_EQ(wierszZ(s, 3, "Tak"), 0);
  for (int w = 1; w < s.RowCount() && s.rowViewportPosition(w - 1) < s.viewport()->height(); ++w)
    for (int k : {0, 2}) {
      const QColor c = komorkaNaEkranie(okno, w, k);
      EXPECT_NE(c, zaznaczonyTak) << w << " " << k;
      EXPECT_NE(c, tak_) << w << " " << k;
    }
}

// The shipped skin shows which item is selected: in the registry and services lists and in
// an open drop-down list.
TEST_F(SkorkaKontrolek, WybranyElementWidocznyWDostarczonejSkorce) {
  TForm1 okno;
  okno.show();
  okno.FormCreate();
  const QColor wybrany = rgb(0x316AC5), bialy = rgb(0xFFFFFF);
  const auto sprawdz = [&](QAbstractItemView& widok, int zaznaczony) {
    SCOPED_TRACE(widok.objectName().toStdString());
    const QImage obraz = zrzut(*widok.viewport());
    for (int w : {zaznaczony - 1, zaznaczony, zaznaczony + 1}) {
      const QRect r = widok.visualRect(widok.model()->index(w, 0));
      const QColor c = obraz.pixelColor(std::min(r.right(), obraz.width() - 1) - 2, r.center().y());
      EXPECT_EQ(c, w == zaznaczony ? wybrany : bialy) << w;
      if (w == zaznaczony) {
        EXPECT_TRUE(maKolor(obraz, r, bialy));
      }
    }
  };
  pokaz(okno, okno.ORejestr);
  okno.RejestrLista->setCurrentRow(1);
  sprawdz(*okno.RejestrLista, 1);
  pokaz(okno, okno.OUslugi);
  okno.UslugiLista->setCurrentRow(2);
  sprawdz(*okno.UslugiLista, 2);
  pokaz(okno, okno.ORejestr);
  ASSERT_GE(okno.ComboBox1->count(), 3);
  okno.ComboBox1->setCurrentIndex(1);
  okno.ComboBox1->showPopup();
  sprawdz(*okno.ComboBox1->view(), 1);
  okno.ComboBox1->hidePopup();
}

// Long texts open at their first line, and stay there when the pointer passes over them.
TEST_F(SkorkaKontrolek, DlugieMemaOdPierwszejLinii) {
  TForm1 okno;
  okno.show();
  okno.FormCreate();
  const auto sprawdz = [&](QPlainTextEdit* memo) {
    SCOPED_TRACE(memo->objectName().toStdString());
    QApplication::processEvents();
    ASSERT_GT(memo->verticalScrollBar()->maximum(), 0) << "the text fits: nothing to scroll";
    EXPECT_EQ(memo->textCursor().position(), 0);
    EXPECT_EQ(memo->verticalScrollBar()->value(), 0);
    okno.Memo4MouseMove();
    EXPECT_EQ(memo->verticalScrollBar()->value(), 0);
  };
  emit okno.Image2->clicked();
  ASSERT_EQ(okno.OknoGlowne->currentWidget(), okno.OInfoVK);
  sprawdz(okno.Memo2);
  emit okno.Image67->clicked();
  ASSERT_EQ(okno.OknoGlowne->currentWidget(), okno.ORaport);
  okno.Memo14->resize(okno.Memo14->width(), 40);  // a short view: the description scrolls
  okno.ComboBox6Change();
  sprawdz(okno.Memo14);
}

// One font: the window, its links and Qt's own boxes all write in Liberation Sans.
TEST_F(SkorkaKontrolek, JednaCzcionka) {
  ASSERT_TRUE(platform::PrzygotujAplikacje(*qApp));
  TForm1 okno;
  okno.show();
  okno.FormCreate();
  QMessageBox pudelko;
  for (QWidget* w : std::initializer_list<QWidget*>{&okno, okno.WindowsInfo9, okno.Label116, okno.Label73,
                                                    okno.Memo2, okno.CheckBox2, &pudelko})
    EXPECT_EQ(QFontInfo(w->font()).family(), QString(platform::kCzcionkaProgramu))
        << w->objectName().toStdString();
}

TEST_F(SkorkaKontrolek, ZnakiStronyStartowejZeStanuMaszyny) {
  TForm1 okno;
  ASSERT_GT(okno.UslugiLista->count(), 0);
  g_WiekBazy = 45;
  g_PodejrzaneProcesy = 1;
  g_NieznaneElementy = 0;
  okno.ZastosujSkorke();
  EXPECT_TRUE(tenSamObraz(okno.Alert1, "Red 1"));
  EXPECT_TRUE(tenSamObraz(okno.Alert2, "Yellow"));
  EXPECT_TRUE(tenSamObraz(okno.Alert3, "Green"));
}

TEST_F(SkorkaKontrolek, BezPrawZnakiNieIPrzyciskiWylaczone) {
  f.ustawMaszyne("5.1", false);
  TForm1 okno;
  ASSERT_EQ(okno.UslugiLista->count(), 0);
  okno.ZastosujSkorke();
  for (QLabel* a : {okno.Alert1, okno.Alert2, okno.Alert3})
    EXPECT_TRUE(tenSamObraz(a, "No")) << a->objectName().toStdString();
  for (auto* p : {okno.Image3, okno.Image4, okno.Image5, okno.Image6, okno.Image84, okno.Image85})
    EXPECT_EQ(p->stan(), 3) << p->objectName().toStdString();
  EXPECT_EQ(okno.Image7->stan(), 1);
}

TEST_F(SkorkaKontrolek, ZrzutyStronWSkorceStandart) {
  TForm1 okno;
  okno.show();
  okno.FormCreate();
  const test::Zrzuty zrzuty("skorka_kontrolki");
  const auto zapisz = [&](const char* plik) {
    zrzut(okno);
    EXPECT_TRUE(zrzuty.zapisz(okno, plik)) << plik;
  };
  pokaz(okno, okno.OStart);
  zapisz("start.png");
  emit okno.Image3->clicked();
  okno.RejestrLista->setCurrentRow(3);
  emit okno.RejestrLista->itemClicked(okno.RejestrLista->item(3));
  zapisz("rejestr.png");
  emit okno.Image47->clicked();
  emit okno.Image52->clicked();
  const int tak = wierszZ(*okno.StringGrid2, 3, "Tak");
  ASSERT_GT(tak, 0);
  okno.StringGrid2->UstawRow(tak);
  okno.StringGrid2->scrollToItem(okno.StringGrid2->item(tak - 1, 0));
  zapisz("kreatory.png");
}

}  // namespace
