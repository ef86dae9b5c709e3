// What the skin gives each grid cell, the start page's signs and the grid rows' heights.
#include "app/skorki/WygladKontrolek.h"

#include <gtest/gtest.h>

namespace {

// One grid cell: the grid kind, its state, and the background and text keys expected under
// [Table].
struct PrzypadekKomorki {
  const char* opis;
  RodzajSiatki rodzaj;
  StanKomorki stan;
  const char* tlo;
  const char* tekst;
};

// Header cells always use the Fixed colours. In the wizard grid, "Tak" in column 3 picks True
// colours; the history grid ignores that column. In the process grid the level from column 2 picks
// High for 8 and 12, Average for 4 and 7, and Standart for 3, 0 or non-numbers. "Brak opisu" in
// column 5 turns a level 9 into Unknown. A selected cell changes only the background to its
// Highlight variant, except where the plain Highlight pair is used.
TEST(WygladKontrolek, KolorKomorkiZalezyOdSiatkiWierszaIZaznaczenia) {
  using R = RodzajSiatki;
  const PrzypadekKomorki przypadki[] = {
      {"header of the wizard grid reading Tak",
       R::Kreator,
       {.stala = true, .kolumna3 = "Tak"},
       "Fixed background color",
       "Fixed text color"},
      {"header of the process grid, threat 9",
       R::Procesy,
       {.stala = true, .kolumna2 = "9"},
       "Fixed background color",
       "Fixed text color"},
      {"wizard row marked",
       R::Kreator,
       {.wiersz = 1, .kolumna3 = "Tak"},
       "True background color",
       "True text color"},
      {"wizard row marked, selected",
       R::Kreator,
       {.zaznaczona = true, .wiersz = 4, .kolumna3 = "Tak"},
       "Highlight True background color",
       "True text color"},
      {"wizard row not marked",
       R::Kreator,
       {.wiersz = 2, .kolumna3 = "Nie"},
       "Standart background color",
       "Standart text color"},
      {"wizard row not marked, selected",
       R::Kreator,
       {.zaznaczona = true, .wiersz = 2, .kolumna3 = "Nie"},
       "Highlight background color",
       "Highlight text color"},
      {"history grid reading Tak is ordinary",
       R::Zwykla,
       {.wiersz = 1, .kolumna3 = "Tak"},
       "Standart background color",
       "Standart text color"},
      {"history grid, selected",
       R::Zwykla,
       {.zaznaczona = true, .wiersz = 1},
       "Highlight background color",
       "Highlight text color"},
      {"process threat 8",
       R::Procesy,
       {.wiersz = 1, .kolumna2 = "8"},
       "High danger background color",
       "High danger text color"},
      {"process threat 12, selected",
       R::Procesy,
       {.zaznaczona = true, .wiersz = 1, .kolumna2 = "12"},
       "Highlight High Background Color",
       "High danger text color"},
      {"process threat 7",
       R::Procesy,
       {.wiersz = 1, .kolumna2 = "7"},
       "Average danger background color",
       "Average danger text color"},
      {"process threat 4, selected",
       R::Procesy,
       {.zaznaczona = true, .wiersz = 1, .kolumna2 = "4"},
       "Highlight Average Background Color",
       "Average danger text color"},
      {"process threat 3",
       R::Procesy,
       {.wiersz = 1, .kolumna2 = "3", .kolumna5 = "Eksplorator"},
       "Standart background color",
       "Standart text color"},
      {"process threat 9 without a description",
       R::Procesy,
       {.wiersz = 1, .kolumna2 = "9", .kolumna5 = "Brak opisu"},
       "Unknown background color",
       "Unknown text color"},
      {"process threat 9 without a description, selected",
       R::Procesy,
       {.zaznaczona = true, .wiersz = 1, .kolumna2 = "9", .kolumna5 = "Brak opisu"},
       "Highlight Unknown Background Color",
       "Unknown text color"},
      {"process threat 0, selected",
       R::Procesy,
       {.zaznaczona = true, .wiersz = 1, .kolumna2 = "0"},
       "Highlight background color",
       "Highlight text color"},
      {"process threat that is no number",
       R::Procesy,
       {.wiersz = 1, .kolumna2 = "x9"},
       "Standart background color",
       "Standart text color"},
  };
  for (const auto& p : przypadki) {
    const KluczeKolorow k = KluczeKomorki(p.rodzaj, p.stan);
    EXPECT_EQ(k, (KluczeKolorow{"[Table]", p.tlo, p.tekst})) << p.opis;
    // Every key exists in the record: a typo would paint black silently.
    EXPECT_FALSE(Skorka.wartosc(k.sekcja, k.tlo).empty()) << p.opis;
    // The keys use mixed capitals, as in "Highlight High Background Color", so a lookup under a
    // different spelling would find nothing.
    EXPECT_FALSE(Skorka.wartosc(k.sekcja, k.tekst).empty()) << p.opis;
  }
}

// Surrounding spaces and a leading sign are accepted; empty text or text with letters gives level
// 0, the same as a real 0.
TEST(WygladKontrolek, PoziomZagrozeniaZTekstuKolumny) {
  const std::pair<const char*, int> przypadki[] = {{"9", 9}, {" 10 ", 10}, {"+4", 4}, {"-1", -1},
                                                   {"", 0},  {"5a", 0},    {"abc", 0}};
  for (const auto& [tekst, poziom] : przypadki) EXPECT_EQ(PoziomZagrozenia(tekst), poziom) << tekst;
}

// Without rights all three signs are "No". Otherwise, suspects above 0 give "Red 1" and anything
// else "Green". Age under 30 gives "Green", 30 to 59 "Yellow", and 60 or more "Red 1". Unknown
// items above 0 give "Yellow", so negative counts read as none.
TEST(WygladKontrolek, ZnakiStronyStartowej) {
  struct {
    bool prawa;
    int podejrzane, wiek, nieznane;
    std::array<std::string_view, 3> znaki;
  } const przypadki[] = {
      {true, 0, 29, 0, {"Green", "Green", "Green"}},    {true, 1, 30, 1, {"Red 1", "Yellow", "Yellow"}},
      {true, -1, 59, -3, {"Green", "Yellow", "Green"}}, {true, 0, 60, 0, {"Green", "Red 1", "Green"}},
      {false, 5, 100, 7, {"No", "No", "No"}},           {false, 0, 0, 0, {"No", "No", "No"}},
  };
  for (const auto& p : przypadki) {
    EXPECT_EQ(ZnakiStartu(p.prawa, p.podejrzane, p.wiek, p.nieznane), p.znaki)
        << p.prawa << " " << p.podejrzane << " " << p.wiek << " " << p.nieznane;
    // Each returned name must be a key under [Sign], or no image would be found for it.
    for (auto z : p.znaki) EXPECT_FALSE(Skorka.wartosc("[Sign]", z).empty()) << z;
  }
}

// Traced cases: when the text needs more than the row holds, or less than a grown row, the height
// becomes the need plus 8 and the flag is true (30 gives 38, 19 gives 27, 14 in a 10-high row
// gives 22). A need that fits in one line leaves the height unchanged with the flag false, and the
// text is centred.
TEST(WygladKontrolek, WierszDopasowanyDoTekstu) {
  struct {
    int wysokosc, potrzeba, domyslna;
    WysokoscWiersza wynik;
  } const przypadki[] = {
      {16, 30, 16, {38, true}},   // grows; the text starts 4 pixels down
      {38, 30, 16, {38, true}},   // a later paint of the same text leaves it
      {38, 19, 16, {27, true}},   // shrinks to a shorter wrapped text
      {16, 14, 16, {16, false}},  // one line fits the default row: centred
      {38, 14, 16, {38, false}},  // keeps its height once one line is left: centred in it
      {16, 0, 16, {16, false}},   // an empty row
      {10, 14, 16, {22, true}},
  };
  for (const auto& p : przypadki)
    EXPECT_EQ(DopasujWiersz(p.wysokosc, p.potrzeba, p.domyslna), p.wynik)
        << p.wysokosc << " " << p.potrzeba << " " << p.domyslna;
}

}  // namespace
