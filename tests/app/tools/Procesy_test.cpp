/*
 * Tests the process page. It covers classifying processes against the "Procesy" table and the
 * folder tables, the counts and sort orders, time and priority text, ending and deleting processes
 * behind their gates, process details, search and folder addresses, and the program's own library
 * list. The fixture fills the tables, builds a machine and reads its special folders. proces()
 * writes a small executable inside the machine and returns a host process record pointing at it.
 * The KoniecProcesu tests start real children with posix_spawn, and the destructor kills and reaps
 * those still unreaped.
 */
#include "app/tools/Procesy.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "Srodowisko.h"
#include "app/tools/ProcesyRdzenia.h"
#include "platform/machine/Foldery.h"
#include "platform/text/Utf8.h"

namespace {

using namespace narzedzia;
namespace pm = platform::machine;
namespace ph = platform::host;
namespace fs = std::filesystem;

class ProcesyTest : public test::Srodowisko {
 protected:
  ProcesyTest() {
    // Path patterns as KlasyfikacjaWzorcowSciezek shows them: "@WIN" and "@PF" stand for the
    // Windows and Program Files folders. "!" accepts a process with no readable path if it is
    // owned by the machine's user or a system account. "^" accepts any path except where a folder
    // table lists the name. The third column is the danger level.
    wstaw("Procesy", {
                         {"svchost.exe", "!@WIN\\system32\\svchost.exe", "0", "",
                          "Standardowy\x85proces systemu Windows"},
                         {"System", "!", "0", "", "Jądro"},
                         {"Dwa.exe", "@PF\\Dwa\\dwa.exe", "2", "", "pierwszy"},
                         {"dwa.exe", "^", "0", "", "drugi"},
                         {"DWA.exe", "@PF (x86)\\Dwa\\dwa.exe", "1", "", "trzeci"},
                         {"wszedzie.exe", "^0", "0", "", "dowolne miejsce"},
                         {"oba.exe", "!0", "0", "", "bez ścieżki"},
                         {"zly.exe", "@PF\\zly.exe", "12", "", "groźny"},
                         {"znany.exe", "@PF\\znany.exe", "4", "", "znany"},
                         {"explorer.exe", "@WIN\\explorer.exe", "0", "", "Powłoka"},
                         {"przegladarka.exe", "^@PF\\P\\przegladarka.exe", "0", "", "Przeglądarka"},
                         {"sshd", "!/usr/sbin/sshd", "0", "", "Serwer SSH"},
                     });
    // "Procesy System32" names are suspicious in system32 and "Procesy Temp" names in temporary
    // folders; matching ignores case, so LSASS.exe covers lsass.exe.
    wstaw("Procesy System32", {{"explorer.exe"}, {"przegladarka.exe"}, {"nowy.exe"}});
    wstaw("Procesy Temp", {{"LSASS.exe"}, {"svchost.exe"}, {"przegladarka.exe"}, {"minerd"}});
    maszyna();
    foldery = PobierzSciezkiSystemowe(*m);
  }

  // A process whose executable is the machine file of this Windows path ("" no path).
  ph::ProcesHosta proces(const std::string& nazwa, const std::string& sciezka, int pid,
                         std::optional<unsigned> wlasciciel = std::nullopt) {
    ph::ProcesHosta p;
    p.pid = pid;
    p.nazwa = nazwa;
    p.wlasciciel = wlasciciel;
    // An empty path leaves the record with neither path nor size, which the row shows as " ".
    if (!sciezka.empty()) {
      const fs::path plik = pm::naSciezkeHosta(*m, sciezka);
      fs::create_directories(plik.parent_path());
      std::ofstream(plik) << "MZ";
      // The record holds the canonical host path, as a host listing would give it, and size 2 for
      // the two bytes written.
      p.sciezka = fs::weakly_canonical(plik).string();
      p.rozmiar = 2;
    }
    return p;
  }

  FolderySpecjalne foldery;
};

TEST_F(ProcesyTest, KlasyfikacjaWzorcowSciezek) {
  const unsigned ja = ::getuid();
  // This uid is at least 1000 and differs from the uid running the test.
  const unsigned czlowiek = ja < 1000 ? 1000 : ja + 1;  // not this program's user, not a system account
  const std::string temp = "C:\\Documents and Settings\\Administrator\\Local Settings\\Temp\\";
  const struct {
    std::string nazwa, sciezka;
    int zagrozenie;
    std::string opis;
    bool rozpoznany;
    std::optional<unsigned> wlasciciel = std::nullopt;
  } przypadki[] = {
      {"svchost.exe", "C:\\WINDOWS\\system32\\svchost.exe", 0, "Standardowy proces systemu Windows", true},
      {"SVCHOST.EXE", "C:\\windows\\SYSTEM32\\svchost.exe", 0, "Standardowy proces systemu Windows", true},
      // "!": no path readable, owned by the user the machine runs as
      {"svchost.exe", "", 0, "Standardowy proces systemu Windows", true, ja},
      // another user's process or one whose owner is unknown proves nothing
      {"svchost.exe", "", 5, "Brak opisu", false, czlowiek},
      {"svchost.exe", "", 5, "Brak opisu", false},
      {"svchost.exe", "C:\\WINDOWS\\svchost.exe", 8, "Proces jest podejrzany", true},
      {"svchost.exe", "C:\\WINDOWS2\\svchost.exe", 5, "Proces jest podejrzany", true},  // not in C:\WINDOWS
      // a known name copied into a temporary folder: the folder table decides
      {"svchost.exe", temp + "svchost.exe", 10, "Proces jest podejrzany", true},
      {"svchost.exe", "C:\\WINDOWS\\Temp\\svchost.exe", 10, "Proces jest podejrzany", true},
      {"System", "", 0, "Jądro", true, ja},
      {"System", "", 5, "Brak opisu", false, czlowiek},
      {"sshd", "", 0, "Serwer SSH", true, 0u},  // a host daemon runs as a system account
      {"sshd", "", 5, "Brak opisu", false, czlowiek},
      {"sshd", "", 5, "Brak opisu", false},
      {"Dwa.exe", "C:\\Program Files\\Dwa\\dwa.exe", 2, "pierwszy", true},
      {"dwa.exe", "C:\\inne\\dwa.exe", 5, "Brak opisu", false},  // elsewhere only the first row of the name
      {"dwa.exe", "C:\\Program Files (x86)\\Dwa\\dwa.exe", 1, "trzeci", true},  // any row's own file
      {"wszedzie.exe", "C:\\gdziekolwiek\\wszedzie.exe", 0, "dowolne miejsce", true},
      {"wszedzie.exe", "", 5, "Brak opisu", false, ja},  // "^" needs a path
      {"oba.exe", "C:\\x\\oba.exe", 0, "bez ścieżki", true},
      {"oba.exe", "", 0, "bez ścieżki", true, ja},
      {"zly.exe", "C:\\Program Files\\zly.exe", 12, "groźny", true},
      {"znany.exe", "C:\\WINDOWS\\znany.exe", 5, "Brak opisu", false},  // listed name, wrong place
      {"explorer.exe", "C:\\WINDOWS\\explorer.exe", 0, "Powłoka", true},
      {"explorer.exe", "C:\\WINDOWS\\system32\\explorer.exe", 10, "Proces jest podejrzany", true},
      {"explorer.exe", "C:\\WINDOWS\\Fonts\\explorer.exe", 8, "Proces jest podejrzany", true},
      // "^" trusts any folder but those where the folder tables know the name as a disguise
      {"przegladarka.exe", "C:\\Program Files\\P\\przegladarka.exe", 0, "Przeglądarka", true},
      {"przegladarka.exe", "C:\\Inne\\przegladarka.exe", 0, "Przeglądarka", true},
      {"przegladarka.exe", "C:\\WINDOWS\\system32\\przegladarka.exe", 10, "Proces jest podejrzany", true},
      {"przegladarka.exe", temp + "przegladarka.exe", 10, "Proces jest podejrzany", true},
      {"lsass.exe", temp + "lsass.exe", 10, "Proces jest podejrzany", true},
      {"lsass.exe", "C:\\WINDOWS\\Temp\\lsass.exe", 10, "Proces jest podejrzany", true},
      {"nowy.exe", "C:\\WINDOWS\\system32\\nowy.exe", 10, "Proces jest podejrzany", true},
      {"inny.exe", "C:\\WINDOWS\\system32\\inny.exe", 5, "Brak opisu", false},
  };
  int pid = 100;
  // Each case is listed alone, so the counters reflect that single row: podejrzane only for a
  // recognised row above danger 3, nieznane for any unrecognised one.
  for (const auto& p : przypadki) {
    const std::vector<ph::ProcesHosta> lista{proces(p.nazwa, p.sciezka, ++pid, p.wlasciciel)};
    const auto w = WyswietlProcesy(baza, *m, foldery, lista, Sortowanie::Nazwa);
    ASSERT_EQ(w.wiersze.size(), 1u);
    const auto& r = w.wiersze.front();
    // With a path, the shown path is whatever the code produced; it is checked below against the
    // expected Windows path, ignoring ASCII case.
    const std::string oczekiwanaSciezka = p.sciezka.empty() ? " " : r.sciezka;
    // The shown danger is capped at 10, so zly.exe's 12 shows as 10.
    EXPECT_EQ(r.kolumny(), (Wiersz{p.nazwa, std::to_string(pid), std::to_string(std::min(p.zagrozenie, 10)),
                                   p.sciezka.empty() ? " " : "2", oczekiwanaSciezka, p.opis}))
        << p.nazwa << " " << p.sciezka << " " << p.wlasciciel.value_or(-1);
    if (!p.sciezka.empty()) {
      EXPECT_TRUE(platform::rowneAscii(r.sciezka, p.sciezka)) << r.sciezka;
    }
    EXPECT_EQ(r.rozpoznany, p.rozpoznany);
    EXPECT_EQ(w.podejrzane, p.rozpoznany && p.zagrozenie > 3);
    EXPECT_EQ(w.nieznane, !p.rozpoznany);
  }
}

// A host program named in the temporary-folder table is dangerous in the host's own
// temporary folders too.
TEST_F(ProcesyTest, TymczasoweFolderyHosta) {
  // Host temporary folders are matched as whole path components, so /tmpx is not /tmp, while a
  // hidden folder under /var/tmp still counts.
  const struct {
    std::string sciezka;
    int zagrozenie;
  } przypadki[] = {{"/tmp/minerd", 10},
                   {"/var/tmp/.x/minerd", 10},
                   {"/dev/shm/minerd", 10},
                   {"/usr/bin/minerd", 5},
                   {"/tmpx/minerd", 5}};
  for (const auto& p : przypadki) {
    ph::ProcesHosta h;
    h.pid = 77;
    h.nazwa = "minerd";
    h.sciezka = p.sciezka;
    const auto w = WyswietlProcesy(baza, *m, foldery, {h}, Sortowanie::Nazwa);
    EXPECT_EQ(w.wiersze.at(0).zagrozenie, p.zagrozenie) << p.sciezka;
    EXPECT_EQ(w.podejrzane, p.zagrozenie == 10) << p.sciezka;
  }
}

TEST_F(ProcesyTest, ListaHostaLiczbyISortowanie) {
  ph::ProcesHosta watek;
  watek.pid = 2;
  watek.nazwa = "kthreadd";
  watek.watekJadra = true;
  ph::ProcesHosta obcy;
  obcy.pid = 50;
  obcy.nazwa = "sleep";
  obcy.sciezka = "/usr/bin/sleep";
  obcy.rozmiar = 7;
  const std::vector<ph::ProcesHosta> lista = {watek,
                                              obcy,
                                              proces("zly.exe", "C:\\Program Files\\zly.exe", 30),
                                              proces("svchost.exe", "C:\\WINDOWS\\system32\\svchost.exe", 40),
                                              proces("svchost.exe", "C:\\WINDOWS\\svchost.exe", 20),
                                              proces("System", "", 4, ::getuid())};
  // The kernel thread is dropped, leaving 5 rows. Sorted by danger: zly (12, shown 10), the
  // misplaced svchost (8), the unknown sleep (5), then the two with danger 0, here svchost before
  // System.
  const auto w = WyswietlProcesy(baza, *m, foldery, lista, Sortowanie::Zagrozenie);
  EXPECT_EQ(w.wszystkie, 5);
  EXPECT_EQ(w.podejrzane, 2);
  EXPECT_EQ(w.nieznane, 1);
  auto kolejnosc = [](const std::vector<WierszProcesu>& v) {
    std::vector<int> p;
    for (const auto& r : v) p.push_back(r.pid);
    return p;
  };
  EXPECT_EQ(kolejnosc(w.wiersze), (std::vector<int>{30, 20, 50, 40, 4}));
  EXPECT_EQ(w.wiersze[2].kolumny()[4], "/usr/bin/sleep");
  // A host program outside the machine is not wMaszynie, unlike the files created by proces().
  EXPECT_FALSE(w.wiersze[2].wMaszynie);
  EXPECT_TRUE(w.wiersze[0].wMaszynie);
  auto v = w.wiersze;
  SortujProcesy(v, Sortowanie::Id);
  EXPECT_EQ(kolejnosc(v), (std::vector<int>{4, 20, 30, 40, 50}));
  // Name order ignores case: sleep, svchost, svchost, System, zly.
  SortujProcesy(v, Sortowanie::Nazwa);
  EXPECT_EQ(kolejnosc(v), (std::vector<int>{50, 20, 40, 4, 30}));
}

TEST(Czas, CzasLetniIGodziny) {
  const struct {
    int r, m, d, godziny;
  } dni[] = {{2024, 3, 30, 1}, {2024, 3, 31, 2}, {2024, 10, 26, 2}, {2024, 10, 27, 1}, {2024, 7, 1, 2},
             {2024, 1, 15, 1}, {2024, 11, 1, 1}, {1999, 3, 27, 1},  {1999, 3, 28, 2},  {2030, 10, 27, 1}};
  // CzasLetni gives 2 from the last Sunday of March through the Saturday before the last Sunday of
  // October. For example, 2024-03-31 and 1999-03-28 already give 2, and 2024-10-27 and 2030-10-27
  // give 1 again.
  for (const auto& d : dni) EXPECT_EQ(CzasLetni(d.r, d.m, d.d), d.godziny) << d.r << "-" << d.m << "-" << d.d;
  // 2024-07-15 23:30:00 UTC is 1:30 in Poland; 2024-01-15 08:05:09 UTC is 9:05:09.
  EXPECT_EQ(GodzinaPolska(1721086200), "1:30:00");
  EXPECT_EQ(GodzinaPolska(1705305909), "9:05:09");
  // 90061 seconds is 25 h 1 min 1 s: hours do not wrap at 24, and an end before the start gives
  // zero.
  EXPECT_EQ(CzasTrwania(1721086200, 1721086200 + 90061), "25:01:01");
  EXPECT_EQ(CzasTrwania(100, 50), "0:00:00");
}

TEST(Priorytet, NazwyKlas) {
  const struct {
    int nice, polityka;
    std::string tekst;
  } przypadki[] = {{0, 0, "normalny"},
                   {4, 0, "normalny"},
                   {5, 0, "poniżej normalnego"},
                   {19, 0, "niski"},
                   {0, 5, "niski"},
                   {-5, 0, "powyżej normalnego"},
                   {-15, 0, "wysoki"},
                   {0, 1, "czasu rzeczywistego"},
                   {0, 2, "czasu rzeczywistego"}};
  // nice 0 to 4 is normal, 5 to below 19 is below normal, 19 is low; -5 is above normal and -15
  // high. Policy 5 (SCHED_IDLE) is low and 1 or 2 (FIFO, RR) is real time.
  for (const auto& p : przypadki) EXPECT_EQ(NazwaPriorytetu(p.nice, p.polityka), p.tekst);
}

// `argv0` "" starts it under its path.
pid_t uruchom(const fs::path& program, std::string argv0 = "") {
  const std::string p = program.string();
  if (argv0.empty()) argv0 = p;
  // The only argument is "30", so /bin/sleep stays alive for 30 seconds unless ended. argv0 may
  // differ from the path, which lets a child appear as "-bash".
  char* argv[] = {argv0.data(), const_cast<char*>("30"), nullptr};
  pid_t pid = -1;
  EXPECT_EQ(::posix_spawn(&pid, p.c_str(), nullptr, nullptr, argv, environ), 0);
  return pid;
}

bool zyje(pid_t pid) {
  int stan = 0;
  // WNOHANG returns 0 while the child runs; a finished child is reaped by this call, so later
  // calls report false as well.
  return ::waitpid(pid, &stan, WNOHANG) == 0;
}

class KoniecProcesu : public ProcesyTest {
 protected:
  ~KoniecProcesu() override {
    // Only children still unreaped: a reaped pid may belong to someone else by now.
    for (pid_t p : dzieci)
      if (::waitpid(p, nullptr, WNOHANG) == 0) {
        ::kill(p, SIGKILL);
        ::waitpid(p, nullptr, 0);
      }
  }
  WierszProcesu wiersz(pid_t pid) {
    const auto p = ph::czytajProces(pid);
    EXPECT_TRUE(p);
    auto w = WyswietlProcesy(baza, *m, foldery, {*p}, Sortowanie::Nazwa);
    return w.wiersze.at(0);
  }
  // Reads the state letter after the last ')', so parentheses in a process name cannot shift it.
  static bool spi(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const auto nawias = stat.rfind(')');
    return nawias != std::string::npos && nawias + 2 < stat.size() && stat[nawias + 2] == 'S';
  }
  pid_t dziecko(const fs::path& program, const std::string& argv0 = "") {
    dzieci.push_back(uruchom(program, argv0));
    // The exe link shows the program once exec is done; the child is settled once it sleeps
    // (its libraries are mapped by then).
    for (int i = 0; i < 400; ++i) {
      const auto p = ph::czytajProces(dzieci.back());
      if (p && p->sciezka == fs::weakly_canonical(program).string() && spi(dzieci.back())) break;
      ::usleep(5000);
    }
    return dzieci.back();
  }
  std::vector<pid_t> dzieci;
};

TEST_F(KoniecProcesu, KonczyWybranyPoPytaniu) {
  const pid_t pid = dziecko("/bin/sleep");
  const auto w = wiersz(pid);
  EXPECT_EQ(w.pid, pid);
  dialogi.odpowiedzi = {false};
  // A "no" leaves the process running; after "yes" it ends by a signal, as the waitpid status
  // shows.
  EXPECT_EQ(ZakonczProces(w, {}), Zakonczenie::Odmowa);
  EXPECT_TRUE(zyje(pid));
  dialogi.odpowiedzi = {true};
  EXPECT_EQ(ZakonczProces(w, {}), Zakonczenie::Wykonane);
  EXPECT_EQ(dialogi.teksty(), (std::vector<std::string>(2, std::string(kPytanieZakoncz))));
  int stan = 0;
  ASSERT_EQ(::waitpid(pid, &stan, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(stan));
}

TEST_F(KoniecProcesu, OdmowyKonczenia) {
  WierszProcesu standardowy;
  standardowy.pid = 999999;
  standardowy.opis = kStandardowyProces;
  WierszProcesu init;
  init.pid = 1;
  WierszProcesu ja;
  ja.pid = int(::getpid());
  // pid 1 and the test's own pid are refused even with the third option on. A row described as a
  // standard process is refused with default options.
  const OpcjeBezpieczenstwa zaawansowane{1, 0, 1};
  const struct {
    WierszProcesu w;
    OpcjeBezpieczenstwa o;
    std::string_view tekst;
  } przypadki[] = {{standardowy, {}, kKomunikatStandardowy},
                   {init, zaawansowane, kProcesChroniony},
                   {ja, zaawansowane, kProcesChroniony}};
  for (const auto& p : przypadki) {
    dialogi.pokazane.clear();
    EXPECT_EQ(ZakonczProces(p.w, p.o), Zakonczenie::Zablokowane);
    EXPECT_EQ(dialogi.teksty(), std::vector<std::string>{std::string(p.tekst)});
  }
}

// The host's core processes stand where Windows' standard ones stood: with "Zaawansowane"
// off they are refused whatever their row says, also when their executable cannot be read.
TEST_F(KoniecProcesu, RdzenHostaJakProcesStandardowy) {
  const fs::path katalog = folder.sciezka() / "rdzen";
  fs::create_directories(katalog);
  // Copies a host binary under a core process name, so only the name makes it a core process here.
  const auto kopia = [&](const std::string& nazwa, const char* z) {
    fs::copy_file(z, katalog / nazwa, fs::copy_options::overwrite_existing);
    return katalog / nazwa;
  };
  std::vector<WierszProcesu> rdzen;
  for (const char* nazwa : {"sshd", "systemd-journald", "Xorg", "dbus-daemon", "gdm3", "systemd-logind"})
    rdzen.push_back(wiersz(dziecko(kopia(nazwa, "/bin/sleep"))));
  rdzen.push_back(wiersz(dziecko("/bin/sleep", "-bash")));  // a login shell
  // A zombie: no executable to read, only the kernel's name.
  const pid_t zombie = uruchom(kopia("systemd-udevd", "/bin/true"));
  dzieci.push_back(zombie);
  for (int i = 0; i < 400 && ph::czytajProces(zombie) && !ph::czytajProces(zombie)->sciezka.empty(); ++i)
    ::usleep(5000);
  ::usleep(20000);
  WierszProcesu z;
  z.pid = zombie;
  z.nazwa = "true";
  rdzen.push_back(z);
  WierszProcesu watek;  // kthreadd
  watek.pid = 2;
  watek.nazwa = "kthreadd";
  rdzen.push_back(watek);
  // Each core row is refused with "Zaawansowane" off even with two "yes" answers queued.
  // ZakonczIUsunProces refuses it the same way, even at danger 10 with a machine path.
  for (const auto& w : rdzen) {
    SCOPED_TRACE(w.nazwa + " " + std::to_string(w.pid));
    EXPECT_TRUE(ProcesRdzenia(w.pid, w.nazwa));
    dialogi.pokazane.clear();
    dialogi.odpowiedzi = {true, true};
    EXPECT_EQ(ZakonczProces(w, {1, 1, 0}), Zakonczenie::Zablokowane);
    EXPECT_EQ(dialogi.teksty(), std::vector<std::string>{std::string(kKomunikatStandardowy)});
    auto niebezpieczny = w;
    niebezpieczny.zagrozenie = 10;
    niebezpieczny.sciezka = "C:\\x.exe";
    niebezpieczny.wMaszynie = true;
    dialogi.pokazane.clear();
    EXPECT_EQ(ZakonczIUsunProces(*m, niebezpieczny, {1, 1, 0}), Zakonczenie::Zablokowane);
    EXPECT_EQ(dialogi.teksty(), std::vector<std::string>{std::string(kKomunikatStandardowy)});
  }
  // The last two rows, the zombie and kthreadd, are not live children, so they are not checked.
  for (std::size_t i = 0; i + 2 < rdzen.size(); ++i) EXPECT_TRUE(zyje(rdzen[i].pid)) << rdzen[i].nazwa;

  // An ordinary program is no core process; with "Zaawansowane" on a core one ends after "Tak".
  EXPECT_FALSE(ProcesRdzenia(wiersz(dziecko("/bin/sleep")).pid, "sleep"));
  dialogi.pokazane.clear();
  dialogi.odpowiedzi = {true};
  // With all three options on, rdzen[0], the copy named sshd, ends after one question.
  EXPECT_EQ(ZakonczProces(rdzen[0], {1, 1, 1}), Zakonczenie::Wykonane);
  EXPECT_EQ(dialogi.teksty(), std::vector<std::string>{std::string(kPytanieZakoncz)});
  int stan = 0;
  ASSERT_EQ(::waitpid(rdzen[0].pid, &stan, 0), rdzen[0].pid);
  EXPECT_TRUE(WIFSIGNALED(stan));
}

TEST_F(KoniecProcesu, ZakonczIUsunTylkoWMaszynie) {
  // A dangerous name running from the machine's Temp folder: ended and deleted.
  const fs::path temp = pm::naSciezkeHosta(*m, foldery.temp);
  fs::create_directories(temp);
  fs::copy_file("/bin/sleep", temp / "lsass.exe");
  const pid_t zly = dziecko(temp / "lsass.exe");
  const auto w = wiersz(zly);
  // A "Procesy Temp" name running from the machine's Temp folder gets danger 10 and lies inside
  // the machine.
  ASSERT_EQ(w.zagrozenie, 10);
  ASSERT_TRUE(w.wMaszynie);
  // With these options the process is ended and deleted without a question.
  EXPECT_EQ(ZakonczIUsunProces(*m, w, {1, 0, 0}), Zakonczenie::Wykonane);
  EXPECT_FALSE(fs::exists(temp / "lsass.exe"));
  EXPECT_FALSE(zyje(zly));
  EXPECT_TRUE(dialogi.teksty().empty());

  // A host program is never deleted, and nothing is ended.
  const pid_t obcy = dziecko("/bin/sleep");
  auto h = wiersz(obcy);
  h.zagrozenie = 10;
  dialogi.pokazane.clear();
  // A host path outside the machine is refused before anything is ended.
  EXPECT_EQ(ZakonczIUsunProces(*m, h, {1, 0, 1}), Zakonczenie::Zablokowane);
  EXPECT_EQ(dialogi.teksty(), std::vector<std::string>{std::string(kPlikPozaMaszyna)});
  EXPECT_TRUE(zyje(obcy));
  EXPECT_TRUE(fs::exists("/bin/sleep"));
}

TEST_F(KoniecProcesu, BramkiUsuwania) {
  WierszProcesu w;
  w.pid = 999999;
  w.sciezka = "C:\\WINDOWS\\x.exe";
  w.wMaszynie = true;
  auto z = [&](int zagrozenie, std::string sciezka) {
    auto k = w;
    k.zagrozenie = zagrozenie;
    k.sciezka = std::move(sciezka);
    return k;
  };
  const OpcjeBezpieczenstwa zwykle{1, 1, 0}, zaawansowane{1, 1, 1};
  const struct {
    WierszProcesu w;
    OpcjeBezpieczenstwa o;
    std::string_view tekst;
  } przypadki[] = {
      {z(10, " "), zaawansowane, kBrakSciezki},
      {z(2, w.sciezka), zaawansowane, kFunkcjaZablokowana},
      {z(5, w.sciezka), zwykle, kNieSklasyfikowany},
      {z(6, "C:\\..\\..\\etc\\passwd"), zwykle, kPlikPozaMaszyna},
  };
  for (const auto& p : przypadki) {
    dialogi.pokazane.clear();
    // A blank path, danger 2 with the third option on, danger 5 without it, and a path leaving the
    // machine through ".." each stop with their own message.
    EXPECT_EQ(ZakonczIUsunProces(*m, p.w, p.o), Zakonczenie::Zablokowane);
    EXPECT_EQ(dialogi.teksty(), std::vector<std::string>{std::string(p.tekst)});
  }
  dialogi.pokazane.clear();
  dialogi.odpowiedzi = {false};
  // Danger 5 with the third option on asks first, and a "no" gives Odmowa.
  EXPECT_EQ(ZakonczIUsunProces(*m, z(5, w.sciezka), zaawansowane), Zakonczenie::Odmowa);
  EXPECT_EQ(dialogi.teksty(), std::vector<std::string>{std::string(kPytanieZakonczIUsun)});
}

TEST_F(KoniecProcesu, SzczegolyZywegoProcesu) {
  const pid_t pid = dziecko("/bin/sleep");
  const auto w = wiersz(pid);
  // With the clock 61 s after the start, the elapsed time reads 0:01:01.
  const auto s = OpisProcesu(w, *w.startUnix + 61);
  EXPECT_EQ(s.nazwa, "sleep");
  EXPECT_EQ(s.rozmiar, std::to_string(fs::file_size("/bin/sleep")) + " bajtów");
  EXPECT_EQ(s.priorytet, "normalny");
  EXPECT_TRUE(s.timerProces);
  EXPECT_EQ(s.czasTrwania, "0:01:01");
  EXPECT_EQ(s.liczbaModulow, std::to_string(s.moduly.size()));
  EXPECT_FALSE(s.moduly.empty());
  auto inny = w;
  // Changed start ticks make the pid look reused, so live data are withheld.
  inny.startTaktow += 1;  // the pid now belongs to another process
  const auto b = OpisProcesu(inny, 0);
  EXPECT_EQ(b.priorytet, "brak danych");
  EXPECT_FALSE(b.timerProces);
  EXPECT_EQ(b.liczbaModulow, "0");
  // An ended process says so where its live fields stood.
  EXPECT_EQ(b.godzinaStartu, kProcesZakonczony);
  EXPECT_EQ(b.czasTrwania, kProcesZakonczony);
  EXPECT_EQ(b.moduly, std::vector<std::string>{std::string(kProcesZakonczony)});
}

TEST(Adresy, WyszukiwanieIFoldery) {
  const struct {
    int indeks;
    std::string nazwa, adres;
  } przypadki[] = {
      {0, "svchost.exe", "https://www.google.com/search?hl=pl&q=svchost.exe"},
      {1, "a b&c#d", "https://www.google.com/search?hl=pl&lr=lang_pl&q=a%20b%26c%23d"},
      {2, "x", "https://search.yahoo.com/search?p=x"},
      {3, "x", "https://www.bing.com/search?q=x"},
      {4, "żółw", "https://www.bing.com/search?filt=lf&q=%C5%BC%C3%B3%C5%82w"},
      {5, "x", "https://www.netsprint.pl/serwis/search?q=x"},
      {9, "x", "https://www.google.com/search?hl=pl&q=x"},
  };
  // Index 1 adds a Polish-language filter and percent-encodes spaces, '&' and '#'; index 4 encodes
  // UTF-8 bytes. An out-of-range index such as 9 falls back to index 0's address.
  for (const auto& p : przypadki) EXPECT_EQ(AdresWyszukiwania(p.indeks, p.nazwa), p.adres);

  const std::pair<std::string, std::string> foldery[] = {
      {"C:\\WINDOWS\\system32\\a.exe", "C:\\WINDOWS\\system32"},
      {"a.exe", ""},
      {"/usr/bin/sleep", "/usr/bin"},
      {"/init", ""}};
  // The folder is everything before the last separator of either kind; a bare name, or a file
  // directly under /, gives "".
  for (const auto& [s, f] : foldery) EXPECT_EQ(FolderZeSciezki(s), f);
  // The file name is dropped, and spaces and non-ASCII bytes in the folder are percent-encoded.
  EXPECT_EQ(AdresFolderu("/opt/M\xC3\xB3j program/a b.bin"), "file:///opt/M%C3%B3j%20program");
  EXPECT_EQ(AdresFolderu("/init"), "file:///");
  EXPECT_FALSE(AdresFolderu("/a"));
}

TEST(Moduly, ListaBibliotekProgramu) {
  const auto w = WypelnijListeBibliotek();
  ASSERT_FALSE(w.empty());
  bool libc = false;
  for (const auto& r : w) {
    // The program's own executable must not appear among its libraries, each listed library has a
    // nonzero size, and libc must be present.
    EXPECT_NE(r.sciezkaHosta, fs::read_symlink("/proc/self/exe").string());
    EXPECT_NE(r.rozmiar, "0");
    libc |= r.nazwa.rfind("libc.so", 0) == 0;
  }
  EXPECT_TRUE(libc);
}

}  // namespace
