#pragma once
// A string grid whose row 0 is the fixed header row: rows are numbered as the program
// numbers them (data from 1), cells hold CP1250 text, and a whole row is selected at once.
// Row 0 lives in the horizontal header, so it never scrolls away.
#include <QSignalBlocker>
#include <QTableWidget>
#include <string>
#include <string_view>

namespace platform {

class SiatkaTekstowa : public QTableWidget {
  Q_OBJECT
  // Set from the form layout.
  Q_PROPERTY(int kolumny READ ColCount WRITE setKolumny)
  Q_PROPERTY(QString szerokosciKolumn READ szerokosciKolumn WRITE setSzerokosciKolumn)
  Q_PROPERTY(int wysokoscWiersza READ DefaultRowHeight WRITE setWysokoscWiersza)

 public:
  explicit SiatkaTekstowa(QWidget* rodzic = nullptr);

  // Row 0 is the header; RowCount counts it (at least 1).
  int RowCount() const { return rowCount() + 1; }
  void UstawRowCount(int wiersze);
  int ColCount() const { return columnCount(); }
  void UstawColCount(int kolumny);

  // CP1250. Cells outside the grid read as "" and are not written.
  std::string Cells(int kolumna, int wiersz) const;
  void UstawCells(int kolumna, int wiersz, std::string_view tekst);

  // The selected row (from 1), or 0 when none is.
  int Row() const;
  void UstawRow(int wiersz);

  // A width of -1 hides the column.
  int ColWidths(int kolumna) const;
  void UstawColWidths(int kolumna, int szerokosc);
  int DefaultRowHeight() const { return wysokosc_; }

  // While one lives, cells are written without a repaint request each (thousands of
  // processes cost more in those than in the writing); the whole grid repaints at its end.
  class Zbiorczo {
   public:
    explicit Zbiorczo(SiatkaTekstowa& siatka) : siatka_(siatka), blokada_(siatka.model()) {}
    ~Zbiorczo() {
      blokada_.unblock();
      siatka_.viewport()->update();
    }
    Zbiorczo(const Zbiorczo&) = delete;
    Zbiorczo& operator=(const Zbiorczo&) = delete;

   private:
    SiatkaTekstowa& siatka_;
    QSignalBlocker blokada_;
  };

  void setKolumny(int n) { UstawColCount(n); }
  QString szerokosciKolumn() const;
  void setSzerokosciKolumn(const QString& lista);  // "154,376,54,154"
  void setWysokoscWiersza(int wysokosc);

 private:
  int wysokosc_ = 16;
};

}  // namespace platform
