/*
 * Checks the options text that CzytajOpcje and TekstOpcji exchange, and the file pair
 * WczytajPlikOpcji and ZapiszPlikOpcji. The default options must serialise to an exact CP1250,
 * CRLF byte string, and anything written must read back unchanged. CzytajOpcje reads over a
 * starting Opcje and returns the values it found with a doPrzepisania flag. In the cases below
 * that flag is set when a known key's value fails to convert, and not for unknown sections,
 * misplaced keys or comments. The file functions are run in a temporary folder, including a
 * missing file, a directory in the file's place and a name spelt in other letter case.
 */
#include "app/core/Opcje.h"

#include <gtest/gtest.h>

#include "support/FolderRoboczy.h"

namespace {

// The defaults as the program writes them: CP1250 bytes, CRLF line ends.
const std::string kDomyslnyPlik =
    "; Opcje programu Velkord\r\n"
    ";\r\n"
    "; Nie zaleca si\xEA dokonywania zmian w pliku, bowiem mo\xBF"
    "e to doprowadzi\xE6 do nieprawid\xB3owej pracy "
    "programu.\r\n"
    " \r\n"
    "[Bezpiecze\xF1stwo]\r\n"
    "Wpis do historii = 1\r\n"
    "Zawsze pytaj = 1\r\n"
    "Zaawansowane = 0\r\n"
    " \r\n"
    "[Internet]\r\n"
    "Wyszukiwarka = 0\r\n"
    " \r\n"
    "[Wygl\xB9"
    "d]\r\n"
    "Sk\xF3rka = Standart.ini\r\n"
    " \r\n"
    "[Czyszczenie]\r\n"
    "Temp = 1\r\n"
    "Prefetch = 1\r\n"
    "Recent = 1\r\n"
    "Cookies = 1\r\n"
    "Historia IE = 1\r\n"
    "Logs = 1\r\n"
    "Kosz = 1\r\n"
    " \r\n"
    "; Koniec pliku\r\n";

// The comparison is byte for byte, so any change to section order, the spaces around '=', or the
// one-space separator lines makes it fail.
TEST(Opcje, DomyslnyPlikBajtPoBajcie) {
  EXPECT_EQ(TekstOpcji(Opcje{}), kDomyslnyPlik);
  // What is written reads back unchanged, with nothing to repair.
  Opcje inne;
  inne.zawszePytaj = 0;
  inne.wyszukiwarka = 4;
  // A skin name with a blank and a non-ASCII byte checks that the value is kept whole, not cut at
  // the first space.
  inne.skorka = "Moja sk\xF3rka.ini";
  // The seven flags follow the [Czyszczenie] keys Temp to Kosz in order, so Logs is index 5 and
  // Kosz index 6. Alternating values catch a key read into the wrong slot.
  inne.czyszczenie = {0, 1, 0, 1, 0, 1, 0};
  const auto odczyt = CzytajOpcje(TekstOpcji(inne), Opcje{});
  EXPECT_EQ(odczyt.opcje, inne);
  // Every value written converts, so reading it back leaves nothing to rewrite.
  EXPECT_FALSE(odczyt.doPrzepisania);
}

TEST(Opcje, ZasadyCzytania) {
  // Builds the defaults with one change applied, so each expected result names only what differs
  // from Opcje{}.
  const auto zmien = [](auto f) {
    Opcje o;
    f(o);
    return o;
  };
  // Each case reads its text over Opcje{}. Keys before any header count as belonging to the
  // section that holds Zawsze pytaj, key names ignore ASCII case, and a later line overrides an
  // earlier one unless its value is bad.
  const struct {
    const char* opis;
    std::string tekst;
    Opcje oczekiwane;
    bool doPrzepisania;
  } przypadki[] = {
      {"key before any section, small letters", "zawsze pytaj=0", zmien([](Opcje& o) { o.zawszePytaj = 0; }),
       false},
      {"a word instead of a number keeps the default", "Wpis do historii = tak", Opcje{}, true},
      {"empty value", "Zaawansowane =", Opcje{}, true},
      {"later line wins, bad one keeps the earlier", "Zaawansowane = 1\r\nZaawansowane = x1",
       zmien([](Opcje& o) { o.zaawansowane = 1; }), true},
      {"engine 9 is read as 9 (clamped when shown)", "[Internet]\nWyszukiwarka = 9",
       zmien([](Opcje& o) { o.wyszukiwarka = 9; }), false},
      {"capital key under a small header", "[internet]\nWYSZUKIWARKA = 3",
       zmien([](Opcje& o) { o.wyszukiwarka = 3; }), false},
      {"capital \xD3 does not match \xF3",
       "[Wygl\xB9"
       "d]\nSK\xD3RKA = Inna.ini",
       Opcje{}, false},
      {"skin with blanks inside",
       "[wygl\xB9"
       "d]\r\nSk\xF3rka =  Moja skorka.ini  ",
       zmien([](Opcje& o) { o.skorka = "Moja skorka.ini"; }), false},
      {"key in the wrong section", "[Czyszczenie]\nZawsze pytaj = 0", Opcje{}, false},
      {"blanks and tabs around", "[Czyszczenie]\n \t Logs \t=  0 \t\r\n",
       zmien([](Opcje& o) { o.czyszczenie[5] = 0; }), false},
      {"comment line", "[Czyszczenie]\n;Kosz = 0", Opcje{}, false},
      {"unknown header keeps the section", "[Czyszczenie]\n[Inne]\nKosz = 0",
       zmien([](Opcje& o) { o.czyszczenie[6] = 0; }), false},
      {"number out of range", "Zaawansowane = 99999999999", Opcje{}, true},
      {"sign", "[Internet]\nWyszukiwarka = -2\n[Bezpiecze\xF1stwo]\nZaawansowane = +1", zmien([](Opcje& o) {
         // The -2 is stored as read; only PrzytnijWyszukiwarke clamps the engine. A leading '+' is
         // also accepted.
         o.wyszukiwarka = -2;
         o.zaawansowane = 1;
       }),
       false},
      {"an over-long line stays one line", "[Czyszczenie]\nTemp = " + std::string(400, '7') + "\nKosz = 0",
       zmien([](Opcje& o) { o.czyszczenie[6] = 0; }), true},
      {"an over-long comment does not bleed", "; " + std::string(300, 'x') + "Zaawansowane = 1", Opcje{},
       false},
      {"empty text", "", Opcje{}, false},
  };
  // The two over-long cases exceed any small line buffer. The 400-digit Temp value fails to
  // convert, which asks for a rewrite, yet Kosz on the next line is still read. The tail of a
  // 300-character comment is not taken as a key.
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.opis);
    const auto odczyt = CzytajOpcje(p.tekst, Opcje{});
    EXPECT_EQ(odczyt.opcje, p.oczekiwane);
    EXPECT_EQ(odczyt.doPrzepisania, p.doPrzepisania);
  }
}

TEST(Opcje, WyszukiwarkaISkorka) {
  // The engine is clamped to 0..5, so -7 and -1 give 0 and 9 gives 5.
  const std::pair<int, int> wyszukiwarki[] = {{-7, 0}, {-1, 0}, {0, 0}, {5, 5}, {9, 5}};
  for (const auto& [przed, po] : wyszukiwarki) EXPECT_EQ(PrzytnijWyszukiwarke(przed), po) << przed;
  // With index 2 the second argument is returned; with -1 and an empty name the third is returned.
  EXPECT_EQ(WybranaSkorka(2, "Niebieska.ini", "Standart.ini"), "Niebieska.ini");
  EXPECT_EQ(WybranaSkorka(-1, "", "Moja.ini"), "Moja.ini");
}

TEST(Opcje, PlikZapisanyICzytany) {
  test::FolderRoboczy f;
  std::string blad;
  // Missing or unreadable: the defaults.
  EXPECT_EQ(WczytajPlikOpcji(f.sciezka(), Opcje{}).opcje, Opcje{});
  // A directory where the file should be cannot be read, so the defaults come back just as when
  // nothing exists.
  std::filesystem::create_directory(f / "opcje.ini");
  EXPECT_EQ(WczytajPlikOpcji(f.sciezka(), Opcje{}).opcje, Opcje{});
  std::filesystem::remove(f / "opcje.ini");

  Opcje o;
  o.zaawansowane = 1;
  // On failure ZapiszPlikOpcji returns false and describes why in blad.
  ASSERT_TRUE(ZapiszPlikOpcji(f.sciezka(), o, blad)) << blad;
  EXPECT_EQ(WczytajPlikOpcji(f.sciezka(), Opcje{}).opcje, o);
  // A differently spelt existing file is the one read and replaced.
  std::filesystem::rename(f / "opcje.ini", f / "OPCJE.INI");
  // The existing OPCJE.INI is found despite its case and rewritten in place, so no second,
  // lower-case file appears.
  ASSERT_TRUE(ZapiszPlikOpcji(f.sciezka(), Opcje{}, blad));
  EXPECT_FALSE(f.istnieje("opcje.ini"));
  EXPECT_EQ(f.czytaj("OPCJE.INI"), kDomyslnyPlik);
}

}  // namespace
