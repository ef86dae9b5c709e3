/*
 * Decides which image buttons to repaint when the pointer moves, from the Bramki gates and the two
 * globals that hold the lit button and the one lit before it.
 */
#include "app/skorki/Podswietlenie.h"

#include "app/core/Globalne.h"

// Numbers without a case may always light; a gate is open when non-zero, except 58 and 59, which
// close only while TrwaCzyszczenie is exactly 1.
bool MozeSwiecic(int numer, const Bramki& b) {
  switch (numer) {
    case 3: return b.DostepRejestr != 0;
    case 4: return b.DostepUslugi != 0;
    case 5:
    case 84:
    case 85: return b.DostepNarzedzia != 0;
    case 6: return b.DostepHistoria != 0;
    case 41: return b.RejestrZatwierdzAktywny != 0;
    case 42: return b.RejestrDomyslneAktywny != 0;
    case 9:
    case 43: return b.UslugiZatwierdzAktywny != 0;
    case 44: return b.UslugiZatwierdzAktywny != 0 && b.UslugiDomyslneAktywny != 0;
    case 58:
    case 59: return b.TrwaCzyszczenie != 1;
    case 68:
    case 69: return b.RaportGotowy != 0;
    default: return true;
  }
}

int StanSpoczynku(int numer, const Bramki& b) { return MozeSwiecic(numer, b) ? 1 : 3; }

std::vector<Malowanie> PodswietlonyPrzycisk(int numer, const Bramki& b) {
  const bool moze = MozeSwiecic(numer, b);
  g_PoprzedniPrzycisk = g_OstatniPrzycisk;
  g_OstatniPrzycisk = moze ? numer : 0;
  std::vector<Malowanie> malowanie;
  // Moving within one button repeats its number, so nothing is repainted.
  if (g_PoprzedniPrzycisk == g_OstatniPrzycisk) return malowanie;
  // A lit button left straight for a closed one would otherwise stay lit.
  if (g_PoprzedniPrzycisk != 0)
    malowanie.push_back({g_PoprzedniPrzycisk, StanSpoczynku(g_PoprzedniPrzycisk, b)});
  // A closed button records 0 and is never lit: going from lit 9 to a closed 44 paints only 9 back
  // to its rest state.
  if (moze) malowanie.push_back({numer, 2});
  return malowanie;
}

std::vector<Malowanie> NiepodswietlonyPrzycisk(const Bramki& b) {
  // With nothing lit there is nothing to restore; clearing the global makes a second call paint
  // nothing.
  if (g_OstatniPrzycisk == 0) return {};
  const Malowanie m{g_OstatniPrzycisk, StanSpoczynku(g_OstatniPrzycisk, b)};
  g_OstatniPrzycisk = 0;
  return {m};
}
