#pragma once
// The service wizards without their controls: the grid of a preset (defaults, recommended,
// without network, with network), its filter, flipping a mark and applying the marked rows.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/core/Database.h"
#include "app/core/Historia.h"
#include "app/tools/Wspolne.h"
#include "platform/machine/Maszyna.h"

namespace narzedzia {

// g_RodzajKreatora.
enum class RodzajKreatora { Zalecane = 1, BezSieci = 2, ZSiecia = 3, Domyslne = 4 };

// ComboBox7: 0 every service of the wizard, 1 Windows components, 2 the others.
enum class FiltrKreatora { Wszystkie = 0, System = 1, Zewnetrzne = 2 };

// Memo9's text for the wizard.
std::string OpisKreatora(RodzajKreatora rodzaj);

// One data row of StringGrid2 and the service it stands for.
struct WierszKreatora {
  std::array<std::string, 4> komorki{" ", " ", " ", " "};  // as the grid holds them, " " when empty
  std::string nazwaKlucza;                                 // the service the row shows
  std::optional<std::uint32_t> preset;                     // a start value of 2-4 the row can write
};

// The grid's data rows (none when nothing applies: the grid then shows one blank row).
// OS index 99 has no preset column: the rows show the current mode only.
std::vector<WierszKreatora> WypelnijKreator(Database& baza, const platform::machine::Maszyna& maszyna,
                                            int wersja, RodzajKreatora rodzaj, FiltrKreatora filtr);

// Rows the grid needs with the heading row: n + 1, or 2 when empty.
int WierszeSiatkiKreatora(const std::vector<WierszKreatora>& wiersze);

// Double click or "Zmień ustawienie": "Tak" <-> "Nie" on a row that has a preset to write
// and whose modes differ.
void PrzelaczWierszKreatora(WierszKreatora& wiersz);

struct WynikKreatora {
  bool zastosowano = false;             // the rows were written (some may have failed)
  std::vector<std::string> nieudane;    // names of the rows that could not be written
  std::vector<WpisHistorii> wpisy;      // the records stored before each change
  std::vector<WierszKreatora> wiersze;  // the refilled grid (when zastosowano)
};

inline constexpr std::string_view kKomunikatNieudaneKreatora =
    "Nie udało się zmienić trybu uruchamiania następujących usług:";

// "Zatwierdź powyższe zmiany": asks when "Zawsze pytaj" is on, writes every row marked "Tak"
// to its own service, goes on past a row it cannot write (or whose history record cannot be
// stored) and names those rows in a warning, then refills the grid.
WynikKreatora ZastosujKreator(Database& baza, const platform::machine::Maszyna& maszyna, int wersja,
                              RodzajKreatora rodzaj, FiltrKreatora filtr,
                              const std::vector<WierszKreatora>& wiersze, const OpcjeBezpieczenstwa& opcje,
                              const Zegar& zegar, const ZapisHistorii& zapis = {});

}  // namespace narzedzia
