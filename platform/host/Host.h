#pragma once
// The real Linux host where Windows would report its own hardware and processes: memory
// (/proc/meminfo), drives (mounts + statvfs), processes (/proc/<pid>), the modules of this
// program (dl_iterate_phdr) and ending one process. Every reader takes the folder it reads,
// so tests hand a fixture in place of /proc. Texts are the host's bytes (UTF-8 names).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::host {

namespace fs = std::filesystem;

inline const fs::path kProc = "/proc";

// ---- memory ----

// Byte counts as the global memory status gives them, 64-bit so hosts over 4 GiB read true.
struct StanPamieci {
  std::uint32_t obciazenie = 0;  // percent of physical memory in use
  std::uint64_t fizyczna = 0, wolnaFizyczna = 0;
  std::uint64_t plikWymiany = 0, wolnyPlikWymiany = 0;  // commit: memory plus swap
  std::uint64_t wirtualna = 0, wolnaWirtualna = 0;      // this process's address space
};

// The user part of an x86-64 address space (47 bits less one page), the "total virtual".
inline constexpr std::uint64_t kPrzestrzenAdresowa = 0x7FFFFFFFF000ull;

// Reads <proc>/meminfo and <proc>/self/status; nothing when meminfo lacks MemTotal.
std::optional<StanPamieci> czytajPamiec(const fs::path& proc = kProc);

// ---- drives ----

// The drive types of the system's drive-type call.
enum RodzajDysku : int {
  DRIVE_UNKNOWN = 0,
  DRIVE_NO_ROOT_DIR = 1,
  DRIVE_REMOVABLE = 2,
  DRIVE_FIXED = 3,
  DRIVE_REMOTE = 4,
  DRIVE_CDROM = 5,
  DRIVE_RAMDISK = 6,
};

struct Dysk {
  char litera = 'C';
  int rodzaj = DRIVE_FIXED;
  fs::path punkt;                        // mount point
  std::string zrodlo;                    // mounted device or share
  std::string systemPlikow;              // "ext4", "overlay"...
  bool odczytany = false;                // statvfs answered: the volume information is readable
  std::string etykieta;                  // the volume label, "" when it has none
  std::uint64_t rozmiar = 0, wolne = 0;  // bytes; wolne = what an unprivileged user may use
  // Bytes in use, as df counts them: the blocks reserved for root are neither used nor free.
  std::uint64_t zajete = 0;
};

struct ZrodlaDyskow {
  fs::path mounts = "/proc/self/mounts";
  fs::path etykiety = "/dev/disk/by-label";
};

// Drive C: is the filesystem that holds `dyskC` (the machine's drive_c); D: onwards are the
// host's other device-backed, optical and network mounts in mount order, one per
// filesystem, as long as letters last. Pseudo filesystems (proc, sysfs, cgroup, tmpfs under
// /run or /dev...) are no drives.
std::vector<Dysk> czytajDyski(const fs::path& dyskC, const ZrodlaDyskow& zrodla = {});

// ---- processes ----

struct ProcesHosta {
  int pid = 0;
  int rodzic = 0;
  std::string nazwa;                      // the executable's file name, else the kernel's short name
  std::string sciezka;                    // executable path, "" when it cannot be read
  std::optional<std::uint64_t> rozmiar;   // of the executable file
  std::uint64_t startTaktow = 0;          // start, clock ticks after boot: the identity of a pid
  std::optional<std::int64_t> startUnix;  // start, seconds since 1970 UTC
  int nice = 0;
  int polityka = 0;                    // scheduling policy: 1 FIFO and 2 RR are real time
  bool watekJadra = false;             // a kernel thread: no program behind it
  std::optional<unsigned> wlasciciel;  // uid owning <proc>/<pid>
};

// Every process of <proc>, by pid. Processes that end while being read are left out.
std::vector<ProcesHosta> czytajProcesy(const fs::path& proc = kProc);
std::optional<ProcesHosta> czytajProces(int pid, const fs::path& proc = kProc);

// The files mapped into a process (<proc>/<pid>/maps), in order of first mapping; empty
// when they cannot be read (another user's process).
std::vector<std::string> plikiProcesu(int pid, const fs::path& proc = kProc);

enum class WynikZakonczenia {
  Zakonczony,     // the signal went to that very process
  Niedozwolony,   // pid 1, pid 0 or below, or this program
  BrakProcesu,    // gone, or the pid now belongs to another process
  BrakUprawnien,  // the host refused
};

// Ends (SIGKILL, as TerminateProcess does) the process `pid` only while it is still the one
// that started at `startTaktow`: a pid reused since the list was read is left alone. Never
// signals a group (pid 0, -1) or this program.
WynikZakonczenia zakonczProces(int pid, std::uint64_t startTaktow, const fs::path& proc = kProc);

// True when <proc>/<pid> is no longer the process that started at `startTaktow`.
bool procesZniknal(int pid, std::uint64_t startTaktow, const fs::path& proc = kProc);

// ---- modules of this program ----

struct Modul {
  std::string nazwa;          // file name
  std::uint64_t rozmiar = 0;  // image size: the span of its loaded segments
  std::string sciezka;
};

// The program itself first, then each loaded shared object with a file behind it (the
// kernel's vDSO has none and is left out).
std::vector<Modul> modulyProgramu();

}  // namespace platform::host
