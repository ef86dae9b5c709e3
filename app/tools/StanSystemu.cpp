/*
 * Builds the start page's status texts from counts. FormaLiczby picks one of three Polish noun
 * forms, the Linia helpers add the matching suffix, and WyswietlStanSystemu puts them into a
 * StanSystemu. PoliczNieznaneUslugi checks the services from WyliczUslugi against table Uslugi and
 * gives the count that the caller passes in.
 */
#include "app/tools/StanSystemu.h"

#include "app/tools/Uslugi.h"
#include "app/tools/Wspolne.h"
#include "platform/text/Utf8.h"

namespace narzedzia {

int FormaLiczby(int n) {
  if (n == 1) return 0;
  // j is the last digit and d the last two. For 22, j is 2 and d is 22, so the form is 1. For 12,
  // d is 12, so the form is 2. For 25, j is 5, so the form is 2.
  const int j = n % 10, d = n % 100;
  return j >= 2 && j <= 4 && (d < 12 || d > 14) ? 1 : 2;
}

std::string LiniaPodejrzanych(int n) {
  if (n == 0) return "Nie wykryto podejrzanych procesów.";
  static const char* const kFormy[] = {" podejrzany proces !", " podejrzane procesy !",
                                       " podejrzanych procesów !"};
  return "Wykryto " + std::to_string(n) + kFormy[FormaLiczby(n)];
}

std::string LiniaWiekuBazy(int dni) { return dni == 1 ? " dzień temu." : " dni temu."; }

std::string LiniaNieznanych(int n) {
  static const char* const kFormy[] = {" nieznany element.", " nieznane elementy.", " nieznanych elementów."};
  return kFormy[FormaLiczby(n)];
}

int PoliczNieznaneUslugi(Database& baza, const platform::machine::Maszyna& m) {
  const WynikZapytania wiersze = baza.Query("SELECT * FROM 'Uslugi';");
  int n = 0;
  for (const auto& u : WyliczUslugi(m)) {
    bool opisana = false;
    for (const auto& w : wiersze) {
      // A row with fewer than four columns has no key name, so it cannot describe the service and
      // is skipped.
      if (w.size() < 4) continue;
      if ((platform::rowneAscii(w[3], u.nazwaKlucza) && platform::rowneAscii(w[0], u.nazwaWyswietlana)) ||
          platform::rowneAscii(u.nazwaKlucza, "wcncsvc")) {
        opisana = true;
        break;
      }
    }
    n += !opisana;
  }
  return n;
}

StanSystemu WyswietlStanSystemu(bool uslugiWidoczne, int podejrzane, int nieznaneProcesy, int wiekBazy,
                                int nieznaneUslugi) {
  StanSystemu s;
  // Without rights only the two process lines are filled in. The age, element text and count stay
  // empty, so their labels keep the layout text.
  if (!uslugiWidoczne) {
    s.liniaProcesow = "Brak danych";
    s.liniaSkanu = "Nie można wykonać skanowania bez praw administratora.";
    return s;
  }
  s.liniaProcesow = LiniaPodejrzanych(podejrzane);
  s.wiekBazy = std::to_string(wiekBazy) + LiniaWiekuBazy(wiekBazy);
  // Unknown processes and services are shown as one total. For example, 3 and 2 give "5 nieznanych
  // elementów."
  const int n = nieznaneProcesy + nieznaneUslugi;
  s.nieznaneElementy = n;
  s.elementy = std::to_string(n) + LiniaNieznanych(n);
  return s;
}

}  // namespace narzedzia
