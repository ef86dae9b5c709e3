#pragma once
// An entity's encoded body as text; shared by the mail tests and the codec fuzz target, so
// it needs nothing of GoogleTest.
#include <cstdint>
#include <string>

#include "net/mail/Zolvmsg.h"

namespace zolv::test {

inline std::string BodyText(TZolvMimeEntity& E) {
  E.Body().Flush();
  TMemoryStream Out;
  E.BodyData().Seek(0, soFromBeginning);
  std::string Buffer(65536, '\0');
  for (std::int64_t N; (N = E.BodyData().Read(Buffer.data(), 65536)) > 0;) Out.WriteBuffer(Buffer.data(), N);
  return Out.Data();
}

}  // namespace zolv::test
