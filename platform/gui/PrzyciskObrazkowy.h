#pragma once
// An image button of the main window: its caption and the caption's place come from its
// hint text, "caption,x,y,". Painted plainly here; skins paint it through `malarz`.
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

struct Podpowiedz {
  std::string podpis;  // CP1250
  int x = 0;
  int y = 0;
};
// "Uruchom,22,2," -> {"Uruchom", 22, 2}; missing or bad offsets read as 0.
Podpowiedz RozbierzPodpowiedz(std::string_view hint);

class PrzyciskObrazkowy : public QWidget {
  Q_OBJECT
 public:
  explicit PrzyciskObrazkowy(QWidget* rodzic = nullptr);

  void setHint(std::string hint);  // CP1250; repaints
  const std::string& hint() const { return hint_; }

  // 1 normal, 2 lit, 3 disabled.
  void ustawStan(int stan);
  int stan() const { return stan_; }

  // Paints the button instead of the plain look (skins).
  using Malarz = std::function<void(QPainter&, const PrzyciskObrazkowy&)>;
  void ustawMalarza(Malarz malarz);

 signals:
  void clicked();
  void najechano();
  void opuszczono();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  std::string hint_;
  int stan_ = 1;
  Malarz malarz_;
};

}  // namespace platform
