// A process that saves the registry, the history and the options is killed at every write,
// fsync and rename in turn (strace's fault injection); afterwards each file is whole, old
// or new, and no change stands without its record.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/core/Historia.h"
#include "app/core/Opcje.h"
#include "app/core/Start.h"
#include "platform/fs/Pliki.h"
#include "platform/machine/Maszyna.h"
#include "platform/machine/Rejestr.h"
#include "support/FolderRoboczy.h"

namespace {

namespace fs = std::filesystem;
namespace pm = platform::machine;

// Path of the tracer the child runs under. The test is skipped when it is not executable.
constexpr const char* kStrace = "/usr/bin/strace";
// Key under HKEY_CURRENT_USER whose value "Wartość" the template sets to "stara". The saving child
// may change it to "nowa".
constexpr const char* kKlucz = "Software\\Velkord\\Awaria";

// The exit status of the child run under strace, killed at call `ktore` of `wywolania`.
int uruchomZAwaria(const std::string& wywolania, int ktore, const fs::path& folder) {
  // Only the listed calls are traced, so the injection counts only them.
  const std::string sledz = "trace=" + wywolania;
  // when= picks the matching call at which strace kills the child with SIGKILL.
  const std::string wstrzyknij = "inject=" + wywolania + ":signal=KILL:when=" + std::to_string(ktore);
  // -qq silences strace's own messages and -o /dev/null discards the trace. The saving program
  // gets the attempt's folder as its only argument.
  std::vector<std::string> argumenty = {
      kStrace,        "-qq", "-o", "/dev/null", "-e", sledz, "-e", wstrzyknij, VELKORD_ZAPIS_DO_PRZERWANIA,
      folder.string()};
  // execv needs a null-terminated array of char pointers. These point into argumenty, which
  // outlives the fork.
  std::vector<char*> argv;
  for (auto& a : argumenty) argv.push_back(a.data());
  argv.push_back(nullptr);
  // In the child, _exit(127) is reached only if execv fails, so the test body never runs twice.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The leak checker stops the world by ptrace, which strace already holds.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    ::execv(kStrace, argv.data());
    ::_exit(127);
  }
  // The raw wait status is returned, and the caller decodes it into killed or exited.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// registry.reg is read from disk each time, so it shows what the killed save left. A missing value
// gives "<brak>", which the check for old or new rejects.
std::string wartosc(const fs::path& maszyna) {
  const auto r = pm::Rejestr::wczytaj(maszyna / "registry.reg");
  const auto w = r.wartosc(pm::Korzen::HKEY_CURRENT_USER, kKlucz, "Wartość");
  return w ? w->dane : "<brak>";
}

TEST(Przerwanie, ZabityWKazdymZapisieZostawiaCalePlikiIZmianyZWpisami) {
  if (::access(kStrace, X_OK) != 0) GTEST_SKIP() << "no strace";
  test::FolderRoboczy f;
  // Built once and copied afresh for every attempt, so no attempt sees another's leftovers.
  const fs::path wzor = f / "wzor";
  {
    auto m = pm::Maszyna::utworz(wzor / "machine", {});
    m.rejestr().ustaw(pm::Korzen::HKEY_CURRENT_USER, kKlucz, pm::WartoscRejestru::tekst("Wartość", "stara"));
  }
  std::string blad;
  // The template history holds one entry, so after the child at most one more may appear.
  ASSERT_TRUE(DopiszWpisHistorii(
      wzor, {TerazDoHistorii(), "Pierwsza", kKategoriaRejestr, "0", 2, "Software\\A", "B", 0}, blad))
      << blad;
  ASSERT_TRUE(ZapiszPlikOpcji(wzor, Opcje{}, blad)) << blad;
  Opcje noweOpcje;
  noweOpcje.zaawansowane = 1;
  const std::string stareOpcje = TekstOpcji(Opcje{}), nowe = TekstOpcji(noweOpcje);

  // Numbers attempts across all three call groups, giving each its own folder.
  int przerwan = 0;
  for (const std::string wywolania :
       {"write,pwrite64,writev", "fsync,fdatasync", "rename,renameat,renameat2"}) {
    // The kill point moves up by one until a run ends unkilled. The cap stops an endless loop.
    for (int ktore = 1;; ++ktore) {
      SCOPED_TRACE(wywolania + " #" + std::to_string(ktore));
      ASSERT_LT(ktore, 100);
      const fs::path proba = f / ("proba" + std::to_string(++przerwan));
      fs::copy(wzor, proba, fs::copy_options::recursive);
      const int status = uruchomZAwaria(wywolania, ktore, proba);
      const bool zabity = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      // Only an injected SIGKILL or a clean exit 0 is accepted.
      ASSERT_TRUE(zabity || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;

      const std::string w = wartosc(proba / "machine");
      ASSERT_TRUE(w == "stara" || w == "nowa") << w;
      const auto historia = CzytajHistorie(proba);
      for (const auto& h : historia) EXPECT_FALSE(h.uszkodzony);
      ASSERT_TRUE(historia.size() == 1 || historia.size() == 2) << historia.size();
      // A new value must have its history record holding the old one. A record without the change
      // is allowed.
      if (w == "nowa") {
        ASSERT_EQ(historia.size(), 2u);
        EXPECT_EQ(historia[1].staraWartosc, "stara");
      }
      // f.czytaj takes paths relative to the working folder.
      const std::string licznik = f.czytaj((proba / kPlikLicznika).lexically_relative(f.sciezka()).string());
      EXPECT_TRUE(licznik == "1" || licznik == "2") << licznik;
      const std::string opcje = f.czytaj((proba / kPlikOpcji).lexically_relative(f.sciezka()).string());
      EXPECT_TRUE(opcje == stareOpcje || opcje == nowe);

      // The next start takes away what the killed saves left, and only that.
      UsunPozostalosciZapisow(proba);
      pm::Maszyna::otworz(proba / "machine").usunPozostalosciZapisow();
      for (const auto& p : fs::recursive_directory_iterator(proba))
        EXPECT_NE(p.path().filename().string().front(), '.') << p.path();
      // An unkilled run made fewer matching calls than ktore. For example, finishing at ktore 5
      // means four calls, each tried, and the full save must show every new value.
      if (!zabity) {
        std::cout << wywolania << ": killed at " << ktore - 1 << " calls\n";
        EXPECT_EQ(w, "nowa");
        EXPECT_EQ(opcje, nowe);
        break;
      }
      fs::remove_all(proba);
    }
  }
}

}  // namespace
