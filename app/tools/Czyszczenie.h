#pragma once
// The cleaning page without its controls: the run over the machine's folders, the busy
// flag, and the default choices.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/Maszyna.h"

namespace narzedzia {

// The seven choices in the order of NarzedziaSciezka1-7 (Opcje::czyszczenie): Temp,
// Prefetch, Recent, Cookies, browser history, logs, recycle bin.
using WyborCzyszczenia = std::array<int, 7>;

inline constexpr std::string_view kCzyszczenieTrwa =
    "Program jest w trakcie usuwania plików. Poczekaj do zakończenia operacji.";

struct WynikCzyszczenia {
  bool uruchomiono = false;         // false: busy, or nothing chosen; Memo8 keeps its text
  std::vector<std::string> linie;   // Memo8 after clearing, in order
  int usuniete = 0, pominiete = 0;  // entries deleted and entries left (in use, refused)
};

// The run of "Rozpocznij" after the options were saved. `trwa` is g_TrwaCzyszczenie:
// 1 turns the run away, and it is 1 while the run goes. `linia` (optional) receives each
// line as it is added, for a memo that shows progress. Deletes only inside the machine.
WynikCzyszczenia CzyszczenieSciezekRozpocznij(const platform::machine::Maszyna& maszyna,
                                              const WyborCzyszczenia& wybor, int wersjaSystemu, int& trwa,
                                              const std::function<void(const std::string&)>& linia = {});

// "Domyślne": the busy note while a run goes; with "Zawsze pytaj" 1 the question must be
// answered Yes. The choices to check and save, or nothing.
std::optional<WyborCzyszczenia> CzyszczenieSciezekDomyslne(int wersjaSystemu, int trwa, int zawszePytaj);

}  // namespace narzedzia
