#pragma once
// The start-up rules that need no window: wersja.dat, the OS index, the required files and
// the administrator-rights outcome. Message boxes go through the dialogs service.
#include <filesystem>
#include <optional>
#include <string>

#include "app/core/Ustawienia.h"

inline constexpr const char* kKontakt = "kontakt@velkord.pl";
inline constexpr const char* kStronaWww = "www.velkord.pl";

// 0 Windows XP (5.1), 1 Windows 2000 (5.0), 2 Vista (6.0), 3 Windows 7 (6.1), 99 other.
int IndeksWersjiWindows(int glowna, int poboczna);

enum class WersjaPlikow { PierwszeUruchomienie, Aktualizacja, Aktualne, Naprawione };
// First run and upgrade through wersja.dat in `folder`, with their notices.
WersjaPlikow SprawdzWersjePlikow(const std::filesystem::path& folder);

// The file the loaded SQLite library comes from, when the process has one.
std::optional<std::filesystem::path> PlikBibliotekiSqlite();

enum class PlikiStartowe { Komplet, BrakSqlite, Brak7za, BrakBazy };
// Checks the three required files (the failing one's message is shown) and creates the
// missing history files. opcje.ini is left to the options page.
PlikiStartowe SprawdzPlikiStartowe(const std::filesystem::path& folder,
                                   const std::optional<Ustawienia>& ustawienia);

// Removes what interrupted saves of the program's own files in the working folder left
// behind (see platform::usunPozostalosciZapisow); the number removed. Only while the
// single-instance lock is held.
int UsunPozostalosciZapisow(const std::filesystem::path& folder);

enum class Prawa { Sa, BrakDzialajDalej, UruchomionoZPrawami };
// The no-rights path: the restart question (Vista, 7, other), the no-rights notice (XP,
// 2000), the compatibility notice (other). `podniesienie` is the elevation program; when
// it cannot be started the user is told and the program goes on without rights.
Prawa OcenPrawa(bool saPrawa, int indeksWersji, const std::filesystem::path& podniesienie,
                const std::filesystem::path& program);
