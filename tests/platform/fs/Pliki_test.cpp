/*
 * Tests the file helpers against a working folder from test::FolderRoboczy, using its zapisz and
 * czytaj to write and read files. The tests cover finding a name regardless of letter case,
 * replacing a file atomically, a named lock that one holder takes at a time, and reading INI text.
 */
#include "platform/fs/Pliki.h"

#include <gtest/gtest.h>

#include "platform/fs/Ini.h"
#include "support/FolderRoboczy.h"

namespace {

TEST(Pliki, FindingRegardlessOfLetterCase) {
  test::FolderRoboczy f;
  f.zapisz("DataBase.7z", "x");
  // Only the whole name matches, with letter case ignored. A missing last letter or an extra one
  // finds nothing.
  const struct {
    const char* szukana;
    bool znaleziona;
  } przypadki[] = {{"Database.7z", true},
                   {"DATABASE.7Z", true},
                   {"DataBase.7z", true},
                   {"Database.7", false},
                   {"Database.7zz", false}};
  for (const auto& p : przypadki) {
    const auto wynik = platform::znajdzBezWielkosci(f.sciezka(), p.szukana);
    EXPECT_EQ(bool(wynik), p.znaleziona) << p.szukana;
    if (wynik) {
      // The result carries the name as spelled on disk, not the spelling that was searched for.
      EXPECT_EQ(wynik->filename(), "DataBase.7z");
    }
  }
}

TEST(Pliki, AtomicWriteReplacesTheWholeFileAndLeavesNoLitter) {
  test::FolderRoboczy f;
  f.zapisz("plik", "stara dłuższa treść");
  platform::zapiszAtomowo(f / "plik", "nowa");
  EXPECT_EQ(f.czytaj("plik"), "nowa");
  int pliki = 0;
  // Counting the entries shows that the write leaves no temporary file behind.
  for (const auto& _ : std::filesystem::directory_iterator(f.sciezka())) (void)_, ++pliki;
  EXPECT_EQ(pliki, 1);
  // When the parent folder is missing, the call throws instead of writing.
  EXPECT_THROW(platform::zapiszAtomowo(f / "brak" / "plik", "x"), std::system_error);
}

TEST(Pliki, NamedLockIsHeldByOneAtATime) {
  test::FolderRoboczy f;
  {
    platform::BlokadaNazwana pierwsza(f / "blokady" / "Velkord.lock");
    EXPECT_TRUE(pierwsza.zajeta());
    platform::BlokadaNazwana druga(f / "blokady" / "Velkord.lock");
    EXPECT_FALSE(druga.zajeta());
  }
  // Leaving the scope released the lock, so a new holder gets it.
  platform::BlokadaNazwana po(f / "blokady" / "Velkord.lock");
  EXPECT_TRUE(po.zajeta());
}

TEST(Ini, SectionsCommentsAndLetterCase) {
  const auto ini = platform::Ini::zTekstu(
      "; komentarz\r\nklucz = bez sekcji\r\n[Baza danych]\r\n  Haslo =  %&x=y?  \r\nbez "
      "rownosci\r\n[programy]\n7za=/usr/bin/7za\n");
  // Keys before any section header are read under an empty section name.
  EXPECT_EQ(ini.wartosc("", "klucz", ""), "bez sekcji");
  // Section and key names match regardless of case. The value is trimmed, and it keeps every later
  // '=' sign.
  EXPECT_EQ(ini.wartosc("BAZA DANYCH", "haslo", ""), "%&x=y?");
  EXPECT_EQ(ini.wartosc("Programy", "7ZA", ""), "/usr/bin/7za");
  // A line with no '=' sign defines no key.
  EXPECT_FALSE(ini.wartosc("Programy", "bez rownosci"));
}

}  // namespace
