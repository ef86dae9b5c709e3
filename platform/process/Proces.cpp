/*
 * Starts outside programs with posix_spawn, never through a shell, and sets their standard streams
 * with spawn file actions. uruchom feeds standard input through a pipe and then polls the child
 * until it ends, runs out of time or sees przerwij raised; in the last two cases it kills and
 * reaps the child. uruchomWTle redirects every stream to /dev/null and returns a shared
 * KoniecProgramu that a detached reaper thread fills in. ProgramZaOpakowaniem reads a one-line
 * shell wrapper to find the program it execs.
 */
#include "platform/process/Proces.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

extern char** environ;

namespace platform {
namespace {

// Owns the spawn file actions, so they are destroyed on every return path.
struct Akcje {
  posix_spawn_file_actions_t akcje;
  Akcje() { posix_spawn_file_actions_init(&akcje); }
  ~Akcje() { posix_spawn_file_actions_destroy(&akcje); }
};

// The pointers lead into nazwa and into the caller's argumenty, so both must outlive the vector
// until posix_spawn returns; posix_spawn does not write through argv, which is why the const_cast
// is enough.
std::vector<char*> argv(const std::filesystem::path& program, const std::vector<std::string>& argumenty,
                        std::string& nazwa) {
  nazwa = program.string();
  std::vector<char*> wynik;
  wynik.push_back(nazwa.data());
  for (const auto& a : argumenty) wynik.push_back(const_cast<char*>(a.c_str()));
  wynik.push_back(nullptr);
  return wynik;
}

// Writes to a pipe whose reader may already be gone, without dying of SIGPIPE.
void piszBezSigpipe(int fd, const std::string& dane) {
  sigset_t pipe, stara;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  // SIGPIPE is blocked for this thread only, so a write to a pipe whose reader is gone fails with
  // EPIPE and leaves the signal pending.
  pthread_sigmask(SIG_BLOCK, &pipe, &stara);
  std::size_t zapisane = 0;
  bool sigpipe = false;
  // Any error other than EINTR stops the loop, and the rest of dane is not sent.
  while (zapisane < dane.size()) {
    const ssize_t n = ::write(fd, dane.data() + zapisane, dane.size() - zapisane);
    if (n < 0) {
      if (errno == EINTR) continue;
      sigpipe = errno == EPIPE;
      break;
    }
    zapisane += std::size_t(n);
  }
  if (sigpipe) {
    const timespec zero{0, 0};
    // The zero timeout takes the pending SIGPIPE away before the old mask returns, so it is never
    // delivered.
    sigtimedwait(&pipe, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &stara, nullptr);
}

int kodZeStatusu(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Example: a child killed by SIGKILL (9) gives 137; a status that is neither an exit nor a
  // signal gives -1.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

std::filesystem::path ProgramZaOpakowaniem(const std::filesystem::path& program) {
  char bufor[512];
  const int fd = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return program;
  ssize_t n = 0;
  for (ssize_t r;
       n < ssize_t(sizeof bufor) && (r = ::read(fd, bufor + n, sizeof bufor - std::size_t(n))) != 0;) {
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;
    n += r;
  }
  ::close(fd);
  // Anything longer, or anything more than the one line, may do work of its own first.
  std::string_view tekst(bufor, std::size_t(n));
  // A file that fills all 512 bytes may be longer than what was read, so it is left as it is.
  // Example: #!/bin/sh, then exec /opt/x/run "$@" on the next line, yields /opt/x/run.
  if (n == ssize_t(sizeof bufor) || !tekst.starts_with("#!")) return program;
  // Drops the shebang line but keeps its newline, so the first pass sees an empty line and skips
  // it.
  tekst.remove_prefix(std::min(tekst.size(), tekst.find('\n')));
  std::string_view cel;
  // The step removes the line and its newline, if there is one; continue runs this step too.
  for (std::size_t koniec; !tekst.empty(); tekst.remove_prefix(koniec + (koniec < tekst.size()))) {
    koniec = std::min(tekst.size(), tekst.find('\n'));
    std::string_view linia = tekst.substr(0, koniec);
    while (!linia.empty() && (linia.back() == ' ' || linia.back() == '\t')) linia.remove_suffix(1);
    while (!linia.empty() && (linia.front() == ' ' || linia.front() == '\t')) linia.remove_prefix(1);
    if (linia.empty()) continue;
    constexpr std::string_view przed = "exec ", po = " \"$@\"";
    // A second non-blank line, or a line of any other shape, keeps the wrapper.
    if (!cel.empty() || !linia.starts_with(przed) || !linia.ends_with(po)) return program;
    cel = linia.substr(przed.size(), linia.size() - przed.size() - po.size());
    // The target must be absolute and must hold no quoting, expansion or operator characters, so
    // the text between exec and "$@" is the literal path.
    if (cel.empty() || cel.front() != '/' ||
        cel.find_first_of(" \t\"'$`\\;&|<>(){}*?[]~") != std::string_view::npos)
      return program;
  }
  if (cel.empty()) return program;
  std::filesystem::path wynik(cel);
  std::error_code ec;
  // The wrapper is kept unless the target is a regular file that this process may execute.
  if (!std::filesystem::is_regular_file(wynik, ec) || ::access(wynik.c_str(), X_OK) != 0) return program;
  return wynik;
}

WynikPolecenia uruchom(const Polecenie& polecenie) {
  WynikPolecenia wynik;
  if (!polecenie.program.is_absolute()) {
    wynik.blad = "program path is not absolute";
    return wynik;
  }
  // O_CLOEXEC keeps the write end out of the child; the dup2 onto descriptor 0 gives the child a
  // copy of the read end without the flag.
  int rura[2];
  if (::pipe2(rura, O_CLOEXEC) != 0) {
    wynik.blad = std::strerror(errno);
    return wynik;
  }
  Akcje a;
  posix_spawn_file_actions_adddup2(&a.akcje, rura[0], STDIN_FILENO);
  if (polecenie.plikWyjscia.empty())
    posix_spawn_file_actions_addopen(&a.akcje, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  else
    posix_spawn_file_actions_addopen(&a.akcje, STDOUT_FILENO, polecenie.plikWyjscia.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&a.akcje, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (!polecenie.folderRoboczy.empty())
    posix_spawn_file_actions_addchdir_np(&a.akcje, polecenie.folderRoboczy.c_str());

  std::string nazwa;
  auto args = argv(polecenie.program, polecenie.argumenty, nazwa);
  pid_t pid = 0;
  // The parent's read end is closed at once, so writing to a child that has ended fails with EPIPE
  // instead of blocking once the pipe is full.
  const int blad = posix_spawn(&pid, nazwa.c_str(), &a.akcje, nullptr, args.data(), environ);
  ::close(rura[0]);
  if (blad != 0) {
    ::close(rura[1]);
    wynik.blad = std::strerror(blad);
    return wynik;
  }
  if (polecenie.limitPliku > 0) {
    const rlimit limit{polecenie.limitPliku, polecenie.limitPliku};
    // If the limit cannot be set, the child is killed and reaped, leaving no zombie; stan stays
    // NieUruchomiony and blad says why.
    if (::prlimit(pid, RLIMIT_FSIZE, &limit, nullptr) != 0) {
      wynik.blad = std::strerror(errno);
      ::close(rura[1]);
      ::kill(pid, SIGKILL);
      int status;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return wynik;
    }
  }
  piszBezSigpipe(rura[1], polecenie.wejscie);
  ::close(rura[1]);

  const auto koniec = std::chrono::steady_clock::now() + polecenie.limit;
  auto pauza = std::chrono::milliseconds(1);
  // Woken the moment the child ends; without pidfd (old kernels) a short sleep loop does.
  const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
  for (;;) {
    int status = 0;
    // With WNOHANG the result is 0 while the child still runs.
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      if (pidfd >= 0) ::close(pidfd);
      wynik.stan = WynikPolecenia::Stan::Zakonczony;
      wynik.kodWyjscia = kodZeStatusu(status);
      return wynik;
    }
    if (r < 0 && errno != EINTR) {
      wynik.blad = std::strerror(errno);
      if (pidfd >= 0) ::close(pidfd);
      return wynik;
    }
    const auto teraz = std::chrono::steady_clock::now();
    // Running out of time and a raised flag both end as PrzekroczonyCzas with kodWyjscia left at
    // -1; the child is reaped after SIGKILL.
    if (teraz >= koniec || (polecenie.przerwij && polecenie.przerwij->load())) {
      if (pidfd >= 0) ::close(pidfd);
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      wynik.stan = WynikPolecenia::Stan::PrzekroczonyCzas;
      return wynik;
    }
    if (pidfd >= 0) {
      // The extra millisecond keeps poll from waking just short of the deadline when the rest
      // rounds down; the wait is capped at 10 ms while a flag must be watched, else at 1000 ms.
      // Example: 2500 ms left and no flag gives 1000.
      const auto zostalo = std::chrono::duration_cast<std::chrono::milliseconds>(koniec - teraz).count() + 1;
      pollfd p{pidfd, POLLIN, 0};
      ::poll(&p, 1, int(std::min<long long>(zostalo, polecenie.przerwij ? 10 : 1000)));
    } else {
      std::this_thread::sleep_for(pauza);
      // Without a pidfd the pause runs 1, 2, 4, 8 and 16 ms, then stays at 20 ms.
      pauza = std::min(pauza * 2, std::chrono::milliseconds(20));
    }
  }
}

bool uruchomIZapomnij(const std::filesystem::path& program, const std::vector<std::string>& argumenty) {
  // The handle is dropped here, but the reaper thread holds its own reference, so the child is
  // still reaped.
  return uruchomWTle(program, argumenty) != nullptr;
}

std::shared_ptr<const KoniecProgramu> uruchomWTle(const std::filesystem::path& program,
                                                  const std::vector<std::string>& argumenty) {
  if (!program.is_absolute()) return nullptr;
  Akcje a;
  posix_spawn_file_actions_addopen(&a.akcje, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&a.akcje, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&a.akcje, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string nazwa;
  auto args = argv(program, argumenty, nazwa);
  pid_t pid = 0;
  if (posix_spawn(&pid, nazwa.c_str(), &a.akcje, nullptr, args.data(), environ) != 0) return nullptr;
  auto koniec = std::make_shared<KoniecProgramu>();
  // The detached thread and the caller share koniec, so it lives as long as either needs it.
  // kodWyjscia is stored before zakonczony, so a reader that sees zakonczony true also sees the
  // code; a failed waitpid gives -1.
  std::thread([pid, koniec] {
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    koniec->kodWyjscia = r == pid ? kodZeStatusu(status) : -1;
    koniec->zakonczony = true;
  }).detach();
  return koniec;
}

}  // namespace platform
