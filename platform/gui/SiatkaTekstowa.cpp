/*
 * Maps the program's grid numbering onto QTableWidget. Program row 0 is the horizontal header's
 * items, program row r is table row r - 1, and a column width of -1 means hidden. Widths also
 * arrive as a comma-separated property set from the form layout.
 */
#include "platform/gui/SiatkaTekstowa.h"

#include <QHeaderView>
#include <QStringList>

#include "platform/gui/TekstQt.h"

namespace platform {

SiatkaTekstowa::SiatkaTekstowa(QWidget* rodzic) : QTableWidget(rodzic) {
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(true);
  verticalHeader()->hide();
  // A minimum of 1 lets the program set row heights and column widths down to 1 pixel without the
  // style raising them.
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(wysokosc_);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setMinimumSectionSize(1);
  horizontalHeader()->setStretchLastSection(false);
  // A cell's colours may follow another cell of its row (a wizard row's mark, a process's
  // threat): a changed cell repaints its whole row.
  connect(model(), &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& od, const QModelIndex& doWiersza) {
            // Each row of the changed range is repainted across the viewport's full width. While a
            // Zbiorczo blocks the model's signals, this does not run.
            for (int r = od.row(); r <= doWiersza.row(); ++r)
              viewport()->update(QRect(0, rowViewportPosition(r), viewport()->width(), rowHeight(r)));
          });
}

// The count includes the header: 5 gives 4 data rows, and 1, 0 or a negative count gives none.
void SiatkaTekstowa::UstawRowCount(int wiersze) { setRowCount(wiersze > 1 ? wiersze - 1 : 0); }

void SiatkaTekstowa::UstawColCount(int kolumny) {
  const int stare = columnCount();
  setColumnCount(kolumny < 0 ? 0 : kolumny);
  // Only new columns get an empty header item; existing columns keep theirs when the count grows.
  for (int k = stare; k < columnCount(); ++k) setHorizontalHeaderItem(k, new QTableWidgetItem(QString()));
}

std::string SiatkaTekstowa::Cells(int kolumna, int wiersz) const {
  // wiersz may equal rowCount, because data row r sits at table row r - 1.
  if (kolumna < 0 || kolumna >= columnCount() || wiersz < 0 || wiersz > rowCount()) return {};
  const QTableWidgetItem* komorka = wiersz == 0 ? horizontalHeaderItem(kolumna) : item(wiersz - 1, kolumna);
  return komorka ? zQString(komorka->text()) : std::string();
}

void SiatkaTekstowa::UstawCells(int kolumna, int wiersz, std::string_view tekst) {
  if (kolumna < 0 || kolumna >= columnCount() || wiersz < 0 || wiersz > rowCount()) return;
  if (wiersz == 0) {
    setHorizontalHeaderItem(kolumna, new QTableWidgetItem(naQString(tekst)));
    return;
  }
  // An existing item is only given new text; an item is created only where none exists.
  if (QTableWidgetItem* komorka = item(wiersz - 1, kolumna))
    komorka->setText(naQString(tekst));
  else
    setItem(wiersz - 1, kolumna, new QTableWidgetItem(naQString(tekst)));
}

int SiatkaTekstowa::Row() const {
  const int r = currentRow();
  // currentRow is -1 when there is no current row, and that reads as 0.
  return r < 0 ? 0 : r + 1;
}

void SiatkaTekstowa::UstawRow(int wiersz) {
  if (wiersz >= 1 && wiersz <= rowCount()) selectRow(wiersz - 1);
}

int SiatkaTekstowa::ColWidths(int kolumna) const {
  return isColumnHidden(kolumna) ? -1 : columnWidth(kolumna);
}

void SiatkaTekstowa::UstawColWidths(int kolumna, int szerokosc) {
  if (kolumna < 0 || kolumna >= columnCount()) return;
  // Any negative width hides the column, while a width of 0 keeps it shown at 0 pixels.
  setColumnHidden(kolumna, szerokosc < 0);
  if (szerokosc >= 0) setColumnWidth(kolumna, szerokosc);
}

QString SiatkaTekstowa::szerokosciKolumn() const {
  QStringList lista;
  for (int k = 0; k < columnCount(); ++k) lista << QString::number(ColWidths(k));
  return lista.join(',');
}

void SiatkaTekstowa::setSzerokosciKolumn(const QString& lista) {
  const QStringList pola = lista.split(',', Qt::SkipEmptyParts);
  // The grid grows to fit the list but never shrinks. Empty fields are dropped, so "154,,-1" sets
  // column 0 to 154 and hides column 1; a field that is not a number reads as width 0.
  if (pola.size() > columnCount()) UstawColCount(int(pola.size()));
  for (int k = 0; k < pola.size(); ++k) UstawColWidths(k, pola[k].trimmed().toInt());
}

void SiatkaTekstowa::setWysokoscWiersza(int wysokosc) {
  wysokosc_ = wysokosc;
  verticalHeader()->setDefaultSectionSize(wysokosc);
}

}  // namespace platform
