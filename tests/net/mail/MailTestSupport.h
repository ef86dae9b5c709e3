#pragma once
// Helpers of the mail tests: an entity's body as text, encoding and decoding a string with
// a codec, and a message's text.
#include <random>
#include <string>

#include "net/mail/Zolvmsg.h"
#include "tests/net/foundation/FoundationTestSupport.h"
#include "tests/net/mail/BodyText.h"

namespace zolv::test {

inline std::string EncodeWith(TZolvMimeEncodingMethod Method, const std::string& Data,
                              std::string_view Name = "data.bin") {
  TZolvMimeEntity E;
  E.ContentTransferEncoding = Method;
  TMemoryStream Source(Data);
  E.EncodeBodyStream(Source, Name);
  return BodyText(E);
}

inline std::string DecodeWith(TZolvMimeEncodingMethod Method, const std::string& Body) {
  TZolvMimeEntity E;
  E.ContentTransferEncoding = Method;
  E.Body().WriteString(Body);
  E.Body().Flush();
  TMemoryStream Target;
  E.ExtractBodyStream(Target);
  return Target.Data();
}

inline std::string MessageText(TZolvMessage& M) {
  TMemoryStream Out;
  M.SaveToStream(Out);
  return Out.Data();
}

inline std::string RandomBytes(std::mt19937& Gen, std::size_t N) {
  std::string S(N, '\0');
  for (char& C : S) C = char(Gen() & 0xFF);
  return S;
}

}  // namespace zolv::test
