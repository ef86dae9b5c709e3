/*
 * Tests the service wizards against a small "Kreator Zalecane" table and a template machine whose
 * services have known Start values. WypelnijKreator builds rows of four cells: name, current mode,
 * target mode and whether to change. PrzelaczWierszKreatora flips the last cell. ZastosujKreator
 * asks for confirmation, writes the Start value of each row marked "Tak", records history entries
 * and returns the refilled grid.
 */
#include "app/tools/Kreatory.h"

#include "Srodowisko.h"

namespace {

using namespace narzedzia;
using test::kCzas;
namespace pm = platform::machine;

using Komorki = std::array<std::string, 4>;

// Keeps only the four visible cells of each row, so whole grids compare in one EXPECT_EQ.
std::vector<Komorki> komorki(const std::vector<WierszKreatora>& wiersze) {
  std::vector<Komorki> k;
  for (const auto& w : wiersze) k.push_back(w.komorki);
  return k;
}

class KreatoryTest : public test::Srodowisko {
 protected:
  KreatoryTest() {
    // Each version column holds the preset Start value, and "-" keeps the service off that
    // version's list; the test comments tie index 0 to XP and index 2 to Vista.
    wstaw("Kreator Zalecane", {
                                  // name, category, key, XP, 2000, Vista, 7
                                  {"Alfa", "System", "VkAlfa", "4", "4", "-", "4"},
                                  {"Beta", "System", "VkBeta", "4", "3", "4", "4"},
                                  {"Gamma", "Inne", "VkGamma", "3", "3", "3", "3"},    // already manual
                                  {"Delta", "Inne", "VkDelta", "-", "4", "4", "4"},    // not on XP
                                  {"Epsilon", "Inne", "VkNieMa", "4", "4", "4", "4"},  // not installed
                                  {"Zeta", "Inne", "VkZeta", "1", "1", "1", "1"},      // preset outside 2-4
                                  {"Eta", "Inne", "VkEta", "4", "4", "4", "4"},        // no readable Start
                                  {"Bliźniak", "Inne", "VkBlizniak1", "4", "4", "4", "4"},
                                  {"Bliźniak", "Inne", "VkBlizniak2", "2", "2", "2", "2"},
                              });
    wstaw("Uslugi", {{"Alfa", "System", "0", "VkAlfa", "", "2", "2", "2", "2"}});
    maszyna();
    // The last argument is the Start value, shown below as "Automatyczna" for 2, "Ręczna" for 3
    // and "Wyłączona" for 4. Epsilon's key is never created.
    usluga("VkAlfa", "ALFA", 2);
    usluga("VkBeta", "Beta", 0);  // boot start: no mode text
    usluga("VkGamma", "Gamma", 3);
    usluga("VkDelta", "Delta", 3);
    usluga("VkZeta", "Zeta", 3);
    usluga("VkEta", "Eta", std::nullopt);
    usluga("VkBlizniak1", "Bliźniak", 3);
    usluga("VkBlizniak2", "Bliźniak", 3);
  }

  std::vector<WierszKreatora> wypelnij(int wersja = 0, FiltrKreatora f = FiltrKreatora::Wszystkie,
                                       RodzajKreatora r = RodzajKreatora::Zalecane) {
    return WypelnijKreator(baza, *m, wersja, r, f);
  }
};

TEST_F(KreatoryTest, WypelniaZainstalowaneUslugiIchTrybami) {
  // Rows are sorted by name; Delta is missing on XP and Epsilon is not installed. The last cell is
  // "Tak" only where the preset is 2 to 4 and differs from the current mode. So Gamma (3 to 3) and
  // Zeta (preset 1) get "Nie", and Eta, with no readable Start, gets blanks.
  EXPECT_EQ(komorki(wypelnij()), (std::vector<Komorki>{
                                     {"Alfa", "Automatyczna", "Wyłączona", "Tak"},
                                     {"Beta", " ", "Wyłączona", "Tak"},
                                     {"Bliźniak", "Ręczna", "Wyłączona", "Tak"},
                                     {"Bliźniak", "Ręczna", "Automatyczna", "Tak"},
                                     {"Eta", " ", " ", " "},
                                     {"Gamma", "Ręczna", "Ręczna", "Nie"},
                                     {"Zeta", "Ręczna", " ", "Nie"},
                                 }));
  EXPECT_EQ(komorki(wypelnij(0, FiltrKreatora::System)),
            (std::vector<Komorki>{{"Alfa", "Automatyczna", "Wyłączona", "Tak"},
                                  {"Beta", " ", "Wyłączona", "Tak"}}));
  // The five rows outside "System" are the two Bliźniak rows, Eta, Gamma and Zeta.
  EXPECT_EQ(wypelnij(0, FiltrKreatora::Zewnetrzne).size(), 5u);
  EXPECT_EQ(wypelnij(2).size(), 7u);  // Vista: Alfa has "-", Delta comes in
  // No preset column: current modes only, nothing to change.
  for (const auto& w : wypelnij(99)) EXPECT_NE(w.komorki[3], "Tak") << w.komorki[0];
  // The default wizard reads the "Uslugi" table instead, where Alfa's default 2 equals its current
  // mode.
  EXPECT_EQ(komorki(wypelnij(0, FiltrKreatora::Wszystkie, RodzajKreatora::Domyslne)),
            (std::vector<Komorki>{{"Alfa", "Automatyczna", "Automatyczna", "Nie"}}));
  EXPECT_EQ(OpisKreatora(RodzajKreatora::ZSiecia).substr(0, 26), "Są to ustawienia załączają");
}

TEST_F(KreatoryTest, PrzelaczanieTylkoTamGdzieJestCoZmienic) {
  auto wiersze = wypelnij();
  // Toggling flips only rows that can change. Alfa goes to "Nie", Eta's blank stays blank, and
  // Gamma and Zeta stay "Nie".
  for (auto& w : wiersze) PrzelaczWierszKreatora(w);
  const std::vector<std::string> znaki = {wiersze[0].komorki[3], wiersze[4].komorki[3], wiersze[5].komorki[3],
                                          wiersze[6].komorki[3]};
  EXPECT_EQ(znaki, (std::vector<std::string>{"Nie", " ", "Nie", "Nie"}));
  // A second toggle brings Alfa back to "Tak".
  PrzelaczWierszKreatora(wiersze[0]);
  EXPECT_EQ(wiersze[0].komorki[3], "Tak");
}

TEST_F(KreatoryTest, ZastosujZapisujeKazdyWierszDoSwojejUslugiIMijaChronionyKlucz) {
  auto wiersze = wypelnij();
  PrzelaczWierszKreatora(wiersze[1]);  // Beta: "Nie"
  wiersze[6].komorki[3] = "Tak";       // Zeta's preset 1 is never written
  // The protected key cannot be written, so VkBlizniak1 keeps 3 and its name appears in the
  // failure list and the message.
  chron("VkBlizniak1");
  dialogi.odpowiedzi = {true};
  const auto w = ZastosujKreator(baza, *m, 0, RodzajKreatora::Zalecane, FiltrKreatora::Wszystkie, wiersze,
                                 {1, 1, 0}, zegar);
  EXPECT_TRUE(w.zastosowano);
  EXPECT_EQ(w.nieudane, std::vector<std::string>{"Bliźniak"});
  EXPECT_EQ(dialogi.teksty(),
            (std::vector<std::string>{"Czy chcesz wprowadzić zmiany ?",
                                      std::string(kKomunikatNieudaneKreatora) + "\nBliźniak"}));
  EXPECT_EQ(start("VkAlfa"), 4u);
  EXPECT_EQ(start("VkBeta"), 0u);
  EXPECT_EQ(start("VkBlizniak1"), 3u);
  EXPECT_EQ(start("VkBlizniak2"), 2u);
  EXPECT_EQ(start("VkZeta"), 3u);
  // Only Alfa and the second Bliźniak are written, giving two history entries. Each holds the old
  // Start value as text, root 3 and the key path under SYSTEM.
  ASSERT_EQ(w.wpisy.size(), 2u);
  const WpisHistorii alfa{kCzas,   "Alfa", "Usługa", "2", 3, "\\SYSTEM\\CurrentControlSet\\services\\VkAlfa",
                          "Start", 1};
  const WpisHistorii& h = w.wpisy[0];
  EXPECT_EQ(std::tie(h.czas, h.nazwa, h.kategoria, h.staraWartosc, h.korzen, h.klucz, h.nazwaWartosci, h.typ),
            std::tie(alfa.czas, alfa.nazwa, alfa.kategoria, alfa.staraWartosc, alfa.korzen, alfa.klucz,
                     alfa.nazwaWartosci, alfa.typ));
  EXPECT_EQ(w.wpisy[1].klucz, "\\SYSTEM\\CurrentControlSet\\services\\VkBlizniak2");
  EXPECT_EQ(w.wpisy[1].staraWartosc, "3");
  // The refilled grid shows the new modes.
  EXPECT_EQ(w.wiersze[0].komorki, (Komorki{"Alfa", "Wyłączona", "Wyłączona", "Nie"}));
  EXPECT_EQ(w.wiersze[3].komorki, (Komorki{"Bliźniak", "Automatyczna", "Automatyczna", "Nie"}));
}

// Nothing is applied after a "no", with a second option of 2, with an empty grid or with a single
// blank row. With all options at 0 the grid is applied with no answers queued, and no history is
// recorded.
TEST_F(KreatoryTest, ZastosujWymagaWypelnionejSiatkiIOdpowiedziTak) {
  struct Przypadek {
    std::vector<WierszKreatora> wiersze;
    OpcjeBezpieczenstwa opcje;
    std::deque<bool> odpowiedzi;
    bool zastosowano;
    std::size_t wpisy;
  } przypadki[] = {
      {wypelnij(), {1, 1, 0}, {false}, false, 0},
      {wypelnij(), {1, 2, 0}, {}, false, 0},
      {{}, {1, 0, 0}, {}, false, 0},
      {{WierszKreatora{}}, {1, 0, 0}, {}, false, 0},  // one blank row
      {wypelnij(), {0, 0, 0}, {}, true, 0},           // no history
  };
  for (auto& p : przypadki) {
    dialogi.odpowiedzi = p.odpowiedzi;
    const auto w = ZastosujKreator(baza, *m, 0, RodzajKreatora::Zalecane, FiltrKreatora::Wszystkie, p.wiersze,
                                   p.opcje, zegar);
    EXPECT_EQ(w.zastosowano, p.zastosowano);
    EXPECT_EQ(w.wpisy.size(), p.wpisy);
  }
  EXPECT_EQ(start("VkAlfa"), 4u);  // written by the last case only
  // An empty grid counts 2 rows and seven rows count 8.
  EXPECT_EQ(WierszeSiatkiKreatora({}), 2);
  EXPECT_EQ(WierszeSiatkiKreatora(wypelnij()), 8);
}

}  // namespace
