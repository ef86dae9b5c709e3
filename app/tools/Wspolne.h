#pragma once
// What the registry, services and wizard pages share: the safety options as the caller
// holds them, the history clock, name comparison and number texts.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct WpisHistorii;

namespace narzedzia {

using Wiersz = std::vector<std::string>;

// The three safety options, compared as the options file stores them: "Zawsze pytaj" acts
// only when exactly 0 or 1, "Wpis do historii" records only when exactly 1.
struct OpcjeBezpieczenstwa {
  int wpisDoHistorii = 1;
  int zawszePytaj = 1;
  int zaawansowane = 0;
};

// Time stamp of a history record made now (the program passes TerazDoHistorii).
using Zegar = std::function<std::string()>;

// Stores a history record before its change is made (the program appends to historia.dat);
// false with the reason when it could not. Empty: records are only handed back.
using ZapisHistorii = std::function<bool(const WpisHistorii&, std::string& blad)>;

// No change may land without its record, so the record goes first; when it cannot be
// stored the change is not made. Nothing on success, else the reason to tell the user.
std::optional<std::string> zapiszPrzedZmiana(const ZapisHistorii& zapis, const WpisHistorii& wpis);
inline constexpr std::string_view kZmianaBezHistorii =
    "Zmiana nie została wprowadzona, ponieważ nie udało się zapisać jej w historii zmian: ";

enum class Ikona { Brak, Zielona, Zolta, Czerwona1, Czerwona2 };

// Service key path as the pages write it in history records and open it.
inline constexpr std::string_view kSciezkaUslug = "\\SYSTEM\\CurrentControlSet\\services\\";

// Lowers A-Z only, so names from the system and the knowledge base fold alike whatever the
// locale or SQLite would do with the other letters.
std::string maleAZ(std::string_view s);

// Decimal text of a DWORD value: an optional minus, then digits; -2^31..2^32-1.
std::optional<std::uint32_t> liczbaDword(std::string_view tekst);
std::optional<int> liczba(std::string_view tekst);

// The default column for the OS index, or nothing (index outside 0-3, a short row).
const std::string* kolumnaDomyslna(const Wiersz& wiersz, int pierwsza, int wersja);

// Asking before a change: 0 go on, 1 ask "Czy chcesz wprowadzić zmiany ?", another value
// does nothing.
enum class Decyzja { Zapisz, Odmowa, Nic };
Decyzja zapytajOZmiane(int zawszePytaj);

}  // namespace narzedzia
