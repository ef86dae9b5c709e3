// registry.reg: whatever is read is written back so that it reads the same, and a file that
// is refused is named in a short message.
#include "FuzzPomoc.h"
#include "platform/machine/Rejestr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dane, std::size_t rozmiar) {
  using platform::machine::Rejestr;
  std::string raz;
  try {
    raz = Rejestr::zTekstu(fuzz::tekst(dane, rozmiar)).doTekstu();
  } catch (const platform::machine::BladWindows& e) {
    fuzz::wymagaj(std::string_view(e.what()).size() < 300, "short message for a refused file");
    return 0;
  }
  try {
    fuzz::wymagaj(Rejestr::zTekstu(raz).doTekstu() == raz, "read, write, read gives the same text");
  } catch (const platform::machine::BladWindows&) {
    fuzz::blad("what was written reads back");
  }
  return 0;
}
