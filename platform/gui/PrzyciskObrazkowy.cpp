/*
 * Holds an image button's hint, state and optional painter hook. It paints the button plainly when
 * no hook is set and turns mouse events into its three signals. RozbierzPodpowiedz splits the hint
 * into the caption and its offsets, for both the plain paint and the skin painter.
 */
#include "platform/gui/PrzyciskObrazkowy.h"

#include <QMouseEvent>
#include <QPainter>
#include <charconv>

#include "platform/gui/TekstQt.h"

namespace platform {
namespace {

// Leading spaces and one '+' are skipped because from_chars takes neither. It reads the leading
// digits and leaves 0 when there are none: " +22x" gives 22, "abc" gives 0.
int liczba(std::string_view pole) {
  int wartosc = 0;
  while (!pole.empty() && pole.front() == ' ') pole.remove_prefix(1);
  if (!pole.empty() && pole.front() == '+') pole.remove_prefix(1);
  std::from_chars(pole.data(), pole.data() + pole.size(), wartosc);
  return wartosc;
}

}  // namespace

Podpowiedz RozbierzPodpowiedz(std::string_view hint) {
  Podpowiedz p;
  const auto przecinek1 = hint.find(',');
  p.podpis = std::string(hint.substr(0, przecinek1));
  // With no comma the whole hint is the caption, and both offsets stay 0.
  if (przecinek1 == std::string_view::npos) return p;
  hint.remove_prefix(przecinek1 + 1);
  const auto przecinek2 = hint.find(',');
  p.x = liczba(hint.substr(0, przecinek2));
  if (przecinek2 == std::string_view::npos) return p;
  hint.remove_prefix(przecinek2 + 1);
  // The third field ends at the next comma, or at the end of the hint when none follows.
  p.y = liczba(hint.substr(0, hint.find(',')));
  return p;
}

PrzyciskObrazkowy::PrzyciskObrazkowy(QWidget* rodzic) : QWidget(rodzic) {
  // With tracking on, mouseMoveEvent, and so najechano, fires on every move over the button, held
  // or not.
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
}

void PrzyciskObrazkowy::setHint(std::string hint) {
  hint_ = std::move(hint);
  update();
}

void PrzyciskObrazkowy::ustawStan(int stan) {
  // The same state again requests no repaint.
  if (stan_ == stan) return;
  stan_ = stan;
  update();
}

void PrzyciskObrazkowy::ustawMalarza(Malarz malarz) {
  malarz_ = std::move(malarz);
  update();
}

void PrzyciskObrazkowy::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (malarz_) {
    malarz_(p, *this);
    return;
  }
  const QColor tlo = stan_ == 2   ? QColor(0x3C, 0x6E, 0xB4)
                     : stan_ == 3 ? QColor(0xA0, 0xA0, 0xA0)
                                  : QColor(0x28, 0x4B, 0x82);
  p.fillRect(rect(), tlo);
  p.setPen(QColor(0x14, 0x28, 0x46));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  QFont czcionka("Liberation Sans");
  czcionka.setPixelSize(12);
  czcionka.setBold(true);
  p.setFont(czcionka);
  p.setPen(stan_ == 3 ? QColor(0xE0, 0xE0, 0xE0) : Qt::white);
  const Podpowiedz podp = RozbierzPodpowiedz(hint_);
  p.drawText(QPoint(podp.x, podp.y + QFontMetrics(czcionka).ascent()), naQString(podp.podpis));
}

// Taken here, so a press on a title button never starts dragging the window.
void PrzyciskObrazkowy::mousePressEvent(QMouseEvent* e) { e->accept(); }

void PrzyciskObrazkowy::leaveEvent(QEvent*) { emit opuszczono(); }

void PrzyciskObrazkowy::mouseReleaseEvent(QMouseEvent* e) {
  // The click is emitted only when the left button is released inside the button, so dragging off
  // before release cancels it.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}

void PrzyciskObrazkowy::mouseMoveEvent(QMouseEvent*) { emit najechano(); }

}  // namespace platform
