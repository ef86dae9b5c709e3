/*
 * Reads host processes from /proc. Each process takes its numbers from <pid>/stat, its path and
 * size from the exe link, and its owner from the folder. The start time in clock ticks identifies
 * a pid. zakonczProces and procesZniknal compare it before a signal is sent, so a reused pid is
 * never hit.
 */
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <set>
#include <sstream>

#include "platform/fs/Pliki.h"
#include "platform/host/Host.h"
#include "platform/host/Wspolne.h"

namespace platform::host {

namespace {

// Bit of the stat flags field tested to set watekJadra.
constexpr unsigned long kPF_KTHREAD = 0x00200000;

template <typename T>
bool liczba(std::string_view s, T& v) {
  const auto [k, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be consumed, so "12a", an empty text and names like "self" fail.
  return ec == std::errc() && k == s.data() + s.size();
}

// The fields of <pid>/stat after the name; the name sits in parentheses and may itself hold
// blanks and parentheses, so it ends at the last ")".
struct PolaStat {
  std::string nazwa;
  // pola[k] holds stat field k+3: pola[1] parent, pola[6] flags, pola[16] nice, pola[19] start
  // ticks, pola[38] policy.
  std::vector<std::string> pola;  // pola[0] is the state (field 3)
};

std::optional<PolaStat> czytajStat(const fs::path& plik) {
  const auto tekst = czytajPlik(plik);
  if (!tekst) return std::nullopt;
  const auto a = tekst->find('('), b = tekst->rfind(')');
  if (a == std::string::npos || b == std::string::npos || b < a) return std::nullopt;
  PolaStat w;
  w.nazwa = tekst->substr(a + 1, b - a - 1);
  std::istringstream we(tekst->substr(b + 1));
  for (std::string p; we >> p;) w.pola.push_back(p);
  // Requiring 20 fields makes pola[0] to pola[19] valid for every caller.
  if (w.pola.size() < 20) return std::nullopt;
  return w;
}

std::optional<std::int64_t> czasRozruchu(const fs::path& proc) {
  const auto t = czytajPlik(proc / "stat");
  if (!t) return std::nullopt;
  std::istringstream we(*t);
  for (std::string k; we >> k;)
    if (k == "btime") {
      std::int64_t v = 0;
      if (we >> v) return v;
    }
  return std::nullopt;
}

}  // namespace

std::optional<ProcesHosta> czytajProces(int pid, const fs::path& proc) {
  const fs::path folder = proc / std::to_string(pid);
  const auto st = czytajStat(folder / "stat");
  if (!st) return std::nullopt;
  ProcesHosta p;
  p.pid = pid;
  unsigned long flagi = 0;
  // Any unparsable required field drops the process.
  if (!liczba(st->pola[1], p.rodzic) || !liczba(st->pola[6], flagi) || !liczba(st->pola[16], p.nice) ||
      !liczba(st->pola[19], p.startTaktow))
    return std::nullopt;
  // Policy is read only when the line has that field and stays 0 otherwise.
  if (st->pola.size() > 38) liczba(st->pola[38], p.polityka);
  p.watekJadra = (flagi & kPF_KTHREAD) != 0;
  if (struct stat s{}; ::stat(folder.c_str(), &s) == 0) p.wlasciciel = s.st_uid;

  std::error_code ec;
  const fs::path exe = fs::read_symlink(folder / "exe", ec);
  if (!ec) {
    p.sciezka = exe.string();
    constexpr std::string_view kUsuniety = " (deleted)";
    // The size test keeps a path that is only " (deleted)" intact.
    if (p.sciezka.size() > kUsuniety.size() && p.sciezka.ends_with(kUsuniety))
      p.sciezka.resize(p.sciezka.size() - kUsuniety.size());
    // Through the link, so a file deleted or replaced since the start still measures.
    const auto r = fs::file_size(folder / "exe", ec);
    if (!ec) p.rozmiar = r;
  }
  // Kernel threads and processes whose exe link cannot be read fall back to the name from stat.
  p.nazwa = p.sciezka.empty() ? st->nazwa : fs::path(p.sciezka).filename().string();
  if (const auto rozruch = czasRozruchu(proc)) {
    const long takty = ::sysconf(_SC_CLK_TCK);
    // For example, btime 1000000 and 250000 ticks at 100 Hz give 1002500; the division truncates,
    // and a failed sysconf assumes 100.
    p.startUnix = *rozruch + std::int64_t(p.startTaktow / std::uint64_t(takty > 0 ? takty : 100));
  }
  return p;
}

std::vector<ProcesHosta> czytajProcesy(const fs::path& proc) {
  std::set<int> pidy;
  std::error_code ec;
  // The set both sorts and removes duplicates, so the result comes in pid order.
  for (fs::directory_iterator it(proc, ec), end; !ec && it != end; it.increment(ec)) {
    int pid = 0;
    if (liczba(it->path().filename().string(), pid) && pid > 0) pidy.insert(pid);
  }
  std::vector<ProcesHosta> w;
  for (int pid : pidy)
    if (auto p = czytajProces(pid, proc)) w.push_back(std::move(*p));
  return w;
}

std::vector<std::string> plikiProcesu(int pid, const fs::path& proc) {
  std::vector<std::string> w;
  std::set<std::string> byly;
  std::istringstream we(czytajPlik(proc / std::to_string(pid) / "maps").value_or(""));
  for (std::string linia; std::getline(we, linia);) {
    // address perms offset dev inode path: the path starts at the first "/" after the inode.
    const auto p = linia.find(" /");
    if (p == std::string::npos) continue;
    std::string plik = linia.substr(p + 1);
    constexpr std::string_view kUsuniety = " (deleted)";
    if (plik.ends_with(kUsuniety)) plik.resize(plik.size() - kUsuniety.size());
    // Only the first mapping of each file is kept, which keeps first-mapping order.
    if (byly.insert(plik).second) w.push_back(std::move(plik));
  }
  return w;
}

bool procesZniknal(int pid, std::uint64_t startTaktow, const fs::path& proc) {
  const auto st = czytajStat(proc / std::to_string(pid) / "stat");
  std::uint64_t start = 0;
  // An unreadable stat or a different start time means the pid is no longer that process.
  if (!st || !liczba(st->pola[19], start) || start != startTaktow) return true;
  return st->pola[0] == "Z" || st->pola[0] == "X";  // ended, waiting for its parent
}

WynikZakonczenia zakonczProces(int pid, std::uint64_t startTaktow, const fs::path& proc) {
  // pid <= 1 covers init, 0 and negative pids, which would signal groups.
  if (pid <= 1 || pid == int(::getpid())) return WynikZakonczenia::Niedozwolony;
  // The pidfd pins this pid: checked after it is taken, the start time proves the signal
  // reaches the process the user chose, not one that got its pid since.
  const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
  // Any other pidfd failure leaves pidfd negative and the signal goes through kill below.
  if (pidfd < 0 && errno == ESRCH) return WynikZakonczenia::BrakProcesu;
  // Closes the pidfd on every return path.
  struct Zamknij {
    int fd;
    ~Zamknij() {
      if (fd >= 0) ::close(fd);
    }
  } zamknij{pidfd};
  // Checked only after the pidfd is held, so the identity cannot change between this check and the
  // signal.
  if (procesZniknal(pid, startTaktow, proc)) return WynikZakonczenia::BrakProcesu;
  const int r = pidfd >= 0 ? int(::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0)) : ::kill(pid, SIGKILL);
  if (r == 0) return WynikZakonczenia::Zakonczony;
  // errno here is the one left by the signal call.
  return errno == ESRCH ? WynikZakonczenia::BrakProcesu : WynikZakonczenia::BrakUprawnien;
}

}  // namespace platform::host
