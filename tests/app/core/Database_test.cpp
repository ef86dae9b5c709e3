/*
 * Tests the UTF-8 to CP1250 conversion and the Database wrapper over SQLite. The conversion cases
 * cover which characters map, what passes through unchanged and where the 999-byte input limit
 * cuts. The query tests use an in-memory base to cover row and column counts, NULL read as "",
 * errors that clear the counters, bound parameters, the Cp1250 text mode and a closed base.
 */
#include "app/core/Database.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string konwertuj(const std::string& utf8) {
  std::string wynik;
  Utf8NaCp1250(wynik, utf8.c_str());
  return wynik;
}

struct Przypadek {
  const char* opis;
  std::string utf8;
  std::string cp1250;
};

TEST(Utf8NaCp1250, ZamieniaKazdyZnakStronyKodowej) {
  // Bytes that do not form a complete, shortest-form sequence are copied as they are; characters
  // outside the code page become "?".
  const Przypadek przypadki[] = {
      {"listed small letters", "\xC4\x85\xC4\x87\xC4\x99\xC5\x82\xC5\x84\xC3\xB3\xC5\x9B\xC5\xBC\xC5\xBA",
       "\xB9\xE6\xEA\xB3\xF1\xF3\x9C\xBF\x9F"},
      {"listed capitals", "\xC5\x9A\xC5\x81\xC4\x86", "\x8C\xA3\xC6"},
      {"em dash becomes a hyphen",
       "a\xE2\x80\x94"
       "b",
       "a-b"},
      {"capitals the old table missed", "\xC4\x84\xC4\x98\xC5\x83\xC3\x93\xC5\xB9\xC5\xBB",
       "\xA5\xCA\xD1\xD3\x8F\xAF"},
      {"euro sign and quotes", "\xE2\x82\xAC\xE2\x80\x9E", "\x80\x84"},
      {"character outside the code page", "x\xE4\xB8\xADy", "x?y"},
      {"four-byte character", "\xF0\x9F\x98\x80", "?"},
      {"plain ASCII", "Zwykly tekst 123", "Zwykly tekst 123"},
      {"CP1250 bytes pass unchanged", "\xB9\xE6 \xAF", "\xB9\xE6 \xAF"},
      {"truncated sequence is copied", "a\xC5", "a\xC5"},
      {"overlong form is not decoded", "\xC0\xAF", "\xC0\xAF"},
  };
  for (const auto& p : przypadki) EXPECT_EQ(konwertuj(p.utf8), p.cp1250) << p.opis;
}

// Only the first 999 input bytes are read, but a character that starts inside them is taken whole.
// For 600 two-byte letters (1,200 bytes), the letters start at 0, 2, ..., 998, so 500 are
// converted.
TEST(Utf8NaCp1250, TniePo999BajtachWejsciaNieRozcinajacZnaku) {
  EXPECT_EQ(konwertuj(std::string(1500, 'a')), std::string(999, 'a'));
  // A letter starting at byte 998 is converted whole.
  EXPECT_EQ(konwertuj(std::string(998, 'a') + "\xC5\xBC" + "zz"), std::string(998, 'a') + "\xBF");
  // One starting at byte 999 is past the limit.
  EXPECT_EQ(konwertuj(std::string(999, 'a') + "\xC5\xBC"), std::string(999, 'a'));
  std::string zety;
  for (int i = 0; i < 600; ++i) zety += "\xC5\xBC";
  EXPECT_EQ(konwertuj(zety), std::string(500, '\xBF'));
}

class Zapytania : public ::testing::Test {
 protected:
  // Every test gets a fresh in-memory base from this fixture.
  Database baza{":memory:"};
  void SetUp() override {
    baza.Query("CREATE TABLE t (a char(50), b char(50))");
    baza.Query("CREATE TABLE pusta (a char(50))");
    // Three rows go in through bound parameters: a plain word, an apostrophe and UTF-8 letters. A
    // fourth row with NULL goes in as literal SQL.
    baza.WstawWiersze("INSERT INTO t VALUES(?,?)",
                      {{"jeden", "1"}, {"O'Reilly", "2"}, {"\xC5\xBC\xC3\xB3\xC5\x82w", "3"}});
    baza.Query("INSERT INTO t VALUES('pusty', NULL)");
  }
};

TEST_F(Zapytania, ZwracaWszystkieWierszeZNullJakoPustymTekstem) {
  const auto wynik = baza.Query("SELECT a, b FROM t ORDER BY rowid");
  ASSERT_TRUE(baza.Udane());
  EXPECT_EQ(baza.RowCount(), 4);
  EXPECT_EQ(baza.ColumnCount(), 2);
  ASSERT_EQ(wynik.size(), 4u);
  EXPECT_EQ(wynik[1][0], "O'Reilly");
  // Text stored as UTF-8 comes back converted to one byte per letter.
  EXPECT_EQ(wynik[2][0], "\xBF\xF3\xB3w");
  EXPECT_EQ(wynik[3][1], "");
}

TEST_F(Zapytania, PustaTabelaDajeZeroWierszy) {
  baza.Query("SELECT * FROM t");
  EXPECT_TRUE(baza.Query("SELECT * FROM pusta").empty());
  EXPECT_TRUE(baza.Udane());
  EXPECT_EQ(baza.RowCount(), 0);
}

TEST_F(Zapytania, BladPrzygotowaniaIKrokuJestZglaszanyIZerujeLiczniki) {
  // The last statement prepares but fails when stepped, since abs of the smallest 64-bit integer
  // overflows in SQLite; the other two fail at prepare.
  const char* bledne[] = {"SELECT * FROM brak", "to nie jest SQL", "SELECT abs(-9223372036854775808) FROM t"};
  for (const char* sql : bledne) {
    // A good query first sets the counters to 4, so the zero counts after each failure show that a
    // failure resets them.
    baza.Query("SELECT * FROM t");
    ASSERT_EQ(baza.RowCount(), 4);
    EXPECT_TRUE(baza.Query(sql).empty()) << sql;
    EXPECT_FALSE(baza.Udane()) << sql;
    EXPECT_FALSE(baza.Blad().empty()) << sql;
    EXPECT_EQ(baza.RowCount(), 0) << sql;
    EXPECT_EQ(baza.ColumnCount(), 0) << sql;
  }
}

TEST_F(Zapytania, ParametryWiazaneNigdyNieZmieniajaZapytania) {
  const struct {
    std::string nazwa;
    std::size_t wiersze;
  } przypadki[] = {{"O'Reilly", 1}, {"x' OR '1'='1", 0}, {"jeden'; DROP TABLE t; --", 0}, {"jeden", 1}};
  for (const auto& p : przypadki) {
    const auto wynik = baza.Query("SELECT b FROM t WHERE a = ?", {p.nazwa});
    EXPECT_EQ(wynik.size(), p.wiersze) << p.nazwa;
  }
  EXPECT_EQ(baza.Query("SELECT * FROM t").size(), 4u);
}

TEST(DatabaseCp1250, TekstyWPamieciNieSaDekodowanePonownie) {
  // In Cp1250 mode, text is stored, compared and returned as it was given.
  Database baza(":memory:", Database::Teksty::Cp1250);
  baza.Query("CREATE TABLE t (a)");
  // Capitals such as "ÓŁ" in CP1250 happen to look like a UTF-8 sequence.
  const std::string zolw = "\xAF\xD3\xA3W";
  baza.WstawWiersze("INSERT INTO t VALUES(?)", {{zolw}});
  EXPECT_EQ(baza.Query("SELECT a FROM t")[0][0], zolw);
  EXPECT_EQ(baza.Query("SELECT a FROM t WHERE a = ?", {zolw}).size(), 1u);
}

// Closing twice is allowed, and a query on a closed base returns no rows and reports failure.
TEST(DatabaseZamykanie, PodwojneZamkniecieIZapytanieNaZamknietejSaBezpieczne) {
  Database baza(":memory:");
  baza.Close();
  baza.Close();
  EXPECT_TRUE(baza.Query("SELECT 1").empty());
  EXPECT_FALSE(baza.Udane());
}

}  // namespace
