// The header writer: no value, however made, adds a header line or ends the header block.
#include "net/mail/Zolvmsg.h"

#include "FuzzPomoc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dane, std::size_t rozmiar) {
  using namespace zolv;
  const std::string Wartosc(fuzz::tekst(dane, rozmiar));
  fuzz::wymagaj(ZolvHeaderLineSafe(Wartosc).find_first_of("\r\n") == std::string::npos, "a safe line has no line end");

  TZolvMessage M;
  M.From = "a" + Wartosc;
  M.Recipients = {"b" + Wartosc};
  M.Subject = "c" + Wartosc;
  M.UserFields = {"X-Test: d" + Wartosc};
  M.EncodeBodyStrings({"tresc"}, "");
  M.EncodeMessage();
  TMemoryStream Text;
  M.SaveToStream(Text);
  const std::string& T = Text.Data();

  std::vector<std::string> Naglowki;
  for (std::size_t Start = 0;;) {
    const std::size_t Koniec = T.find("\r\n", Start);
    if (Koniec == std::string::npos || Koniec == Start) break;  // the blank line ends the headers
    const char C = T[Start];
    if (C != ' ' && C != '\t') Naglowki.push_back(T.substr(Start, std::min<std::size_t>(Koniec - Start, 8)));
    Start = Koniec + 2;
  }
  const char* kOczekiwane[] = {"From: a", "To: b", "Subject:", "X-Test: "};
  fuzz::wymagaj(Naglowki.size() == std::size(kOczekiwane), "exactly the headers set");
  for (std::size_t I = 0; I < Naglowki.size(); ++I)
    fuzz::wymagaj(Naglowki[I].rfind(kOczekiwane[I], 0) == 0, "each header where it was set");
  return 0;
}
