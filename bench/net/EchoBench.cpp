// Line echo over TCP on 127.0.0.1: the library's server (TZolvServer, a read-line handler
// that puts each line back) beside a minimal epoll echo server in C (epoll_echo.c), in one
// run on the same data. 100 clients each send 10,000 lines of 42 bytes and read them back;
// the transfer time of each server, their ratio, the time for ten times the lines, and the
// library server's memory are reported for every run.
//
//   bench_net_echo [--clients 100] [--lines 10000] [--runs 5] [--scale 10]
#include "bench/net/EchoBench.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// Each run, main starts both servers, reading each one's port from a pipe with ReadPort: the epoll
// server spawned from its path, the library server forked into a child. Drive then loads each
// port, first with Lines lines per client, then Lines times Scale. Memory reads the library
// server's /proc status between the two loads and after the second. Both servers stay up across
// both loads and are killed by Stop only after the second, so the second RSS and the peak include
// the first load. Every client of every drive sends and checks against the same Block.
extern char** environ;

namespace {

// 40 characters of text plus CR LF.
constexpr std::size_t kLine = 42;
constexpr std::size_t kBlockLines = 1560;  // lines of the repeating pattern
// 65,520 bytes; 10,000 lines are 420,000 bytes, six whole blocks and 26,880 bytes of a seventh.
constexpr std::size_t kBlock = kLine * kBlockLines;

// 1560 different lines of 40 characters and CR LF, sent over and over.
std::string Pattern() {
  std::string P;
  for (std::size_t I = 0; I < kBlockLines; ++I) {
    char Head[16];
    // "%06zu " gives seven characters, e.g. "000027 ", padded to 40 with 'a' + 27 % 26, which is
    // 'b'.
    std::snprintf(Head, sizeof Head, "%06zu ", I);
    std::string L = Head;
    L.resize(40, char('a' + I % 26));
    P += L + "\r\n";
  }
  return P;
}

struct Server {
  pid_t Pid = -1;
  std::uint16_t Port = 0;
};

// Reads one byte at a time up to the newline or end of file, then closes the pipe; text that is
// not a number gives port 0.
std::uint16_t ReadPort(int Fd) {
  std::string Text;
  char C;
  while (::read(Fd, &C, 1) == 1 && C != '\n') Text += C;
  ::close(Fd);
  return std::uint16_t(std::atoi(Text.c_str()));
}

Server StartLibraryServer() {
  int P[2];
  if (::pipe(P) != 0) std::exit(1);
  Server S;
  S.Pid = ::fork();
  // The child runs the server, which never returns, so the code after the block runs only in the
  // parent.
  if (S.Pid == 0) {
    ::close(P[0]);
    velkord::bench::RunLibraryEchoServer(P[1]);
  }
  ::close(P[1]);
  S.Port = ReadPort(P[0]);
  return S;
}

Server StartEpollServer() {
  int P[2];
  if (::pipe(P) != 0) std::exit(1);
  posix_spawn_file_actions_t A;
  posix_spawn_file_actions_init(&A);
  posix_spawn_file_actions_adddup2(&A, P[1], 1);
  posix_spawn_file_actions_addclose(&A, P[0]);
  // posix_spawn takes char*, so the path is copied into a writable array.
  char Path[] = VELKORD_EPOLL_ECHO;
  char* Argv[] = {Path, nullptr};
  Server S;
  if (posix_spawn(&S.Pid, Path, &A, nullptr, Argv, environ) != 0) std::exit(1);
  posix_spawn_file_actions_destroy(&A);
  ::close(P[1]);
  S.Port = ReadPort(P[0]);
  return S;
}

// waitpid after SIGKILL reaps the child, so no zombie remains between runs.
void Stop(const Server& S) {
  ::kill(S.Pid, SIGKILL);
  ::waitpid(S.Pid, nullptr, 0);
}

// The process's resident set now and at its peak, in KiB.
std::pair<long, long> Memory(pid_t Pid) {
  // The values after "VmRSS:" and "VmHWM:" are in kB; an unreadable file leaves both at 0.
  std::ifstream In("/proc/" + std::to_string(Pid) + "/status");
  std::string Key;
  long Rss = 0, Peak = 0;
  while (In >> Key) {
    if (Key == "VmRSS:") In >> Rss;
    if (Key == "VmHWM:") In >> Peak;
  }
  return {Rss, Peak};
}

struct Client {
  int Fd = -1;
  std::size_t Sent = 0, Received = 0;
};

// Connects the clients, then times sending Lines lines from each and reading all of them
// back (checked byte for byte). Seconds; negative when the echo was wrong.
double Drive(std::uint16_t Port, int Clients, std::size_t Lines, const std::string& Block) {
  const std::size_t Total = Lines * kLine;
  std::vector<Client> All(static_cast<std::size_t>(Clients));
  const int Ep = ::epoll_create1(EPOLL_CLOEXEC);
  for (std::size_t I = 0; I < All.size(); ++I) {
    Client& C = All[I];
    C.Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_port = htons(Port);
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The connect is made blocking, and the socket is switched to non-blocking only afterwards.
    if (::connect(C.Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) return -1;
    ::fcntl(C.Fd, F_SETFL, O_NONBLOCK);
    epoll_event Ev{};
    Ev.events = EPOLLIN | EPOLLOUT;
    // The client's index travels with each event to find its Client.
    Ev.data.u64 = I;
    ::epoll_ctl(Ep, EPOLL_CTL_ADD, C.Fd, &Ev);
  }
  std::vector<char> Buf(65536);
  std::size_t Done = 0;
  bool Wrong = false;
  const auto Start = std::chrono::steady_clock::now();
  while (Done < All.size() && !Wrong) {
    epoll_event Evs[128];
    // Ten seconds without an event counts as a failed echo.
    const int N = ::epoll_wait(Ep, Evs, 128, 10000);
    if (N <= 0) return -1;
    for (int E = 0; E < N; ++E) {
      Client& C = All[Evs[E].data.u64];
      if ((Evs[E].events & EPOLLOUT) && C.Sent < Total) {
        // Sending resumes at Sent's place in the repeating pattern, and each send stops at the
        // block's end or at Total.
        const std::size_t Off = C.Sent % kBlock;
        const ssize_t W =
            ::send(C.Fd, Block.data() + Off, std::min(kBlock - Off, Total - C.Sent), MSG_NOSIGNAL);
        if (W > 0) C.Sent += std::size_t(W);
        // Level-triggered EPOLLOUT would wake the loop for every writable socket, so a client that
        // has sent everything waits only for input.
        if (C.Sent == Total) {
          epoll_event Ev{};
          Ev.events = EPOLLIN;
          Ev.data.u64 = Evs[E].data.u64;
          ::epoll_ctl(Ep, EPOLL_CTL_MOD, C.Fd, &Ev);
        }
      }
      if (Evs[E].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
        const ssize_t R = ::recv(C.Fd, Buf.data(), Buf.size(), 0);
        // End of stream before all bytes are back is a failure; EAGAIN only means nothing to read
        // yet.
        if (R == 0 || (R < 0 && errno != EAGAIN)) return -1;
        // Each chunk is compared with the pattern at the same offset, split at the block's end:
        // with Received 65,500 and R 100, 20 bytes are checked against the block's tail, then 80
        // against its start.
        for (ssize_t Got = 0; Got < R;) {
          const std::size_t Off = C.Received % kBlock;
          const std::size_t Piece = std::min(std::size_t(R - Got), kBlock - Off);
          Wrong = Wrong || std::memcmp(Buf.data() + Got, Block.data() + Off, Piece) != 0;
          Got += ssize_t(Piece);
          C.Received += Piece;
        }
        if (C.Received == Total) ++Done;
      }
    }
  }
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  for (Client& C : All) ::close(C.Fd);
  ::close(Ep);
  return Wrong ? -1 : Seconds;
}

}  // namespace

int main(int argc, char** argv) {
  int Clients = 100, Runs = 5;
  std::size_t Lines = 10000, Scale = 10;
  // Options are read in pairs; unknown names are skipped, and a trailing name without a value is
  // ignored.
  for (int I = 1; I + 1 < argc; I += 2) {
    const std::string Opt = argv[I];
    const long V = std::atol(argv[I + 1]);
    if (Opt == "--clients") Clients = int(V);
    if (Opt == "--lines") Lines = std::size_t(V);
    if (Opt == "--runs") Runs = int(V);
    if (Opt == "--scale") Scale = std::size_t(V);
  }
  ::signal(SIGPIPE, SIG_IGN);
  const std::string Block = Pattern();
  std::printf("%d clients x %zu lines of %zu bytes (and x%zu lines); seconds of transfer\n", Clients, Lines,
              kLine, Scale);
  std::printf(
      "run  epoll   library  ratio   | epoll x%zu  library x%zu  ratio  | library x%zu/x1  | library RSS KiB "
      "after x1, after x%zu, peak\n",
      Scale, Scale, Scale, Scale);
  std::vector<double> Ratios, Scalings;
  for (int Run = 1; Run <= Runs; ++Run) {
    // Fresh servers every run, so each run's memory figures start from a new process.
    const Server Epoll = StartEpollServer();
    const Server Ours = StartLibraryServer();
    const double E1 = Drive(Epoll.Port, Clients, Lines, Block);
    const double L1 = Drive(Ours.Port, Clients, Lines, Block);
    const long Rss1 = Memory(Ours.Pid).first;
    const double E10 = Drive(Epoll.Port, Clients, Lines * Scale, Block);
    const double L10 = Drive(Ours.Port, Clients, Lines * Scale, Block);
    const auto [Rss10, Peak] = Memory(Ours.Pid);
    Stop(Epoll);
    Stop(Ours);
    // Both servers are already stopped here, so a failure exits without leaving children running.
    if (E1 < 0 || L1 < 0 || E10 < 0 || L10 < 0) {
      std::printf("run %d: an echo failed or was wrong\n", Run);
      return 1;
    }
    // Above 1 the library is slower, and L10 / L1 near Scale means time grows in step with the
    // lines.
    Ratios.push_back(L1 / E1);
    Scalings.push_back(L10 / L1);
    std::printf(
        "%3d  %.3f   %.3f    %.2fx   | %.3f      %.3f        %.2fx  | %.2fx           | %ld, %ld, %ld\n", Run,
        E1, L1, L1 / E1, E10, L10, L10 / E10, L10 / L1, Rss1, Rss10, Peak);
  }
  // After sorting, element size / 2 is the median, the third of five runs by default.
  std::sort(Ratios.begin(), Ratios.end());
  std::sort(Scalings.begin(), Scalings.end());
  std::printf("median: library/epoll %.2fx, library x%zu/x1 %.2fx\n", Ratios[Ratios.size() / 2], Scale,
              Scalings[Scalings.size() / 2]);
  return 0;
}
