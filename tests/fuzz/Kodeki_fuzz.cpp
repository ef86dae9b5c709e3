// The transfer-encoding codecs and the MIME message parser: any body decodes or is refused
// cleanly, encoding then decoding gives the bytes back, alone and as a part of a message,
// and any message text parses.
#include "FuzzPomoc.h"
#include "net/mail/Zolvmsg.h"
#include "tests/net/mail/BodyText.h"

namespace {

using namespace zolv;

std::string tresc(TZolvMimeEntity& E) {
  TMemoryStream Out;
  E.ExtractBodyStream(Out);
  return Out.Data();
}

std::string zakoduj(TZolvMimeEncodingMethod Method, std::string_view Dane, TZolvMimeEntity& E) {
  E.ContentTransferEncoding = Method;
  TMemoryStream Source(Dane);
  E.EncodeBodyStream(Source, "dane.bin");
  return test::BodyText(E);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dane, std::size_t rozmiar) {
  if (rozmiar == 0) return 0;
  static constexpr TZolvMimeEncodingMethod kMetody[] = {emBase64, emQuoted, emUUEncode, emBinHex,
                                                        emBinary, em7Bit,   em8Bit};
  const auto Method = kMetody[dane[0] % std::size(kMetody)];
  const std::string_view Dane = fuzz::tekst(dane + 1, rozmiar - 1);

  // Decoding anything.
  try {
    TZolvMimeEntity E;
    E.ContentTransferEncoding = Method;
    E.Body().WriteString(Dane);
    E.Body().Flush();
    tresc(E);
  } catch (const EZolvBaseException&) {
  }

  // Parsing any message text.
  try {
    TZolvMessage M;
    TMemoryStream Text(Dane);
    M.LoadFromStream(Text);
  } catch (const EZolvBaseException&) {
  }

  if (Method == em7Bit || Method == em8Bit) return 0;  // line copies, not byte codecs
  {
    TZolvMimeEntity E;
    const std::string Zakodowane = zakoduj(Method, Dane, E);
    TZolvMimeEntity D;
    D.ContentTransferEncoding = Method;
    D.Body().WriteString(Zakodowane);
    D.Body().Flush();
    fuzz::wymagaj(tresc(D) == Dane, "encode then decode gives the bytes back");
  }
  if (Method == emBinary) return 0;  // raw bytes have no place between boundary lines
  TZolvMessage M;
  TZolvMimeEntity* Czesc = M.NewMimePart();
  Czesc->ContentType = "application";  // a part without a type gets no headers at all
  Czesc->ContentSubtype = "octet-stream";
  zakoduj(Method, Dane, *Czesc);
  M.EncodeMessage();
  TMemoryStream Text;
  M.SaveToStream(Text);
  TZolvMessage Odczyt;
  Text.Seek(0, soFromBeginning);
  Odczyt.LoadFromStream(Text);
  fuzz::wymagaj(Odczyt.Parts().GetCount() == 1, "the message has its one part");
  fuzz::wymagaj(tresc(*Odczyt.Parts().GetPart(0)) == Dane, "a part decodes to its bytes");
  return 0;
}
