// SOCKS 4/4a/5 replies and Telnet data from a peer on 127.0.0.1, cut into pieces of any
// size, then a hang-up: the client takes any of it without harm (memory, hangs, sanitizers)
// and reports a failure at most once.
#include <algorithm>

#include "FuzzPomoc.h"
#include "net/foundation/SockPump.h"
#include "net/foundation/SockTestPeer.h"
#include "net/foundation/Zolvsock.h"
#include "platform/winmsg/Komunikaty.h"

namespace {

using namespace zolv;

}  // namespace

// The loop is pumped in one-millisecond steps (test::Pump's last argument), so that the
// pieces of a reply go about a millisecond apart.

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dane, std::size_t rozmiar) {
  if (rozmiar < 2 || rozmiar > 1024) return 0;
  // A peer of its own each time: a shared one may carry a hang-up over to the next input.
  test::ScriptedPeer Peer;
  const int Tryb = dane[0] % 4;
  // At most 64 pieces, a millisecond apart: long inputs go in bigger ones.
  const std::size_t Kawalek = std::max<std::size_t>(1 + dane[1] % 16, (rozmiar + 63) / 64);
  const std::string_view Odpowiedz = fuzz::tekst(dane + 2, rozmiar - 2);

  int Bledy = 0;
  std::string Zgloszenia;
  bool Polaczony = false;
  {
    TZolvClient C;
    C.OnError = [&](TZolvSockControl*, std::uint32_t, std::int32_t Kod, const std::string&) {
      ++Bledy;
      Zgloszenia += std::to_string(Kod) + " ";
    };
    C.OnStatus = [&](TZolvSockControl*, std::uint32_t, TZolvStatusType E, const TZolvConnRec&,
                     const TZolvSockStatRec&) { Polaczony = Polaczony || E == stConnect; };
    C.OnReadLine = [](TZolvSockControl*, std::uint32_t, const std::string&) {};
    if (Tryb == 3) {
      C.SockInits.SocketOptions = ZolvOpt(soTelnet);
    } else {
      static constexpr TZolvSocksVersion kWersje[] = {svSocks4, svSocks4a, svSocks5};
      C.SocksServer.SetAddress("127.0.0.1");
      C.SocksServer.SetPort(Peer.Port());
      C.SocksServer.SetSocksVersion(kWersje[Tryb]);
      C.SocksServer.SetUserCode("uzytkownik");
      C.SocksServer.SetPassword("haslo");
    }
    const std::size_t Przyjete = Peer.Accepted();
    C.ConnectSocket("127.0.0.1:" + std::to_string(Peer.Port()));
    test::Pump(
        [&] { return Peer.Accepted() > Przyjete && (Tryb == 3 ? Polaczony : !Peer.Received().empty()); }, 300,
        1);
    for (std::size_t I = 0; I < Odpowiedz.size(); I += Kawalek) {
      Peer.Send(std::string(Odpowiedz.substr(I, Kawalek)));
      test::Pump([] { return false; }, 1, 1);
    }
    test::Pump([] { return false; }, 5, 1);
    Peer.CloseClient();
    test::Pump([&] { return Bledy > 0; }, 20, 1);
    test::Pump([] { return false; }, 10, 1);
    if (Bledy > 1) std::fprintf(stderr, "errors: %s\n", Zgloszenia.c_str());  // shown with the failure
    fuzz::wymagaj(Bledy <= 1, "a failure is reported once");
  }
  test::Pump([] { return false; }, 1, 1);
  return 0;
}
