#pragma once
// Hover lighting of the image buttons, GUI-free: told where the pointer is and which
// features are open, it says which buttons to paint in which state. The lit buttons are kept
// in g_OstatniPrzycisk and g_PoprzedniPrzycisk (Globalne.h).
#include <vector>

// The flags that close buttons (1 open, 0 closed; g_TrwaCzyszczenie 1 closes). Fields the
// window does not have yet stay at their open values.
struct Bramki {
  int DostepRejestr = 1;
  int DostepUslugi = 1;
  int DostepNarzedzia = 1;
  int DostepHistoria = 1;
  int RejestrZatwierdzAktywny = 1;
  int RejestrDomyslneAktywny = 1;
  int UslugiZatwierdzAktywny = 1;
  int UslugiDomyslneAktywny = 1;
  int TrwaCzyszczenie = 0;
  int RaportGotowy = 1;
};

struct Malowanie {
  int numer;  // Image<numer>
  int stan;   // 1 normal, 2 lit, 3 disabled
  bool operator==(const Malowanie&) const = default;
};

// Whether button N may light now.
bool MozeSwiecic(int numer, const Bramki& bramki);
// The state a button not under the pointer shows: 3 while its gate is closed, else 1.
int StanSpoczynku(int numer, const Bramki& bramki);

// Pointer over button N (its mouse-move): paints nothing while it stays on one button.
std::vector<Malowanie> PodswietlonyPrzycisk(int numer, const Bramki& bramki);
// Pointer over the background (or a read-only memo): the lit button goes back to rest.
std::vector<Malowanie> NiepodswietlonyPrzycisk(const Bramki& bramki);
