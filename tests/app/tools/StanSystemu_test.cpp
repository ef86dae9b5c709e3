/*
 * Checks the Polish count phrases of the status lines, the start-page summary with and without
 * administrator rights, and the counting of installed services that the knowledge base does not
 * describe.
 */
#include "app/tools/StanSystemu.h"

#include "Srodowisko.h"

namespace {

using namespace narzedzia;

// The cases cover each Polish plural form. 1 takes the singular, and 2, 4 and 22 take "procesy".
// 5, 12, 21 and 114 take the genitive plural, so 12 and 114 differ from 2 and 4 although they end
// in the same digits.
TEST(StanSystemu, LinieIOdmiana) {
  const struct {
    int n;
    std::string podejrzane, nieznane;
  } przypadki[] = {
      {0, "Nie wykryto podejrzanych procesów.", " nieznanych elementów."},
      {1, "Wykryto 1 podejrzany proces !", " nieznany element."},
      {2, "Wykryto 2 podejrzane procesy !", " nieznane elementy."},
      {4, "Wykryto 4 podejrzane procesy !", " nieznane elementy."},
      {5, "Wykryto 5 podejrzanych procesów !", " nieznanych elementów."},
      {12, "Wykryto 12 podejrzanych procesów !", " nieznanych elementów."},
      {21, "Wykryto 21 podejrzanych procesów !", " nieznanych elementów."},
      {22, "Wykryto 22 podejrzane procesy !", " nieznane elementy."},
      {114, "Wykryto 114 podejrzanych procesów !", " nieznanych elementów."},
  };
  for (const auto& p : przypadki) {
    EXPECT_EQ(LiniaPodejrzanych(p.n), p.podejrzane);
    EXPECT_EQ(LiniaNieznanych(p.n), p.nieznane);
  }
  // Only exactly 1 takes "dzień"; both 0 and 2 take "dni".
  EXPECT_EQ(LiniaWiekuBazy(1), " dzień temu.");
  EXPECT_EQ(LiniaWiekuBazy(0), " dni temu.");
  EXPECT_EQ(LiniaWiekuBazy(2), " dni temu.");
}

TEST(StanSystemu, StronaStartowa) {
  // Without administrator rights the process line reads "Brak danych", the scan line explains why,
  // and every optional field stays empty.
  const auto bez = WyswietlStanSystemu(false, 3, 4, 1, 5);
  EXPECT_EQ(bez.liniaProcesow, "Brak danych");
  EXPECT_EQ(bez.liniaSkanu, "Nie można wykonać skanowania bez praw administratora.");
  EXPECT_FALSE(bez.wiekBazy);
  EXPECT_FALSE(bez.elementy);
  EXPECT_FALSE(bez.nieznaneElementy);

  const auto z = WyswietlStanSystemu(true, 3, 1, 1, 2);
  EXPECT_EQ(z.liniaProcesow, "Wykryto 3 podejrzane procesy !");
  EXPECT_FALSE(z.liniaSkanu);
  EXPECT_EQ(z.wiekBazy, "1 dzień temu.");
  EXPECT_EQ(z.elementy, "3 nieznane elementy.");
  EXPECT_EQ(z.nieznaneElementy, 3);

  // Zero still produces the lines, in the genitive plural.
  const auto zero = WyswietlStanSystemu(true, 0, 0, 0, 0);
  EXPECT_EQ(zero.elementy, "0 nieznanych elementów.");
  EXPECT_EQ(zero.wiekBazy, "0 dni temu.");
}

class NieznaneUslugi : public test::Srodowisko {};

TEST_F(NieznaneUslugi, LiczoneWedlugKluczaINazwy) {
  maszyna();
  const int wszystkie = PoliczNieznaneUslugi(baza, *m);  // an empty table describes nothing
  EXPECT_GT(wszystkie, 0);
  usluga("VkZnana", "Znana");
  usluga("VkInnaNazwa", "Prawdziwa nazwa");
  usluga("wcncsvc", "Rejestrator");
  // Each of the three new services counts while the table has no matching rows.
  EXPECT_EQ(PoliczNieznaneUslugi(baza, *m), wszystkie + 3);
  // The first row matches VkZnana only after folding both its key and its display name. The second
  // row has the right key but another display name, so VkInnaNazwa stays counted.
  wstaw("Uslugi", {{"ZNANA", "", "0", "vkznana", "", "", "", "", ""},
                   {"Inna nazwa", "", "0", "VkInnaNazwa", "", "", "", "", ""}});
  // Described: VkZnana (A-Z folded); wcncsvc once the table has rows. Not: a wrong name.
  EXPECT_EQ(PoliczNieznaneUslugi(baza, *m), wszystkie + 1);
}

}  // namespace
