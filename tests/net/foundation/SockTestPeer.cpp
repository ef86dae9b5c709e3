/*
 * Test peers on loopback, built on POSIX sockets. ScriptedPeer's Run loop owns the connection on
 * its own thread. The test's thread reaches that loop only through FOut, FReceived and
 * FCloseWanted under FLock, and writes a byte to the non-blocking self-pipe after each change, so
 * poll wakes at once instead of after its 200 ms timeout. ManualPeer works on the caller's thread
 * with a non-blocking accepted socket. The free functions probe ports by binding or connecting,
 * and ChildProcess spawns an outside program and stops it on destruction.
 */
#include "net/foundation/SockTestPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

extern char** environ;

namespace zolv::test {

namespace {

sockaddr_in Loopback(std::uint16_t Port) {
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(Port);
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return A;
}

std::uint16_t BoundPort(int Fd) {
  sockaddr_in A{};
  socklen_t L = sizeof A;
  ::getsockname(Fd, reinterpret_cast<sockaddr*>(&A), &L);
  return ntohs(A.sin_port);
}

}  // namespace

ScriptedPeer::ScriptedPeer() {
  FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in A = Loopback(0);
  // Port 0 lets the kernel pick a free port. The pipe is non-blocking, so Run can drain it without
  // blocking.
  if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0 ||
      ::listen(FListen, 8) != 0 || ::pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error("peer cannot listen");
  FPort = BoundPort(FListen);
  FThread = std::thread([this] { Run(); });
}

ScriptedPeer::~ScriptedPeer() {
  FStop = true;
  (void)!::write(FWake[1], "x", 1);
  FThread.join();
  ::close(FListen);
  ::close(FWake[0]);
  ::close(FWake[1]);
}

std::string ScriptedPeer::Received() const {
  std::lock_guard G(FLock);
  return FReceived;
}

void ScriptedPeer::Send(const std::string& Data) {
  {
    std::lock_guard G(FLock);
    FOut += Data;
  }
  (void)!::write(FWake[1], "x", 1);
}

void ScriptedPeer::CloseClient() {
  {
    std::lock_guard G(FLock);
    FCloseWanted = true;
  }
  (void)!::write(FWake[1], "x", 1);
}

void ScriptedPeer::Run() {
  int Conn = -1;
  char Buf[65536];
  while (!FStop) {
    bool WantWrite;
    {
      std::lock_guard G(FLock);
      // POLLOUT is asked for only when there is something to send; a writable idle socket would
      // otherwise wake poll over and over.
      WantWrite = Conn >= 0 && !FOut.empty();
    }
    pollfd P[3] = {
        {FListen, POLLIN, 0}, {FWake[0], POLLIN, 0}, {Conn, short(POLLIN | (WantWrite ? POLLOUT : 0)), 0}};
    ::poll(P, Conn >= 0 ? 3 : 2, 200);
    // Empties the pipe so the wake bytes do not keep poll returning at once.
    if (P[1].revents)
      while (::read(FWake[0], Buf, sizeof Buf) > 0) {
      }
    if (P[0].revents & POLLIN) {
      const int New = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (New >= 0) {
        // A newer connection replaces the current one, and FReceived is cleared, so it holds only
        // what the newest client sent.
        if (Conn >= 0) ::close(Conn);
        Conn = New;
        ++FAccepted;
        std::lock_guard G(FLock);
        FReceived.clear();
      }
    }
    if (Conn < 0) continue;
    if (P[2].revents & (POLLIN | POLLHUP | POLLERR)) {
      // MSG_DONTWAIT keeps a hang-up or error flag with no data from blocking; a negative N leaves
      // the connection open for the next loop.
      const ssize_t N = ::recv(Conn, Buf, sizeof Buf, MSG_DONTWAIT);
      if (N > 0) {
        std::lock_guard G(FLock);
        FReceived.append(Buf, std::size_t(N));
        if (FEcho) FOut.append(Buf, std::size_t(N));
      } else if (N == 0) {
        ::close(Conn);
        Conn = -1;
        continue;
      }
    }
    std::lock_guard G(FLock);
    if (!FOut.empty()) {
      const ssize_t N = ::send(Conn, FOut.data(), FOut.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (N > 0) FOut.erase(0, std::size_t(N));
    }
    // The close asked for by CloseClient waits until FOut is empty, so it never cuts short data
    // given to Send before it.
    if (FCloseWanted && FOut.empty()) {
      ::close(Conn);
      Conn = -1;
      FCloseWanted = false;
    }
  }
  if (Conn >= 0) ::close(Conn);
}

ManualPeer::ManualPeer(int ReceiveBuffer) {
  FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (ReceiveBuffer > 0) ::setsockopt(FListen, SOL_SOCKET, SO_RCVBUF, &ReceiveBuffer, sizeof ReceiveBuffer);
  sockaddr_in A = Loopback(0);
  if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0 ||
      ::listen(FListen, 8) != 0)
    throw std::runtime_error("peer cannot listen");
  FPort = BoundPort(FListen);
}

ManualPeer::~ManualPeer() {
  Close();
  ::close(FListen);
}

bool ManualPeer::Accept(int TimeoutMs) {
  pollfd P{FListen, POLLIN, 0};
  if (::poll(&P, 1, TimeoutMs) <= 0) return false;
  Close();
  FConn = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  return FConn >= 0;
}

std::size_t ManualPeer::SendSome(const std::string& Data, int WaitMs) {
  std::size_t Done = 0;
  while (FConn >= 0 && Done < Data.size()) {
    const ssize_t N = ::send(FConn, Data.data() + Done, Data.size() - Done, MSG_NOSIGNAL);
    if (N > 0) {
      Done += std::size_t(N);
      continue;
    }
    // Any error other than a full buffer stops the loop; otherwise it waits for room, and a poll
    // timeout returns the partial count.
    if (N < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
    pollfd P{FConn, POLLOUT, 0};
    if (::poll(&P, 1, WaitMs) <= 0) break;
  }
  return Done;
}

std::string ManualPeer::ReadAvailable() {
  std::string Out;
  char Buf[65536];
  ssize_t N;
  while (FConn >= 0 && (N = ::recv(FConn, Buf, sizeof Buf, 0)) > 0) Out.append(Buf, std::size_t(N));
  return Out;
}

void ManualPeer::Close() {
  if (FConn >= 0) ::close(FConn);
  FConn = -1;
}

std::uint16_t FreePort() {
  const int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in A = Loopback(0);
  if (::bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) throw std::runtime_error("no free port");
  const std::uint16_t Port = BoundPort(Fd);
  ::close(Fd);
  return Port;
}

// Held bound and never listening for the life of the process: connects to it are refused,
// and no other test, in this process or another, can be given the same port meanwhile.
std::uint16_t RefusedPort() {
  // The socket is never closed, so the port stays bound without a listener until the process
  // exits; the lambda runs only once.
  static const std::uint16_t Port = [] {
    const int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in A = Loopback(0);
    if (::bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0)
      throw std::runtime_error("no port to refuse");
    return BoundPort(Fd);
  }();
  return Port;
}

bool WaitListening(std::uint16_t Port, int TimeoutMs) {
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (std::chrono::steady_clock::now() < End) {
    const int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in A = Loopback(Port);
    const bool Ok = ::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0;
    ::close(Fd);
    if (Ok) return true;
    ::usleep(20000);
  }
  return false;
}

ChildProcess::ChildProcess(std::vector<std::string> Argv) {
  std::vector<char*> Args;
  for (auto& A : Argv) Args.push_back(A.data());
  Args.push_back(nullptr);
  pid_t Pid;
  // Args[0] is taken as a path, with no PATH search. On failure FPid stays -1 and Running() is
  // false.
  if (::posix_spawn(&Pid, Args[0], nullptr, nullptr, Args.data(), environ) == 0) FPid = Pid;
}

ChildProcess::~ChildProcess() {
  if (FPid <= 0) return;
  ::kill(FPid, SIGTERM);
  // Up to 100 checks 20 ms apart, about two seconds, before SIGKILL.
  for (int I = 0; I < 100; ++I) {
    if (::waitpid(FPid, nullptr, WNOHANG) == FPid) return;
    ::usleep(20000);
  }
  ::kill(FPid, SIGKILL);
  ::waitpid(FPid, nullptr, 0);
}

}  // namespace zolv::test
