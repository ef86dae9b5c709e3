#include "platform/process/Proces.h"

#include <gtest/gtest.h>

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

}  // namespace
