// UTF-8 and percent encoding of CP1250 text, the one conversion every caller shares.
#include "platform/text/Utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, Table) {
  struct Przypadek {
    std::string_view cp1250, utf8;
  };
  for (const auto& p : std::initializer_list<Przypadek>{
           {"", ""},
           {"abc 09", "abc 09"},
           {"\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF",
            "\xC4\x85\xC4\x87\xC4\x99\xC5\x82\xC5\x84\xC3\xB3\xC5\x9B\xC5\xBA\xC5\xBC"},
           {"\x80", "\xE2\x82\xAC"},
           {"\x81", "\xC2\x81"},
           {std::string_view("a\0b", 3), std::string_view("a\0b", 3)},
       })
    EXPECT_EQ(platform::utf8ZCp1250(p.cp1250), p.utf8) << p.cp1250;
}

TEST(Procentowo, Table) {
  struct Przypadek {
    std::string_view bajty, wolne, wynik;
  };
  for (const auto& p : std::initializer_list<Przypadek>{
           {"", "", ""},
           {"AZaz09-._~", "", "AZaz09-._~"},
           {"a b/c?d&e=f%", "", "a%20b%2Fc%3Fd%26e%3Df%25"},
           {"/usr/local bin", "/", "/usr/local%20bin"},
           {"kontakt@velkord.pl", "@", "kontakt@velkord.pl"},
           {"\xC4\x85\xFF", "", "%C4%85%FF"},
           {std::string_view("\0\x7F", 2), "", "%00%7F"},
       })
    EXPECT_EQ(platform::procentowo(p.bajty, p.wolne), p.wynik) << p.bajty;
}

TEST(DwieCyfry, Table) {
  struct Przypadek {
    long long liczba;
    std::string_view tekst;
  };
  for (const auto& p : std::initializer_list<Przypadek>{
           {0, "00"}, {7, "07"}, {10, "10"}, {59, "59"}, {123, "123"}, {-5, "-5"}})
    EXPECT_EQ(platform::dwieCyfry(p.liczba), p.tekst) << p.liczba;
}

// Only A-Z fold: Polish letters (here CP1250 Ł, ó, ż) and the other bytes must match as they are.
TEST(RowneAscii, Table) {
  const struct {
    std::string_view a, b;
    bool rowne;
  } przypadki[] = {
      {"SvcHost.EXE", "svchost.exe", true},
      {"", "", true},
      {"a", "", false},
      {"abc", "abd", false},
      {"abc", "abcd", false},
      {"\xA3\xF3"
       "d\xBF",
       "\xA3\xF3"
       "D\xBF",
       true},
      {"\xA3", "\xB3", false},
      {"[", "{", false},
  };
  for (const auto& p : przypadki) EXPECT_EQ(platform::rowneAscii(p.a, p.b), p.rowne) << p.a << " / " << p.b;
}

}  // namespace
