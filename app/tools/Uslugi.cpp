/*
 * Joins three sources: the services listed by the service manager, their HKLM keys and the Uslugi
 * rows of the knowledge base. PokazUsluge fills a StanUslugi, and ZmienStartUslugi,
 * DomyslnyStartUslugi and UruchomLubZatrzymajUsluge act on that StanUslugi later. Each of them
 * first checks wybrana and zatwierdzAktywny. A BladWindows from a registry or manager call is
 * caught here and turned into an empty or failed result.
 */
#include "app/tools/Uslugi.h"

#include <thread>

#include "platform/dialogi/Dialogi.h"
#include "platform/machine/MenedzerUslug.h"
#include "platform/machine/Rejestr.h"
#include "platform/text/Utf8.h"

namespace narzedzia {

namespace pm = platform::machine;

namespace {

// Column positions of table Uslugi.
enum Kol { kNazwa, kKategoria, kPoziom, kWartosc, kOpis, kDomyslne, kKolumn = 9 };

// Every registry access here starts from HKLM. The access asked for decides whether opening a key
// later can succeed without administrator rights.
pm::ObiektRejestru obiektHklm(const pm::Maszyna& maszyna, pm::ObiektRejestru::Dostep dostep) {
  pm::ObiektRejestru r(maszyna, dostep);
  r.ustawKorzen(pm::Korzen::HKEY_LOCAL_MACHINE);
  return r;
}

// "Start" of the service key, read only.
std::optional<std::uint32_t> czytajStart(const pm::Maszyna& maszyna, const std::string& klucz) {
  // A key that cannot be opened and a missing or unreadable "Start" both give nullopt.
  try {
    auto r = obiektHklm(maszyna, pm::ObiektRejestru::Dostep::Odczyt);
    r.otworzKlucz(klucz, false);
    return r.czytajLiczbe("Start");
  } catch (const pm::BladWindows&) {
    return std::nullopt;
  }
}

std::string czytajTekst(const pm::ObiektRejestru& r, std::string_view nazwa) {
  try {
    return r.czytajTekst(nazwa);
  } catch (const pm::BladWindows&) {
    return {};
  }
}

}  // namespace

// The array index is the state number, so 4 gives "Uruchomiona", and both 0 and anything from 8 up
// give "".
std::string NazwaStanuUslugi(std::uint32_t stan) {
  static constexpr const char* kNazwy[] = {"",
                                           "Zatrzymana",
                                           "W trakcie uruchamiania",
                                           "W trakcie zatrzymywania",
                                           "Uruchomiona",
                                           "W trakcie wznawiania",
                                           "W trakcie wstrzymywania",
                                           "Wstrzymana"};
  return stan < std::size(kNazwy) ? kNazwy[stan] : "";
}

std::vector<UslugaSystemu> WyliczUslugi(const pm::Maszyna& maszyna) {
  std::vector<UslugaSystemu> uslugi;
  // If the manager cannot be opened or cannot enumerate, the empty list is returned and nothing is
  // thrown.
  try {
    const pm::MenedzerUslug menedzer(maszyna, pm::SC_MANAGER_ENUMERATE_SERVICE);
    for (const auto& w : menedzer.wylicz(pm::SERVICE_WIN32, pm::SERVICE_STATE_ALL))
      uslugi.push_back({w.nazwaKlucza, w.nazwaWyswietlana, w.status.stan});
  } catch (const pm::BladWindows&) {
  }
  return uslugi;
}

std::vector<std::string> ListaUslug(const pm::Maszyna& maszyna) {
  std::vector<std::string> nazwy;
  for (const auto& u : WyliczUslugi(maszyna)) {
    // A new full-access object is made for each service. Without administrator rights the open
    // fails, and that service is left out.
    auto r = obiektHklm(maszyna, pm::ObiektRejestru::Dostep::Pelny);
    const std::string klucz = std::string(kSciezkaUslug) + u.nazwaKlucza;
    if (!r.kluczIstnieje(klucz)) continue;
    try {
      r.otworzKlucz(klucz, false);
      // The values read are thrown away. The reads only test that all three values exist, and any
      // BladWindows skips the service.
      r.czytajLiczbe("Start");
      r.czytajTekst("ImagePath");
      r.czytajTekst("Description");
      nazwy.push_back(u.nazwaWyswietlana);
    } catch (const pm::BladWindows&) {
    }
  }
  return nazwy;
}

int PoliczUslugiWBazie(Database& baza) {
  // Sorting by Wartosc puts equal key names next to each other. Each row equal to the one before
  // it takes one off the count, so the values a, a, b give 3 - 1 = 2.
  const auto wiersze = baza.Query("SELECT * FROM 'Uslugi' ORDER BY Wartosc;");
  int n = int(wiersze.size());
  for (std::size_t i = 1; i < wiersze.size(); ++i)
    if (wiersze[i].size() > kWartosc && wiersze[i - 1].size() > kWartosc &&
        wiersze[i][kWartosc] == wiersze[i - 1][kWartosc])
      --n;
  return n;
}

std::vector<std::string> BrakOpisuUslugi() {
  return {
      "Brak opisu usługi w bazie danych programu Velkord.", "",
      "Jeżeli chcesz aby opis usługi znalazł się w bazie danych programu, wyślij raport za pomoca narzędzia "
      "raportowania. Odnośnik do narzędzia znajduje się na stronie głównej programu."};
}

int IndeksStartu(std::uint32_t start) { return start >= 2 && start <= 4 ? int(start) - 2 : -1; }

std::optional<std::uint32_t> StartZIndeksu(int indeks) {
  if (indeks < 0 || indeks > 2) return std::nullopt;
  return std::uint32_t(indeks + 2);
}

PokazanaUsluga PokazUsluge(Database& baza, const pm::Maszyna& maszyna, int wersja,
                           const OpcjeBezpieczenstwa& opcje, StronaUslugi strona, const std::string& nazwa,
                           bool oryginalnyOpis) {
  PokazanaUsluga p;
  std::vector<Wiersz> wiersze;
  for (auto& w : baza.Query("SELECT * FROM 'Uslugi';"))
    if (!w.empty() && platform::rowneAscii(w[kNazwa], nazwa)) wiersze.push_back(std::move(w));
  // With more than one matching row, only the count is shown. p.stan stays default (wybrana
  // false), so every button stays disabled.
  if (wiersze.size() > 1) {
    p.opis = {"ZNALEZIONO " + std::to_string(wiersze.size()) + " WYNIKÓW"};
    return p;
  }
  std::optional<Wiersz> wiersz;
  int poziom = 0;
  if (!wiersze.empty()) {
    wiersz = std::move(wiersze.front());
    // The row is padded to nine columns so that the reads of the level, description and default
    // columns below stay inside it.
    wiersz->resize(std::max<std::size_t>(wiersz->size(), kKolumn));
    // A level that is not a number counts as 0. A level outside 0-3 leaves the icon as Brak.
    poziom = liczba((*wiersz)[kPoziom]).value_or(0);
    // The default column is kDomyslne plus the OS index. When there is none, domyslnyStart stays
    // 0, which IndeksStartu maps to -1.
    if (const std::string* d = kolumnaDomyslna(*wiersz, kDomyslne, wersja))
      p.stan.domyslnyStart = liczba(*d).value_or(0);
    static constexpr Ikona kIkony[] = {Ikona::Zielona, Ikona::Zolta, Ikona::Czerwona1, Ikona::Czerwona2};
    if (poziom >= 0 && poziom <= 3) p.ikona = kIkony[poziom];
  }

  const auto r = obiektHklm(maszyna, pm::ObiektRejestru::Dostep::Odczyt);
  std::optional<UslugaSystemu> wpis;
  // The first service whose display name matches, A-Z folded, and whose key exists under
  // kSciezkaUslug is taken.
  for (const auto& u : WyliczUslugi(maszyna)) {
    if (platform::rowneAscii(u.nazwaWyswietlana, nazwa) &&
        r.kluczIstnieje(std::string(kSciezkaUslug) + u.nazwaKlucza)) {
      wpis = u;
      break;
    }
  }

  if (wpis) {
    StanUslugi& s = p.stan;
    s.wybrana = true;
    s.klucz = std::string(kSciezkaUslug) + wpis->nazwaKlucza;
    s.nazwa = nazwa;
    s.nazwaKlucza = wpis->nazwaKlucza;
    // A default this Windows lacks ("-") leaves nothing to set.
    s.domyslneAktywny = wiersz && IndeksStartu(std::uint32_t(s.domyslnyStart)) >= 0;
    const auto start = czytajStart(maszyna, s.klucz);
    // If "Start" cannot be read, indeksStartu stays -1 and staryStart stays empty.
    if (start) {
      p.indeksStartu = IndeksStartu(*start);
      s.staryStart = std::to_string(*start);
    }
    auto klucz = obiektHklm(maszyna, pm::ObiektRejestru::Dostep::Odczyt);
    try {
      klucz.otworzKlucz(s.klucz, false);
    } catch (const pm::BladWindows&) {
    }
    // If the open above failed, czytajTekst turns the failed read into an empty text.
    p.sciezka = czytajTekst(klucz, "ImagePath");
    const std::string opisBazy = wiersz ? (*wiersz)[kOpis] : std::string();
    // The wizard page, or the database mode, shows column 4 of the row (nothing without a row).
    // Otherwise the service's own registry "Description" is shown.
    if (strona == StronaUslugi::Kreatory || !oryginalnyOpis) {
      if (wiersz) p.opis = {opisBazy};
    } else {
      p.opis = {czytajTekst(klucz, "Description")};
    }
    p.kluczTekst = "HKEY_LOCAL_MACHINE\\system\\currentcontrolSet\\services\\" + wpis->nazwaKlucza;
    p.stanTekst = NazwaStanuUslugi(wpis->stan);
    if (wpis->stan == pm::SERVICE_STOPPED) p.przycisk = PrzyciskStartu::Uruchom;
    if (wpis->stan == pm::SERVICE_RUNNING) p.przycisk = PrzyciskStartu::Zatrzymaj;
    // With a row: levels 0 and 1 enable the change, level 2 only with advanced options, and level
    // 3 never does. For example, level 2 with zaawansowane 0 gives false. Without a row, only
    // advanced options enable it.
    s.zatwierdzAktywny =
        wiersz ? poziom < 3 && !(poziom == 2 && opcje.zaawansowane == 0) : opcje.zaawansowane != 0;
  }
  // This runs even when no installed service matched. brakOpisu then asks for the no-description
  // text only in database mode.
  if (!wiersz) {
    p.stan.domyslneAktywny = false;
    p.brakOpisu = !oryginalnyOpis;
  }
  return p;
}

WynikUslugi ZmienStartUslugi(const pm::Maszyna& maszyna, StanUslugi& stan, int indeks,
                             const OpcjeBezpieczenstwa& opcje, const Zegar& zegar,
                             const ZapisHistorii& zapis) {
  WynikUslugi wynik;
  if (!stan.wybrana || !stan.zatwierdzAktywny) return wynik;
  const Decyzja decyzja = zapytajOZmiane(opcje.zawszePytaj);
  if (decyzja == Decyzja::Nic) return wynik;
  // A declined change reads "Start" again so the box goes back to the stored value. It does so
  // only when that value maps to an index from 0 to 2.
  if (decyzja == Decyzja::Odmowa) {
    wynik.wynik = ZmianaUslugi::Odmowa;
    const auto start = czytajStart(maszyna, stan.klucz);
    if (start && IndeksStartu(*start) >= 0) {
      wynik.indeksStartu = IndeksStartu(*start);
      stan.staryStart = std::to_string(*start);
    }
    return wynik;
  }
  const auto nowy = StartZIndeksu(indeks);
  bool zapisano = false;
  if (nowy) {
    try {
      auto r = obiektHklm(maszyna, pm::ObiektRejestru::Dostep::Pelny);
      // The key is opened with full access before the history record is made. A key that cannot be
      // opened therefore leaves no record.
      r.otworzKlucz(stan.klucz, false);
      if (opcje.wpisDoHistorii == 1) {
        WpisHistorii wpis{zegar(), stan.nazwa, "Usługa", stan.staryStart, 3, stan.klucz, "Start", 1};
        // A record that cannot be stored ends the change before anything is written, with its own
        // warning.
        if (const auto blad = zapiszPrzedZmiana(zapis, wpis)) {
          wynik.wynik = ZmianaUslugi::Blad;
          platform::ostrzezenie(*blad);
          return wynik;
        }
        wynik.wpisy.push_back(std::move(wpis));
      }
      r.zapiszLiczbe("Start", *nowy);
      zapisano = true;
    } catch (const pm::BladWindows&) {
    }
  }
  // No write happens for an index outside 0-2, and none when a BladWindows was thrown. The warning
  // text depends only on zawszePytaj.
  if (!zapisano) {
    wynik.wynik = ZmianaUslugi::Blad;
    platform::ostrzezenie(
        opcje.zawszePytaj == 1
            ? "Usługa jest chroniona przed zmianami ! Prawdopodobnie jest to zabezpieczenie antywirusowe."
            : "Nieprawidłowy format danych!");
    return wynik;
  }
  wynik.wynik = ZmianaUslugi::Zapisano;
  // The written value becomes the old value of the next history record.
  stan.staryStart = std::to_string(*nowy);
  return wynik;
}

WynikUslugi DomyslnyStartUslugi(const pm::Maszyna& maszyna, StanUslugi& stan,
                                const OpcjeBezpieczenstwa& opcje, const Zegar& zegar, int& indeksPola,
                                const ZapisHistorii& zapis) {
  if (!stan.wybrana || !stan.zatwierdzAktywny || !stan.domyslneAktywny) return {};
  // The caller's box index is set before the question, so it holds the default even if the change
  // is then declined.
  indeksPola = IndeksStartu(std::uint32_t(stan.domyslnyStart));
  return ZmienStartUslugi(maszyna, stan, indeksPola, opcje, zegar, zapis);
}

WynikSterowania UruchomLubZatrzymajUsluge(const pm::Maszyna& maszyna, const StanUslugi& stan,
                                          std::string_view hint, const Oczekiwanie& oczekiwanie) {
  WynikSterowania wynik;
  const bool uruchom = hint == kHintUruchom;
  if (!stan.wybrana || !stan.zatwierdzAktywny || (!uruchom && hint != kHintZatrzymaj)) return wynik;
  try {
    const pm::MenedzerUslug menedzer(maszyna, pm::SC_MANAGER_ENUMERATE_SERVICE);
    auto usluga = menedzer.otworzUsluge(stan.nazwaKlucza, pm::SERVICE_ALL_ACCESS);
    pm::StatusUslugi status;
    // If the start or stop request does not return ERROR_SUCCESS, the result is Nic and nothing
    // else changes.
    if ((uruchom ? usluga.uruchom() : usluga.steruj(pm::SERVICE_CONTROL_STOP, status)) != pm::ERROR_SUCCESS)
      return wynik;
    const std::uint32_t oczekujacy = uruchom ? pm::SERVICE_START_PENDING : pm::SERVICE_STOP_PENDING;
    // The state is polled until it leaves the pending state. With the default 200 polls and 50 ms
    // gaps, the wait is about 10 s: 201 queries and 200 sleeps, and then it gives up.
    for (int odpytanie = 0;; ++odpytanie) {
      usluga.steruj(pm::SERVICE_CONTROL_INTERROGATE, status);
      if (status.stan != oczekujacy) break;
      if (odpytanie >= oczekiwanie.odpytan) {
        wynik.wynik = SterowanieUslugi::PrzekroczonyCzas;
        wynik.stanTekst = NazwaStanuUslugi(status.stan);
        platform::informacja(kKomunikatCzasUslugi);
        return wynik;
      }
      std::this_thread::sleep_for(oczekiwanie.przerwa);
    }
    wynik.wynik = SterowanieUslugi::Gotowe;
    wynik.stanTekst = NazwaStanuUslugi(status.stan);
    // After a finished start the button offers stop, and after a finished stop it offers start.
    wynik.przycisk = uruchom ? PrzyciskStartu::Zatrzymaj : PrzyciskStartu::Uruchom;
  } catch (const pm::BladWindows&) {
  }
  return wynik;
}

bool PrzelaczOpisUslugi(bool oryginalnyOpis, std::string& hint) {
  // The hint names what the next press shows. For example, when the flag turns false (database
  // description), the hint offers the Windows description.
  hint = oryginalnyOpis ? kHintOpisWindows : kHintOpisBazy;
  return !oryginalnyOpis;
}

}  // namespace narzedzia
