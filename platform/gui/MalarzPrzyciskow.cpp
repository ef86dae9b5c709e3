/*
 * Paints the skinned image buttons and dresses the main window. A button's look is a
 * WygladPrzyciskow shared through the hook from malarzPrzyciskow. rysujPrzycisk picks a bitmap by
 * state and nearest skin width, stretches it if needed, and writes the hint's caption, outlined
 * when it would not stand out from the bitmap. RamkaOkna follows its window through an event
 * filter to draw the frame and top strip over every child. PrzesuwanieOkna moves the window from a
 * handle, and ZwijanieZaznaczenia with zwinZaznaczenie keep memos from showing a mouse selection.
 */
#include "platform/gui/MalarzPrzyciskow.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegion>
#include <QTextEdit>
#include <QWindow>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/gui/PrzyciskObrazkowy.h"
#include "platform/gui/TekstQt.h"

namespace platform {
namespace {

// Bold 9 points at 96 dpi, on the metrics of Arial whatever the screen's dpi.
const QFont& czcionkaPrzyciskow() {
  // Built once on the first call and shared by every paint; a pixel size, unlike a point size,
  // keeps captions the same height at any screen dpi.
  static const QFont czcionka = [] {
    QFont f("Liberation Sans");
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(12);
    f.setBold(true);
    return f;
  }();
  return czcionka;
}

// The nearest skin width wins, and on a tie the earlier, narrower one stays because the test is
// strict. Width 107 gives index 1 (95 is 12 away, 120 is 13); width 90 ties 85 and 95 and gives
// index 0.
std::size_t indeksSzerokosci(int szerokosc) {
  std::size_t najblizsza = 0;
  for (std::size_t i = 0; i < kSzerokosciPrzyciskow.size(); ++i)
    if (std::abs(kSzerokosciPrzyciskow[i] - szerokosc) <
        std::abs(kSzerokosciPrzyciskow[najblizsza] - szerokosc))
      najblizsza = i;
  return najblizsza;
}

// Used when a skin has no bitmap at all for the button.
void rysujZwykly(QPainter& p, QRect r, int stan) {
  // A vertical gradient from the top edge to the bottom edge; states 2 and 3 get their own colour
  // pair, and any other state gets the normal one.
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  const QColor gora = stan == 2   ? QColor(0x3A, 0x6E, 0xB4)
                      : stan == 3 ? QColor(0xE4, 0xE4, 0xE4)
                                  : QColor(0xF4, 0xF7, 0xFC);
  const QColor dol = stan == 2   ? QColor(0x1C, 0x3A, 0x6E)
                     : stan == 3 ? QColor(0xCC, 0xCC, 0xCC)
                                 : QColor(0xC4, 0xD2, 0xE6);
  g.setColorAt(0, gora);
  g.setColorAt(1, dol);
  p.fillRect(r, g);
  p.setPen(stan == 3 ? QColor(0xA0, 0xA0, 0xA0) : QColor(0x1E, 0x3C, 0x64));
  // Shrunk by one pixel so the outline's right and bottom lines stay inside the button.
  p.drawRect(r.adjusted(0, 0, -1, -1));
}

// Relative luminance: each 0..1 channel is made linear and then weighted, green most, so white
// gives 1 and black 0.
double luminancja(const QColor& c) {
  const auto kanal = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * kanal(c.redF()) + 0.7152 * kanal(c.greenF()) + 0.0722 * kanal(c.blueF());
}

// The mean of the opaque pixels of `obraz` inside `obszar`.
std::optional<QColor> sredniKolor(const QImage& obraz, QRect obszar) {
  // Clipped first, so a caption box reaching past the image reads only real pixels; an empty area
  // or one with only transparent pixels gives no colour.
  obszar &= obraz.rect();
  double r = 0, g = 0, b = 0;
  int n = 0;
  for (int y = obszar.top(); y <= obszar.bottom(); ++y)
    for (int x = obszar.left(); x <= obszar.right(); ++x) {
      const QColor c = obraz.pixelColor(x, y);
      if (c.alpha() == 0) continue;
      r += c.red(), g += c.green(), b += c.blue(), ++n;
    }
  if (n == 0) return std::nullopt;
  return QColor(int(r / n), int(g / n), int(b / n));
}

// A caption too close in brightness to the bitmap under it (yellow on a light button) gets a
// one-pixel outline of the opposite brightness.
std::optional<QColor> obwodkaPodpisu(const QColor& podpis, const QImage& obraz, QRect podPodpisem) {
  const auto tlo = sredniKolor(obraz, podPodpisem);
  if (!tlo) return std::nullopt;
  const double a = luminancja(podpis), b = luminancja(*tlo);
  // Contrast ratio of the lighter to the darker, each plus 0.05. A yellow caption (about 0.93)
  // over a mean of (240,240,240) (about 0.87) gives 0.98 / 0.92, about 1.06, which is below 2.5;
  // the caption is above 0.4, so the outline is black.
  if ((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05) >= 2.5) return std::nullopt;
  return a > 0.4 ? QColor(0, 0, 0) : QColor(255, 255, 255);
}

}  // namespace

QImage zPrzezroczystoscia(const QImage& obraz) {
  if (obraz.isNull()) return obraz;
  QImage wynik = obraz.convertToFormat(QImage::Format_ARGB32);
  // Alpha is forced to opaque on both sides of the test, so a pixel matches the key whatever its
  // alpha. Matching pixels become 0, fully transparent, and Format_ARGB32 lets each scan line be
  // read as QRgb.
  const QRgb klucz = wynik.pixel(0, wynik.height() - 1) | 0xFF000000u;
  for (int y = 0; y < wynik.height(); ++y) {
    auto* wiersz = reinterpret_cast<QRgb*>(wynik.scanLine(y));
    for (int x = 0; x < wynik.width(); ++x)
      if ((wiersz[x] | 0xFF000000u) == klucz) wiersz[x] = 0;
  }
  return wynik;
}

void rysujPrzycisk(QPainter& p, QSize rozmiar, int stan, const Podpowiedz& podpowiedz,
                   const WygladPrzyciskow& w) {
  // A state outside 1..3 is painted as normal, which also keeps the array index in range.
  const int s = (stan >= 1 && stan <= 3) ? stan : 1;
  const QRect r(QPoint(0, 0), rozmiar);
  const QImage& obraz = w.obrazy[std::size_t(s - 1)][indeksSzerokosci(rozmiar.width())];
  p.save();
  // A bitmap of the exact size is drawn 1:1; any other size is stretched over the whole button.
  if (obraz.isNull())
    rysujZwykly(p, r, s);
  else if (obraz.size() == rozmiar)
    p.drawImage(0, 0, obraz);
  else
    p.drawImage(r, obraz);
  p.setFont(czcionkaPrzyciskow());
  p.setBrush(Qt::NoBrush);
  const QFontMetrics miary(czcionkaPrzyciskow());
  const QString podpis = naQString(podpowiedz.podpis);
  // The hint's y is the caption's top, and the ascent moves it down to the baseline that drawText
  // expects.
  const QPoint gdzie(podpowiedz.x, podpowiedz.y + miary.ascent());
  const QColor kolor = w.koloryPodpisu[std::size_t(s - 1)];
  // A disabled caption is meant to be faint.
  if (s != 3 && !obraz.isNull()) {
    // Only the pixels under the caption decide the outline, read from the bitmap at the size it
    // was painted.
    const QRect podPodpisem = miary.boundingRect(podpis).translated(gdzie);
    const QImage skala = obraz.size() == rozmiar ? obraz : obraz.scaled(rozmiar);
    if (const auto obwodka = obwodkaPodpisu(kolor, skala, podPodpisem)) {
      p.setPen(*obwodka);
      // The caption is first drawn at the eight neighbouring offsets, then in its own colour on
      // top, leaving a one-pixel ring.
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
          if (dx || dy) p.drawText(gdzie + QPoint(dx, dy), podpis);
    }
  }
  p.setPen(kolor);
  p.drawText(gdzie, podpis);
  // Restored so the caller's painter keeps its pen, brush and font.
  p.restore();
}

std::function<void(QPainter&, const PrzyciskObrazkowy&)> malarzPrzyciskow(
    std::shared_ptr<const WygladPrzyciskow> wyglad) {
  // A null look is replaced by a default one whose images are all null, so every button gets the
  // plain gradient. The lambda holds the shared pointer, so the look lives as long as the hook.
  if (!wyglad) wyglad = std::make_shared<WygladPrzyciskow>();
  return [wyglad](QPainter& p, const PrzyciskObrazkowy& przycisk) {
    rysujPrzycisk(p, przycisk.size(), przycisk.stan(), RozbierzPodpowiedz(przycisk.hint()), *wyglad);
  };
}

// The mask is fixed at 800 x 600 from the top-left corner, whatever the window's size.
void ustawRegionOkna(QWidget& okno) { okno.setMask(QRegion(0, 0, 800, 600)); }

RamkaOkna::RamkaOkna(QWidget& okno) : QWidget(&okno) {
  setObjectName("RamkaOkna");
  // Clicks pass through to the widgets below; the window itself is filtered so its size and new
  // children are tracked.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(okno.rect());
  okno.installEventFilter(this);
  raise();
  // A child made after its window is shown stays hidden until it is shown itself.
  show();
}

void RamkaOkna::ustawPasek(QImage gora, QPoint polozenie, QRect obszar) {
  gora_ = std::move(gora);
  polozenie_ = polozenie;
  obszar_ = obszar;
  update();
}

bool RamkaOkna::eventFilter(QObject* o, QEvent* e) {
  // Stay over the whole window and above children added later.
  if (o == parent()) {
    if (e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    if (e->type() == QEvent::ChildAdded || e->type() == QEvent::ChildPolished) raise();
  }
  // Always false, so the window still handles each event itself.
  return false;
}

void RamkaOkna::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The strip is drawn only after ustawPasek has given both an image and a valid clip area.
  if (!gora_.isNull() && obszar_.isValid()) {
    p.save();
    p.setClipRect(obszar_);
    p.drawImage(polozenie_, gora_);
    p.restore();
  }
  p.setPen(Qt::black);
  p.setBrush(Qt::NoBrush);
  // With a one-pixel pen this rectangle covers pixels 0 to 799 and 0 to 599, the window's outer
  // edge.
  p.drawRect(0, 0, 799, 599);
}

PrzesuwanieOkna::PrzesuwanieOkna(QWidget& uchwyt) : QObject(&uchwyt), uchwyt_(uchwyt) {
  uchwyt.installEventFilter(this);
}

bool PrzesuwanieOkna::eventFilter(QObject* o, QEvent* e) {
  if (o != &uchwyt_) return false;
  QWidget* okno = uchwyt_.window();
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(e);
      // Presses on the title's buttons reach here too when the buttons pass them on.
      if (m->button() != Qt::LeftButton || uchwyt_.childAt(m->position().toPoint())) return false;
      // The window system moves the window where it can. Otherwise the offset from the window's
      // corner to the cursor is kept, and MouseMove places the window at the cursor minus that
      // offset.
      if (okno->windowHandle() && okno->windowHandle()->startSystemMove()) return true;
      ciagnie_ = true;
      chwyt_ = m->globalPosition().toPoint() - okno->pos();
      return true;
    }
    case QEvent::MouseMove:
      if (!ciagnie_) return false;
      okno->move(static_cast<QMouseEvent*>(e)->globalPosition().toPoint() - chwyt_);
      return true;
    case QEvent::MouseButtonRelease:
      // A release is consumed only when it ends a manual drag.
      if (!ciagnie_ || static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton) return false;
      ciagnie_ = false;
      return true;
    default: return false;
  }
}

void zwinZaznaczenie(std::initializer_list<QWidget*> pola) {
  for (QWidget* pole : pola) {
    if (auto* memo = qobject_cast<QPlainTextEdit*>(pole)) {
      QTextCursor k = memo->textCursor();
      k.clearSelection();
      memo->setTextCursor(k);
      memo->ensureCursorVisible();
    } else if (auto* tekst = qobject_cast<QTextEdit*>(pole)) {
      QTextCursor k = tekst->textCursor();
      k.clearSelection();
      tekst->setTextCursor(k);
      tekst->ensureCursorVisible();
    } else if (auto* edycja = qobject_cast<QLineEdit*>(pole)) {
      edycja->deselect();
    }
  }
}

ZwijanieZaznaczenia::ZwijanieZaznaczenia(std::function<void()> reakcja, QObject* rodzic)
    : QObject(rodzic), reakcja_(std::move(reakcja)) {}

void ZwijanieZaznaczenia::obserwuj(QWidget& pole) {
  QWidget* cel = &pole;
  // Scroll areas get their mouse events on the viewport, so the filter goes there.
  if (auto* przewijane = qobject_cast<QAbstractScrollArea*>(&pole)) cel = przewijane->viewport();
  // Tracking lets moves without a held button reach the filter as well.
  cel->setMouseTracking(true);
  cel->installEventFilter(this);
}

bool ZwijanieZaznaczenia::eventFilter(QObject*, QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (reakcja_) reakcja_();
      return true;
    case QEvent::MouseMove:
      if (reakcja_) reakcja_();
      // A plain hover passes on, while a move with a button held would drag a selection and is
      // consumed.
      return static_cast<QMouseEvent*>(e)->buttons() != Qt::NoButton;
    default: return false;
  }
}

}  // namespace platform
