#pragma once
// Owner drawing of list-box items, combo boxes and string-grid cells: the colours come from
// the caller at every paint, so the items follow a skin change at their next repaint. A paint
// never fails; installing again only replaces the colours' source.
#include <QColor>
#include <functional>

class QAbstractItemView;
class QComboBox;
class QGroupBox;

namespace platform {

class SiatkaTekstowa;

struct KoloryRysowania {
  QColor tlo, tekst;
};

// Items filled with the colours for their selection state and written at (left + 2, top),
// clipped to the item, in the view's own font.
using KoloryElementu = std::function<KoloryRysowania(bool zaznaczony)>;
void rysujElementy(QAbstractItemView& widok, KoloryElementu kolory);

// The combo box's face (its current item; the active colours while it has the focus) and
// the items of its drop-down list.
void rysujListeRozwijana(QComboBox& lista, KoloryElementu kolory);

// A group box filled whole in the colour's background, with an etched frame and its title
// written over the frame's top line in the text colour.
void rysujRamkeGrupy(QGroupBox& ramka, std::function<KoloryRysowania()> kolory);

// A data cell's colours; `wiersz` counts from 1 as the grid numbers its rows.
using KoloryKomorki =
    std::function<KoloryRysowania(const SiatkaTekstowa& siatka, int kolumna, int wiersz, bool zaznaczona)>;
// The height a row takes for `potrzeba` pixels of wrapped text, and whether its texts then
// start 4 pixels below the top (otherwise one line is centred).
struct Dopasowanie {
  int wysokosc;
  bool odGory;
};
using DopasowanieWiersza = std::function<Dopasowanie(int wysokosc, int potrzeba, int domyslna)>;

// Cells filled and their texts word-wrapped 2 pixels from the left edge; each painted row is
// fitted to the tallest wrapped text among its visible cells. The fixed header row is painted
// in `naglowek` colours over the grid's base colour.
void rysujKomorki(SiatkaTekstowa& siatka, KoloryKomorki kolory, std::function<KoloryRysowania()> naglowek,
                  DopasowanieWiersza dopasuj);

// Pixels of wrapped text `tekst` needs in a cell of width `szerokosc` (the 2-pixel indent
// taken off) with the grid's font; 0 for an empty text.
int wysokoscTekstu(const SiatkaTekstowa& siatka, const QString& tekst, int szerokosc);

}  // namespace platform
