/*
 * Builds the service-wizard grid and writes its choices. WypelnijKreator reads the preset table
 * for the wizard kind, keeps the rows whose service is installed and still has its registry key,
 * and sets each row's current mode, preset mode and "Tak"/"Nie" mark. PrzelaczWierszKreatora flips
 * that mark on the rows kept in the grid. ZastosujKreator writes the preset of each row marked
 * "Tak" and then refills the grid. Each row carries its key name and preset, so applying it needs
 * no second table read.
 */
#include "app/tools/Kreatory.h"

#include <algorithm>

#include "app/tools/Uslugi.h"
#include "platform/dialogi/Dialogi.h"
#include "platform/machine/Rejestr.h"
#include "platform/text/Utf8.h"

namespace narzedzia {

namespace pm = platform::machine;

namespace {

// How a knowledge-base table lays out its data: nazwa is the table, kolumnaKlucza the cell holding
// the service's key name, and pierwszaDomyslna the first preset column handed to kolumnaDomyslna.
struct TabelaKreatora {
  const char* nazwa;
  std::size_t kolumnaKlucza;
  int pierwszaDomyslna;
};

// The three wizards share one layout (key in column 2, presets from column 3). Domyslne, and any
// value not listed, reads "Uslugi" with its key in column 3 and presets from column 5.
TabelaKreatora tabela(RodzajKreatora rodzaj) {
  switch (rodzaj) {
    case RodzajKreatora::Zalecane: return {"Kreator Zalecane", 2, 3};
    case RodzajKreatora::BezSieci: return {"Kreator bez sieci", 2, 3};
    case RodzajKreatora::ZSiecia: return {"Kreator z siecia", 2, 3};
    case RodzajKreatora::Domyslne: break;
  }
  return {"Uslugi", 3, 5};
}

// Start values 0, 1 and anything above 4, like a missing value, give " ", the grid's blank cell.
std::string trybTekst(std::optional<int> start) {
  if (start == 4) return "Wyłączona";
  if (start == 3) return "Ręczna";
  if (start == 2) return "Automatyczna";
  return " ";
}

}  // namespace

std::string OpisKreatora(RodzajKreatora rodzaj) {
  switch (rodzaj) {
    case RodzajKreatora::Zalecane:
      return "Są to ustawienia preferowane, mające na celu poprawę działania systemu operacyjnego poprzez "
             "wyłączenie "
             "zbędnych usług. Uwaga! Dokładnie przejrzyj listę usług które zostaną wyłączone, bowiem część z "
             "nich może "
             "być Ci potrzebna.";
    case RodzajKreatora::BezSieci:
      return "Są to ustawienia wyłączające wszystkie usługi związane z siecią i Internetem. Z ustawienia "
             "warto "
             "skorzystać jedynie gdy nie ma się dostępu do sieci/Internetu, lub chwilowo chce się ten dostęp "
             "zablokować.";
    case RodzajKreatora::ZSiecia:
      return "Są to ustawienia załączające wszystkie usługi związane z siecią i Internetem. Jeżeli "
             "wyłączyłeś usługi "
             "za pomocą kreatora \"bez sieci\", ten kreator przywróci dostęp do sieci i Internetu.";
    case RodzajKreatora::Domyslne: break;
  }
  return "Są to domyślne ustawienia systemu Windows, takie z jakimi system został zainstalowany. Jeżeli "
         "Windows działa "
         "niestabilnie przywrócenie domyślnego trybu uruchamiania usług może naprawic problem.";
}

std::vector<WierszKreatora> WypelnijKreator(Database& baza, const pm::Maszyna& maszyna, int wersja,
                                            RodzajKreatora rodzaj, FiltrKreatora filtr) {
  const TabelaKreatora t = tabela(rodzaj);
  // The table name is spliced into the SQL, but it only ever comes from tabela's fixed strings.
  std::string sql = std::string("SELECT * FROM '") + t.nazwa + "'";
  if (filtr == FiltrKreatora::System) sql += " WHERE Kategoria='System'";
  if (filtr == FiltrKreatora::Zewnetrzne) sql += " WHERE Kategoria<>'System'";
  sql += " ORDER BY Nazwa;";
  const auto tabelaBazy = baza.Query(sql.c_str());
  const auto uslugi = WyliczUslugi(maszyna);

  pm::ObiektRejestru r(maszyna, pm::ObiektRejestru::Dostep::Odczyt);
  r.ustawKorzen(pm::Korzen::HKEY_LOCAL_MACHINE);
  std::vector<WierszKreatora> wiersze;
  for (const auto& w : tabelaBazy) {
    // A row too short to hold the key column is skipped rather than read past its end.
    if (w.size() <= t.kolumnaKlucza) continue;
    const std::string& nazwaKlucza = w[t.kolumnaKlucza];
    const std::string* domyslna = kolumnaDomyslna(w, t.pierwszaDomyslna, wersja);
    if (domyslna && *domyslna == "-") continue;
    const std::string klucz = std::string(kSciezkaUslug) + nazwaKlucza;
    // A row is kept only when one enumerated service matches both its key name and the display
    // name in column 0 (A-Z folded), and its key still exists under kSciezkaUslug.
    const bool zainstalowana = std::any_of(uslugi.begin(), uslugi.end(), [&](const UslugaSystemu& u) {
      return platform::rowneAscii(u.nazwaKlucza, nazwaKlucza) &&
             platform::rowneAscii(u.nazwaWyswietlana, w[0]);
    });
    if (!zainstalowana || !r.kluczIstnieje(klucz)) continue;

    WierszKreatora wiersz;
    wiersz.nazwaKlucza = nazwaKlucza;
    wiersz.komorki[0] = w[0];
    const std::optional<int> preset = domyslna ? liczba(*domyslna) : std::nullopt;
    // Only 2 to 4 become a writable preset. Any other value leaves preset empty, so the row cannot
    // be toggled or applied.
    if (preset && *preset >= 2 && *preset <= 4) wiersz.preset = std::uint32_t(*preset);
    // If the key cannot be opened or read, the row is still listed, and its remaining cells stay "
    // ".
    try {
      r.otworzKlucz(klucz, false);
      const std::uint32_t start = r.czytajLiczbe("Start");
      // For example, Start 2 with preset 4 gives "Automatyczna", "Wyłączona" and "Tak", while
      // Start 4 with preset 4 gives "Nie".
      wiersz.komorki[1] = trybTekst(start <= 4 ? std::optional<int>(int(start)) : std::nullopt);
      wiersz.komorki[2] = trybTekst(preset);
      wiersz.komorki[3] = wiersz.preset && wiersz.komorki[2] != wiersz.komorki[1] ? "Tak" : "Nie";
    } catch (const pm::BladWindows&) {
    }
    wiersze.push_back(std::move(wiersz));
  }
  return wiersze;
}

int WierszeSiatkiKreatora(const std::vector<WierszKreatora>& wiersze) {
  return wiersze.empty() ? 2 : int(wiersze.size()) + 1;
}

void PrzelaczWierszKreatora(WierszKreatora& wiersz) {
  auto& k = wiersz.komorki;
  // Any mark other than "Tak" or "Nie" is also left unchanged.
  if (!wiersz.preset || k[2] == k[1]) return;
  if (k[3] == "Tak")
    k[3] = "Nie";
  else if (k[3] == "Nie")
    k[3] = "Tak";
}

WynikKreatora ZastosujKreator(Database& baza, const pm::Maszyna& maszyna, int wersja, RodzajKreatora rodzaj,
                              FiltrKreatora filtr, const std::vector<WierszKreatora>& wiersze,
                              const OpcjeBezpieczenstwa& opcje, const Zegar& zegar,
                              const ZapisHistorii& zapis) {
  WynikKreatora wynik;
  // Nothing is applied, and zastosowano stays false, when there are no rows or when the first
  // row's first two cells are equal.
  if (wiersze.empty() || wiersze.front().komorki[0] == wiersze.front().komorki[1]) return wynik;
  if (zapytajOZmiane(opcje.zawszePytaj) != Decyzja::Zapisz) return wynik;
  wynik.zastosowano = true;
  std::string bladHistorii;
  for (const auto& w : wiersze) {
    if (w.komorki[3] != "Tak" || !w.preset) continue;
    const std::string klucz = std::string(kSciezkaUslug) + w.nazwaKlucza;
    try {
      pm::ObiektRejestru r(maszyna);
      r.ustawKorzen(pm::Korzen::HKEY_LOCAL_MACHINE);
      r.otworzKlucz(klucz, false);
      const std::uint32_t stary = r.czytajLiczbe("Start");
      // With history on, the old Start value is stored first. If storing fails, the value is not
      // written and the row is reported as failed; only the last such error reaches the warning.
      if (opcje.wpisDoHistorii == 1) {
        WpisHistorii wpis{zegar(), w.komorki[0], "Usługa", std::to_string(stary), 3, klucz, "Start", 1};
        if (auto blad = zapiszPrzedZmiana(zapis, wpis)) {
          wynik.nieudane.push_back(w.komorki[0]);
          bladHistorii = std::move(*blad);
          continue;
        }
        wynik.wpisy.push_back(std::move(wpis));
      }
      r.zapiszLiczbe("Start", *w.preset);
    } catch (const pm::BladWindows&) {
      wynik.nieudane.push_back(w.komorki[0]);
    }
  }
  if (!wynik.nieudane.empty()) {
    std::string tekst(kKomunikatNieudaneKreatora);
    for (const auto& n : wynik.nieudane) tekst += "\n" + n;
    if (!bladHistorii.empty()) tekst += "\n\n" + bladHistorii;
    platform::ostrzezenie(tekst);
  }
  // The registry is read again, so the returned grid shows the Start values as they now stand,
  // including those of the rows that failed.
  wynik.wiersze = WypelnijKreator(baza, maszyna, wersja, rodzaj, filtr);
  return wynik;
}

}  // namespace narzedzia
