/*
 * Checks the button skin painter and the window helpers around it. A hint string "caption,x,y," is
 * split into a caption and its offsets, and a bitmap button is painted with the bitmap picked by
 * its state and width and the caption in that state's colour. Also covered: a skinless fallback, a
 * dark outline for a lit caption on a light bitmap, and a window frame that stays over later
 * children. The remaining tests cover dragging a window by its title and collapsing text
 * selections. Each paint check renders the widget onto a white image and samples pixels chosen so
 * each colour can come from one source only.
 */
#include "platform/gui/MalarzPrzyciskow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include "platform/gui/PrzyciskObrazkowy.h"
#include "support/Piksele.h"

namespace {

using platform::Podpowiedz;
using platform::RozbierzPodpowiedz;

TEST(RozbierzPodpowiedz, CaptionAndOffsetsComeFromTheHint) {
  struct Przypadek {
    const char* hint;
    const char* podpis;
    int x, y;
  };
  // The caption is the text before the first comma. Each offset takes the leading digits of its
  // field, with an optional sign and skipped leading space. A field with no digits, an
  // out-of-range number or a missing comma gives 0.
  const Przypadek przypadki[] = {
      {"Rozpocznij,13,2,", "Rozpocznij", 13, 2},
      {"Zatwierdź,15,2,", "Zatwierdź", 15, 2},
      {"Pokaż opis z bazy Velkord,18,2,", "Pokaż opis z bazy Velkord", 18, 2},
      {",5,6,", "", 5, 6},
      {"a,-3,4,", "a", -3, 4},
      {"a,7px,2,", "a", 7, 2},  // leading digits
      {"a, 5,2,", "a", 5, 2},
      {"a,abc,2,", "a", 0, 2},  // no digits
      {"a,,,", "a", 0, 0},
      {"a,12", "a", 12, 0},  // commas missing
      {"bez przecinkow", "bez przecinkow", 0, 0},
      {"", "", 0, 0},
      {"a,99999999999999999999,3,", "a", 0, 3},
  };
  for (const auto& p : przypadki) {
    const Podpowiedz w = RozbierzPodpowiedz(p.hint);
    EXPECT_EQ(w.podpis, p.podpis) << p.hint;
    EXPECT_EQ(w.x, p.x) << p.hint;
    EXPECT_EQ(w.y, p.y) << p.hint;
  }
}

// An explicit "+" is an optional sign like "-".
TEST(RozbierzPodpowiedz, PlusSignIsASign) { EXPECT_EQ(RozbierzPodpowiedz("a,+5,2,").x, 5); }

// Solid bitmaps, one colour per state and width, with the transparent key at the corners.
platform::WygladPrzyciskow wyglad(bool przezroczyste) {
  // Each state s (0 to 2) and width index i (0 to 3) gets its own fill colour (40s+10i, 100, 200),
  // so one pixel shows which bitmap was drawn; state 3 at index 2 gives (100, 100, 200).
  platform::WygladPrzyciskow w;
  w.przezroczyste = przezroczyste;
  // One caption colour per state, indexed by state minus one.
  w.koloryPodpisu = {QColor(0, 0, 0), QColor(255, 255, 0), QColor(128, 128, 128)};
  for (int s = 0; s < 3; ++s)
    for (std::size_t i = 0; i < 4; ++i) {
      QImage obraz(platform::kSzerokosciPrzyciskow[i], 20, QImage::Format_RGB32);
      obraz.fill(QColor(40 * s + 10 * int(i), 100, 200));
      for (QPoint p :
           {QPoint(0, 0), QPoint(obraz.width() - 1, 0), QPoint(0, 19), QPoint(obraz.width() - 1, 19)})
        obraz.setPixelColor(p, Qt::magenta);
      // With transparency on, the test expects the magenta corners to show the parent's background
      // instead.
      w.obrazy[s][i] = przezroczyste ? platform::zPrzezroczystoscia(obraz) : obraz;
    }
  return w;
}

using test::maKolor;

// Painted straight onto white, so a transparent corner shows as white.
QImage namalowany(QWidget& w) {
  // The widget renders onto an opaque white image, so anything it leaves unpainted stays white.
  QImage obraz(w.size(), QImage::Format_RGB32);
  obraz.fill(Qt::white);
  w.render(&obraz);
  return obraz;
}

TEST(MalarzPrzyciskow, PaintsTheStatesBitmapByWidthWithItsCaptionColour) {
  struct Przypadek {
    int szerokosc, stan;
    std::size_t indeks;
  };
  // Each case is a button width, a state from 1 to 3, and the index of the bitmap width the
  // painter must pick: 85 gives 0, 95 gives 1, 120 gives 2, 190 gives 3.
  const Przypadek przypadki[] = {{85, 1, 0}, {95, 2, 1}, {120, 3, 2}, {190, 2, 3}, {85, 3, 0}};
  for (bool przezroczyste : {false, true}) {
    const auto w = std::make_shared<platform::WygladPrzyciskow>(wyglad(przezroczyste));
    for (const auto& p : przypadki) {
      SCOPED_TRACE(testing::Message()
                   << p.szerokosc << " state " << p.stan << " transparent " << przezroczyste);
      QWidget tlo;
      tlo.resize(200, 20);
      tlo.setAutoFillBackground(true);
      QPalette paleta;
      paleta.setColor(QPalette::Window, QColor(0, 255, 0));
      tlo.setPalette(paleta);
      auto* b = new platform::PrzyciskObrazkowy(&tlo);
      b->setGeometry(0, 0, p.szerokosc, 20);
      b->setHint("Zatwierdź,15,2,");
      b->ustawStan(p.stan);
      b->ustawMalarza(platform::malarzPrzyciskow(w));
      const QImage obraz = namalowany(tlo);
      // Three pixels in from the right edge on row 18 lies inside the bitmap but away from both
      // the corner and the caption.
      EXPECT_EQ(obraz.pixelColor(p.szerokosc - 3, 18),
                QColor(40 * (p.stan - 1) + 10 * int(p.indeks), 100, 200));
      EXPECT_TRUE(maKolor(obraz, QRect(15, 2, 60, 16), w->koloryPodpisu[std::size_t(p.stan - 1)]));
      // The 14 columns before the hint's x offset of 15 must hold no caption colour, which shows
      // the offset was applied.
      EXPECT_FALSE(maKolor(obraz, QRect(0, 0, 14, 20), w->koloryPodpisu[std::size_t(p.stan - 1)]));
      // The bottom-left corner keeps the magenta key on an opaque skin and shows the parent's
      // green on a transparent one.
      EXPECT_EQ(obraz.pixelColor(0, 19), przezroczyste ? QColor(0, 255, 0) : QColor(Qt::magenta));
    }
  }
}

TEST(MalarzPrzyciskow, ASkinWithoutBitmapsStillPaintsAReadableButton) {
  platform::PrzyciskObrazkowy b;
  b.resize(95, 20);
  b.setHint("OPCJE,29,2,");
  // With no skin at all, the button must still be filled, not left white, and carry a black
  // caption at the hint's offset.
  b.ustawMalarza(platform::malarzPrzyciskow(nullptr));
  const QImage obraz = namalowany(b);
  EXPECT_NE(obraz.pixelColor(50, 10), QColor(Qt::white));
  EXPECT_TRUE(maKolor(obraz, QRect(29, 2, 50, 16), QColor(0, 0, 0)));
}

// The built-in record lights a button with the normal light bitmap and a yellow caption: the
// caption gets a dark outline there, and none where it already stands out.
TEST(MalarzPrzyciskow, ALitCaptionOnALightBitmapIsOutlined) {
  const QImage jasny(QString(VELKORD_DATA_DIR) + "/Skins/Standart/Button_2.bmp");
  ASSERT_FALSE(jasny.isNull());
  QImage ciemny(jasny.size(), QImage::Format_RGB32);
  ciemny.fill(QColor(20, 40, 90));
  const QColor czarny(0, 0, 0);
  const struct {
    QImage obraz;
    int stan;
    bool obwodka;
  } przypadki[] = {{jasny, 2, true}, {jasny, 1, false}, {ciemny, 2, false}};
  for (const auto& p : przypadki) {
    SCOPED_TRACE(testing::Message() << "state " << p.stan << " outline " << p.obwodka);
    auto w = std::make_shared<platform::WygladPrzyciskow>();
    // Every state gets the same bitmap, so only the state decides the caption colour.
    for (auto& stan : w->obrazy) stan.fill(p.obraz);
    platform::PrzyciskObrazkowy b;
    b.resize(jasny.width(), 20);
    b.setHint("OPCJE,29,2,");
    b.ustawStan(p.stan);
    b.ustawMalarza(platform::malarzPrzyciskow(w));
    const QImage obraz = namalowany(b);
    const QRect podpis(27, 0, 50, 20);
    EXPECT_TRUE(maKolor(obraz, podpis, w->koloryPodpisu[std::size_t(p.stan - 1)]));
    // Black is looked for only in the lit state; it is the state whose outline this case decides.
    if (p.stan == 2) {
      EXPECT_EQ(maKolor(obraz, podpis, czarny), p.obwodka);
    }
  }
}

TEST(RamkaOkna, FrameAndTopStripAreDrawnOverTheChildren) {
  QWidget okno;
  okno.resize(800, 602);
  platform::ustawRegionOkna(okno);
  // The 800x602 window is masked to 800x600.
  EXPECT_EQ(okno.mask(), QRegion(0, 0, 800, 600));
  QWidget strona(&okno);
  // The green page sticks out past both side edges, so the black frame must be drawn over it.
  strona.setGeometry(-3, 72, 806, 530);
  strona.setAutoFillBackground(true);
  QPalette paleta;
  paleta.setColor(QPalette::Window, QColor(0, 128, 0));
  strona.setPalette(paleta);
  QImage gora(798, 78, QImage::Format_RGB32);
  gora.fill(QColor(0, 0, 200));
  auto* ramka = new platform::RamkaOkna(okno);
  ramka->ustawPasek(gora, QPoint(1, 2), QRect(1, 72, 798, 6));
  auto* pozniejszy = new QWidget(&okno);  // added after the frame: the frame stays on top
  pozniejszy->setGeometry(0, 300, 800, 302);
  pozniejszy->setAutoFillBackground(true);
  pozniejszy->show();
  const QImage obraz = namalowany(okno);
  // The corners, the left edge and the bottom edge stay black even where the later child covers
  // them.
  for (QPoint p :
       {QPoint(0, 0), QPoint(799, 0), QPoint(0, 599), QPoint(799, 599), QPoint(0, 400), QPoint(400, 599)})
    EXPECT_EQ(obraz.pixelColor(p), QColor(Qt::black)) << p.x() << "," << p.y();
  // Row 74 must show the strip's blue, and row 78, just below it, the page's green.
  EXPECT_EQ(obraz.pixelColor(400, 74), QColor(0, 0, 200));
  EXPECT_EQ(obraz.pixelColor(400, 78), QColor(0, 128, 0));
}

void mysz(QWidget* w, QEvent::Type typ, Qt::MouseButton przycisk, QPoint gdzie) {
  QMouseEvent e(typ, gdzie, w->mapToGlobal(gdzie), przycisk,
                typ == QEvent::MouseButtonRelease ? Qt::NoButton : przycisk, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

TEST(PrzesuwanieOkna, TheLeftButtonOnTheTitleDragsTheWindowOthersDoNot) {
  QWidget okno;
  okno.setGeometry(100, 100, 800, 602);
  auto* tytul = new QWidget(&okno);
  tytul->setGeometry(1, 1, 798, 71);
  auto* przycisk = new platform::PrzyciskObrazkowy(tytul);
  przycisk->setGeometry(361, 9, 95, 20);
  new platform::PrzesuwanieOkna(*tytul);
  okno.show();
  const QPoint start = okno.pos();
  struct Przypadek {
    const char* nazwa;
    QWidget* cel;
    Qt::MouseButton przycisk;
    bool rusza;
  };
  // Only the left button on the title widget itself moves the window; the right button does not,
  // and neither does a press on a button inside the title.
  const Przypadek przypadki[] = {{"right button", tytul, Qt::RightButton, false},
                                 {"on a title button", przycisk, Qt::LeftButton, false},
                                 {"left button", tytul, Qt::LeftButton, true}};
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.nazwa);
    okno.move(start);
    mysz(p.cel, QEvent::MouseButtonPress, p.przycisk, QPoint(10, 10));
    mysz(p.cel, QEvent::MouseMove, p.przycisk, QPoint(40, 30));
    mysz(p.cel, QEvent::MouseButtonRelease, p.przycisk, QPoint(40, 30));
    // Dragging from (10, 10) to (40, 30) must move the window by (30, 20).
    EXPECT_EQ(okno.pos() - start, p.rusza ? QPoint(30, 20) : QPoint(0, 0));
  }
}

TEST(ZwijanieZaznaczenia, MousePressAndDragOverAMemoLeaveNothingSelected) {
  QPlainTextEdit memo("Opis procesu, dwa wiersze\ndrugi wiersz");
  memo.resize(300, 100);
  QLineEdit edycja("pole opisu");
  memo.selectAll();
  edycja.selectAll();
  // The list also holds a null entry, and both real fields must still lose their selection.
  platform::zwinZaznaczenie({&memo, &edycja, nullptr});
  EXPECT_FALSE(memo.textCursor().hasSelection());
  EXPECT_FALSE(edycja.hasSelectedText());

  int reakcje = 0;
  platform::ZwijanieZaznaczenia zwijanie([&] { ++reakcje; });
  zwijanie.obserwuj(memo);
  // Watching a memo turns on mouse tracking for its viewport.
  EXPECT_TRUE(memo.viewport()->hasMouseTracking());
  mysz(memo.viewport(), QEvent::MouseButtonPress, Qt::LeftButton, QPoint(5, 5));
  mysz(memo.viewport(), QEvent::MouseMove, Qt::LeftButton, QPoint(200, 40));
  mysz(memo.viewport(), QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(200, 40));
  EXPECT_FALSE(memo.textCursor().hasSelection());
  // Over a press, a drag and a release, the callback runs twice and the drag leaves no selection
  // behind.
  EXPECT_EQ(reakcje, 2);
}

}  // namespace
