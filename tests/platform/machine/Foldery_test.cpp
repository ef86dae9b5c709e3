/*
 * Checks how a machine's Windows paths map onto host paths under its drive C folder, and that
 * paths leaving that folder are refused. The cleaning functions are checked too: pattern deletion
 * in special folders, emptying the recycle bin and clearing the URL history. Machines come from
 * the fixture's helpers, and refusals are read as ERROR_ACCESS_DENIED codes. Some cases place
 * symlinks to outside folders, including one swapped in by a second thread during cleaning, and
 * check that nothing outside the machine is removed.
 */
#include "platform/machine/Foldery.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "Pomoc.h"

using namespace platform::machine;

namespace {

class FolderyTest : public MaszynaTest {};

TEST_F(FolderyTest, WindowsPathsMapOntoDriveCWithoutRegardToCase) {
  Maszyna m = otworz();
  const fs::path c = m.dyskC();
  // Existing folders are matched whatever the case and keep the host's spelling, and both slash
  // kinds are accepted.
  EXPECT_EQ(naSciezkeHosta(m, "c:\\windows\\SYSTEM32\\Drivers\\ETC\\HOSTS"),
            c / "WINDOWS/system32/drivers/etc/hosts");
  // "." is dropped, and names that do not exist yet are kept as written.
  EXPECT_EQ(naSciezkeHosta(m, "C:/WINDOWS/./nowy\\plik.txt"), c / "WINDOWS/nowy/plik.txt");
  EXPECT_EQ(naSciezkeHosta(m, "C:\\"), c);
  // Every special folder must map to an existing directory.
  for (const auto f : wszystkieFoldery()) {
    SCOPED_TRACE(sciezkaFolderu(m, f));
    EXPECT_TRUE(fs::is_directory(naSciezkeHosta(m, sciezkaFolderu(m, f))));
  }
  EXPECT_EQ(m.rozwinZmienne("%TEMP%\\x"), sciezkaFolderu(m, FolderSpecjalny::Temp) + "\\x");
}

TEST_F(FolderyTest, PathsThatLeaveTheMachineAreRefused) {
  Maszyna m = otworz();
  fs::create_directories(katalog_ / "poza");
  fs::create_directory_symlink(katalog_ / "poza", m.dyskC() / "link");
  // Refused: climbing above C, another drive, a UNC path, a host path, a relative path, anything
  // through or at a link leading outside, a stream suffix, and the empty string.
  const char* odmowy[] = {
      "C:\\..\\registry.reg", "C:\\WINDOWS\\..\\..\\x", "D:\\plik", "\\\\serwer\\udzial", "/etc/passwd",
      "WINDOWS\\x",           "C:\\link\\plik",         "C:\\link", "C:\\plik:strumien",  "",
  };
  for (const char* s : odmowy) {
    SCOPED_TRACE(s);
    EXPECT_EQ(kodBledu([&] { naSciezkeHosta(m, s); }), ERROR_ACCESS_DENIED);
  }
}

TEST_F(FolderyTest, PatternDeletionTakesMatchesInsideTheMachineOnly) {
  Maszyna m = otworz();
  const fs::path temp = naSciezkeHosta(m, sciezkaFolderu(m, FolderSpecjalny::Temp));
  const fs::path cookies = naSciezkeHosta(m, sciezkaFolderu(m, FolderSpecjalny::Cookies));
  zapisz(cookies / "UPPER.TXT", "x");

  // The pattern matches regardless of case, so UPPER.TXT goes while index.dat stays.
  WynikUsuwania w = usunWedlugWzorca(m, sciezkaFolderu(m, FolderSpecjalny::Cookies) + "\\*.txt");
  EXPECT_EQ(w.usuniete, 3);
  EXPECT_EQ(w.pominiete, 0);
  EXPECT_TRUE(fs::exists(cookies / "index.dat"));
  EXPECT_FALSE(fs::exists(cookies / "UPPER.TXT"));

  zapisz(temp / "bez_kropki", "x");
  w = usunWedlugWzorca(m, sciezkaFolderu(m, FolderSpecjalny::Temp) + "\\*.*");
  EXPECT_EQ(w.usuniete, 3);  // two files and a folder with its contents
  EXPECT_TRUE(fs::is_directory(temp));
  EXPECT_TRUE(fs::is_empty(temp));

  // A folder that does not exist deletes nothing and raises no error.
  EXPECT_EQ(usunWedlugWzorca(m, "C:\\NieMa\\*.*").usuniete, 0);
  EXPECT_EQ(kodBledu([&] { usunWedlugWzorca(m, "C:\\..\\*.*"); }), ERROR_ACCESS_DENIED);
  // The refused pattern left the file beside the machine untouched.
  EXPECT_TRUE(fs::exists(folder() / "registry.reg"));
}

TEST_F(FolderyTest, SymlinkOutOfTheMachineGoesButItsTargetStays) {
  Maszyna m = otworz();
  const fs::path cel = katalog_ / "cenne";
  zapisz(cel / "dane.txt", "nie ruszać");
  zapisz(katalog_ / "plik.txt", "nie ruszać");
  const fs::path temp = naSciezkeHosta(m, sciezkaFolderu(m, FolderSpecjalny::WindowsTemp));
  // Links to outside, one of them nested in a subfolder: the links themselves must go and their
  // targets stay.
  fs::create_directory_symlink(cel, temp / "link_do_folderu");
  fs::create_symlink(katalog_ / "plik.txt", temp / "link.txt");
  fs::create_directories(temp / "sub");
  fs::create_directory_symlink(cel, temp / "sub" / "glebiej");

  const auto w = usunWedlugWzorca(m, sciezkaFolderu(m, FolderSpecjalny::WindowsTemp) + "\\*.*");
  EXPECT_EQ(w.pominiete, 0);
  EXPECT_TRUE(fs::is_empty(temp));
  EXPECT_EQ(czytaj(cel / "dane.txt"), "nie ruszać");
  EXPECT_EQ(czytaj(katalog_ / "plik.txt"), "nie ruszać");
}

TEST_F(FolderyTest, AFolderSwappedForALinkDuringCleaningTakesNothingOutside) {
  Maszyna m = otworz();
  const fs::path cel = katalog_ / "cenne";
  constexpr int kPlikow = 50;
  // The same names as inside the folder, so a path resolved through the link hits them.
  for (int i = 0; i < kPlikow; ++i) zapisz(cel / ("s" + std::to_string(i)), "nie ruszać");
  const fs::path temp = naSciezkeHosta(m, sciezkaFolderu(m, FolderSpecjalny::WindowsTemp));
  const fs::path sub = temp / "sub", link = katalog_ / "link";

  // Keeps exchanging the folder and a link to the outside folder, both in one step.
  std::atomic<bool> koniec = false;
  std::thread zamiana([&] {
    while (!koniec) {
      std::error_code ec;
      if (!fs::is_symlink(link, ec)) {  // the cleaner took the link while it stood in the folder's place
        fs::remove_all(link, ec);
        fs::create_directory_symlink(cel, link, ec);
      }
      // A failed exchange, when sub does not exist at the moment, is simply retried.
      if (::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) != 0) continue;
      volatile int i = 0;  // the link stands a moment
      while (i < 2000) i = i + 1;
      ::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    }
  });
  for (int runda = 0; runda < 150; ++runda) {
    std::error_code ec;
    // Sub is recreated with 20 files whenever a previous round removed it.
    if (fs::create_directory(sub, ec))
      for (int i = 0; i < 20; ++i) std::ofstream(sub / ("s" + std::to_string(i))) << "x";
    usunWedlugWzorca(m, sciezkaFolderu(m, FolderSpecjalny::WindowsTemp) + "\\*.*");
  }
  koniec = true;
  zamiana.join();
  int zostalo = 0;
  for (int i = 0; i < kPlikow; ++i) zostalo += fs::exists(cel / ("s" + std::to_string(i)));
  // All 50 outside files must survive every round.
  EXPECT_EQ(zostalo, kPlikow);
}

TEST_F(FolderyTest, UndeletableEntryIsSkippedAndTheRestGoes) {
  // Root ignores the permission bits, so the entry could not be kept undeletable.
  if (::geteuid() == 0) GTEST_SKIP() << "root may delete anything";
  Maszyna m = otworz();
  const fs::path logs = naSciezkeHosta(m, sciezkaFolderu(m, FolderSpecjalny::WbemLogs));
  zapisz(logs / "zablokowany" / "a.log", "x");
  // The folder is left without write permission, so a.log inside it cannot be removed; permissions
  // are restored afterwards so the folder can be cleaned up.
  fs::permissions(logs / "zablokowany", fs::perms::owner_read | fs::perms::owner_exec);
  const auto w = usunWedlugWzorca(m, sciezkaFolderu(m, FolderSpecjalny::WbemLogs) + "\\*.*");
  fs::permissions(logs / "zablokowany", fs::perms::owner_all);
  EXPECT_EQ(w.pominiete, 1);
  EXPECT_EQ(w.usuniete, 2);
}

TEST_F(FolderyTest, RecycleBinAndUrlHistoryCanBeEmptied) {
  for (const char* wersja : {"5.1", "6.1"}) {
    SCOPED_TRACE(wersja);
    // Each version starts from an empty folder and creates a new machine.
    fs::remove_all(folder());
    Maszyna m = utworz(wersja);
    const fs::path kosz = naSciezkeHosta(m, sciezkaFolderu(m, FolderSpecjalny::Kosz));
    zapisz(kosz / "S-1-5-21-1-2-3-1000" / "$R1.txt", "x");
    EXPECT_GE(oproznijKosz(m).usuniete, 1);
    EXPECT_TRUE(fs::is_empty(kosz));

    wyczyscHistorieUrl(m);
    EXPECT_TRUE(historiaUrl(m).empty());
    // The history is emptied while its file stays in place.
    EXPECT_TRUE(fs::exists(naSciezkeHosta(m, plikHistoriiUrl(m))));
  }
  fs::remove_all(folder());
  Maszyna xp = otworz();
  EXPECT_EQ(historiaUrl(xp).size(), 2u);

  // A history file that is a link to the outside: refused, the target untouched.
  const fs::path indeks = naSciezkeHosta(xp, plikHistoriiUrl(xp));
  zapisz(katalog_ / "cenny.dat", "nie ruszać");
  fs::remove(indeks);
  // The history file is replaced with a link to a file outside the machine, so clearing must be
  // refused.
  fs::create_symlink(katalog_ / "cenny.dat", indeks);
  EXPECT_EQ(kodBledu([&] { wyczyscHistorieUrl(xp); }), ERROR_ACCESS_DENIED);
  EXPECT_EQ(czytaj(katalog_ / "cenny.dat"), "nie ruszać");
}

}  // namespace
