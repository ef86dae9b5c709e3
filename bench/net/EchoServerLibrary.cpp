// The library's side of the line-echo bench: a TZolvServer whose read-line handler puts
// every line straight back, driven by the message loop as the program drives it.
#include <unistd.h>

#include <string>

#include "bench/net/EchoBench.h"
#include "net/foundation/Zolvsock.h"

namespace velkord::bench {

void RunLibraryEchoServer(int PortFd) {
  namespace wm = platform::winmsg;
  zolv::TZolvServer Server;
  Server.MaxClients = 100000;
  Server.ListenAddress = "127.0.0.1";
  Server.OnReadLine = [&Server](zolv::TZolvSockControl*, std::uint32_t Socket, const std::string& Line) {
    Server.PutString(Socket, Line);
  };
  Server.SetActive(true);
  zolv::ws::sockaddr_in Bound{};
  int Len = sizeof Bound;
  zolv::ZolvWs().GetGetSockName()(Server.GetListenHandle(), reinterpret_cast<zolv::ws::sockaddr*>(&Bound),
                                  &Len);
  const std::string Port = std::to_string(Server.ntohs(Bound.sin_port)) + "\n";
  if (::write(PortFd, Port.data(), Port.size()) < 0) _exit(1);
  for (;;) {
    wm::WaitReady(-1);
    wm::ProcessReady();
  }
}

}  // namespace velkord::bench
