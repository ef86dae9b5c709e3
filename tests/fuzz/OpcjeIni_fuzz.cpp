// opcje.ini and the INI reader: any text reads; the options written from what was read read
// back the same, with nothing to rewrite.
#include "FuzzPomoc.h"
#include "app/core/Opcje.h"
#include "platform/fs/Ini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dane, std::size_t rozmiar) {
  const auto t = fuzz::tekst(dane, rozmiar);
  const auto odczyt = CzytajOpcje(t, Opcje{});
  const auto ponownie = CzytajOpcje(TekstOpcji(odczyt.opcje), Opcje{});
  fuzz::wymagaj(ponownie.opcje == odczyt.opcje, "options read back the same");
  fuzz::wymagaj(!ponownie.doPrzepisania, "written options need no rewrite");

  const auto ini = platform::Ini::zTekstu(t);
  for (const char* sekcja : {"Machine", "machine", ""})
    for (const char* klucz : {"Version", "Administrator", "User"}) ini.wartosc(sekcja, klucz, "x");
  return 0;
}
