/*
 * Tests the cleaning of temporary, prefetch, recent, cookie, log and recycle-bin files on a test
 * machine, and the dialog that restores the default choice. Each case creates files inside the
 * machine's special folders at their host paths, runs CzyszczenieSciezekRozpocznij with a
 * seven-flag choice, then checks which files go, which stay, the progress lines and the busy flag.
 * The busy flag is passed by reference: it reads 1 while the progress callback runs and 0
 * afterwards, and a call made while it is already 1 does not start.
 */
#include "app/tools/Czyszczenie.h"

#include <fstream>

#include "Srodowisko.h"
#include "platform/machine/Foldery.h"

namespace {

using namespace narzedzia;
namespace pm = platform::machine;
namespace fs = std::filesystem;

class CzyszczenieTest : public test::Srodowisko {
 protected:
  // Maps a machine special folder to its host path; an empty name returns the folder itself,
  // otherwise the name is appended.
  fs::path host(pm::FolderSpecjalny f, const std::string& nazwa = "") {
    const fs::path p = pm::naSciezkeHosta(*m, pm::sciezkaFolderu(*m, f));
    return nazwa.empty() ? p : p / nazwa;
  }
  // Creates parent folders as needed and writes a one-byte file, replacing any file already there.
  void plik(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }
};

TEST_F(CzyszczenieTest, KazdaOpcjaNaSwoichPlikach) {
  using F = pm::FolderSpecjalny;
  const struct {
    std::string wersja;
    WyborCzyszczenia wybor;
    std::vector<std::pair<F, std::string>> usuniete, zostaja;
    // Expected number of progress lines, counting the opening and closing lines.
    int liczbaLinii;
  } przypadki[] = {
      {"5.1",
       {1, 1, 1, 1, 1, 1, 1},
       {{F::Temp, "a.tmp"},
        {F::Temp, "Instalator"},
        {F::WindowsTemp, "b.tmp"},
        {F::Prefetch, "X.pf"},
        {F::Recent, "d.lnk"},
        {F::Cookies, "c.txt"},
        {F::Logs, "s.log"},
        {F::WbemLogs, "w.log"},
        {F::Kosz, "S-1"}},
       {{F::Cookies, "index.dat"}, {F::Logs, "s.txt"}, {F::WbemLogs, "w.txt"}, {F::System, "eula.txt"}},
       13},
      // Windows 2000 has neither Prefetch nor Logs to clean; the wbem logs still go.
      {"5.0",
       {1, 1, 1, 1, 1, 1, 1},
       {{F::Temp, "a.tmp"}, {F::WbemLogs, "w.log"}, {F::Kosz, "S-1"}},
       {{F::Prefetch, "X.pf"}, {F::Logs, "s.log"}},
       11},
      {"6.1", {0, 0, 0, 1, 0, 0, 0}, {{F::Cookies, "c.txt"}}, {{F::Temp, "a.tmp"}, {F::Kosz, "S-1"}}, 5},
  };
  for (const auto& p : przypadki) {
    maszyna(p.wersja);
    // A name without a dot is a folder with a file in it.
    for (const auto& [f, n] : p.usuniete)
      plik(n.find('.') == std::string::npos ? host(f, n) / "w" : host(f, n));
    for (const auto& [f, n] : p.zostaja) plik(host(f, n));
    int trwa = 0, wCzasie = 0;
    std::vector<std::string> postep;
    // The third argument is 1 only in the "5.0" case. The callback copies the busy flag at the
    // moment it is called, so the test sees the flag raised during the run.
    const auto w =
        CzyszczenieSciezekRozpocznij(*m, p.wybor, p.wersja == "5.0" ? 1 : 0, trwa, [&](const std::string& l) {
          postep.push_back(l);
          wCzasie = trwa;
        });
    EXPECT_TRUE(w.uruchomiono);
    EXPECT_EQ(trwa, 0);
    EXPECT_EQ(wCzasie, 1);
    EXPECT_EQ(postep, w.linie);
    EXPECT_EQ(int(w.linie.size()), p.liczbaLinii) << p.wersja;
    EXPECT_EQ(w.linie.front(), "Rozpoczynam usuwanie plików...");
    EXPECT_EQ(w.linie.back(), "Usuwanie plików zakończone.");
    // Only a lower bound is checked, because the count is not tied to the number of listed
    // entries.
    EXPECT_GE(w.usuniete, int(p.usuniete.size()));
    for (const auto& [f, n] : p.usuniete) EXPECT_FALSE(fs::exists(host(f, n))) << n;
    for (const auto& [f, n] : p.zostaja) EXPECT_TRUE(fs::exists(host(f, n))) << n;
  }
}

TEST_F(CzyszczenieTest, HistoriaIKomunikaty) {
  maszyna();
  ASSERT_FALSE(pm::historiaUrl(*m).empty());
  int trwa = 0;
  // Only the fifth flag is set. It clears the URL history and gives a five-line report with blank
  // separator lines.
  const auto w = CzyszczenieSciezekRozpocznij(*m, {0, 0, 0, 0, 1, 0, 0}, 0, trwa);
  EXPECT_TRUE(pm::historiaUrl(*m).empty());
  EXPECT_EQ(w.linie, (std::vector<std::string>{"Rozpoczynam usuwanie plików...", "",
                                               "Trwa usuwanie historii Internet Explorera", "",
                                               "Usuwanie plików zakończone."}));
}

// Links inside Temp are removed as links and never followed, so the file and folder outside the
// machine must survive.
TEST_F(CzyszczenieTest, DowiazanieNaZewnatrzZnikaCelZostaje) {
  maszyna();
  const fs::path cel = folder / "poza" / "wazny.txt";
  plik(cel);
  fs::create_directories(host(pm::FolderSpecjalny::Temp));
  fs::create_symlink(cel, host(pm::FolderSpecjalny::Temp, "link.tmp"));
  fs::create_directory_symlink(cel.parent_path(), host(pm::FolderSpecjalny::Temp, "folder"));
  int trwa = 0;
  CzyszczenieSciezekRozpocznij(*m, {1, 0, 0, 0, 0, 0, 0}, 0, trwa);
  // symlink_status is needed because a plain exists would follow the link to its target, which
  // still exists.
  EXPECT_FALSE(fs::exists(fs::symlink_status(host(pm::FolderSpecjalny::Temp, "link.tmp"))));
  EXPECT_FALSE(fs::exists(fs::symlink_status(host(pm::FolderSpecjalny::Temp, "folder"))));
  EXPECT_TRUE(fs::exists(cel));

  // A Temp folder that is itself a link out of the machine is not cleaned at all.
  const fs::path temp = host(pm::FolderSpecjalny::WindowsTemp);
  fs::remove_all(temp);
  fs::create_directory_symlink(cel.parent_path(), temp);
  const auto w = CzyszczenieSciezekRozpocznij(*m, {1, 0, 0, 0, 0, 0, 0}, 0, trwa);
  EXPECT_TRUE(fs::exists(cel));
  // When the folder to clean is itself a link, the run reports at least one skipped item instead
  // of deleting through the link.
  EXPECT_GE(w.pominiete, 1);
}

// A run started with the busy flag already at 1 does not start and leaves the flag at 1. A run
// with an all-zero choice does not start either. The file in Temp survives both.
TEST_F(CzyszczenieTest, ZajetyLubNicNieWybrano) {
  maszyna();
  plik(host(pm::FolderSpecjalny::Temp, "a.tmp"));
  int trwa = 1;
  EXPECT_FALSE(CzyszczenieSciezekRozpocznij(*m, {1, 1, 1, 1, 1, 1, 1}, 0, trwa).uruchomiono);
  EXPECT_EQ(trwa, 1);
  trwa = 0;
  EXPECT_FALSE(CzyszczenieSciezekRozpocznij(*m, {0, 0, 0, 0, 0, 0, 0}, 0, trwa).uruchomiono);
  EXPECT_TRUE(fs::exists(host(pm::FolderSpecjalny::Temp, "a.tmp")));
}

// With the busy argument at 1 only the busy message appears and no choice comes back. With the
// last argument at 1 the user is asked, and a "no" gives no choice. Version 1 leaves the second
// flag off.
TEST_F(CzyszczenieTest, Domyslne) {
  const struct {
    int wersja, trwa, zawszePytaj;
    std::deque<bool> odpowiedzi;
    std::optional<WyborCzyszczenia> wynik;
    std::vector<std::string> teksty;
  } przypadki[] = {
      {0, 1, 0, {}, std::nullopt, {std::string(kCzyszczenieTrwa)}},
      {0, 0, 0, {}, WyborCzyszczenia{1, 1, 1, 1, 1, 1, 1}, {}},
      {1, 0, 0, {}, WyborCzyszczenia{1, 0, 1, 1, 1, 1, 1}, {}},
      {0,
       0,
       1,
       {false},
       std::nullopt,
       {"Czy chcesz przywrócić ustawienia domyślne ? Obecne ustawienia zostaną utracone !"}},
      {3,
       0,
       1,
       {true},
       WyborCzyszczenia{1, 1, 1, 1, 1, 1, 1},
       {"Czy chcesz przywrócić ustawienia domyślne ? Obecne ustawienia zostaną utracone !"}},
  };
  for (const auto& p : przypadki) {
    dialogi.pokazane.clear();
    dialogi.odpowiedzi = p.odpowiedzi;
    EXPECT_EQ(CzyszczenieSciezekDomyslne(p.wersja, p.trwa, p.zawszePytaj), p.wynik);
    EXPECT_EQ(dialogi.teksty(), p.teksty);
  }
}

}  // namespace
