/*
 * Maps the state of a control, list item or grid cell to the pair of skin keys it is painted with,
 * and Kolory turns such a pair into colours through the record's typed reads. Grid cells go
 * through KluczeKomorki; for the process grid it asks pasmoProcesu, which reads the threat text
 * with PoziomZagrozenia. The family table is built on the first call and handed out by reference
 * after that.
 */
#include "app/skorki/WygladKontrolek.h"

#include <charconv>

namespace {

constexpr std::string_view kTabela = "[Table]";
// Shared by plain grid cells, the low-threat band of the process grid and the StringGrid family,
// so changing these keys changes all three.
constexpr std::string_view kStandart[] = {"Standart background color", "Standart text color"};

KluczeKolorow tabela(std::string_view tlo, std::string_view tekst) { return {kTabela, tlo, tekst}; }

struct Pasmo {
  KluczeKolorow zwykle, zaznaczone;
};

// Later tests override earlier ones: a row without a description is "Unknown" whatever its
// threat; every other row takes the colours of its threat band.
Pasmo pasmoProcesu(std::string_view prog, std::string_view opis) {
  // Example: " +9 " gives 9 and the high band, "4" gives the average band, and "abc" or "" gives 0
  // and the standard keys.
  const int poziom = PoziomZagrozenia(prog);
  if (opis == "Brak opisu")
    return {tabela("Unknown background color", "Unknown text color"),
            tabela("Highlight Unknown Background Color", "Unknown text color")};
  if (poziom >= 8)
    return {tabela("High danger background color", "High danger text color"),
            tabela("Highlight High Background Color", "High danger text color")};
  if (poziom >= 4)
    return {tabela("Average danger background color", "Average danger text color"),
            tabela("Highlight Average Background Color", "Average danger text color")};
  return {tabela(kStandart[0], kStandart[1]), tabela("Highlight background color", "Highlight text color")};
}

// Strips only spaces and tabs; any other surrounding whitespace makes the number fail to parse, so
// the level becomes 0.
std::string_view przytnij(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

}  // namespace

ParaKolorow Kolory(const RekordSkorki& skorka, const KluczeKolorow& k) {
  // Each read falls back to the built-in colour when the skin's value does not convert.
  return {skorka.kolor(k.sekcja, k.tlo), skorka.kolor(k.sekcja, k.tekst)};
}

const std::vector<RodzinaKontrolek>& RodzinyKontrolek() {
  using K = KlasaKontrolki;
  static const KluczeKolorow tekst{"[Text]", "Background color", "Text color"};
  static const KluczeKolorow pole{"[CheckBox]", "Background color", "Text color"};
  // The five label families share "[Text]" and both check-box families share "[CheckBox]", so one
  // key set serves several families.
  static const std::vector<RodzinaKontrolek> rodziny = {
      {"Label", 178, K::Etykieta, tekst},
      {"WindowsInfo", 10, K::Etykieta, tekst},
      {"ProcesorInfo", 5, K::Etykieta, tekst},
      {"RamInfo", 13, K::Etykieta, tekst},
      {"IloscProcesow", 3, K::Etykieta, tekst},
      {"CheckBox", 4, K::PoleWyboru, pole},
      {"NarzedziaSciezka", 7, K::PoleWyboru, pole},
      {"RadioButton", 3, K::PrzyciskOpcji, {"[RadioButton]", "Background color", "Text color"}},
      {"Memo", 14, K::Memo, {"[Memo]", "Background color", "Text color"}},
      {"Edit", 5, K::PoleEdycji, {"[Edit]", "Background color", "Text color"}},
      {"ComboBox", 7, K::ListaRozwijana, {"[ComboBox]", "Background color", "Text color"}},
      {"StringGrid", 5, K::Siatka, tabela(kStandart[0], kStandart[1])},
      {"GroupBox", 14, K::RamkaGrupy, {"[GroupBox]", "Background color", "Text color"}},
  };
  return rodziny;
}

KluczeKolorow KluczeElementu(std::string_view sekcja, bool zaznaczony) {
  if (zaznaczony) return {sekcja, "Background active color", "Text active color"};
  return {sekcja, "Background color", "Text color"};
}

int PoziomZagrozenia(std::string_view tekst) {
  tekst = przytnij(tekst);
  if (!tekst.empty() && tekst.front() == '+') tekst.remove_prefix(1);
  int poziom = 0;
  const auto [koniec, blad] = std::from_chars(tekst.data(), tekst.data() + tekst.size(), poziom);
  // Trailing characters fail the whole parse, so "8a" counts as 0, not 8. A leading minus is
  // accepted, so "-3" gives -3 and lands in the standard band.
  if (blad != std::errc() || koniec != tekst.data() + tekst.size()) return 0;
  return poziom;
}

KluczeKolorow KluczeKomorki(RodzajSiatki rodzaj, const StanKomorki& k) {
  // The header test comes first, so header cells look the same in every kind of grid.
  if (k.stala || k.wiersz <= 0) return tabela("Fixed background color", "Fixed text color");
  switch (rodzaj) {
    case RodzajSiatki::Kreator:
      // Only the exact text "Tak" marks the row; any other text falls through to the plain keys at
      // the end.
      if (k.kolumna3 == "Tak")
        return k.zaznaczona ? tabela("Highlight True background color", "True text color")
                            : tabela("True background color", "True text color");
      break;
    case RodzajSiatki::Procesy: {
      const Pasmo p = pasmoProcesu(k.kolumna2, k.kolumna5);
      return k.zaznaczona ? p.zaznaczone : p.zwykle;
    }
    case RodzajSiatki::Zwykla: break;
  }
  return k.zaznaczona ? tabela("Highlight background color", "Highlight text color")
                      : tabela(kStandart[0], kStandart[1]);
}

std::array<std::string_view, 3> ZnakiStartu(bool prawa, int podejrzane, int wiekBazy, int nieznane) {
  if (!prawa) return {"No", "No", "No"};
  // Example: a knowledge base 45 days old gives "Yellow"; at exactly 30 it is already "Yellow",
  // and at exactly 60 it is "Red 1".
  return {podejrzane <= 0 ? "Green" : "Red 1",
          wiekBazy < 30   ? "Green"
          : wiekBazy < 60 ? "Yellow"
                          : "Red 1",
          nieznane <= 0 ? "Green" : "Yellow"};
}

WysokoscWiersza DopasujWiersz(int wysokosc, int potrzeba, int domyslna) {
  // Example: height 20, need 30, default 24 gives enough = 32; 20 is below it, so the row becomes
  // 38 and starts its text from the top. At height 38 with need 14 it stays 38, because 16 does
  // not exceed the default.
  const int dosc = potrzeba + 2;
  int nowa = wysokosc;
  // The row follows a wrapped text both ways, but keeps its height while the text fits one
  // default row: only the grid's owner gives rows their default height back.
  if (wysokosc < dosc || (wysokosc > dosc && dosc > domyslna)) nowa = potrzeba + 8;
  // odGory is true whenever the final height equals need plus 8, including when the row already
  // had that height.
  return {nowa, nowa == potrzeba + 8};
}
