/*
 * Replaces style painting for lists, combo boxes, group boxes and text grids with colours from
 * callbacks, using delegates for items and event filters for whole widgets. Each rysuj function
 * first looks for its own helper already attached (the current delegate, or a child found by
 * wlasny) and then only swaps the callbacks, so calling it again never stacks painters. Grid cells
 * also size their rows: each paint asks the DopasowanieWiersza callback for a height from the
 * wrapped text's need and may resize the row.
 */
#include "platform/gui/MalarzKontrolek.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QPainter>
#include <QPolygon>
#include <QStyledItemDelegate>
#include <algorithm>

#include "platform/gui/SiatkaTekstowa.h"

namespace platform {

namespace {

constexpr int kWciecie = 2;
// Shared by measuring and painting, so wysokoscTekstu predicts the same wrap that paint draws.
constexpr int kFlagiZawijania = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

class DelegatElementu : public QStyledItemDelegate {
 public:
  DelegatElementu(KoloryElementu kolory, QObject* rodzic)
      : QStyledItemDelegate(rodzic), kolory_(std::move(kolory)) {}
  void ustaw(KoloryElementu kolory) { kolory_ = std::move(kolory); }

  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    // The colours depend only on the selected state, e.g. kolory_(true) for a selected item.
    const KoloryRysowania k = kolory_(o.state.testFlag(QStyle::State_Selected));
    p->save();
    // Clipped so a long text cannot spill over neighbouring items.
    p->setClipRect(o.rect);
    p->fillRect(o.rect, k.tlo);
    p->setPen(k.tekst);
    p->setFont(o.font);
    p->drawText(o.rect.adjusted(kWciecie, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                i.data(Qt::DisplayRole).toString());
    p->restore();
  }
  // One text line per item, as fixed-height owner-drawn lists have.
  QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    QSize s = QStyledItemDelegate::sizeHint(o, i);
    s.setHeight(QFontMetrics(o.font).height() + 1);
    return s;
  }

 private:
  KoloryElementu kolory_;
};

// Paints the face of a closed combo box in place of the style.
class TwarzListy : public QObject {
 public:
  TwarzListy(QComboBox& lista, KoloryElementu kolory)
      : QObject(&lista), lista_(lista), kolory_(std::move(kolory)) {
    lista.installEventFilter(this);
  }
  void ustaw(KoloryElementu kolory) { kolory_ = std::move(kolory); }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    // Only the combo's own paint is taken over; returning true keeps the style from drawing over
    // it.
    if (o != &lista_ || e->type() != QEvent::Paint) return false;
    // The face takes the selected colours while the combo has focus.
    const KoloryRysowania k = kolory_(lista_.hasFocus());
    QPainter p(&lista_);
    const QRect r = lista_.rect();
    p.fillRect(r, k.tlo);
    p.setPen(lista_.palette().color(lista_.isEnabled() ? QPalette::Mid : QPalette::Midlight));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    constexpr int kStrzalka = 18;
    // For a 100-wide combo the text runs from x 5 to x 81, leaving the 18-pixel arrow zone free.
    const QRect tekst = r.adjusted(3 + kWciecie, 1, -kStrzalka, -1);
    p.setPen(lista_.isEnabled() ? k.tekst : lista_.palette().color(QPalette::Disabled, QPalette::Text));
    p.setFont(lista_.font());
    p.drawText(tekst, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lista_.currentText());
    // A small triangle in the text colour, centred in the drop-down area.
    const QPoint s(r.right() - kStrzalka / 2, r.center().y() + 2);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(k.tekst);
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygon({s + QPoint(-4, -3), s + QPoint(4, -3), s + QPoint(0, 2)}));
    return true;
  }

 private:
  QComboBox& lista_;
  KoloryElementu kolory_;
};

QColor kolorLinii(const QAbstractItemView& widok) {
  QStyleOptionViewItem o;
  o.initFrom(&widok);
  // The style returns the grid line colour as a packed RGBA integer.
  return QColor::fromRgba(QRgb(widok.style()->styleHint(QStyle::SH_Table_GridLineColor, &o, &widok)));
}

// wiersz counts from 1, row 0 being the header, hence item(wiersz - 1); hidden columns and empty
// cells add nothing.
int potrzebaWiersza(const SiatkaTekstowa& s, int wiersz) {
  int potrzeba = 0;
  for (int k = 0; k < s.columnCount(); ++k)
    if (const QTableWidgetItem* komorka = s.item(wiersz - 1, k); komorka && !s.isColumnHidden(k))
      potrzeba = std::max(potrzeba, wysokoscTekstu(s, komorka->text(), s.columnWidth(k)));
  return potrzeba;
}

class DelegatKomorki : public QStyledItemDelegate {
 public:
  DelegatKomorki(SiatkaTekstowa& s, KoloryKomorki kolory, DopasowanieWiersza dopasuj)
      : QStyledItemDelegate(&s), siatka_(s), kolory_(std::move(kolory)), dopasuj_(std::move(dopasuj)) {}
  void ustaw(KoloryKomorki kolory, DopasowanieWiersza dopasuj) {
    kolory_ = std::move(kolory);
    dopasuj_ = std::move(dopasuj);
  }

  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    const int wiersz = i.row() + 1;
    const KoloryRysowania k = kolory_(siatka_, i.column(), wiersz, o.state.testFlag(QStyle::State_Selected));
    const int wysokosc = siatka_.rowHeight(i.row());
    // The callback gets the current height, the tallest wrapped text in the row and the default
    // height, and returns the height and alignment to use.
    const Dopasowanie d = dopasuj_(wysokosc, potrzebaWiersza(siatka_, wiersz), siatka_.DefaultRowHeight());
    // Resizing schedules a new paint of the row; this one finishes in the old rectangle.
    if (d.wysokosc != wysokosc && d.wysokosc > 0) siatka_.setRowHeight(i.row(), d.wysokosc);
    // Top-aligned text starts 4 pixels down; otherwise one line is centred, e.g. a 24-high cell
    // with a 16-pixel line gives margin 4.
    const int margines = d.odGory ? 4 : (o.rect.height() - QFontMetrics(o.font).height()) / 2;
    p->save();
    p->setClipRect(o.rect);
    p->fillRect(o.rect, k.tlo);
    p->setPen(k.tekst);
    p->setFont(o.font);
    p->drawText(o.rect.adjusted(kWciecie, margines, 0, 0), kFlagiZawijania,
                i.data(Qt::DisplayRole).toString());
    p->restore();
  }

 private:
  SiatkaTekstowa& siatka_;
  KoloryKomorki kolory_;
  DopasowanieWiersza dopasuj_;
};

// Paints the header row (the grid's fixed row 0) in place of the style.
class MalarzNaglowka : public QObject {
 public:
  MalarzNaglowka(SiatkaTekstowa& s, std::function<KoloryRysowania()> kolory)
      : QObject(&s), siatka_(s), kolory_(std::move(kolory)) {
    s.horizontalHeader()->viewport()->installEventFilter(this);
  }
  void ustaw(std::function<KoloryRysowania()> kolory) { kolory_ = std::move(kolory); }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    // Events also reach the header while the grid is being destroyed: touch it for paints only.
    if (e->type() != QEvent::Paint) return false;
    QHeaderView* h = siatka_.horizontalHeader();
    if (o != h->viewport()) return false;
    const KoloryRysowania k = kolory_();
    QPainter p(h->viewport());
    // The whole viewport is filled first, so the space right of the last column takes the base
    // colour.
    p.fillRect(h->viewport()->rect(), siatka_.palette().color(QPalette::Base));
    const QColor linia = kolorLinii(siatka_);
    const QFontMetrics fm(h->font());
    p.setFont(h->font());
    for (int kol = 0; kol < h->count(); ++kol) {
      if (h->isSectionHidden(kol) || h->sectionSize(kol) <= 0) continue;
      const QRect r(h->sectionViewportPosition(kol), 0, h->sectionSize(kol), h->height());
      const QRect komorka = r.adjusted(0, 0, -1, -1);  // the grid lines take the right and bottom edge
      p.fillRect(komorka, k.tlo);
      p.setPen(linia);
      // Lines go on the right and bottom edge only; the previous section's right line forms this
      // one's left.
      p.drawLine(r.topRight(), r.bottomRight());
      p.drawLine(r.bottomLeft(), r.bottomRight());
      p.save();
      p.setClipRect(komorka);
      p.setPen(k.tekst);
      p.drawText(komorka.adjusted(kWciecie, (komorka.height() - fm.height()) / 2, 0, 0), kFlagiZawijania,
                 siatka_.model()->headerData(kol, Qt::Horizontal, Qt::DisplayRole).toString());
      p.restore();
    }
    return true;
  }

 private:
  SiatkaTekstowa& siatka_;
  std::function<KoloryRysowania()> kolory_;
};

class MalarzRamki : public QObject {
 public:
  MalarzRamki(QGroupBox& r, std::function<KoloryRysowania()> kolory)
      : QObject(&r), ramka_(r), kolory_(std::move(kolory)) {
    r.installEventFilter(this);
  }
  void ustaw(std::function<KoloryRysowania()> kolory) { kolory_ = std::move(kolory); }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o != &ramka_ || e->type() != QEvent::Paint) return false;
    const KoloryRysowania k = kolory_();
    QPainter p(&ramka_);
    const QRect r = ramka_.rect();
    p.fillRect(r, k.tlo);
    const QFontMetrics fm(ramka_.font());
    // The top edge sits half a text line down, so the title drawn from y 0 straddles it.
    const QRect obwod = r.adjusted(0, fm.height() / 2, -2, -2);
    // A dark rectangle with a light one a pixel lower-right gives an etched frame from the
    // background colour alone.
    p.setPen(k.tlo.darker(140));
    p.drawRect(obwod);
    p.setPen(k.tlo.lighter(125));
    p.drawRect(obwod.translated(1, 1));
    const QString tytul = ramka_.title();
    if (!tytul.isEmpty()) {
      // The title's background patch, 8 pixels in, hides the frame line behind the text.
      const QRect napis(8, 0, fm.horizontalAdvance(tytul) + 2, fm.height());
      p.fillRect(napis, k.tlo);
      p.setFont(ramka_.font());
      p.setPen(ramka_.isEnabled() ? k.tekst
                                  : ramka_.palette().color(QPalette::Disabled, QPalette::WindowText));
      p.drawText(napis.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, tytul);
    }
    return true;
  }

 private:
  QGroupBox& ramka_;
  std::function<KoloryRysowania()> kolory_;
};

template <class T>
T* wlasny(QObject& rodzic) {
  // Searches direct children only and returns the first of type T.
  for (QObject* d : rodzic.children())
    if (auto* t = dynamic_cast<T*>(d)) return t;
  return nullptr;
}

}  // namespace

int wysokoscTekstu(const SiatkaTekstowa& siatka, const QString& tekst, int szerokosc) {
  // Empty text needs no height, so a row of empty cells reports 0.
  if (tekst.isEmpty()) return 0;
  const QFontMetrics fm(siatka.font());
  // Width less the indent, never below 1, and a tall bound so the text never runs out of room and
  // the full wrapped height comes back.
  return fm.boundingRect(QRect(0, 0, std::max(1, szerokosc - kWciecie), 1 << 16), kFlagiZawijania, tekst)
      .height();
}

void rysujElementy(QAbstractItemView& widok, KoloryElementu kolory) {
  // An existing DelegatElementu only gets new colours; any other delegate is replaced.
  if (auto* d = dynamic_cast<DelegatElementu*>(widok.itemDelegate()))
    d->ustaw(std::move(kolory));
  else
    widok.setItemDelegate(new DelegatElementu(std::move(kolory), &widok));
  widok.viewport()->update();
}

void rysujListeRozwijana(QComboBox& lista, KoloryElementu kolory) {
  // kolory is copied into the face painter and moved into the delegate, so the closed face and the
  // popup items share the same colours.
  if (auto* t = wlasny<TwarzListy>(lista))
    t->ustaw(kolory);
  else
    new TwarzListy(lista, kolory);
  if (auto* d = dynamic_cast<DelegatElementu*>(lista.itemDelegate()))
    d->ustaw(std::move(kolory));
  else
    lista.setItemDelegate(new DelegatElementu(std::move(kolory), &lista));
  lista.update();
}

void rysujRamkeGrupy(QGroupBox& ramka, std::function<KoloryRysowania()> kolory) {
  if (auto* m = wlasny<MalarzRamki>(ramka))
    m->ustaw(std::move(kolory));
  else
    new MalarzRamki(ramka, std::move(kolory));
  ramka.update();
}

void rysujKomorki(SiatkaTekstowa& siatka, KoloryKomorki kolory, std::function<KoloryRysowania()> naglowek,
                  DopasowanieWiersza dopasuj) {
  if (auto* d = dynamic_cast<DelegatKomorki*>(siatka.itemDelegate()))
    d->ustaw(std::move(kolory), std::move(dopasuj));
  else
    siatka.setItemDelegate(new DelegatKomorki(siatka, std::move(kolory), std::move(dopasuj)));
  if (auto* m = wlasny<MalarzNaglowka>(siatka))
    m->ustaw(std::move(naglowek));
  else
    new MalarzNaglowka(siatka, std::move(naglowek));
  // The header viewport is a separate widget and needs its own update.
  siatka.viewport()->update();
  siatka.horizontalHeader()->viewport()->update();
}

}  // namespace platform
