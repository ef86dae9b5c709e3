/*
 * RawClient over plain POSIX sockets. A failed socket or connect leaves FFd at -1, after which
 * Send returns false, Read returns an empty string and Close does nothing. Read polls against one
 * deadline that all its waits share.
 */
#include "net/foundation/SockTestClients.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>

namespace zolv::test {

RawClient::RawClient(std::uint16_t Port) {
  FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FFd < 0) return;
  // The five-second send timeout keeps Send from blocking for good on a peer that stops reading; a
  // send that then fails makes Send return false.
  timeval Tv{5, 0};
  ::setsockopt(FFd, SOL_SOCKET, SO_SNDTIMEO, &Tv, sizeof Tv);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(Port);
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(FFd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) {
    ::close(FFd);
    FFd = -1;
  }
}

RawClient::~RawClient() { Close(); }

bool RawClient::Send(std::string_view Data) {
  while (FFd >= 0 && !Data.empty()) {
    const ssize_t N = ::send(FFd, Data.data(), Data.size(), MSG_NOSIGNAL);
    if (N <= 0) return false;
    Data.remove_prefix(std::size_t(N));
  }
  return FFd >= 0;
}

std::string RawClient::Read(std::size_t Want, int TimeoutMs) {
  std::string Out;
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (FFd >= 0 && Out.size() < Want) {
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(End - std::chrono::steady_clock::now()).count();
    if (Left <= 0) break;
    pollfd P{FFd, POLLIN, 0};
    if (::poll(&P, 1, int(Left)) <= 0) break;
    char Buf[4096];
    const ssize_t N = ::recv(FFd, Buf, sizeof Buf, 0);
    if (N <= 0) break;
    Out.append(Buf, std::size_t(N));
  }
  return Out;
}

// Want is npos, so it is never reached: only a close (recv of 0), an error or the deadline ends
// the read.
std::string RawClient::ReadUntilClose(int TimeoutMs) { return Read(std::string::npos, TimeoutMs); }

void RawClient::Close(bool Abort) {
  if (FFd < 0) return;
  if (Abort) {
    // Linger on with a zero timeout makes close send a reset instead of an orderly shutdown.
    linger L{1, 0};
    ::setsockopt(FFd, SOL_SOCKET, SO_LINGER, &L, sizeof L);
  }
  ::close(FFd);
  FFd = -1;
}

}  // namespace zolv::test
