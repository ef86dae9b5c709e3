/*
 * Emulates the Windows service control manager over the machine's registry and a saved run state.
 * Service definitions (Type, Start, DisplayName, DependOnService) come from subkeys of kKluczUslug
 * under HKLM. Running states live in StanUslug, keyed by lower-cased name and written to
 * services.state after each transition. MenedzerUslug checks rights, then lists or opens services.
 * Usluga starts and stops one service through pending states, which advance only when odpytaj is
 * called through zapytaj or an interrogate control.
 */
#include "platform/machine/MenedzerUslug.h"

#include <charconv>
#include <functional>
#include <set>

#include "platform/fs/Pliki.h"
#include "platform/machine/Rejestr.h"
#include "platform/machine/Tekst.h"

namespace platform::machine {

// ---- persisted state ----

StanUslug StanUslug::wczytaj(const std::filesystem::path& plik) {
  StanUslug s;
  s.plik = plik;
  const auto tekst = czytajPlik(plik);
  // A missing file gives an empty state that keeps its path, so the first zapisz creates the file.
  if (!tekst) return s;
  std::size_t numer = 0;
  for (const auto& linia : podzielSciezke(*tekst, "\n")) {
    ++numer;
    std::string l = linia;
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (l.empty() || l[0] == ';') continue;
    const auto pola = podzielSciezke(l, "\t");
    // A line holds a key and one to four tab-separated numbers; the defaults fill the rest.
    // "Spooler\t4" reads as state 4, 0 polls left, 2 start polls and 1 stop poll.
    int liczby[4] = {0, 0, 2, 1};
    bool dobre = pola.size() >= 2 && pola.size() <= 5;
    for (std::size_t i = 1; dobre && i < pola.size(); ++i) {
      const auto [p, ec] = std::from_chars(pola[i].data(), pola[i].data() + pola[i].size(), liczby[i - 1]);
      // The whole field must parse as a non-negative int; a sign, trailing text or overflow
      // rejects the line.
      dobre = ec == std::errc() && p == pola[i].data() + pola[i].size() && liczby[i - 1] >= 0;
    }
    dobre = dobre && liczby[0] >= int(SERVICE_STOPPED) && liczby[0] <= int(SERVICE_PAUSED);
    if (!dobre) throw BladMaszyny("Uszkodzony plik " + plik.string() + ", wpis " + std::to_string(numer));
    // A repeated key, in any case, overwrites the earlier line because dla finds the same entry.
    Wpis& w = s.dla(pola[0]);
    w.stan = std::uint32_t(liczby[0]);
    w.pozostalo = liczby[1];
    w.odpytaniaStartu = liczby[2];
    w.odpytaniaStopu = liczby[3];
  }
  return s;
}

// Lines come out in lower-cased key order with the stored spelling and all five fields, so wczytaj
// reads back the same state; the heading starts with ';' and is skipped.
std::string StanUslug::doTekstu() const {
  std::string t = "; key\tstate\tpolls left\tstart polls\tstop polls\r\n";
  for (const auto& [_, w] : uslugi)
    t += w.klucz + "\t" + std::to_string(w.stan) + "\t" + std::to_string(w.pozostalo) + "\t" +
         std::to_string(w.odpytaniaStartu) + "\t" + std::to_string(w.odpytaniaStopu) + "\r\n";
  return t;
}

void StanUslug::zapisz() const {
  if (!plik.empty()) zapiszAtomowo(plik, doTekstu());
}

// Creates the entry on first use, keeping the first spelling seen. Plain lookups such as wylicz
// therefore add entries, which the next zapisz saves.
StanUslug::Wpis& StanUslug::dla(std::string_view klucz) {
  auto [it, nowy] = uslugi.try_emplace(maleLitery(klucz));
  if (nowy) it->second.klucz = std::string(klucz);
  return it->second;
}

// ---- the database in the registry ----

namespace {

// Rights a non-administrator may ask for; any other bit needs an administrator machine.
constexpr std::uint32_t kPrawaUzytkownikaMenedzera =
    SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | 0x0010 | 0x00020000 | 0x80000000;
constexpr std::uint32_t kPrawaUzytkownikaUslugi = SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | 0x0008 |
                                                  SERVICE_INTERROGATE | 0x0100 | 0x00020000 | 0x80000000;

std::string kluczUslugi(std::string_view nazwa) {
  return std::string(kKluczUslug) + "\\" + std::string(nazwa);
}

// Only a REG_DWORD counts; a missing value or another type gives nullopt, so callers fall back to
// their defaults.
std::optional<std::uint32_t> liczba(const Rejestr& r, std::string_view usluga, std::string_view nazwa) {
  const auto w = r.wartosc(Korzen::HKEY_LOCAL_MACHINE, kluczUslugi(usluga), nazwa);
  if (!w || w->typ != TypWartosci::REG_DWORD) return std::nullopt;
  return w->jakoLiczba();
}

std::vector<std::string> zaleznosci(const Rejestr& r, std::string_view usluga) {
  const auto w = r.wartosc(Korzen::HKEY_LOCAL_MACHINE, kluczUslugi(usluga), "DependOnService");
  if (!w) return {};
  std::vector<std::string> wynik;
  // A REG_MULTI_SZ gives its strings, anything else is split at spaces and commas:
  // "Tcpip,+NetworkProvider" yields only Tcpip.
  const auto teksty = w->typ == TypWartosci::REG_MULTI_SZ ? w->jakoTeksty() : podzielSciezke(w->dane, " ,");
  for (const auto& t : teksty)
    if (!t.empty() && t[0] != '+') wynik.push_back(t);  // "+Group" names a load order group
  return wynik;
}

bool jestUsluga(const Rejestr& r, std::string_view nazwa) {
  // An empty name or one with a backslash is refused, so a name cannot reach a deeper subkey.
  return !nazwa.empty() && nazwa.find('\\') == std::string_view::npos &&
         r.istnieje(Korzen::HKEY_LOCAL_MACHINE, kluczUslugi(nazwa));
}

StatusUslugi status(const Rejestr& r, std::string_view usluga, const StanUslug::Wpis& w) {
  StatusUslugi s;
  s.typ = liczba(r, usluga, "Type").value_or(SERVICE_WIN32_OWN_PROCESS);
  s.stan = w.stan;
  // Only a running service accepts stop. While pending, the checkpoint is total polls minus polls
  // left: 2 start polls with 1 left gives checkpoint 1, and the wait hint is 2000 ms.
  s.akceptowane = w.stan == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  if (w.stan == SERVICE_START_PENDING || w.stan == SERVICE_STOP_PENDING) {
    const int wszystkie = w.stan == SERVICE_START_PENDING ? w.odpytaniaStartu : w.odpytaniaStopu;
    s.punktKontrolny = std::uint32_t(wszystkie - w.pozostalo);
    s.czekaj = 2000;
  }
  return s;
}

}  // namespace

MenedzerUslug::MenedzerUslug(const Maszyna& maszyna, std::uint32_t dostep) : maszyna_(maszyna) {
  if ((dostep & ~kPrawaUzytkownikaMenedzera) && !maszyna.administrator())
    throw BladWindows(ERROR_ACCESS_DENIED, "Odmowa dostępu do menedżera usług");
}

std::vector<WpisUslugi> MenedzerUslug::wylicz(std::uint32_t typy, std::uint32_t stany) const {
  const Rejestr& r = maszyna_.rejestr();
  StanUslug& stan = maszyna_.stanUslug();
  std::vector<WpisUslugi> wynik;
  for (const auto& klucz : r.podklucze(Korzen::HKEY_LOCAL_MACHINE, kKluczUslug)) {
    const auto typ = liczba(r, klucz, "Type");
    // A key without a DWORD Type, or with none of the asked type bits, is left out.
    if (!typ || !(*typ & typy)) continue;
    WpisUslugi w;
    w.nazwaKlucza = klucz;
    const auto nazwa = r.wartosc(Korzen::HKEY_LOCAL_MACHINE, kluczUslugi(klucz), "DisplayName");
    w.nazwaWyswietlana = nazwa && !nazwa->dane.empty() ? nazwa->dane : klucz;
    w.status = status(r, klucz, stan.dla(klucz));
    // Pending states count as active.
    const bool aktywna = w.status.stan != SERVICE_STOPPED;
    if ((aktywna && (stany & SERVICE_ACTIVE)) || (!aktywna && (stany & SERVICE_INACTIVE))) wynik.push_back(w);
  }
  return wynik;
}

Usluga MenedzerUslug::otworzUsluge(std::string_view nazwaKlucza, std::uint32_t dostep) const {
  const Rejestr& r = maszyna_.rejestr();
  if (!jestUsluga(r, nazwaKlucza))
    throw BladWindows(ERROR_SERVICE_DOES_NOT_EXIST, "Brak usługi " + std::string(nazwaKlucza));
  // Existence is checked before rights, so an unknown name reports that it does not exist even to
  // a user.
  if ((dostep & ~kPrawaUzytkownikaUslugi) && !maszyna_.administrator())
    throw BladWindows(ERROR_ACCESS_DENIED, "Odmowa dostępu do usługi " + std::string(nazwaKlucza));
  // The key's own spelling, whatever the caller wrote.
  for (const auto& k : r.podklucze(Korzen::HKEY_LOCAL_MACHINE, kKluczUslug))
    if (rowneBezWielkosci(k, nazwaKlucza)) return Usluga(maszyna_, k, dostep);
  return Usluga(maszyna_, std::string(nazwaKlucza), dostep);
}

// ---- transitions ----

std::uint32_t Usluga::uruchom() {
  // The checks run in order: rights, existence, already started (any state but stopped, including
  // pending), disabled.
  if (!(dostep_ & SERVICE_START)) return ERROR_ACCESS_DENIED;
  const Rejestr& r = maszyna_.rejestr();
  StanUslug& stan = maszyna_.stanUslug();
  if (!jestUsluga(r, klucz_)) return ERROR_SERVICE_DOES_NOT_EXIST;
  StanUslug::Wpis& w = stan.dla(klucz_);
  if (w.stan != SERVICE_STOPPED) return ERROR_SERVICE_ALREADY_RUNNING;
  if (liczba(r, klucz_, "Start").value_or(SERVICE_DEMAND_START) == SERVICE_DISABLED)
    return ERROR_SERVICE_DISABLED;

  // The manager brings up what the service depends on first, deepest first; nothing
  // changes unless the whole chain can start.
  std::vector<std::string> doUruchomienia;
  std::set<std::string> odwiedzone{maleLitery(klucz_)};
  // Depth-first: each dependency is pushed after its own, so the list ends up deepest first. A
  // running dependency is skipped without descending. The visited set, seeded with the service
  // itself, stops cycles and repeats. If A needs B and B needs C, none running, the list is C, B.
  std::function<std::uint32_t(const std::string&)> zbierz = [&](const std::string& usluga) -> std::uint32_t {
    for (const auto& z : zaleznosci(r, usluga)) {
      if (!odwiedzone.insert(maleLitery(z)).second) continue;
      if (!jestUsluga(r, z)) return ERROR_SERVICE_DEPENDENCY_DELETED;
      if (stan.dla(z).stan == SERVICE_RUNNING) continue;
      if (liczba(r, z, "Start").value_or(SERVICE_DEMAND_START) == SERVICE_DISABLED)
        return ERROR_SERVICE_DEPENDENCY_FAIL;
      if (const auto blad = zbierz(z)) return blad;
      doUruchomienia.push_back(z);
    }
    return ERROR_SUCCESS;
  };
  if (const auto blad = zbierz(klucz_)) return blad;
  // Dependencies go straight to running, with no pending phase.
  for (const auto& z : doUruchomienia) {
    StanUslug::Wpis& d = stan.dla(z);
    d.stan = SERVICE_RUNNING;
    d.pozostalo = 0;
  }
  w.stan = SERVICE_START_PENDING;
  // The start stays pending for odpytaniaStartu polls: with 2, two polls count down and the third
  // makes it running.
  w.pozostalo = w.odpytaniaStartu;
  stan.zapisz();
  return ERROR_SUCCESS;
}

// Each call moves a pending service one step and saves, with no rights check of its own. Callers
// check rights first.
StatusUslugi Usluga::odpytaj() {
  StanUslug& stan = maszyna_.stanUslug();
  StanUslug::Wpis& w = stan.dla(klucz_);
  if (w.stan == SERVICE_START_PENDING || w.stan == SERVICE_STOP_PENDING) {
    if (w.pozostalo > 0) {
      --w.pozostalo;
    } else {
      w.stan = w.stan == SERVICE_START_PENDING ? SERVICE_RUNNING : SERVICE_STOPPED;
    }
    stan.zapisz();
  }
  return status(maszyna_.rejestr(), klucz_, w);
}

std::uint32_t Usluga::zapytaj(StatusUslugi& s) {
  if (!(dostep_ & SERVICE_QUERY_STATUS)) return ERROR_ACCESS_DENIED;
  if (!jestUsluga(maszyna_.rejestr(), klucz_)) return ERROR_SERVICE_DOES_NOT_EXIST;
  s = odpytaj();
  return ERROR_SUCCESS;
}

std::uint32_t Usluga::steruj(std::uint32_t kontrola, StatusUslugi& s) {
  const Rejestr& r = maszyna_.rejestr();
  if (!jestUsluga(r, klucz_)) return ERROR_SERVICE_DOES_NOT_EXIST;
  StanUslug& stan = maszyna_.stanUslug();
  StanUslug::Wpis& w = stan.dla(klucz_);

  if (kontrola == SERVICE_CONTROL_INTERROGATE) {
    if (!(dostep_ & SERVICE_INTERROGATE)) return ERROR_ACCESS_DENIED;
    s = odpytaj();
    // Interrogating also advances a pending state. A stopped service still fills s, but returns
    // not active.
    return s.stan == SERVICE_STOPPED ? ERROR_SERVICE_NOT_ACTIVE : ERROR_SUCCESS;
  }
  // Any other control fills s and never changes the state.
  if (kontrola != SERVICE_CONTROL_STOP) {
    if (!(dostep_ & 0x0040)) return ERROR_ACCESS_DENIED;  // SERVICE_PAUSE_CONTINUE
    s = status(r, klucz_, w);
    return w.stan == SERVICE_STOPPED ? ERROR_SERVICE_NOT_ACTIVE : ERROR_INVALID_SERVICE_CONTROL;
  }
  if (!(dostep_ & SERVICE_STOP)) return ERROR_ACCESS_DENIED;
  s = status(r, klucz_, w);
  if (w.stan == SERVICE_STOPPED) return ERROR_SERVICE_NOT_ACTIVE;
  // A service in start or stop pending refuses stop.
  if (w.stan != SERVICE_RUNNING) return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
  // Stop is refused while any service not stopped, including a pending one, lists this one among
  // its dependencies.
  for (const auto& inna : r.podklucze(Korzen::HKEY_LOCAL_MACHINE, kKluczUslug)) {
    if (stan.dla(inna).stan == SERVICE_STOPPED) continue;
    for (const auto& z : zaleznosci(r, inna))
      if (rowneBezWielkosci(z, klucz_)) return ERROR_DEPENDENT_SERVICES_RUNNING;
  }
  w.stan = SERVICE_STOP_PENDING;
  w.pozostalo = w.odpytaniaStopu;
  stan.zapisz();
  // Returns the new status: stop pending with checkpoint 0.
  s = status(r, klucz_, w);
  return ERROR_SUCCESS;
}

}  // namespace platform::machine
