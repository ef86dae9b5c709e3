#pragma once
// What the skin record gives each control of the main window: the colour keys of the numbered
// control families, of list and combo items, of grid cells (with the wizard grid's marked rows
// and the process grid's threat bands), the start page's alert signs, and the height a grid row
// takes for its word-wrapped text. GUI-free: decisions only, no widget is touched.
#include <QColor>
#include <array>
#include <string_view>
#include <vector>

#include "app/skorki/Skorki.h"

// A pair of keys of one skin section: the fill and the font colour.
struct KluczeKolorow {
  std::string_view sekcja, tlo, tekst;
  bool operator==(const KluczeKolorow&) const = default;
};

struct ParaKolorow {
  QColor tlo, tekst;
  bool operator==(const ParaKolorow&) const = default;
};

ParaKolorow Kolory(const RekordSkorki& skorka, const KluczeKolorow& klucze);

enum class KlasaKontrolki {
  Etykieta,
  PoleWyboru,
  PrzyciskOpcji,
  Memo,
  PoleEdycji,
  ListaRozwijana,
  Siatka,
  RamkaGrupy
};

// A family of numbered controls: `prefiks` followed by 1..`ile`.
struct RodzinaKontrolek {
  std::string_view prefiks;
  int ile;
  KlasaKontrolki klasa;
  KluczeKolorow klucze;
};

// In the order the skin is applied.
const std::vector<RodzinaKontrolek>& RodzinyKontrolek();

// Items of the list boxes ("[List]") and combo boxes ("[ComboBox]").
KluczeKolorow KluczeElementu(std::string_view sekcja, bool zaznaczony);

enum class RodzajSiatki { Zwykla, Kreator, Procesy };

// What a grid cell's colours depend on. Columns are the grid's own: the wizard grid's column 3
// says whether the row will change, the process grid's column 2 is the threat level and
// column 5 the description.
struct StanKomorki {
  bool stala = false;  // the header row
  bool zaznaczona = false;
  int wiersz = 0;  // 0 the header row, data from 1
  std::string_view kolumna2 = {}, kolumna3 = {}, kolumna5 = {};
};

// Keys of "[Table]" for one cell.
KluczeKolorow KluczeKomorki(RodzajSiatki rodzaj, const StanKomorki& k);

// The threat level of the process grid's column 2; text that is no integer counts as 0.
int PoziomZagrozenia(std::string_view tekst);

// "[Sign]" keys of Alert1 (suspicious processes), Alert2 (knowledge-base age) and Alert3
// (elements without a description). Without administrator rights all three are "No".
std::array<std::string_view, 3> ZnakiStartu(bool prawa, int podejrzane, int wiekBazy, int nieznane);

// A grid row fitted to the word-wrapped text of its cells.
struct WysokoscWiersza {
  int wysokosc;
  bool odGory;  // the texts start 4 pixels below the top; otherwise one line is centred
  bool operator==(const WysokoscWiersza&) const = default;
};
// `potrzeba`: the tallest wrapped text of the row, in pixels.
WysokoscWiersza DopasujWiersz(int wysokosc, int potrzeba, int domyslna);
