#pragma once
// Pixel probes and screenshots for offscreen widget tests.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <filesystem>
#include <string_view>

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

// Pictures for people to look at, one folder of the test artifacts per set.
class Zrzuty {
 public:
  explicit Zrzuty(std::string_view zestaw) : folder_(std::filesystem::path(VELKORD_TEST_ARTIFACTS) / zestaw) {
    std::filesystem::create_directories(folder_);
  }
  const std::filesystem::path& folder() const { return folder_; }
  bool zapisz(const QImage& obraz, std::string_view plik) const {
    return obraz.save(QString::fromStdString((folder_ / plik).string()));
  }
  // What the widget shows now.
  bool zapisz(QWidget& w, std::string_view plik) const { return zapisz(w.grab().toImage(), plik); }

 private:
  std::filesystem::path folder_;
};

}  // namespace test
