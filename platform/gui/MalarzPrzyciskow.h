#pragma once
// Skin painting of the image buttons and the main window's chrome: frame, region, the
// skin's top strip, dragging by the title, and collapsing selections in read-only memos.
#include <QColor>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QWidget>
#include <array>
#include <functional>
#include <initializer_list>
#include <memory>

class QPainter;

namespace platform {

class PrzyciskObrazkowy;
struct Podpowiedz;

// Button widths the skins draw, in this order.
inline constexpr std::array<int, 4> kSzerokosciPrzyciskow = {85, 95, 120, 190};

struct WygladPrzyciskow {
  // [state 1 normal, 2 lit, 3 disabled][width index]; a null image is drawn plainly.
  std::array<std::array<QImage, 4>, 3> obrazy;
  std::array<QColor, 3> koloryPodpisu = {QColor(0, 0, 0), QColor(255, 255, 0), QColor(128, 128, 128)};
  // On: the colour of each bitmap's bottom-left pixel shows the background through.
  bool przezroczyste = true;
};

// `obraz` with its bottom-left pixel's colour made transparent.
QImage zPrzezroczystoscia(const QImage& obraz);

// Paints one button of size `rozmiar` in state `stan`; never fails.
void rysujPrzycisk(QPainter& p, QSize rozmiar, int stan, const Podpowiedz& podpowiedz,
                   const WygladPrzyciskow& w);

// The hook for PrzyciskObrazkowy::ustawMalarza; install it again after a skin change.
std::function<void(QPainter&, const PrzyciskObrazkowy&)> malarzPrzyciskow(
    std::shared_ptr<const WygladPrzyciskow> wyglad);

// The window cut to 800 x 600.
void ustawRegionOkna(QWidget& okno);

// An overlay over the whole window that draws the black one-pixel frame (0,0)-(800,600) and
// the skin's top strip over the children, as the window's own paint did; it takes no mouse.
class RamkaOkna : public QWidget {
 public:
  explicit RamkaOkna(QWidget& okno);
  // `gora` drawn with its top-left corner at `polozenie` (window coordinates), clipped to
  // `obszar`: the rows of the title bitmap that continue below the title.
  void ustawPasek(QImage gora, QPoint polozenie, QRect obszar);

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  QImage gora_;
  QPoint polozenie_;
  QRect obszar_;
};

// Drags the window with the left mouse button held on `uchwyt` itself (not on its child
// buttons). Other buttons do nothing.
class PrzesuwanieOkna : public QObject {
 public:
  explicit PrzesuwanieOkna(QWidget& uchwyt);

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QWidget& uchwyt_;
  QPoint chwyt_;
  bool ciagnie_ = false;
};

// Collapses the selection of each field (QPlainTextEdit, QTextEdit or QLineEdit) and scrolls
// its caret into view; other widgets and nulls are passed over.
void zwinZaznaczenie(std::initializer_list<QWidget*> pola);

// Mouse handler of read-only memos: calls `reakcja` on every press and move over them and
// keeps the mouse from selecting text (press, double click and drag are consumed).
class ZwijanieZaznaczenia : public QObject {
 public:
  explicit ZwijanieZaznaczenia(std::function<void()> reakcja, QObject* rodzic = nullptr);
  // Watches a memo (its viewport when it scrolls) with mouse tracking on.
  void obserwuj(QWidget& pole);

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  std::function<void()> reakcja_;
};

}  // namespace platform
