/*
 * Tests for skin loading, colour parsing, the skin list and preview, button hover painting, and a
 * rendered sample of the shipped skin. The fixture writes one-colour bitmaps for every built-in
 * image into a temporary folder and sends messages to a recording dialog object, so a test can
 * count what the user would see. Skins load through WczytajSkorke into one shared RekordSkorki,
 * which starts from built-in values and keeps them wherever a file gives nothing usable. Hover
 * tests drive PodswietlonyPrzycisk and NiepodswietlonyPrzycisk, which keep the lit button in the
 * globals g_OstatniPrzycisk and g_PoprzedniPrzycisk, so those globals are reset before a sequence.
 */
#include "app/skorki/Skorki.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QWidget>

#include "app/core/Globalne.h"
#include "app/skorki/Podswietlenie.h"
#include "platform/dialogi/Dialogi.h"
#include "platform/gui/MalarzPrzyciskow.h"
#include "platform/gui/PrzyciskObrazkowy.h"
#include "support/FolderRoboczy.h"
#include "support/Piksele.h"

namespace {

namespace fs = std::filesystem;

// The first line every test skin starts with; the listing test shows that surrounding spaces and
// the case of A-Z are ignored when it is matched.
const std::string kNaglowek = "; Plik konfiguracyjny skórki dla programu Velkord\r\n";

// A one-colour bitmap at Skins/<nazwa>.
void bitmapa(const test::FolderRoboczy& f, const std::string& nazwa, QColor kolor, QSize rozmiar = {85, 20}) {
  // The name may hold a folder or "../", so a bitmap can land in a subfolder of Skins or just
  // outside it, as the escape tests need.
  const fs::path p = f / ("Skins/" + nazwa);
  fs::create_directories(p.parent_path());
  QImage obraz(rozmiar, QImage::Format_RGB32);
  obraz.fill(kolor);
  // A failed fatal assertion in this void helper returns only from the helper, but it still fails
  // the calling test.
  ASSERT_TRUE(obraz.save(QString::fromStdString(p.string()), "BMP"));
}

// Each test gets a fresh folder, a fresh dialog recorder and a record that starts from built-in
// values.
class SkorkaTest : public ::testing::Test {
 protected:
  // Every image field's built-in bitmap is filled with (10,20,30), the colour the fallback checks
  // later expect to read back.
  void SetUp() override {
    // The built-in skin's own bitmaps, so only what a test breaks is missing.
    for (const auto& p : PolaSkorki())
      if (p.rodzaj == RodzajPola::Obraz) {
        std::string nazwa = p.wbudowana;
        // Built-in values use backslashes, as in "Standart\\Top.bmp", so they are turned into '/'
        // before they become file system paths.
        std::replace(nazwa.begin(), nazwa.end(), '\\', '/');
        bitmapa(folder, nazwa, QColor(10, 20, 30));
      }
  }
  // Writes the text to Skins/<plik> and loads it into the shared rekord, so a second call builds
  // on what the first one left.
  WynikSkorki wczytaj(const std::string& tresc, const std::string& plik = "Test.ini") {
    folder.zapisz("Skins/" + plik, tresc);
    return WczytajSkorke(folder.sciezka(), plik, rekord);
  }

  test::FolderRoboczy folder;
  // Declared before zamiana because members are built in declaration order and zamiana is built
  // from dialogi; tests read dialogi.pokazane to count the messages shown.
  platform::DialogiNagrane dialogi;
  platform::ZamianaDialogow zamiana{dialogi};
  RekordSkorki rekord;
};

// Accepted forms are cl names in any case, decimal, "$" hex and "0x" or "0X" hex. Decimal is read
// as a signed 32-bit value, so "-1" wraps to 0xFFFFFFFF and 2147483648 is rejected, while hex may
// use all 32 bits. A leading space, trailing junk, a bare prefix or an unknown name gives nullopt.
// System colour names carry 0xFF in the top byte.
TEST(KolorZTekstu, CzytaNazwyILiczbyJakoWartosciKolorow) {
  struct Przypadek {
    const char* tekst;
    std::optional<std::uint32_t> wartosc;
  };
  const Przypadek przypadki[] = {
      {"clRed", 0x0000FF},
      {"CLRED", 0x0000FF},
      {"clNavy", 0x800000},
      {"clBtnFace", 0xFF00000F},
      {"clInfoBk", 0xFF000018},
      {"255", 255},
      {"$FF", 255},
      {"$ff00", 0xFF00},
      {"0x0000FF", 0xFF},
      {"0X0000FF", 0xFF},
      {"-1", 0xFFFFFFFF},
      {"0xFFFFFFFF", 0xFFFFFFFF},
      {"2147483647", 0x7FFFFFFF},
      {"", std::nullopt},
      {"0x", std::nullopt},
      {"$", std::nullopt},
      {"red", std::nullopt},
      {"12a", std::nullopt},
      {"0x1FFFFFFFF", std::nullopt},
      {"2147483648", std::nullopt},
      {"clRedd", std::nullopt},
      {" 5", std::nullopt},
      {"0xclRed", std::nullopt},
  };
  for (const auto& p : przypadki) EXPECT_EQ(KolorZTekstu(p.tekst), p.wartosc) << p.tekst;
}

// The bytes are reversed and the result is written as decimal: 0x0000FF becomes 0xFF0000 =
// 16711680, 0x1 becomes 0x010000 = 65536, and 0x99FF55 becomes 0x55FF99 = 5635993.
TEST(KolorZTekstu, SzesnastkoweWartosciPlikuPrzepisaneZCzerwonymWMlodszymBajcie) {
  const std::pair<const char*, const char*> przypadki[] = {{"0x0000FF", "16711680"},
                                                           {"0x1", "65536"},
                                                           {"0xFF0000", "255"},
                                                           {"0xE1E1E1", "14803425"},
                                                           {"0x99FF55", "5635993"}};
  for (const auto& [z, na] : przypadki) EXPECT_EQ(ZamienKolorSzesnastkowy(z), na) << z;
  EXPECT_EQ(ZamienKolorSzesnastkowy("0xZZ"), std::nullopt);
}

// The low byte is red, so 0x0000FF paints red and 0xFF0000 paints blue. A system value with no
// entry, such as 0xFF000019, paints nothing.
TEST(KolorZTekstu, KolorySystemoweMalujaKlasycznySchematANieznaneNic) {
  EXPECT_EQ(KolorQ(0xFF00000F), QColor(0xD4, 0xD0, 0xC8));  // clBtnFace
  EXPECT_EQ(KolorQ(0xFF000019), std::nullopt);
  EXPECT_EQ(KolorQ(0x0000FF), QColor(255, 0, 0));
  EXPECT_EQ(KolorQ(0xFF0000), QColor(0, 0, 255));
}

// Only a lowercase "0x" value is rewritten on load, so "0x0000FF" is stored byte-swapped as
// 16711680 and paints blue, while "0X0000FF" is kept as written and paints red. Spaces and tabs
// around the key and value are trimmed: 0x1 becomes 65536, which paints (0,0,1).
TEST_F(SkorkaTest, WartosciKoloruTlaZachowaneIMalowaneJakWSkorceWindows) {
  struct Przypadek {
    const char* wiersz;
    const char* zapisana;
    QColor maluje;
  };
  const Przypadek przypadki[] = {
      {"Color=0x0000FF", "16711680", QColor(0, 0, 255)},   {"Color=0X0000FF", "0X0000FF", QColor(255, 0, 0)},
      {"Color=clRed", "clRed", QColor(255, 0, 0)},         {"Color=255", "255", QColor(255, 0, 0)},
      {" \tColor \t=\t 0x1 \t", "65536", QColor(0, 0, 1)},
  };
  for (const auto& p : przypadki) {
    wczytaj(kNaglowek + "[Background]\r\n" + p.wiersz + "\r\n");
    EXPECT_EQ(rekord.wartosc("[Background]", "Color"), p.zapisana) << p.wiersz;
    EXPECT_EQ(rekord.kolor("[Background]", "Color"), p.maluje) << p.wiersz;
  }
  EXPECT_TRUE(dialogi.pokazane.empty());
}

// Lines before any header count as [General], and headers match A-Z in any case. An unknown header
// leaves the current section open. A key counts only in the section that owns it, and a later line
// replaces an earlier one. Lines without "=" and lines starting with ";" are skipped, and a bare
// LF also ends a line.
TEST_F(SkorkaTest, KluczeLiczaSieTylkoWSwojejSekcji) {
  // The folder and file on disk differ in case from the path the skin names, so the bitmap is
  // found only if the lookup ignores case.
  bitmapa(folder, "MOJA/Top.BMP", QColor(1, 2, 3), {798, 78});
  const auto wynik = wczytaj(kNaglowek +
                             "Author = Ktoś\r\n"  // before any header: [General]
                             "[table]\r\n"        // any case of A-Z
                             "Fixed background color=0x010203\r\n"
                             "[Nieznana]\r\n"  // opens nothing: still [Table]
                             "Fixed text color=0x040506\r\n"
                             "[Button]\r\n"
                             "Author=Nie\r\n"      // not a [Button] key
                             "Color=0x070809\r\n"  // a [Background] key elsewhere
                             "Transparent=0\r\n"
                             "Transparent=1\r\n"      // a later line wins
                             "Active font color\r\n"  // no "=": skipped
                             "; Active font color = clRed\r\n"
                             "[TOP]\n"
                             "Image = Moja\\top.bmp \t\n");
  EXPECT_TRUE(wynik.wczytano);
  EXPECT_EQ(wynik.opis.autor, "Ktoś");
  EXPECT_EQ(wynik.opis.wersja, std::nullopt);
  // 0x010203 is stored with its bytes reversed as the decimal of 0x030201.
  EXPECT_EQ(rekord.wartosc("[Table]", "Fixed background color"), std::to_string(0x030201));
  EXPECT_EQ(rekord.wartosc("[Table]", "Fixed text color"), std::to_string(0x060504));
  // The Color line under [Button] never reaches [Background], which keeps its built-in value.
  EXPECT_EQ(rekord.wartosc("[Background]", "Color"), RekordSkorki().wartosc("[Background]", "Color"));
  EXPECT_EQ(rekord.wartosc("[Button]", "Transparent"), "1");
  // The ";" line leaves the built-in value, which paints yellow.
  EXPECT_EQ(rekord.kolor("[Button]", "Active font color"), QColor(255, 255, 0));
  // The value is stored trimmed but with its own case and backslash.
  EXPECT_EQ(rekord.wartosc("[Top]", "Image"), "Moja\\top.bmp");
  EXPECT_EQ(rekord.obraz("[Top]", "Image").pixelColor(0, 0), QColor(1, 2, 3));
  EXPECT_TRUE(dialogi.pokazane.empty());
}

// Loading B.ini does not reset keys that only A.ini set.
TEST_F(SkorkaTest, KluczNiewymienionyWNastepnejSkorceZachowujeWartoscPoprzedniej) {
  wczytaj(kNaglowek + "[Memo]\r\nBackground color = 0x112233\r\n", "A.ini");
  wczytaj(kNaglowek + "[Memo]\r\nText color = 0x445566\r\n", "B.ini");
  EXPECT_EQ(rekord.kolor("[Memo]", "Background color"), QColor(0x11, 0x22, 0x33));
  EXPECT_EQ(rekord.kolor("[Memo]", "Text color"), QColor(0x44, 0x55, 0x66));
}

TEST_F(SkorkaTest, Wiersz254ZnakowJestCzytany) {
  // "Comments=" is 9 characters, so the whole line is exactly 254 and its value is 245 characters.
  const std::string wiersz = "Comments=" + std::string(254 - 9, 'k');
  const auto wynik = wczytaj(kNaglowek + wiersz + "\r\n");
  EXPECT_TRUE(wynik.wczytano);
  EXPECT_EQ(wynik.opis.komentarze, std::string(245, 'k'));
}

// A bad skin never stops the program: one message, and the built-in value in its place.
TEST_F(SkorkaTest, ZleSkorkiZgloszoneRazIZastapioneWartosciamiWbudowanymi) {
  // Each case must leave exactly one message containing wTekscie. A missing file, a line over 254
  // characters or a name with a folder rejects the whole file. A bad colour or a bitmap that is
  // missing or reached through a path leaving Skins is reported, while the file still loads.
  struct Przypadek {
    const char* nazwa;
    std::string plik;   // file name asked for
    std::string tresc;  // empty: no file written
    bool wczytano;
    const char* wTekscie;  // part of the one message
  };
  // 9 + 250 = 259 characters, past the 254 limit.
  const std::string dlugi = "Comments=" + std::string(250, 'x');
  const Przypadek przypadki[] = {
      {"missing file", "Brak.ini", "", false, "Skins\\Brak.ini"},
      {"long line", "Dlugi.ini", kNaglowek + "[Memo]\r\nText color=0xFF0000\r\n" + dlugi + "\r\n", false,
       "254"},
      {"bad colour", "Kolor.ini", kNaglowek + "[Memo]\r\nText color=0xFF0000\r\nBackground color=0xZZ\r\n",
       true, "0xZZ"},
      {"colour name unknown", "Nazwa.ini",
       kNaglowek + "[Memo]\r\nText color=0xFF0000\r\nBackground color=clPink\r\n", true, "clPink"},
      {"too short to convert", "Krotki.ini",
       kNaglowek + "[Memo]\r\nText color=0xFF0000\r\nBackground color=0x\r\n", true, "0x"},
      {"missing bitmap", "Obraz.ini",
       kNaglowek + "[Memo]\r\nText color=0xFF0000\r\n[Sign]\r\nGreen=Inny\\brak.bmp\r\n", true, "brak.bmp"},
      {"bitmap outside Skins", "Poza.ini",
       kNaglowek + "[Memo]\r\nText color=0xFF0000\r\n[Sign]\r\nGreen=..\\sekret.bmp\r\n", true, "sekret.bmp"},
      {"absolute bitmap path", "Abs.ini",
       kNaglowek + "[Memo]\r\nText color=0xFF0000\r\n[Sign]\r\nGreen=/tmp/x.bmp\r\n", true, "/tmp/x.bmp"},
      {"skin name with a folder", "../Poza.ini", kNaglowek + "[Memo]\r\nText color=0xFF0000\r\n", false,
       "Poza.ini"},
  };
  // sekret.bmp really exists just outside Skins, so that case fails on the path's escape, not on a
  // missing file.
  bitmapa(folder, "../sekret.bmp", QColor(9, 9, 9));
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.nazwa);
    // The record and the recorder are reset for each case so no case sees another's values or
    // messages.
    rekord = RekordSkorki();
    rekord.ustaw("[Memo]", "Background color", "255");  // an earlier skin's value
    dialogi.pokazane.clear();
    // An empty content means no file is written, which gives the missing-file case.
    if (!p.tresc.empty()) folder.zapisz("Skins/" + p.plik, p.tresc);
    WynikSkorki wynik;
    EXPECT_NO_THROW(wynik = WczytajSkorke(folder.sciezka(), p.plik, rekord));
    EXPECT_EQ(wynik.wczytano, p.wczytano);
    ASSERT_EQ(dialogi.pokazane.size(), 1u);
    EXPECT_NE(dialogi.pokazane[0].tekst.find(p.wTekscie), std::string::npos) << dialogi.pokazane[0].tekst;
    // The file's good values stand only when the file was taken.
    EXPECT_EQ(rekord.kolor("[Memo]", "Text color"), p.wczytano ? QColor(255, 0, 0) : QColor(0, 0, 0));
    // The bad value never takes hold: the background is either the earlier red value or white.
    const QColor tloMemo = rekord.kolor("[Memo]", "Background color");
    EXPECT_TRUE(tloMemo == QColor(255, 0, 0) || tloMemo == QColor(255, 255, 255))
        << tloMemo.name().toStdString();
    // Green falls back to the built-in bitmap filled in SetUp.
    EXPECT_EQ(rekord.obraz("[Sign]", "Green").pixelColor(0, 0), QColor(10, 20, 30));
  }
}

// Deleting Skins/Standart removes every built-in bitmap. The load still succeeds with one message,
// and the images and button looks are left null.
TEST_F(SkorkaTest, BrakWbudowanychObrazowNadalZostawiaSkorkeDoMalowania) {
  fs::remove_all(folder / "Skins/Standart");
  const auto wynik = wczytaj(kNaglowek);
  EXPECT_TRUE(wynik.wczytano);
  ASSERT_EQ(dialogi.pokazane.size(), 1u);
  EXPECT_TRUE(rekord.obraz("[Top]", "Image").isNull());
  EXPECT_TRUE(rekord.wygladPrzyciskow()->obrazy[0][0].isNull());
}

// A link inside Skins that points outside it is rejected like a path with "..", and the key
// returns to its built-in value.
TEST_F(SkorkaTest, DowiazanieWyprowadzajaceZFolderuSkinsJestOdrzucane) {
  bitmapa(folder, "../zewnatrz.bmp", QColor(9, 9, 9));
  fs::create_symlink(folder / "zewnatrz.bmp", folder / "Skins/link.bmp");
  wczytaj(kNaglowek + "[Top]\r\nImage=link.bmp\r\n");
  EXPECT_EQ(rekord.wartosc("[Top]", "Image"), "Standart\\Top.bmp");
  EXPECT_EQ(dialogi.pokazane.size(), 1u);
  // Folder and file names are matched regardless of case and resolved to their spelling on disk.
  EXPECT_EQ(SciezkaWSkorkach(folder / "Skins", "standart\\TOP.bmp"), folder / "Skins/Standart/Top.bmp");
}

// Only regular files ending in ".ini" in any case whose first line is the header are listed.
// Leading and trailing spaces are dropped and only A-Z are folded, so the uppercase Ó in
// Polskie.ini does not match. The expected order puts "ale.ini" before "Duza.INI". Without a
// folder named Skins in that exact case, the list is empty.
TEST_F(SkorkaTest, ListaZawieraPlikiZNaglowkiemWPierwszymWierszu) {
  folder.zapisz("Skins/Duza.INI", "  ; PLIK KONFIGURACYJNY SKóRKI DLA PROGRAMU VELKORD  \r\n");
  folder.zapisz("Skins/Polskie.ini",
                "; PLIK KONFIGURACYJNY SKÓRKI DLA PROGRAMU VELKORD\r\n");  // only A-Z fold
  folder.zapisz("Skins/ale.ini", "; plik konfiguracyjny skórki dla programu velkord\n[Top]\n");
  folder.zapisz("Skins/Druga.ini", "\r\n" + kNaglowek);
  folder.zapisz("Skins/Obca.txt", kNaglowek);
  folder.zapisz("Skins/Zle.ini",
                "; Plik konfiguracyjny skórki dla programu Velkord " + std::string(300, 'x'));
  fs::create_directories(folder / "Skins/Folder.ini");
  EXPECT_EQ(WczytajListeSkorek(folder.sciezka()), (std::vector<std::string>{"ale.ini", "Duza.INI"}));
  fs::remove_all(folder / "Skins");
  EXPECT_TRUE(WczytajListeSkorek(folder.sciezka()).empty());
  fs::create_directories(folder / "skins");
  EXPECT_TRUE(WczytajListeSkorek(folder.sciezka()).empty());
}

// The preview finds Author and Version under any section, with key and file names in any case;
// with the full loader, Author counts only in [General].
TEST_F(SkorkaTest, PodgladPokazujeWartosciOgolneGdziekolwiekStoja) {
  folder.zapisz("Skins/P.ini", kNaglowek + "[Button]\r\nauthor = Ja\r\n[Top]\r\nVERSION=2\r\n");
  const auto opis = PodgladSkorki(folder.sciezka(), "p.INI");
  EXPECT_EQ(opis.autor, "Ja");
  EXPECT_EQ(opis.wersja, "2");
  EXPECT_EQ(opis.komentarze, std::nullopt);
  // A missing file gives a description with no fields set.
  EXPECT_EQ(PodgladSkorki(folder.sciezka(), "Brak.ini").autor, std::nullopt);
}

// Hover: a table of pointer moves and what each paints.
TEST(Podswietlenie, RuchyWskaznikaMalujaWlasciwePrzyciski) {
  // For each pointer position, nad is the button (0 for the background), maluje is the list of
  // (button, state) paints expected, and ostatni is the expected lit button afterwards. State 2 is
  // lit and 1 is normal.
  struct Krok {
    int nad;  // button number, 0 the background
    std::vector<Malowanie> maluje;
    int ostatni;
  };
  Bramki bramki;
  // Closes button 41, so hovering it turns off the lit button and lights nothing.
  bramki.RejestrZatwierdzAktywny = 0;
  const Krok kroki[] = {
      {3, {{3, 2}}, 3},  {3, {}, 3},                                              // moving inside one button
      {0, {{3, 1}}, 0},  {0, {}, 0}, {7, {{7, 2}}, 7}, {8, {{7, 1}, {8, 2}}, 8},  // straight onto a neighbour
      {41, {{8, 1}}, 0},  // onto a closed one: the lit one goes out
      {41, {}, 0},       {0, {}, 0},
  };
  // These globals carry the lit button between calls and between tests, so they are cleared before
  // the sequence.
  g_OstatniPrzycisk = g_PoprzedniPrzycisk = 0;
  for (const auto& k : kroki) {
    const auto malowanie = k.nad ? PodswietlonyPrzycisk(k.nad, bramki) : NiepodswietlonyPrzycisk(bramki);
    EXPECT_EQ(malowanie, k.maluje) << "over " << k.nad;
    EXPECT_EQ(g_OstatniPrzycisk, k.ostatni) << "over " << k.nad;
  }
}

// A default Bramki opens every button. Setting the listed flag to its closing value stops the
// button from lighting and makes it rest in state 3. The closing value is 0 for access flags and 1
// for TrwaCzyszczenie, and button 44 closes under either of its two flags.
TEST(Podswietlenie, BramkiZamykajaSwojePrzyciskiAZamknietySpoczywaWylaczony) {
  struct Przypadek {
    int numer;
    int Bramki::*flaga;
    int zamknieta;
  };
  const Przypadek przypadki[] = {
      {3, &Bramki::DostepRejestr, 0},
      {4, &Bramki::DostepUslugi, 0},
      {5, &Bramki::DostepNarzedzia, 0},
      {84, &Bramki::DostepNarzedzia, 0},
      {85, &Bramki::DostepNarzedzia, 0},
      {6, &Bramki::DostepHistoria, 0},
      {41, &Bramki::RejestrZatwierdzAktywny, 0},
      {42, &Bramki::RejestrDomyslneAktywny, 0},
      {9, &Bramki::UslugiZatwierdzAktywny, 0},
      {43, &Bramki::UslugiZatwierdzAktywny, 0},
      {44, &Bramki::UslugiZatwierdzAktywny, 0},
      {44, &Bramki::UslugiDomyslneAktywny, 0},
      {58, &Bramki::TrwaCzyszczenie, 1},
      {59, &Bramki::TrwaCzyszczenie, 1},
      {68, &Bramki::RaportGotowy, 0},
      {69, &Bramki::RaportGotowy, 0},
  };
  for (const auto& p : przypadki) {
    Bramki b;
    EXPECT_TRUE(MozeSwiecic(p.numer, b)) << p.numer;
    // Writes the closing value through the pointer to member, leaving all other flags at their
    // defaults.
    b.*p.flaga = p.zamknieta;
    EXPECT_FALSE(MozeSwiecic(p.numer, b)) << p.numer;
    EXPECT_EQ(StanSpoczynku(p.numer, b), 3) << p.numer;
  }
  // Lit, then its feature closes (its click applied): back on the background it shows disabled.
  Bramki b;
  // Lights 41 first, then closes it, so leaving to the background repaints it disabled (3) rather
  // than normal (1).
  g_OstatniPrzycisk = 0;
  PodswietlonyPrzycisk(41, b);
  b.RejestrZatwierdzAktywny = 0;
  EXPECT_EQ(NiepodswietlonyPrzycisk(b), (std::vector<Malowanie>{{41, 3}}));
  // Button 10 does not depend on RejestrZatwierdzAktywny.
  EXPECT_TRUE(MozeSwiecic(10, b));
}

// The shipped skin loads cleanly; the screenshot shows what a user sees.
TEST(SkorkaStandart, WczytujeSieBezZastrzezenIWygladaJakNalezy) {
  test::FolderRoboczy folder;
  // Copies the shipped Skins folder so the test never writes into the data directory.
  fs::copy(fs::path(VELKORD_DATA_DIR) / "Skins", folder / "Skins", fs::copy_options::recursive);
  platform::DialogiNagrane dialogi;
  platform::ZamianaDialogow zamiana(dialogi);
  RekordSkorki rekord;
  EXPECT_EQ(WczytajListeSkorek(folder.sciezka()), std::vector<std::string>{"Standart.ini"});
  const auto wynik = WczytajSkorke(folder.sciezka(), "Standart.ini", rekord);
  EXPECT_TRUE(wynik.wczytano);
  // Prints the first message, if any, to show why the load was not clean.
  EXPECT_TRUE(dialogi.pokazane.empty()) << (dialogi.pokazane.empty() ? "" : dialogi.pokazane[0].tekst);
  for (const auto& p : PolaSkorki()) {
    if (p.rodzaj != RodzajPola::Obraz) continue;
    EXPECT_FALSE(rekord.obraz(p.sekcja, p.klucz).isNull()) << p.klucz;
    // rfind with position 0 checks that the value starts with "Standart\\".
    EXPECT_EQ(rekord.wartosc(p.sekcja, p.klucz).rfind("Standart\\", 0), 0u) << p.klucz;
  }
  // The shipped colours are the built-in ones, but for a selected item that can be seen.
  for (const auto& p : PolaSkorki())
    if (p.rodzaj != RodzajPola::Obraz) {
      const std::string_view sekcja = p.sekcja, klucz = p.klucz;
      // find is case-sensitive, so only keys with a lowercase "active" in [List] or [ComboBox] are
      // treated as selection colours.
      const bool wybor =
          (sekcja == "[List]" || sekcja == "[ComboBox]") && klucz.find("active") != std::string_view::npos;
      if (wybor) {
        EXPECT_NE(rekord.wartosc(p.sekcja, p.klucz), RekordSkorki().wartosc(p.sekcja, p.klucz)) << p.klucz;
      } else {
        EXPECT_EQ(rekord.wartosc(p.sekcja, p.klucz), RekordSkorki().wartosc(p.sekcja, p.klucz)) << p.klucz;
      }
    }
  const auto wyglad = rekord.wygladPrzyciskow();
  // Button look [0][i] must match the width listed for button size i and be 20 pixels high.
  for (std::size_t i = 0; i < platform::kSzerokosciPrzyciskow.size(); ++i)
    EXPECT_EQ(wyglad->obrazy[0][i].size(), QSize(platform::kSzerokosciPrzyciskow[i], 20));

  // A sample window: title, buttons in each state on the title and on a page, the frame.
  QWidget okno;
  // The window is 800x602, with a 71-pixel title at y 1 and a 530-pixel page from y 72.
  okno.resize(800, 602);
  platform::ustawRegionOkna(okno);
  QWidget strona(&okno);
  strona.setGeometry(0, 72, 800, 530);
  strona.setAutoFillBackground(true);
  QPalette paleta;
  paleta.setColor(QPalette::Window, rekord.kolor("[Background]", "Color"));
  strona.setPalette(paleta);
  // Widgets created with a parent are owned by it and deleted with the window, so these raw
  // pointers are never freed here.
  QLabel* tytul = new QLabel(&okno);
  tytul->setGeometry(1, 1, 798, 71);
  tytul->setPixmap(QPixmap::fromImage(rekord.obraz("[Top]", "Image")));
  struct Przycisk {
    QWidget* rodzic;
    int x, y, w, stan;
    const char* hint;
  };
  // stan uses the hover states: 1 normal, 2 lit, 3 disabled. The title row uses 95-pixel buttons
  // and the page uses the 85, 120 and 190 widths.
  const Przycisk przyciski[] = {
      {tytul, 361, 9, 95, 1, "MONITOR,22,2,"},
      {tytul, 469, 9, 95, 2, "INFORMACJE,10,2,"},
      {tytul, 577, 9, 95, 1, "REJESTR,22,2,"},
      {tytul, 685, 9, 95, 3, "USŁUGI,27,2,"},
      {tytul, 361, 41, 95, 1, "NARZĘDZIA,15,2,"},
      {tytul, 469, 41, 95, 1, "HISTORIA,21,2,"},
      {tytul, 577, 41, 95, 1, "OPCJE,29,2,"},
      {tytul, 685, 41, 95, 1, "WYJŚCIE,22,2,"},
      {&strona, 20, 30, 85, 1, "Zatwierdź,15,2,"},
      {&strona, 115, 30, 85, 2, "Domyślne,16,2,"},
      {&strona, 210, 30, 85, 3, "Rozpocznij,13,2,"},
      {&strona, 20, 60, 120, 1, "Zakończ proces,16,2,"},
      {&strona, 150, 60, 120, 2, "Dokładny opis,22,2,"},
      {&strona, 280, 60, 120, 3, "Zobacz procesy,14,2,"},
      {&strona, 20, 90, 190, 1, "Zmień tryb uruchamiania,25,2,"},
      {&strona, 220, 90, 190, 2, "Sprawdź w Internecie,35,2,"},
      {&strona, 420, 90, 190, 3, "Ustaw tryb domyślny,35,2,"},
  };
  // One painter built from the loaded button looks is shared by every button.
  const auto malarz = platform::malarzPrzyciskow(wyglad);
  for (const auto& p : przyciski) {
    auto* b = new platform::PrzyciskObrazkowy(p.rodzic);
    b->setGeometry(p.x, p.y, p.w, 20);
    b->setHint(p.hint);
    b->ustawStan(p.stan);
    b->ustawMalarza(malarz);
  }
  const char* const znaki[] = {"No", "Green", "Yellow", "Red 1", "Red 2"};
  // Five sign images, 32 pixels square, spaced 44 pixels apart below the buttons.
  for (int i = 0; i < 5; ++i) {
    auto* z = new QLabel(&strona);
    z->setGeometry(20 + 44 * i, 140, 32, 32);
    z->setPixmap(QPixmap::fromImage(rekord.obraz("[Sign]", znaki[i])));
  }
  auto* ramka = new platform::RamkaOkna(okno);
  ramka->ustawPasek(rekord.obraz("[Top]", "Image"), QPoint(1, 2), strona.geometry());
  // The image is white where nothing is drawn and 2 pixels shorter than the window.
  QImage zrzut(800, 600, QImage::Format_RGB32);
  zrzut.fill(Qt::white);
  okno.render(&zrzut);
  // The left edge and the last row of the image must be black.
  EXPECT_EQ(zrzut.pixelColor(0, 300), QColor(Qt::black));
  EXPECT_EQ(zrzut.pixelColor(400, 599), QColor(Qt::black));
  // The screenshot is saved as a PNG for a person to view.
  EXPECT_TRUE(test::Zrzuty("").zapisz(zrzut, "skorka_standart.png"));
}

}  // namespace
