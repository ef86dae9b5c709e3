/*
 * Runs the chosen deletions of the cleaning page and builds its default choices. The run refuses
 * when the busy flag is set or nothing is chosen. Otherwise it holds the flag through Zajety and
 * logs each step into the result and the optional callback. It sums the deleted and skipped counts
 * that each platform call returns. The folder steps run in table order, then the recycle bin, then
 * the browser history.
 */
#include "app/tools/Czyszczenie.h"

#include "platform/dialogi/Dialogi.h"
#include "platform/machine/BladWindows.h"
#include "platform/machine/Foldery.h"

namespace narzedzia {

namespace pm = platform::machine;

namespace {

// These are indexes into WyborCzyszczenia, so their order must match the seven choices the header
// lists.
enum Wybor { Temp, Prefetch, Recent, Cookies, HistoriaIE, Logi, Kosz };

// Clears the flag however the run ends.
struct Zajety {
  int& flaga;
  explicit Zajety(int& f) : flaga(f) { flaga = 1; }
  // Runs on return and also when an exception leaves the function, so a failed run does not leave
  // the page marked busy.
  ~Zajety() { flaga = 0; }
};

}  // namespace

WynikCzyszczenia CzyszczenieSciezekRozpocznij(const pm::Maszyna& m, const WyborCzyszczenia& wybor, int wersja,
                                              int& trwa,
                                              const std::function<void(const std::string&)>& linia) {
  WynikCzyszczenia w;
  if (trwa == 1) return w;
  bool cokolwiek = false;
  // Any non-zero value passes this guard, while each step below runs only for a value of exactly
  // 1.
  for (int v : wybor) cokolwiek |= v != 0;
  if (!cokolwiek) return w;
  Zajety zajety(trwa);
  w.uruchomiono = true;
  auto dodaj = [&](const std::string& t) {
    w.linie.push_back(t);
    if (linia) linia(t);
  };
  auto usun = [&](const std::string& wzorzec) {
    try {
      // Any BladWindows from one pattern adds a single skipped entry, however many files the
      // pattern covered.
      const auto r = pm::usunWedlugWzorca(m, wzorzec);
      w.usuniete += r.usuniete;
      w.pominiete += r.pominiete;
    } catch (const pm::BladWindows&) {
      ++w.pominiete;  // a folder that leads out of the machine is left alone
    }
  };
  const std::string windows = pm::sciezkaFolderu(m, pm::FolderSpecjalny::Windows);
  // TMP wins over TEMP, and the special Temp folder is used only when neither variable is set. The
  // trailing backslash lets the pattern be appended directly.
  std::string temp =
      m.zmienna("TMP").value_or(m.zmienna("TEMP").value_or(pm::sciezkaFolderu(m, pm::FolderSpecjalny::Temp)));
  if (temp.empty() || temp.back() != '\\') temp += '\\';

  dodaj("Rozpoczynam usuwanie plików...");
  dodaj("");
  // Version 1 skips Prefetch and Windows\Logs, just as the default choices switch Prefetch off for
  // it.
  const bool windows2000 = wersja == 1;
  struct Krok {
    bool wlaczony;
    const char* tekst;
    std::string wzorzec;
  };
  const Krok kroki[] = {
      {wybor[Temp] == 1, "Trwa usuwanie zbędnych plików z folderu TEMP bierzącego użytkownika", temp + "*.*"},
      {wybor[Temp] == 1, "Trwa usuwanie zbędnych plików z folderu TEMP katalogu Windows",
       windows + "\\Temp\\*.*"},
      {wybor[Prefetch] == 1 && !windows2000,
       "Trwa usuwanie zbędnych plików z folderu Prefetch katalogu Windows", windows + "\\Prefetch\\*.*"},
      {wybor[Recent] == 1, "Trwa usuwanie zbędnych plików z folderu Recent bierzącego użytkownika",
       pm::sciezkaFolderu(m, pm::FolderSpecjalny::Recent) + "\\*.*"},
      {wybor[Cookies] == 1, "Trwa usuwanie zbędnych plików z folderu Cookies bierzącego użytkownika",
       pm::sciezkaFolderu(m, pm::FolderSpecjalny::Cookies) + "\\*.txt"},
      {wybor[Logi] == 1 && !windows2000, "Trwa usuwanie zbędnych plików z folderu Logs katalogu Windows",
       windows + "\\Logs\\*.log"},
      {wybor[Logi] == 1, "Trwa usuwanie zbędnych plików z folderu Windows\\system32\\wbem\\Logs\\",
       windows + "\\system32\\wbem\\Logs\\*.log"},
  };
  for (const auto& k : kroki) {
    if (!k.wlaczony) continue;
    dodaj(k.tekst);
    usun(k.wzorzec);
  }
  if (wybor[Kosz] == 1) {
    dodaj("Trwa opróżnianie kosza systemu Windows");
    try {
      const auto r = pm::oproznijKosz(m);
      w.usuniete += r.usuniete;
      w.pominiete += r.pominiete;
    } catch (const pm::BladWindows&) {
      // A bin that cannot be reached counts as one skipped entry, like a failed pattern.
      ++w.pominiete;
    }
  }
  if (wybor[HistoriaIE] == 1) {
    dodaj("Trwa usuwanie historii Internet Explorera");
    try {
      pm::wyczyscHistorieUrl(m);
    } catch (const pm::BladWindows&) {
      // A history that cannot be reached stays untouched, as when the component is missing.
    }
  }
  dodaj("");
  dodaj("Usuwanie plików zakończone.");
  return w;
}

std::optional<WyborCzyszczenia> CzyszczenieSciezekDomyslne(int wersja, int trwa, int zawszePytaj) {
  if (trwa == 1) {
    platform::informacja(kCzyszczenieTrwa);
    return std::nullopt;
  }
  // Values other than 0 and 1 give nothing, without any message.
  if (zawszePytaj != 0 && zawszePytaj != 1) return std::nullopt;
  if (zawszePytaj == 1 &&
      !platform::pytanie("Czy chcesz przywrócić ustawienia domyślne ? Obecne ustawienia zostaną utracone !"))
    return std::nullopt;
  // All seven choices are on; the caller checks and saves them.
  WyborCzyszczenia w{1, 1, 1, 1, 1, 1, 1};
  if (wersja == 1) w[Prefetch] = 0;
  return w;
}

}  // namespace narzedzia
