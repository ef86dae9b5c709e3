// The header writer: no value, however made, adds a header line or ends the header block.
#include "FuzzPomoc.h"
#include "net/mail/Zolvmsg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dane, std::size_t rozmiar) {
  using namespace zolv;
  const std::string Wartosc(fuzz::tekst(dane, rozmiar));
  fuzz::wymagaj(ZolvHeaderLineSafe(Wartosc).find_first_of("\r\n") == std::string::npos,
                "a safe line has no line end");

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
    if (C != ' ' && C != '\t') Naglowki.push_back(T.substr(Start, T.find(':', Start) - Start));
    Start = Koniec + 2;
  }
  // A long list may fold right after its name: only the names are compared.
  const std::vector<std::string> kOczekiwane = {"From", "To", "Subject", "X-Test"};
  fuzz::wymagaj(Naglowki == kOczekiwane, "exactly the headers set, in their order");
  return 0;
}
