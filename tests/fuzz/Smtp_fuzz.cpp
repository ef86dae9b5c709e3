// The SMTP client against a loopback peer that answers with any bytes, in pieces of any size,
// then hangs up: the sending task completes exactly once, whatever was said.
#include <algorithm>

#include "FuzzPomoc.h"
#include "net/foundation/SockPump.h"
#include "net/foundation/SockTestPeer.h"
#include "net/mail/Zolvsmtp.h"
#include "platform/winmsg/Komunikaty.h"

namespace {

using namespace zolv;

}  // namespace

// The loop is pumped in one-millisecond steps (test::Pump's last argument), so that the
// pieces of a reply go about a millisecond apart.

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dane, std::size_t rozmiar) {
  if (rozmiar < 1 || rozmiar > 1024) return 0;
  // A peer of its own each time: a shared one may carry a hang-up over to the next input.
  test::ScriptedPeer Peer;
  // At most 64 pieces, a millisecond apart: long inputs go in bigger ones.
  const std::size_t Kawalek = std::max<std::size_t>(1 + dane[0] % 32, (rozmiar + 63) / 64);
  const std::string_view Odpowiedz = fuzz::tekst(dane + 1, rozmiar - 1);

  int Zakonczone = 0;
  {
    TZolvSmtpClient C;
    C.Domain = "test.local";
    std::string Zadania;
    C.OnTaskComplete = [&](TZolvCustomSmtpClient*, TZolvSmtpTasks T) {
      ++Zakonczone;
      Zadania += TZolvCustomSmtpClient::TaskToStr(T) + " ";
    };
    C.OnError = [](TZolvSockControl*, std::uint32_t, std::int32_t, const std::string&) {};
    C.OnConnectError = [](TZolvCustomSmtpClient*, std::int32_t, const std::string&) {};
    TZolvMailMessage& M = C.Message();
    M.NewMessage();
    M.From = "Nadawca <nadawca@test.local>";
    M.MailTo() = {"odbiorca@test.local"};
    M.Subject = "Raport";
    M.EncodeBodyStrings({"Dzień dobry", ".kropka", ""}, "");

    const std::size_t Przyjete = Peer.Accepted();
    C.SendMail("127.0.0.1:" + std::to_string(Peer.Port()), true);
    test::Pump([&] { return Peer.Accepted() > Przyjete; }, 2000, 1);
    for (std::size_t I = 0; I < Odpowiedz.size() && Zakonczone == 0; I += Kawalek) {
      Peer.Send(std::string(Odpowiedz.substr(I, Kawalek)));
      test::Pump([] { return false; }, 1, 1);
    }
    Peer.CloseClient();
    test::Pump([&] { return Zakonczone > 0; }, 3000, 1);
    test::Pump([] { return false; }, 10, 1);
    if (Zakonczone != 1)
      std::fprintf(stderr, "completions: %s\n", Zadania.c_str());  // shown with the failure
    fuzz::wymagaj(Zakonczone == 1, "the task completes exactly once");
  }
  test::Pump([] { return false; }, 1, 1);
  return 0;
}
