#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include "platform/fs/Pliki.h"
#include "platform/host/Czytniki.h"
#include "platform/host/Host.h"

namespace platform::host {

namespace {

constexpr unsigned long kPF_KTHREAD = 0x00200000;

template <typename T>
bool liczba(std::string_view s, T& v) {
  const auto [k, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && k == s.data() + s.size();
}

// A whole small /proc file with as few reads as it takes (one for a stat line), no stat
// call first; nothing when it cannot be read. The text lives in `bufor`, kept across the
// files of one scan.
std::optional<std::string_view> czytajMaly(const char* plik, std::string& bufor) {
  const int fd = ::open(plik, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  if (bufor.size() < 4096) bufor.resize(4096);
  std::size_t razem = 0;
  for (;;) {
    if (razem == bufor.size()) bufor.resize(bufor.size() * 2);
    const ssize_t n = ::read(fd, bufor.data() + razem, bufor.size() - razem);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      if (n < 0) return std::nullopt;
      return std::string_view(bufor.data(), razem);
    }
    razem += std::size_t(n);
  }
}

// The fields of <pid>/stat after the name, as views into the text; the name sits in
// parentheses and may itself hold blanks and parentheses, so it ends at the last ")".
struct PolaStat {
  std::string_view nazwa;
  std::array<std::string_view, 40> pola;  // pola[0] is the state (field 3)
  std::size_t ile = 0;
};

std::optional<PolaStat> rozbierzStat(std::string_view tekst) {
  const auto a = tekst.find('('), b = tekst.rfind(')');
  if (a == std::string_view::npos || b == std::string_view::npos || b < a) return std::nullopt;
  PolaStat w;
  w.nazwa = tekst.substr(a + 1, b - a - 1);
  std::size_t i = b + 1;
  const auto odstep = [](char c) { return c == ' ' || c == '\n' || c == '\t'; };
  while (w.ile < w.pola.size()) {
    while (i < tekst.size() && odstep(tekst[i])) ++i;
    if (i == tekst.size()) break;
    const std::size_t poczatek = i;
    while (i < tekst.size() && !odstep(tekst[i])) ++i;
    w.pola[w.ile++] = tekst.substr(poczatek, i - poczatek);
  }
  if (w.ile < 20) return std::nullopt;
  return w;
}

std::optional<std::int64_t> czasRozruchu(const fs::path& proc, std::string& bufor) {
  const auto tekst = czytajMaly((proc / "stat").c_str(), bufor);
  if (!tekst) return std::nullopt;
  const std::string_view t = *tekst;
  for (std::size_t p = 0; p < t.size();) {
    const auto koniec = std::min(t.find('\n', p), t.size());
    const std::string_view linia = t.substr(p, koniec - p);
    if (linia.starts_with("btime ")) {
      std::int64_t v = 0;
      if (liczba(linia.substr(6), v)) return v;
    }
    p = koniec + 1;
  }
  return std::nullopt;
}

// What one scan reads once: the boot time and the clock rate.
struct Skan {
  std::optional<std::int64_t> rozruch;
  long takty = 100;
  std::string bufor;
  std::string sciezka;
};

std::optional<ProcesHosta> czytajProcesSkanem(int pid, const fs::path& proc, Skan& skan) {
  std::string& folder = skan.sciezka;
  folder = proc.native();
  folder += '/';
  folder += std::to_string(pid);
  const std::size_t dlugosc = folder.size();
  folder += "/stat";
  const auto tekst = czytajMaly(folder.c_str(), skan.bufor);
  if (!tekst) return std::nullopt;
  const auto st = rozbierzStat(*tekst);
  if (!st) return std::nullopt;
  ProcesHosta p;
  p.pid = pid;
  unsigned long flagi = 0;
  if (!liczba(st->pola[1], p.rodzic) || !liczba(st->pola[6], flagi) || !liczba(st->pola[16], p.nice) ||
      !liczba(st->pola[19], p.startTaktow))
    return std::nullopt;
  if (st->ile > 38) liczba(st->pola[38], p.polityka);
  p.watekJadra = (flagi & kPF_KTHREAD) != 0;
  const std::string_view nazwaJadra = st->nazwa;

  folder.resize(dlugosc);
  if (struct stat s{}; ::stat(folder.c_str(), &s) == 0) p.wlasciciel = s.st_uid;

  folder += "/exe";
  char cel[4096];
  const ssize_t n = ::readlink(folder.c_str(), cel, sizeof cel);
  if (n > 0 && std::size_t(n) < sizeof cel) {
    p.sciezka.assign(cel, std::size_t(n));
    constexpr std::string_view kUsuniety = " (deleted)";
    if (p.sciezka.size() > kUsuniety.size() && p.sciezka.ends_with(kUsuniety))
      p.sciezka.resize(p.sciezka.size() - kUsuniety.size());
    // Through the link, so a file deleted or replaced since the start still measures.
    struct stat plik {};
    if (::stat(folder.c_str(), &plik) == 0) p.rozmiar = std::uint64_t(plik.st_size);
  }
  if (p.sciezka.empty()) {
    p.nazwa = nazwaJadra;
  } else {
    const auto ukosnik = p.sciezka.rfind('/');
    p.nazwa = ukosnik == std::string::npos ? p.sciezka : p.sciezka.substr(ukosnik + 1);
  }
  if (skan.rozruch) p.startUnix = *skan.rozruch + std::int64_t(p.startTaktow / std::uint64_t(skan.takty));
  return p;
}

Skan nowySkan(const fs::path& proc) {
  Skan skan;
  skan.rozruch = czasRozruchu(proc, skan.bufor);
  const long takty = ::sysconf(_SC_CLK_TCK);
  skan.takty = takty > 0 ? takty : 100;
  return skan;
}

std::optional<PolaStat> czytajStat(const fs::path& plik, std::string& bufor) {
  const auto tekst = czytajMaly(plik.c_str(), bufor);
  if (!tekst) return std::nullopt;
  return rozbierzStat(*tekst);
}

}  // namespace

std::optional<ProcesHosta> czytajProces(int pid, const fs::path& proc) {
  Skan skan = nowySkan(proc);
  return czytajProcesSkanem(pid, proc, skan);
}

std::vector<ProcesHosta> czytajProcesy(const fs::path& proc) {
  std::vector<int> pidy;
  if (DIR* katalog = ::opendir(proc.c_str())) {
    while (const dirent* wpis = ::readdir(katalog)) {
      int pid = 0;
      if (liczba(std::string_view(wpis->d_name), pid) && pid > 0) pidy.push_back(pid);
    }
    ::closedir(katalog);
  }
  std::sort(pidy.begin(), pidy.end());
  const Skan wspolny = nowySkan(proc);
  // The kernel's time per process dominates: a host with thousands of processes is read
  // in a few slices at once, each in pid order, joined in that order.
  constexpr std::size_t kNaWatek = 512;
  const std::size_t watki = std::clamp<std::size_t>(
      std::min<std::size_t>(pidy.size() / kNaWatek, std::thread::hardware_concurrency()), 1, 4);
  std::vector<std::vector<ProcesHosta>> czesci(watki);
  const auto czytajCzesc = [&](std::size_t i) {
    Skan skan = wspolny;
    auto& w = czesci[i];
    const std::size_t od = pidy.size() * i / watki, doKonca = pidy.size() * (i + 1) / watki;
    w.reserve(doKonca - od);
    for (std::size_t k = od; k < doKonca; ++k)
      if (auto p = czytajProcesSkanem(pidy[k], proc, skan)) w.push_back(std::move(*p));
  };
  std::vector<std::jthread> pomocnicy;  // joined also when this thread's slice throws
  for (std::size_t i = 1; i < watki; ++i) {
    try {
      pomocnicy.emplace_back(czytajCzesc, i);
    } catch (const std::system_error&) {
      czytajCzesc(i);  // no thread to be had: read that slice here
    }
  }
  czytajCzesc(0);
  for (auto& t : pomocnicy) t.join();
  std::vector<ProcesHosta> w = std::move(czesci[0]);
  for (std::size_t i = 1; i < watki; ++i)
    w.insert(w.end(), std::make_move_iterator(czesci[i].begin()), std::make_move_iterator(czesci[i].end()));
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
    if (byly.insert(plik).second) w.push_back(std::move(plik));
  }
  return w;
}

bool procesZniknal(int pid, std::uint64_t startTaktow, const fs::path& proc) {
  std::string bufor;
  const auto st = czytajStat(proc / std::to_string(pid) / "stat", bufor);
  std::uint64_t start = 0;
  if (!st || !liczba(st->pola[19], start) || start != startTaktow) return true;
  return st->pola[0] == "Z" || st->pola[0] == "X";  // ended, waiting for its parent
}

WynikZakonczenia zakonczProces(int pid, std::uint64_t startTaktow, const fs::path& proc) {
  if (pid <= 1 || pid == int(::getpid())) return WynikZakonczenia::Niedozwolony;
  // The pidfd pins this pid: checked after it is taken, the start time proves the signal
  // reaches the process the user chose, not one that got its pid since.
  const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0 && errno == ESRCH) return WynikZakonczenia::BrakProcesu;
  struct Zamknij {
    int fd;
    ~Zamknij() {
      if (fd >= 0) ::close(fd);
    }
  } zamknij{pidfd};
  if (procesZniknal(pid, startTaktow, proc)) return WynikZakonczenia::BrakProcesu;
  const int r =
      pidfd >= 0 ? int(::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0)) : ::kill(pid, SIGKILL);
  if (r == 0) return WynikZakonczenia::Zakonczony;
  return errno == ESRCH ? WynikZakonczenia::BrakProcesu : WynikZakonczenia::BrakUprawnien;
}

}  // namespace platform::host
