// The report's mail account in the program's own settings file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/core/Ustawienia.h"
#include "platform/fs/Ini.h"
#include "support/FolderRoboczy.h"

namespace {

// Reading from a path where no file exists creates it from the template in VELKORD_DATA_DIR with
// owner-only mode 0600, since it holds the mail password. The values then equal the template's,
// with port 25.
TEST(UstawieniaRaportu, KopiaPrywatnaZWartosciamiDomyslnymi) {
  test::FolderRoboczy f;
  const auto u = wczytajUstawienia(f / "ustawienia.ini");
  ASSERT_TRUE(u);
  struct stat st {};
  ASSERT_EQ(::stat((f / "ustawienia.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const auto wzor = platform::Ini::wczytaj(std::filesystem::path(VELKORD_DATA_DIR) / "ustawienia.ini");
  ASSERT_TRUE(wzor);
  EXPECT_EQ(u->raport.serwer, wzor->wartosc("Raport", "Serwer", "-"));
  EXPECT_EQ(u->raport.skrzynka, wzor->wartosc("Raport", "Skrzynka", "-"));
  EXPECT_EQ(u->raport.uzytkownik, wzor->wartosc("Raport", "Uzytkownik", "-"));
  EXPECT_EQ(u->raport.haslo, wzor->wartosc("Raport", "Haslo", "-"));
  EXPECT_EQ(u->raport.domena, wzor->wartosc("Raport", "Domena", "-"));
  EXPECT_EQ(u->raport.port, 25);
  EXPECT_FALSE(u->raport.haslo.empty());
}

TEST(UstawieniaRaportu, ZlyPortDajeDomyslny) {
  test::FolderRoboczy f;
  const struct {
    const char* port;
    int wynik;
  } przypadki[] = {{"587", 587}, {"x", 25}, {"-1", 25}, {"", 25}};
  for (const auto& p : przypadki) {
    // Each pass overwrites u.ini, so every case is read alone.
    f.zapisz("u.ini", std::string("[Raport]\r\nPort = ") + p.port + "\r\n");
    EXPECT_EQ(wczytajUstawienia(f / "u.ini")->raport.port, p.wynik) << p.port;
  }
}

}  // namespace
