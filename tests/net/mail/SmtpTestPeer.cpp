/*
 * Runs the scripted SMTP peer. The constructor binds a loopback socket on a port the system picks,
 * then starts Run on a worker thread. Run accepts one connection, sends the greeting, splits what
 * arrives into CR LF lines and answers each line through the script. Every received byte is also
 * appended to FReceived under FLock, so Received can be read from the test thread while Run is
 * still writing. FStop is checked between 50 ms polls in both Run and SendAll, and the destructor
 * sets it before joining.
 */
#include "tests/net/mail/SmtpTestPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace zolv::test {

SmtpScriptPeer::SmtpScriptPeer(std::string Greeting, Script Replies)
    : FGreeting(std::move(Greeting)), FReplies(std::move(Replies)) {
  FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t L = sizeof A;
  // A holds port 0, so bind picks a free port; getsockname then reads the chosen port back into A,
  // which is why L is needed.
  if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0 ||
      ::listen(FListen, 4) != 0 || ::getsockname(FListen, reinterpret_cast<sockaddr*>(&A), &L) != 0)
    throw std::runtime_error("peer cannot listen");
  FPort = ntohs(A.sin_port);
  // Started only once the socket and FPort are ready; FThread is the last member, so every field
  // Run touches is already built.
  FThread = std::thread([this] { Run(); });
}

SmtpScriptPeer::~SmtpScriptPeer() {
  // FStop must be set before the join: Run and SendAll leave their poll loops only by seeing it or
  // a closed connection.
  FStop = true;
  FThread.join();
  ::close(FListen);
}

std::string SmtpScriptPeer::Received() const {
  std::lock_guard G(FLock);
  return FReceived;
}

bool SmtpScriptPeer::SendAll(int Fd, const std::string& Data) {
  for (std::size_t Done = 0; Done < Data.size();) {
    pollfd P{Fd, POLLOUT, 0};
    // Polling in 50 ms slices instead of blocking in send lets a stop request end a send to a
    // client that has stopped reading.
    if (FStop || ::poll(&P, 1, 50) < 0) return false;
    if (!(P.revents & POLLOUT)) {
      // Any event without POLLOUT, such as an error or hang-up, ends the send; no event at all is
      // a timeout, so the loop tries again.
      if (P.revents) return false;
      continue;
    }
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE in
    // the test process.
    const ssize_t N = ::send(Fd, Data.data() + Done, Data.size() - Done, MSG_NOSIGNAL);
    if (N <= 0) return false;
    Done += std::size_t(N);
  }
  return true;
}

void SmtpScriptPeer::Run() {
  int Conn = -1;
  while (!FStop && Conn < 0) {
    pollfd P{FListen, POLLIN, 0};
    if (::poll(&P, 1, 50) > 0) Conn = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
  }
  if (Conn < 0) return;
  std::string Pending;
  bool InData = false;
  std::size_t DataBytes = 0;
  bool Open = SendAll(Conn, FGreeting);
  while (Open && !FStop) {
    pollfd P{Conn, POLLIN, 0};
    if (::poll(&P, 1, 50) <= 0) continue;
    char Buf[8192];
    const ssize_t N = ::recv(Conn, Buf, sizeof Buf, 0);
    if (N <= 0) break;
    {
      std::lock_guard G(FLock);
      FReceived.append(Buf, std::size_t(N));
    }
    Pending.append(Buf, std::size_t(N));
    for (std::size_t End; Open && (End = Pending.find("\r\n")) != std::string::npos;) {
      const std::string Line = Pending.substr(0, End);
      Pending.erase(0, End + 2);
      if (InData) {
        // DATA lines count with their CR LF, so with a drop limit of 10, two 3-character lines (5
        // + 5) close the connection.
        DataBytes += Line.size() + 2;
        if (FDropAfter && DataBytes >= FDropAfter) Open = false;
        if (Line != ".") continue;
        InData = false;
      }
      // The "." line reaches the script as it stands, because InData was cleared just above; other
      // DATA lines never get this far.
      const Answer A = FReplies(InData ? std::string() : Line);
      // Only a 354 reply to DATA opens the block, so after a refused DATA the following lines are
      // still treated as commands.
      if (Line == "DATA" && A.Text.rfind("354", 0) == 0) InData = true, DataBytes = 0;
      if (A.Endless) {
        while (!FStop && SendAll(Conn, A.Text)) {
        }
        Open = false;
      } else {
        Open = SendAll(Conn, A.Text) && !A.Close;
      }
    }
    // Bytes still waiting without a CR LF count toward the limit too, so a client sending one long
    // unfinished line is also cut off.
    if (InData && FDropAfter && DataBytes + Pending.size() >= FDropAfter) Open = false;
  }
  ::close(Conn);
}

}  // namespace zolv::test
