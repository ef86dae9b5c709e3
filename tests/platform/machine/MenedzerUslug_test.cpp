/*
 * Tests the service manager of a simulated machine. They cover listing filtered by type and state,
 * and opening a service by a name in any letter case. Start and stop move a service through
 * pending states only as it is polled, and refused operations come back as Windows error codes.
 * Some tests first rewrite a service's Start value in the registry, which the manager reads at the
 * next start. Service states are kept in services.state when the machine is reopened, and a
 * malformed line there makes opening fail.
 */
#include "platform/machine/MenedzerUslug.h"

#include "Pomoc.h"
#include "platform/machine/Rejestr.h"
#include "platform/machine/Tekst.h"

using namespace platform::machine;

namespace {

class UslugiTest : public MaszynaTest {
 protected:
  // Polls like a caller waiting on a pending state; returns the states seen.
  static std::vector<std::uint32_t> czekaj(Usluga& u, std::uint32_t pending) {
    std::vector<std::uint32_t> stany;
    StatusUslugi s;
    // The query runs before the condition is checked, so the first state that is not pending is
    // also recorded. For example, a stop that needs two polls yields {STOP_PENDING, STOP_PENDING,
    // STOPPED}. The cap of 20 entries ends the loop if a service never leaves the pending state,
    // so the comparison fails instead of hanging the test.
    do {
      EXPECT_EQ(u.zapytaj(s), 0u);
      stany.push_back(s.stan);
    } while (s.stan == pending && stany.size() < 20);
    return stany;
  }
  // Writes the Start DWORD under the service's key in HKEY_LOCAL_MACHINE. The restart test shows
  // that this changes only what the next start allows, not the service's current state.
  static void ustawStart(Maszyna& m, const std::string& usluga, std::uint32_t start) {
    m.rejestr().ustaw(Korzen::HKEY_LOCAL_MACHINE, std::string(kKluczUslug) + "\\" + usluga,
                      WartoscRejestru::liczba("Start", start));
  }
};

TEST_F(UslugiTest, EnumeratesWin32ServicesInAStableOrderWithTheirState) {
  Maszyna m = otworz();
  const auto wpisy = MenedzerUslug(m, SC_MANAGER_ENUMERATE_SERVICE).wylicz();
  // Expects at least 80 services, sorted by key name without regard to case, with drivers such as
  // Tcpip left out.
  ASSERT_GE(wpisy.size(), 80u);
  EXPECT_TRUE(std::is_sorted(wpisy.begin(), wpisy.end(), [](const WpisUslugi& a, const WpisUslugi& b) {
    return maleLitery(a.nazwaKlucza) < maleLitery(b.nazwaKlucza);
  }));
  // Indexed by exact key name. operator[] inserts a default entry for an absent name, so a missing
  // service shows up as a failed field comparison rather than a crash.
  std::map<std::string, WpisUslugi> po;
  for (const auto& w : wpisy) po[w.nazwaKlucza] = w;
  EXPECT_EQ(po.count("Tcpip"), 0u) << "drivers are not Win32 services";
  EXPECT_EQ(po["wuauserv"].nazwaWyswietlana, "Aktualizacje automatyczne");
  EXPECT_EQ(po["wuauserv"].status.stan, SERVICE_RUNNING);
  EXPECT_EQ(po["Alerter"].status.stan, SERVICE_STOPPED);
  EXPECT_EQ(po["Spooler"].status.typ, SERVICE_WIN32_OWN_PROCESS);

  // With SERVICE_ACTIVE no entry is stopped. The list must also be strictly shorter than the full
  // one, which holds because Alerter is stopped.
  const auto aktywne = MenedzerUslug(m, SC_MANAGER_ENUMERATE_SERVICE).wylicz(SERVICE_WIN32, SERVICE_ACTIVE);
  EXPECT_TRUE(
      std::all_of(aktywne.begin(), aktywne.end(), [](auto& w) { return w.status.stan != SERVICE_STOPPED; }));
  EXPECT_LT(aktywne.size(), wpisy.size());
}

TEST_F(UslugiTest, StartAndStopPassThroughTheirPendingStates) {
  Maszyna m = otworz();
  MenedzerUslug scm(m, SC_MANAGER_ENUMERATE_SERVICE);
  Usluga u = scm.otworzUsluge("WUAUSERV", SERVICE_ALL_ACCESS);  // start polls 4, stop polls 2
  // Opening with any letter case reports the key's own spelling.
  EXPECT_EQ(u.nazwaKlucza(), "wuauserv");
  StatusUslugi s;
  // Stop returns at once with STOP_PENDING. The state moves forward only on later queries.
  ASSERT_EQ(u.steruj(SERVICE_CONTROL_STOP, s), 0u);
  EXPECT_EQ(s.stan, SERVICE_STOP_PENDING);
  EXPECT_EQ(czekaj(u, SERVICE_STOP_PENDING),
            (std::vector<std::uint32_t>{SERVICE_STOP_PENDING, SERVICE_STOP_PENDING, SERVICE_STOPPED}));
  ASSERT_EQ(u.uruchom(), 0u);
  // Start takes four pending polls before RUNNING, against two for stop.
  EXPECT_EQ(czekaj(u, SERVICE_START_PENDING),
            (std::vector<std::uint32_t>{SERVICE_START_PENDING, SERVICE_START_PENDING, SERVICE_START_PENDING,
                                        SERVICE_START_PENDING, SERVICE_RUNNING}));
  // Interrogation polls as well.
  ASSERT_EQ(u.steruj(SERVICE_CONTROL_STOP, s), 0u);
  // Interrogation counts as a poll. The first two still report STOP_PENDING, and the third fills
  // in STOPPED while returning ERROR_SERVICE_NOT_ACTIVE.
  EXPECT_EQ(u.steruj(SERVICE_CONTROL_INTERROGATE, s), 0u);
  EXPECT_EQ(u.steruj(SERVICE_CONTROL_INTERROGATE, s), 0u);
  EXPECT_EQ(s.stan, SERVICE_STOP_PENDING);
  EXPECT_EQ(u.steruj(SERVICE_CONTROL_INTERROGATE, s), ERROR_SERVICE_NOT_ACTIVE);
  EXPECT_EQ(s.stan, SERVICE_STOPPED);
}

TEST_F(UslugiTest, RefusalsCarryWindowsErrorCodes) {
  Maszyna m = otworz();
  MenedzerUslug scm(m, SC_MANAGER_ENUMERATE_SERVICE);
  Usluga pending = scm.otworzUsluge("Themes", SERVICE_ALL_ACCESS);
  StatusUslugi s;
  // Leaves Themes stopping, so the table below can check how start and stop treat a pending
  // service.
  ASSERT_EQ(pending.steruj(SERVICE_CONTROL_STOP, s), 0u);
  ustawStart(m, "Netlogon", SERVICE_DISABLED);
  ustawStart(m, "ClipSrv", SERVICE_DEMAND_START);
  // ALG is made to depend on a service that does not exist.
  m.rejestr().ustaw(Korzen::HKEY_LOCAL_MACHINE, std::string(kKluczUslug) + "\\ALG",
                    WartoscRejestru::wieleTekstow("DependOnService", {"NieMaTakiej"}));

  struct Przypadek {
    const char* usluga;
    const char* co;
    std::uint32_t kod;
  } przypadki[] = {
      {"wuauserv", "start", ERROR_SERVICE_ALREADY_RUNNING},
      {"Themes", "start", ERROR_SERVICE_ALREADY_RUNNING},  // still stopping
      {"Netlogon", "start", ERROR_SERVICE_DISABLED},
      {"ClipSrv", "start", ERROR_SERVICE_DEPENDENCY_FAIL},  // NetDDE is disabled
      {"ALG", "start", ERROR_SERVICE_DEPENDENCY_DELETED},
      {"Alerter", "stop", ERROR_SERVICE_NOT_ACTIVE},
      {"Themes", "stop", ERROR_SERVICE_CANNOT_ACCEPT_CTRL},
      {"RpcSs", "stop", ERROR_DEPENDENT_SERVICES_RUNNING},
      {"Spooler", "stop", ERROR_DEPENDENT_SERVICES_RUNNING},  // a printer monitor needs it
      {"wuauserv", "pause", ERROR_INVALID_SERVICE_CONTROL},
  };
  // Each case opens a fresh handle. Any verb other than "start" or "stop" is sent as a pause
  // control.
  for (const auto& p : przypadki) {
    SCOPED_TRACE(std::string(p.usluga) + " " + p.co);
    Usluga u = scm.otworzUsluge(p.usluga, SERVICE_ALL_ACCESS);
    const std::string co = p.co;
    const std::uint32_t kod = co == "start"  ? u.uruchom()
                              : co == "stop" ? u.steruj(SERVICE_CONTROL_STOP, s)
                                             : u.steruj(SERVICE_CONTROL_PAUSE, s);
    EXPECT_EQ(kod, p.kod);
  }
  // An unknown name is refused by throwing BladWindows, not by returning a code, so kodBledu
  // catches it.
  EXPECT_EQ(kodBledu([&] { scm.otworzUsluge("NieMaTakiej", SERVICE_QUERY_STATUS); }),
            ERROR_SERVICE_DOES_NOT_EXIST);
  // The handle carries only query rights, so start is refused by the handle's access before the
  // service's state is considered.
  Usluga tylkoOdczyt = scm.otworzUsluge("Alerter", SERVICE_QUERY_STATUS);
  EXPECT_EQ(tylkoOdczyt.uruchom(), ERROR_ACCESS_DENIED);
}

TEST_F(UslugiTest, StartingBringsUpStoppedDependenciesFirst) {
  Maszyna m = otworz();
  MenedzerUslug scm(m, SC_MANAGER_ENUMERATE_SERVICE);
  // ClipSrv starts out disabled. After it and its chain are switched to demand start, starting
  // ClipSrv also brings up NetDDE and NetDDEdsdm.
  ASSERT_EQ(scm.otworzUsluge("ClipSrv", SERVICE_ALL_ACCESS).uruchom(), ERROR_SERVICE_DISABLED);
  ustawStart(m, "ClipSrv", SERVICE_DEMAND_START);
  ustawStart(m, "NetDDE", SERVICE_DEMAND_START);
  ustawStart(m, "NetDDEdsdm", SERVICE_DEMAND_START);
  ASSERT_EQ(scm.otworzUsluge("ClipSrv", SERVICE_ALL_ACCESS).uruchom(), 0u);
  StatusUslugi s;
  scm.otworzUsluge("NetDDEdsdm", SERVICE_QUERY_STATUS).zapytaj(s);
  EXPECT_EQ(s.stan, SERVICE_RUNNING);
  // NetDDE now has a running dependent, so it refuses to stop.
  EXPECT_EQ(scm.otworzUsluge("NetDDE", SERVICE_ALL_ACCESS).steruj(SERVICE_CONTROL_STOP, s),
            ERROR_DEPENDENT_SERVICES_RUNNING);
}

TEST_F(UslugiTest, StartTypeTakesEffectAtTheNextStartAndStateSurvivesARestart) {
  {
    Maszyna m = otworz();
    // Disabling a running service does not stop it, as the expectation below states.
    ustawStart(m, "W32Time", SERVICE_DISABLED);
    MenedzerUslug scm(m, SC_MANAGER_ENUMERATE_SERVICE);
    Usluga u = scm.otworzUsluge("W32Time", SERVICE_ALL_ACCESS);
    StatusUslugi s;
    ASSERT_EQ(u.zapytaj(s), 0u);
    EXPECT_EQ(s.stan, SERVICE_RUNNING) << "a running service keeps running";
    ASSERT_EQ(u.steruj(SERVICE_CONTROL_STOP, s), 0u);
    u.zapytaj(s);  // one poll of two: still stopping when the program ends
  }
  // The reopened machine reads the stop that was left pending as STOPPED, and the Disabled start
  // type now applies.
  Maszyna m = otworz();
  MenedzerUslug scm(m, SC_MANAGER_ENUMERATE_SERVICE);
  Usluga u = scm.otworzUsluge("w32time", SERVICE_ALL_ACCESS);
  StatusUslugi s;
  ASSERT_EQ(u.zapytaj(s), 0u);
  EXPECT_EQ(s.stan, SERVICE_STOPPED);
  EXPECT_EQ(u.uruchom(), ERROR_SERVICE_DISABLED);
}

TEST_F(UslugiTest, WithoutAdministratorRightsServicesCanOnlyBeWatched) {
  // A non-administrator may open the manager to list services and to query their status. Full
  // manager access and full service access are both refused.
  Maszyna m = utworz("5.1", /*administrator=*/false);
  EXPECT_EQ(kodBledu([&] { MenedzerUslug(m, SC_MANAGER_ALL_ACCESS); }), ERROR_ACCESS_DENIED);
  MenedzerUslug scm(m, SC_MANAGER_ENUMERATE_SERVICE);
  EXPECT_FALSE(scm.wylicz().empty());
  EXPECT_EQ(kodBledu([&] { scm.otworzUsluge("Spooler", SERVICE_ALL_ACCESS); }), ERROR_ACCESS_DENIED);
  StatusUslugi s;
  EXPECT_EQ(scm.otworzUsluge("Spooler", SERVICE_QUERY_STATUS).zapytaj(s), 0u);
}

TEST_F(UslugiTest, DamagedStateFileIsReported) {
  // The first opening creates the machine folder, including its services.state file, which the
  // next line overwrites.
  otworz();
  // The loader rejects this line, so opening throws BladMaszyny.
  zapisz(folder() / "services.state", "Spooler\t9\t0\r\n");
  EXPECT_THROW(otworz(), BladMaszyny);
}

}  // namespace
