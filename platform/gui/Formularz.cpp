/*
 * Connects uic-built forms to program behaviour: an event filter turns left clicks into callbacks,
 * a list item type sorts by Polish collation, and memo helpers load CP1250 lines in one append.
 * Helpers are parented to their widget, so Qt deletes them with it.
 */
#include "platform/gui/Formularz.h"

#include <QCollator>
#include <QEvent>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QObject>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QWidget>

#include "platform/gui/PrzyciskObrazkowy.h"
#include "platform/gui/TekstQt.h"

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
      // Fires only when the release lands inside the widget, so a press dragged off before release
      // does not count.
      if (mysz->button() == Qt::LeftButton && kontrolka->rect().contains(mysz->position().toPoint()))
        akcja_();
    }
    // Returns false so the widget still handles the event itself.
    return false;
  }

 private:
  std::function<void()> akcja_;
};

class ElementPolski : public QListWidgetItem {
 public:
  using QListWidgetItem::QListWidgetItem;
  bool operator<(const QListWidgetItem& inny) const override {
    // One collator for all items, built on the first comparison; numeric mode puts "Item 2" before
    // "Item 10".
    static const QCollator polski = [] {
      QCollator c(QLocale(QLocale::Polish, QLocale::Poland));
      c.setNumericMode(true);
      return c;
    }();
    return polski.compare(text(), inny.text()) < 0;
  }
};

}  // namespace

void dodajPoPolsku(QListWidget& lista, const QString& tekst) { lista.addItem(new ElementPolski(tekst)); }

void naPoczatek(QPlainTextEdit& memo) {
  memo.moveCursor(QTextCursor::Start);
  memo.ensureCursorVisible();
}

void wypiszLinie(QPlainTextEdit& memo, const std::vector<std::string>& linie) {
  memo.clear();
  dopiszLinie(memo, linie);
  naPoczatek(memo);
}

void dopiszLinie(QPlainTextEdit& memo, const std::vector<std::string>& linie) {
  // An empty line appended to an empty memo leaves it empty, so it starts no paragraph.
  auto l = linie.begin();
  // Leading empty lines are skipped only in an empty memo: {"", "a"} shows just "a" there, but
  // adds a blank paragraph before "a" in a non-empty one.
  if (memo.document()->isEmpty())
    while (l != linie.end() && l->empty()) ++l;
  if (l == linie.end()) return;
  QString tekst = naQString(*l);
  for (++l; l != linie.end(); ++l) {
    tekst += QChar(u'\n');
    tekst += naQString(*l);
  }
  memo.appendPlainText(tekst);
}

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
