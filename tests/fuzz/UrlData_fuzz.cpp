// URLs, escapes and dates: any text parses; escaping then unescaping gives the text back; a
// date written and read again is the same second.
#include <cmath>
#include <cstring>

#include "FuzzPomoc.h"
#include "net/foundation/Zolvutils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dane, std::size_t rozmiar) {
  using namespace zolv;
  const std::string_view T = fuzz::tekst(dane, rozmiar);

  TZolvAddrRec Rec;
  ZolvParseURL(T, Rec);
  BuildURL(T.substr(0, T.size() / 2), T.substr(T.size() / 2));
  INetDateStrToDateTime(T);
  try {
    RemoveEscapes(T, " %\"<>#");
  } catch (const EConvertError&) {
  }
  const TZolvCharSet Znaki(" %\"<>#?&=+/\\\r\n\x80\xff");
  fuzz::wymagaj(RemoveEscapes(PutEscapes(T, Znaki), Znaki) == T, "escape then unescape gives the text");

  if (rozmiar >= 8) {
    std::uint32_t Dzien, Sekunda;
    std::memcpy(&Dzien, dane, 4);
    std::memcpy(&Sekunda, dane + 4, 4);
    // 1900-01-01 .. 9999-12-31, whole seconds, the zone within a day.
    const double Data = 2 + Dzien % 2958464 + (Sekunda % 86400) / 86400.0;
    const std::int32_t Bias = std::int32_t(Sekunda / 86400 % 1440) - 720;
    const std::string Tekst = DateTimeToINetDateTimeStr(Data, Bias);
    const double Odczyt = INetDateStrToDateTime(Tekst);
    fuzz::wymagaj(std::fabs(Odczyt - Data) < 0.5 / 86400, "a written date reads back");
  }
  return 0;
}
