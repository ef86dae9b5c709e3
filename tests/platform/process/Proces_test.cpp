#include "platform/process/Proces.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "support/FolderRoboczy.h"

namespace {

using platform::Polecenie;
using platform::WynikPolecenia;

TEST(Proces, KodWyjsciaWejscieILimit) {
  test::FolderRoboczy f;
  const struct {
    const char* opis;
    Polecenie polecenie;
    WynikPolecenia::Stan stan;
    int kod;
  } przypadki[] = {
      {"success", {"/bin/true", {}, "", {}, std::chrono::seconds(10)}, WynikPolecenia::Stan::Zakonczony, 0},
      {"failure", {"/bin/false", {}, "", {}, std::chrono::seconds(10)}, WynikPolecenia::Stan::Zakonczony, 1},
      {"stdin reaches the child", {"/bin/sh", {"-c", "read x; test \"$x\" = haslo"}, "haslo\n", {}, std::chrono::seconds(10)},
       WynikPolecenia::Stan::Zakonczony, 0},
      {"argv is not a shell string", {"/bin/sh", {"-c", "test \"$1\" = 'a b; rm -rf x'", "sh", "a b; rm -rf x"}, "", {}, std::chrono::seconds(10)},
       WynikPolecenia::Stan::Zakonczony, 0},
      {"working folder", {"/bin/sh", {"-c", "test -f znacznik"}, "", f.sciezka(), std::chrono::seconds(10)},
       WynikPolecenia::Stan::Zakonczony, 0},
      {"killed past the limit", {"/bin/sleep", {"30"}, "", {}, std::chrono::milliseconds(200)},
       WynikPolecenia::Stan::PrzekroczonyCzas, -1},
      {"child that ignores its input", {"/bin/true", {}, std::string(1 << 20, 'x'), {}, std::chrono::seconds(10)},
       WynikPolecenia::Stan::Zakonczony, 0},
      {"relative path refused", {"true", {}, "", {}, std::chrono::seconds(10)}, WynikPolecenia::Stan::NieUruchomiony, -1},
      {"missing program", {"/nie/ma/programu", {}, "", {}, std::chrono::seconds(10)}, WynikPolecenia::Stan::NieUruchomiony, -1},
  };
  f.zapisz("znacznik", "");
  for (const auto& p : przypadki) {
    const auto wynik = platform::uruchom(p.polecenie);
    EXPECT_EQ(wynik.stan, p.stan) << p.opis;
    if (p.stan == WynikPolecenia::Stan::Zakonczony) {
      EXPECT_EQ(wynik.kodWyjscia, p.kod) << p.opis;
    }
  }
}

TEST(Proces, WyjscieDoPlikuZLimitemRozmiaru) {
  test::FolderRoboczy f;
  const struct {
    const char* opis;
    const char* skrypt;
    std::uint64_t limit;
    int kod;
    std::uintmax_t rozmiar;
  } przypadki[] = {
      {"no limit", "read x; echo \"$x\"", 0, 0, 6},
      // The limit is in force before the child reads its input, so it cannot write past it.
      {"past the limit", "read x; head -c 3000000 /dev/zero", 1000000, 128 + SIGXFSZ, 1000000},
  };
  for (const auto& p : przypadki) {
    Polecenie polecenie{"/bin/sh", {"-c", p.skrypt}, "haslo\n", {}, std::chrono::seconds(20), f / "wyjscie", p.limit};
    const auto wynik = platform::uruchom(polecenie);
    EXPECT_EQ(wynik.stan, WynikPolecenia::Stan::Zakonczony) << p.opis;
    EXPECT_EQ(wynik.kodWyjscia, p.kod) << p.opis;
    EXPECT_EQ(std::filesystem::file_size(f / "wyjscie"), p.rozmiar) << p.opis;
  }
  EXPECT_EQ(f.czytaj("wyjscie").substr(0, 3), std::string(3, '\0'));
}

}  // namespace
