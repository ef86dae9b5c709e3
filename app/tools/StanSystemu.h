#pragma once
// The start page's status lines, and the count of installed services the knowledge base
// does not describe.
#include <optional>
#include <string>

#include "app/core/Database.h"
#include "platform/machine/Maszyna.h"

namespace narzedzia {

// 0 for 1, 1 for 2-4 (and 22-24, 32-34... but not 12-14), 2 for the rest: the three
// Polish noun forms.
int FormaLiczby(int n);

// "Nie wykryto podejrzanych procesów." / "Wykryto 1 podejrzany proces !" / ...
std::string LiniaPodejrzanych(int podejrzane);
// " dzień temu." or " dni temu." after the number of days.
std::string LiniaWiekuBazy(int dni);
// " nieznany element." / " nieznane elementy." / " nieznanych elementów." after the number.
std::string LiniaNieznanych(int elementy);

// The installed Win32 services that no `Uslugi` row names by key and display name (A-Z
// folded); "wcncsvc" counts as described while the table has any row.
int PoliczNieznaneUslugi(Database& baza, const platform::machine::Maszyna& maszyna);

// What WyswietlStanSystemu writes; an empty optional leaves the label's layout text.
struct StanSystemu {
  std::string liniaProcesow;              // under "Informacje dotyczące wykrytych procesów"
  std::optional<std::string> liniaSkanu;  // the line below it, only without rights
  std::optional<std::string> wiekBazy;    // after the number of days: "<n> dzień temu."
  std::optional<std::string> elementy;    // after "Wykryto ": "<n> nieznane elementy."
  std::optional<int> nieznaneElementy;    // g_NieznaneElementy
};

// `uslugiWidoczne`: UslugiLista has items (administrator rights); `nieznaneProcesy`:
// IloscProcesow3 of the last scan; `nieznaneUslugi`: PoliczNieznaneUslugi.
StanSystemu WyswietlStanSystemu(bool uslugiWidoczne, int podejrzaneProcesy, int nieznaneProcesy, int wiekBazy,
                                int nieznaneUslugi);

}  // namespace narzedzia
