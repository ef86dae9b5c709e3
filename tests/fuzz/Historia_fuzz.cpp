// historia.dat: any file reads without harm, and an append keeps every record read before it
// and comes back whole as the last one.
#include "FuzzPomoc.h"
#include "app/core/Historia.h"
#include "platform/fs/Pliki.h"

namespace {

// Compares every field the new record sets but not the damaged flag, so two records can match even
// when one of them was read back as damaged.
bool rowne(const WpisHistorii& a, const WpisHistorii& b) {
  return a.czas == b.czas && a.nazwa == b.nazwa && a.kategoria == b.kategoria &&
         a.staraWartosc == b.staraWartosc && a.korzen == b.korzen && a.klucz == b.klucz &&
         a.nazwaWartosci == b.nazwaWartosci && a.typ == b.typ;
}

// Takes the list by value and drops records flagged damaged, so the checks below count and compare
// only records that read back whole.
std::vector<WpisHistorii> cale(std::vector<WpisHistorii> w) {
  std::erase_if(w, [](const WpisHistorii& x) { return x.uszkodzony; });
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dane, std::size_t rozmiar) {
  const auto& folder = fuzz::folderProcesu();
  // Clears the kPlikUszkodzonejHistorii file an earlier input may have left in the shared folder,
  // so one run's leftovers can't change the next.
  platform::usunPlik(folder / kPlikUszkodzonejHistorii);
  platform::zapiszAtomowo(folder / kPlikHistorii, fuzz::tekst(dane, rozmiar));
  const auto przed = cale(CzytajHistorie(folder));
  // The result is discarded: KomorkiHistorii only has to get through each whole record.
  for (const auto& w : przed) KomorkiHistorii(w);

  const WpisHistorii nowy{
      "2026-1-2\x85\x85"
      "3:04:05",
      "Nowy wpis",
      kKategoriaRejestr,
      "stara wartość",
      2,
      "Software\\Klucz z blankami",
      "Nazwa",
      0};
  std::string blad;
  fuzz::wymagaj(DopiszWpisHistorii(folder, nowy, blad), "append to any file");
  const auto po = CzytajHistorie(folder);
  fuzz::wymagaj(!po.empty() && !po.back().uszkodzony && rowne(po.back(), nowy),
                "the new record comes back whole");
  // If the input read as three whole records, there must now be four, with the first three equal
  // in order.
  const auto calePo = cale(po);
  fuzz::wymagaj(calePo.size() == przed.size() + 1, "no record lost or made up");
  for (std::size_t i = 0; i < przed.size(); ++i)
    fuzz::wymagaj(rowne(przed[i], calePo[i]), "earlier records kept");
  return 0;
}
