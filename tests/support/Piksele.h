#pragma once
// Pixel probes for offscreen widget tests.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

namespace test {

// Lets every scheduled paint and relayout happen, then grabs.
inline QImage zrzut(QWidget& w) {
  for (int i = 0; i < 4; ++i) {
    QApplication::processEvents();
    w.grab();
  }
  return w.grab().toImage();
}

// True when some pixel of `obszar` (clipped to the image) has exactly `kolor`.
inline bool maKolor(const QImage& obraz, QRect obszar, QColor kolor) {
  obszar &= obraz.rect();
  for (int y = obszar.top(); y <= obszar.bottom(); ++y)
    for (int x = obszar.left(); x <= obszar.right(); ++x)
      if (obraz.pixelColor(x, y) == kolor) return true;
  return false;
}

}  // namespace test
