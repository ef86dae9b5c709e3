/*
 * Checks the host queries against a proc-style folder. Memory comes from meminfo and the process's
 * status file. The process list comes from each numeric folder's stat, exe link and maps, and the
 * disks come from a mount table mapped to drive letters. Fake proc trees built in a work folder
 * cover the parsing and the damaged entries. Other tests read the real process, end a spawned
 * sleep only when its start time matches, and compare drive C with what df reports.
 */
#include "platform/host/Host.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "support/FolderRoboczy.h"

// The process environment, handed to posix_spawn.
extern char** environ;

namespace platform::host {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders, then writes the bytes as given.
void zapisz(const fs::path& p, const std::string& tresc) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << tresc;
}

// "pid (name) state ppid ... flags(9) ... nice(19) ... starttime(22) ... policy(41)".
std::string stat(int pid, const std::string& nazwa, int rodzic, unsigned long flagi, int nice,
                 unsigned long long start, int polityka = 0, char stan = 'S') {
  // The name sits in parentheses, so tests can pass names that themselves hold ") (".
  std::string s = std::to_string(pid) + " (" + nazwa + ") " + stan + " " + std::to_string(rodzic);
  for (int pole = 5; pole <= 52; ++pole) {
    std::string v = "0";
    if (pole == 9) v = std::to_string(flagi);
    if (pole == 19) v = std::to_string(nice);
    if (pole == 22) v = std::to_string(start);
    if (pole == 41) v = std::to_string(polityka);
    s += " " + v;
  }
  return s + "\n";
}

class ProcFixture : public ::testing::Test {
 protected:
  test::FolderRoboczy folder;
  fs::path proc = folder / "proc";
};

TEST_F(ProcFixture, MemoryFromMeminfo) {
  struct Przypadek {
    std::string meminfo, status;
    StanPamieci oczekiwany;
  };
  // Case one: load 75 = (8-2)/8 GiB. plikWymiany is RAM plus swap, 8+1 = 9 GiB, and its free part
  // is 2 GiB + 512 MiB. Free virtual is the address space minus VmSize's 1 MiB. Case two: 1000 kB
  // = 1024000 bytes, and available is 100+50+250 = 400 kB = 409600. Load is 60 = 600/1000. With no
  // swap, plikWymiany equals physical, and with no VmSize, free virtual is the whole address
  // space.
  const std::vector<Przypadek> przypadki = {
      // 8 GiB with 2 GiB available, 1 GiB swap half used, 1 MiB of address space taken:
      // sizes past 4 GiB keep every bit.
      {"MemTotal:  8388608 kB\nMemFree: 100 kB\nMemAvailable: 2097152 kB\nSwapTotal: 1048576 kB\nSwapFree: "
       "524288 kB\n",
       "Name:\tx\nVmSize:\t    1024 kB\n",
       {75, 8ull << 30, 2ull << 30, 9ull << 30, (2ull << 30) + (512ull << 20), kPrzestrzenAdresowa,
        kPrzestrzenAdresowa - (1ull << 20)}},
      // An old kernel without MemAvailable: free plus buffers plus cache.
      {"MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 250 kB\n",
       "",
       {60, 1024000, 409600, 1024000, 409600, kPrzestrzenAdresowa, kPrzestrzenAdresowa}},
  };
  for (const auto& p : przypadki) {
    zapisz(proc / "meminfo", p.meminfo);
    zapisz(proc / "self" / "status", p.status);
    const auto s = czytajPamiec(proc);
    ASSERT_TRUE(s) << p.meminfo;
    const auto& o = p.oczekiwany;
    EXPECT_EQ(s->obciazenie, o.obciazenie);
    EXPECT_EQ(s->fizyczna, o.fizyczna);
    EXPECT_EQ(s->wolnaFizyczna, o.wolnaFizyczna);
    EXPECT_EQ(s->plikWymiany, o.plikWymiany);
    EXPECT_EQ(s->wolnyPlikWymiany, o.wolnyPlikWymiany);
    EXPECT_EQ(s->wirtualna, o.wirtualna);
    EXPECT_EQ(s->wolnaWirtualna, o.wolnaWirtualna);
  }
  // A meminfo without MemTotal, and a missing folder, both give no result; the default argument
  // reads the real host.
  zapisz(proc / "meminfo", "MemFree: 5 kB\n");
  EXPECT_FALSE(czytajPamiec(proc));
  EXPECT_FALSE(czytajPamiec(folder / "brak"));
  EXPECT_TRUE(czytajPamiec());
}

TEST_F(ProcFixture, ProcessesFromTheProcFolder) {
  // Start times in stat are counted in these clock ticks.
  const long takty = ::sysconf(_SC_CLK_TCK);
  zapisz(proc / "stat", "cpu 1 2 3\nbtime 1700000000\nprocesses 9\n");
  zapisz(folder / "bin" / "svchost.exe", std::string(1234, 'x'));
  // A program with an odd name, real time, started 5 s after boot.
  zapisz(proc / "42" / "stat", stat(42, "a) (b", 1, 0, -20, 5 * takty, 1));
  // A decoy link beside the real one; only "exe" must count.
  fs::create_directory_symlink(folder / "bin", proc / "42" / "nie-exe");
  fs::create_symlink(folder / "bin" / "svchost.exe", proc / "42" / "exe");
  // From the maps, the executable's path, libc once despite two mappings, and "/tmp/a b" without
  // its " (deleted)" suffix must be listed; anonymous and [stack] lines must not.
  zapisz(proc / "42" / "maps",
         "00400000-00452000 r-xp 00000000 08:02 173521 " + (folder / "bin" / "svchost.exe").string() +
             "\n7f00-7f01 r-xp 0 08:02 11 /usr/lib/libc.so.6\n7f01-7f02 r--p 0 08:02 11 /usr/lib/libc.so.6\n"
             "7f02-7f03 rw-p 0 00:00 0 \n7ffd-7ffe rw-p 0 00:00 0 [stack]\n7f03-7f04 r-xp 0 08:02 12 /tmp/a "
             "b (deleted)\n");
  // Another user's process: no exe link to read.
  zapisz(proc / "7" / "stat", stat(7, "cron", 1, 0, 0, 100));
  // A kernel thread.
  zapisz(proc / "2" / "stat", stat(2, "kthreadd", 0, 0x00208040, 0, 0));
  // Damaged and vanishing entries are left out, so are other folders.
  zapisz(proc / "9" / "stat", "9 (x S 1\n");
  fs::create_directories(proc / "10");
  fs::create_directories(proc / "self");

  const auto lista = czytajProcesy(proc);
  // The result comes in pid order: 2, 7, 42.
  ASSERT_EQ(lista.size(), 3u);
  EXPECT_EQ(lista[0].pid, 2);
  EXPECT_TRUE(lista[0].watekJadra);
  EXPECT_EQ(lista[0].nazwa, "kthreadd");

  const auto& cron = lista[1];
  EXPECT_EQ(cron.nazwa, "cron");
  EXPECT_EQ(cron.sciezka, "");
  EXPECT_FALSE(cron.rozmiar);
  EXPECT_FALSE(cron.watekJadra);
  EXPECT_EQ(cron.wlasciciel, ::getuid());  // the owner of its <proc>/<pid> folder

  const auto& p = lista[2];
  EXPECT_EQ(p.pid, 42);
  EXPECT_EQ(p.rodzic, 1);
  // The name comes from the exe target's file name, not from the "a) (b" in stat.
  EXPECT_EQ(p.nazwa, "svchost.exe");
  EXPECT_EQ(p.sciezka, (folder / "bin" / "svchost.exe").string());
  EXPECT_EQ(p.rozmiar, 1234u);
  EXPECT_EQ(p.nice, -20);
  EXPECT_EQ(p.polityka, 1);
  EXPECT_EQ(p.startTaktow, std::uint64_t(5 * takty));
  // btime 1700000000 plus 5*takty ticks divided by takty gives 1700000005.
  EXPECT_EQ(p.startUnix, 1700000005);

  EXPECT_EQ(plikiProcesu(42, proc), (std::vector<std::string>{(folder / "bin" / "svchost.exe").string(),
                                                              "/usr/lib/libc.so.6", "/tmp/a b"}));
  // Pid 7 has no maps file, so no files are listed.
  EXPECT_TRUE(plikiProcesu(7, proc).empty());
}

// A host with thousands of processes is read in slices: every process once, in pid order,
// the damaged ones left out wherever they fall, the boot time applied in each slice.
TEST_F(ProcFixture, ManyProcessesInPidOrder) {
  const long takty = ::sysconf(_SC_CLK_TCK);
  zapisz(proc / "stat", "btime 1700000000\n");
  std::vector<int> oczekiwane;
  for (int pid = 1; pid <= 2600; ++pid) {
    // Every 97th pid is damaged, 26 of the 2600, leaving 2574 expected.
    if (pid % 97 == 0) {
      zapisz(proc / std::to_string(pid) / "stat", "uszkodzony");
      continue;
    }
    zapisz(proc / std::to_string(pid) / "stat", stat(pid, "p" + std::to_string(pid), 1, 0, 0, pid * takty));
    oczekiwane.push_back(pid);
  }
  const auto lista = czytajProcesy(proc);
  ASSERT_EQ(lista.size(), oczekiwane.size());
  for (std::size_t i = 0; i < lista.size(); ++i) {
    ASSERT_EQ(lista[i].pid, oczekiwane[i]);
    EXPECT_EQ(lista[i].nazwa, "p" + std::to_string(oczekiwane[i]));
    // A start of pid*takty ticks maps to btime plus pid seconds.
    EXPECT_EQ(lista[i].startUnix, 1700000000 + oczekiwane[i]);
  }
}

TEST(Host, ThisProgramsOwnProcessReadForReal) {
  const auto ja = czytajProces(int(::getpid()));
  ASSERT_TRUE(ja);
  EXPECT_EQ(ja->sciezka, fs::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(ja->rozmiar, fs::file_size("/proc/self/exe"));
  EXPECT_EQ(ja->rodzic, int(::getppid()));
  EXPECT_TRUE(ja->startUnix);
  EXPECT_FALSE(procesZniknal(ja->pid, ja->startTaktow));
  // A start time one tick off counts as the process having gone, since the pid would then belong
  // to another process.
  EXPECT_TRUE(procesZniknal(ja->pid, ja->startTaktow + 1));
}

pid_t uruchomSleep() {
  const char* argv[] = {"/bin/sleep", "30", nullptr};
  pid_t pid = -1;
  EXPECT_EQ(::posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
  return pid;
}

TEST(Host, EndsOnlyTheChosenProcess) {
  const pid_t dziecko = uruchomSleep();
  ASSERT_GT(dziecko, 1);
  auto p = czytajProces(dziecko);
  ASSERT_TRUE(p);

  // A pid whose start differs is another process now: left alone.
  EXPECT_EQ(zakonczProces(dziecko, p->startTaktow + 1), WynikZakonczenia::BrakProcesu);
  EXPECT_FALSE(procesZniknal(dziecko, p->startTaktow));
  // Pid 1, pid 0, -1 and the test's own pid are always refused.
  for (int pid : {1, 0, -1, int(::getpid())})
    EXPECT_EQ(zakonczProces(pid, 0), WynikZakonczenia::Niedozwolony) << pid;

  EXPECT_EQ(zakonczProces(dziecko, p->startTaktow), WynikZakonczenia::Zakonczony);
  int stan = 0;
  // Reaping the child confirms it was killed by SIGKILL.
  ASSERT_EQ(::waitpid(dziecko, &stan, 0), dziecko);
  EXPECT_TRUE(WIFSIGNALED(stan));
  EXPECT_EQ(WTERMSIG(stan), SIGKILL);
  EXPECT_TRUE(procesZniknal(dziecko, p->startTaktow));
  EXPECT_EQ(zakonczProces(dziecko, p->startTaktow), WynikZakonczenia::BrakProcesu);
}

// df's size, used and available bytes of the filesystem holding `sciezka`.
std::vector<std::uint64_t> dfBajty(const fs::path& sciezka) {
  // The child's standard output is redirected into the pipe's write end, and the child closes the
  // read end.
  int rura[2];
  if (::pipe(rura) != 0) return {};
  std::string a0 = "df", a1 = "-B1", a2 = "--output=size,used,avail", a3 = sciezka.string();
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
  posix_spawn_file_actions_t akcje;
  posix_spawn_file_actions_init(&akcje);
  posix_spawn_file_actions_adddup2(&akcje, rura[1], 1);
  posix_spawn_file_actions_addclose(&akcje, rura[0]);
  pid_t pid = -1;
  const bool ruszyl = ::posix_spawnp(&pid, "df", &akcje, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&akcje);
  ::close(rura[1]);
  std::string w;
  char bufor[512];
  for (ssize_t n; ruszyl && (n = ::read(rura[0], bufor, sizeof bufor)) > 0;) w.append(bufor, std::size_t(n));
  ::close(rura[0]);
  if (ruszyl) ::waitpid(pid, nullptr, 0);
  // The header line is skipped. With no newline, find gives npos, npos+1 wraps to 0, and the whole
  // output is parsed.
  std::istringstream in(w.substr(std::min(w.size(), w.find('\n') + 1)));
  std::vector<std::uint64_t> liczby;
  for (std::uint64_t v; in >> v;) liczby.push_back(v);
  return liczby;
}

TEST(Host, DriveCIsTheMachinesFileSystem) {
  test::FolderRoboczy folder;
  fs::create_directories(folder / "m" / "drive_c");
  const auto dyski = czytajDyski(folder / "m" / "drive_c");
  ASSERT_FALSE(dyski.empty());
  const auto& c = dyski.front();
  EXPECT_EQ(c.litera, 'C');
  EXPECT_TRUE(c.odczytany);
  struct statvfs s {};
  ASSERT_EQ(::statvfs((folder / "m" / "drive_c").c_str(), &s), 0);
  EXPECT_EQ(c.rozmiar, std::uint64_t(s.f_blocks) * s.f_frsize);
  EXPECT_FALSE(c.systemPlikow.empty());
  // Size, used and free as df shows them (others write meanwhile: within 1 percent).
  const auto df = dfBajty(folder / "m" / "drive_c");
  ASSERT_EQ(df.size(), 3u);
  const auto blisko = [&](std::uint64_t a, std::uint64_t b) {
    // The tolerance is 1 percent of df's total size.
    return (a > b ? a - b : b - a) <= df[0] / 100;
  };
  EXPECT_EQ(c.rozmiar, df[0]);
  EXPECT_TRUE(blisko(c.zajete, df[1])) << c.zajete << " df " << df[1];
  EXPECT_TRUE(blisko(c.wolne, df[2])) << c.wolne << " df " << df[2];
  // Letters follow on from C with no gaps, and every mount point must be an existing directory.
  char oczekiwana = 'C';
  for (const auto& d : dyski) {
    EXPECT_EQ(d.litera, oczekiwana++);
    EXPECT_TRUE(fs::is_directory(d.punkt)) << d.punkt;
  }
}

TEST(Host, DisksFromTheMountTable) {
  test::FolderRoboczy folder;
  const fs::path c = folder / "m" / "drive_c";
  for (const auto& f : {c, folder / "labels", folder / "cd rom", folder / "siec"}) fs::create_directories(f);
  // A label link whose target is /dev/null, C's mount source; "\x20" in its name is expected to
  // read as a space, giving "KOPIA A".
  fs::create_symlink("/dev/null", folder / "labels" / "KOPIA\\x20A");
  std::string cdWTabeli;
  // The mount table writes a space as \040.
  for (char z : (folder / "cd rom").string())
    cdWTabeli += z == ' ' ? std::string("\\040") : std::string(1, z);
  // C: is the longest mount holding drive_c; a repeat of its filesystem, a single-file
  // bind mount and a pseudo filesystem are no drives; optical and network ones follow.
  zapisz(folder / "mounts",
         "proc /proc proc rw 0 0\n/dev/sda1 / ext4 rw 0 0\n/dev/null " + (folder / "m").string() +
             " ext4 rw 0 0\n/dev/null " + folder.sciezka().string() +
             " ext4 rw 0 0\n/dev/sdb1 /etc/hostname ext4 rw 0 0\n/dev/sr0 " + cdWTabeli +
             " iso9660 ro 0 0\nserwer:/dom " + (folder / "siec").string() + " nfs4 rw 0 0\n");
  // C is drive_c itself, and D is "/". The second /dev/null mount repeats C's filesystem, and proc
  // and the single-file /etc/hostname mount are no drives, which leaves E for the optical drive
  // and F for the network one.
  const auto dyski = czytajDyski(c, {folder / "mounts", folder / "labels"});
  ASSERT_EQ(dyski.size(), 4u);
  EXPECT_EQ(dyski[0].punkt, fs::weakly_canonical(c));
  EXPECT_EQ(dyski[0].zrodlo, "/dev/null");
  EXPECT_EQ(dyski[0].etykieta, "KOPIA A");
  EXPECT_EQ(dyski[1].litera, 'D');
  EXPECT_EQ(dyski[1].punkt, fs::path("/"));
  EXPECT_EQ(dyski[1].rodzaj, DRIVE_FIXED);
  EXPECT_EQ(dyski[2].punkt, folder / "cd rom");
  EXPECT_EQ(dyski[2].rodzaj, DRIVE_CDROM);
  EXPECT_EQ(dyski[3].litera, 'F');
  EXPECT_EQ(dyski[3].rodzaj, DRIVE_REMOTE);
  EXPECT_EQ(dyski[3].zrodlo, "serwer:/dom");
}

TEST(Host, ModulesOfAProgram) {
  const auto moduly = modulyProgramu();
  ASSERT_GE(moduly.size(), 2u);
  EXPECT_EQ(moduly[0].sciezka, fs::read_symlink("/proc/self/exe").string());
  // The first module is the test program's own executable.
  EXPECT_EQ(moduly[0].nazwa, "platform_host");
  bool libc = false;
  for (const auto& m : moduly) {
    EXPECT_EQ(m.sciezka.front(), '/');
    EXPECT_EQ(m.nazwa, fs::path(m.sciezka).filename().string());
    EXPECT_GT(m.rozmiar, 0u);
    // libc is recognised by the "libc.so" prefix of its file name.
    libc |= m.nazwa.rfind("libc.so", 0) == 0;
  }
  EXPECT_TRUE(libc);
}

}  // namespace
}  // namespace platform::host
