#pragma once
// The process and module pages without their controls: the scan of the host's processes
// against the knowledge base, sorting, the details of one process with its running time,
// ending a process, ending it and deleting its file, the folder and web-search addresses,
// and the program's own modules.
//
// A process whose executable lies in the machine's drive_c is shown by its Windows path
// ("C:\WINDOWS\system32\x.exe") and can be classified against the knowledge base's
// patterns; any other shows its Linux path. Only a file inside the machine is ever deleted.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/Database.h"
#include "app/tools/InfoSystemu.h"
#include "app/tools/Wspolne.h"
#include "platform/host/Host.h"
#include "platform/machine/Maszyna.h"

namespace narzedzia {

inline constexpr std::string_view kStandardowyProces = "Standardowy proces systemu Windows";
inline constexpr std::string_view kProcesPodejrzany = "Proces jest podejrzany";
inline constexpr std::string_view kBrakOpisu = "Brak opisu";

// One row of StringGrid3 with what the operations on it need.
struct WierszProcesu {
  std::string nazwa;          // column 0 (CP1250)
  int pid = 0;                // column 1
  int zagrozenie = 0;         // column 2, shown at most 10
  std::string rozmiar = " ";  // column 3, " " when the path was not found
  std::string sciezka = " ";  // column 4, " " when not found
  std::string opis;           // column 5
  bool rozpoznany = false;
  bool wMaszynie = false;    // the file lies in the machine's drive_c
  std::string sciezkaHosta;  // the executable on the host, "" when unreadable
  std::uint64_t startTaktow = 0;
  std::optional<std::int64_t> startUnix;

  Wiersz kolumny() const;  // the six cells
};

enum class Sortowanie { Zagrozenie, Nazwa, Id };  // RadioButton1, 2, 3

struct WynikSkanu {
  std::vector<WierszProcesu> wiersze;  // grid rows 1..n
  int podejrzane = 0;                  // g_PodejrzaneProcesy, IloscProcesow2
  int nieznane = 0;                    // IloscProcesow3
  int wszystkie = 0;                   // IloscProcesow1
};

// "Procesy Temp" or "Procesy System32" holds the name (A-Z folded). Other tables: 0.
int SzukajWTabeli(Database& baza, std::string_view nazwa, std::string_view tabela);

// Rates a scanned row (name, paths filled) against the "Procesy" rows of its name, in query
// order, and the folder tables (`naLiscie` answers whether the name is in the named table).
// The row whose path is the process's file describes it; elsewhere the first row and the
// folder tables decide. Sets the description, threat and recognised flag, or leaves the row
// unrecognised. `wlasciciel` is the uid owning the process, when known.
void OcenProces(WierszProcesu& wiersz, const std::vector<const Wiersz*>& wzorce,
                std::optional<unsigned> wlasciciel, const FolderySpecjalne& foldery,
                const std::function<bool(std::string_view tabela)>& naLiscie);

// The scan of given host processes (kernel threads are left out), then the sort.
WynikSkanu WyswietlProcesy(Database& baza, const platform::machine::Maszyna& maszyna,
                           const FolderySpecjalne& foldery,
                           const std::vector<platform::host::ProcesHosta>& procesy, Sortowanie sortowanie);
// The same over the host's /proc.
WynikSkanu WyswietlProcesy(Database& baza, const platform::machine::Maszyna& maszyna,
                           const FolderySpecjalne& foldery, Sortowanie sortowanie);

// Names ascending (A-Z folded); ids ascending; threats descending with names ascending
// within one level.
void SortujProcesy(std::vector<WierszProcesu>& wiersze, Sortowanie sortowanie);

// The hours Poland adds to UTC on that date: 2 in summer time, else 1 (changing on the last
// Sundays of March and October).
int CzasLetni(int rok, int miesiac, int dzien);
// Polish local "H:MM:SS" of a UTC moment.
std::string GodzinaPolska(std::int64_t unixUtc);
// "H:MM:SS" of the time since `start`, hours not limited to 24.
std::string CzasTrwania(std::int64_t start, std::int64_t teraz);

struct SzczegolyProcesu {
  std::string nazwa, sciezka, rozmiar, id, zagrozenie, opis;  // rozmiar ends in " bajtów"
  std::string priorytet;                                      // "Priorytet:"
  std::vector<std::string> moduly;                            // Memo13
  std::string liczbaModulow;                                  // "Liczba wątków:"
  std::string godzinaStartu, czasTrwania;                     // "" when the timer stays off
  bool timerProces = false;                                   // TimerProces on
  std::optional<std::int64_t> start;                          // the stamp TimerProcesTimer counts from
  bool zakonczony = false;  // the process has ended: kProcesZakonczony stands in the time fields and Memo13
};

inline constexpr std::string_view kProcesZakonczony = "Proces został już zakończony.";

// "Dokładny opis" on a row, at the UTC moment `teraz`.
SzczegolyProcesu OpisProcesu(const WierszProcesu& wiersz, std::int64_t teraz,
                             const std::filesystem::path& proc = platform::host::kProc);
// The priority text of a nice value and scheduling policy.
std::string NazwaPriorytetu(int nice, int polityka);

inline constexpr std::string_view kKomunikatStandardowy =
    "Zaznaczono standardowy proces systemu Windows. Aby zakończyć wybrany proces należy w opcjach ustawień "
    "programu zaznaczyć pozycję \"Zezwalaj na zmianę ustawień zaawansowanych\".";
inline constexpr std::string_view kPytanieZakoncz = "Czy chcesz zakończyć proces ?";
inline constexpr std::string_view kProcesChroniony =
    "Tego procesu nie można zakończyć: jest to proces startowy systemu lub sam program Velkord.";
inline constexpr std::string_view kBrakSciezki =
    "Nie można odczytać ścieżki dostępu do pliku. Plik nie może zostać usunięty.";
inline constexpr std::string_view kFunkcjaZablokowana =
    "Funkcja została zablokowana - istnieje ryzyko że plik przeznaczony do usunięcia jest wymagany do "
    "prawidłowej "
    "pracy systemu Windows.";
inline constexpr std::string_view kNieSklasyfikowany =
    "Zaznaczony proces nie został sklasyfikowany jako niebezpieczny i może być wymagany do prawidłowej pracy "
    "systemu "
    "Windows. Aby zakończyć wybrany proces i usunąć jego plik należy w opcjach ustawień programu zaznaczyć "
    "pozycję "
    "\"Zezwalaj na zmianę ustawień zaawansowanych\".";
inline constexpr std::string_view kPlikPozaMaszyna =
    "Plik procesu nie należy do systemu Windows tego komputera i nie zostanie usunięty. Aby zakończyć proces "
    "użyj "
    "przycisku \"Zakończ proces\".";
inline constexpr std::string_view kPytanieZakonczIUsun =
    "Czy chcesz zakończyć proces i usunąć plik procesu ? Raz usuniętego pliku nie można przywrócić !";
inline constexpr std::string_view kPlikNieUsuniety =
    "Pliku nie udało się usunąć. Należy spróbować usunąć plik ręcznie.";

enum class Zakonczenie {
  Zablokowane,  // a message said why; nothing was done
  Odmowa,       // the question was answered No
  Wykonane,     // the process was signalled (or was gone): scan again, leave the details page
};

// "Zakończ proces" on the current row: ends that very process (its pid while it is still the
// process the scan saw), never another of the same name.
Zakonczenie ZakonczProces(const WierszProcesu& wiersz, const OpcjeBezpieczenstwa& opcje);
// "Zakończ i usuń": the gates, then the process ends, and its file goes when it lies inside
// the machine. A file outside the machine is refused before anything happens.
Zakonczenie ZakonczIUsunProces(const platform::machine::Maszyna& maszyna, const WierszProcesu& wiersz,
                               const OpcjeBezpieczenstwa& opcje);

// The web search of the engine index (ComboBox4, 0-5; another index takes 0) for a CP1250
// name, percent-encoded as UTF-8.
std::string AdresWyszukiwania(int wyszukiwarka, std::string_view nazwa);
// The characters before the last "\" (or "/" in a host path); "" without one.
std::string FolderZeSciezki(std::string_view sciezka);
// "file://" address of the folder holding a host file, percent-encoded; nothing for a path
// of 2 characters or fewer.
std::optional<std::string> AdresFolderu(std::string_view sciezkaHosta);

// StringGrid5: the modules of this program (the program itself left out).
struct WierszModulu {
  std::string nazwa, rozmiar, sciezka;  // as shown (CP1250)
  std::string sciezkaHosta;             // for "Pokaż lokalizację"
};
std::vector<WierszModulu> WypelnijListeBibliotek();

}  // namespace narzedzia
