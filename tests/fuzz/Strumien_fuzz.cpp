// The text stream: any bytes read as lines whose text, written back with the stream's line
// ends, reads as the same lines.
#include "FuzzPomoc.h"
#include "net/foundation/Zolvstrms.h"

namespace {

std::vector<std::string> linie(std::string_view Dane, std::int32_t Dlugosc) {
  using namespace zolv;
  TMemoryStream M(Dane);
  TZolvAnsiTextStream S(&M);
  S.atsSetLineLen(Dlugosc);
  std::vector<std::string> L;
  while (!S.AtEndOfStream()) L.push_back(S.ReadLine());
  return L;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dane, std::size_t rozmiar) {
  using namespace zolv;
  if (rozmiar == 0) return 0;
  const std::int32_t Dlugosc = 1 + dane[0] * 4;
  const auto T = fuzz::tekst(dane + 1, rozmiar - 1);
  const auto L = linie(T, Dlugosc);

  TMemoryStream Out;
  {
    TZolvAnsiTextStream S(&Out);
    for (const auto& l : L) S.WriteLine(l);
    S.Flush();
  }
  // Lines that held no line-end bytes come back as they were.
  bool czyste = true;
  for (const auto& l : L) czyste = czyste && l.find_first_of("\r\n\x1a") == std::string::npos;
  if (czyste) fuzz::wymagaj(linie(Out.Data(), Dlugosc) == L, "written lines read back the same");
  return 0;
}
