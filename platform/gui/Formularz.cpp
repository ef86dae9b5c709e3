#include "platform/gui/Formularz.h"

#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWidget>

#include "platform/gui/PrzyciskObrazkowy.h"
#include "platform/text/Cp1250.h"

namespace platform {
namespace {

class Klikniecie : public QObject {
 public:
  Klikniecie(QObject* rodzic, std::function<void()> akcja) : QObject(rodzic), akcja_(std::move(akcja)) {}

 protected:
  bool eventFilter(QObject* obiekt, QEvent* zdarzenie) override {
    if (zdarzenie->type() == QEvent::MouseButtonRelease) {
      const auto* mysz = static_cast<QMouseEvent*>(zdarzenie);
      const auto* kontrolka = static_cast<QWidget*>(obiekt);
      if (mysz->button() == Qt::LeftButton && kontrolka->rect().contains(mysz->position().toPoint())) akcja_();
    }
    return false;
  }

 private:
  std::function<void()> akcja_;
};

}  // namespace

void ZastosujPodpowiedzi(QWidget* korzen) {
  for (auto* przycisk : korzen->findChildren<PrzyciskObrazkowy*>()) {
    const QVariant hint = przycisk->property("hint");
    if (hint.isValid()) przycisk->setHint(zQString(hint.toString()));
  }
}

void PoKliknieciu(QWidget* kontrolka, std::function<void()> akcja) {
  kontrolka->installEventFilter(new Klikniecie(kontrolka, std::move(akcja)));
}

}  // namespace platform
