/*
 * Tests the history of changes kept in a folder. DopiszWpisHistorii appends records to
 * historia.dat and keeps their count in other.dat, CzytajHistorie reads them back, marking damaged
 * stretches, and KomorkiHistorii gives a record's display cells. PrzywrocWpisHistorii writes an
 * old value back into the emulated machine's registry and drops the record, while UsunWpisHistorii
 * and SkasujHistorie remove one record or all. Each test works in a fresh folder with its own
 * Maszyna under "machine".
 */
#include "app/core/Historia.h"

#include <gtest/gtest.h>

#include "platform/fs/Pliki.h"
#include "platform/machine/Maszyna.h"
#include "platform/machine/Rejestr.h"
#include "support/FolderRoboczy.h"

namespace {

using platform::usunPlik;
using platform::machine::Korzen;
using platform::machine::Maszyna;
using platform::machine::ObiektRejestru;

// Root 2 is read back under HKEY_CURRENT_USER and 3 under HKEY_LOCAL_MACHINE by these tests. Type
// 0 is restored as text and type 1 as a number.
WpisHistorii rejestr(std::string nazwa, std::string klucz, std::string wartosc, std::string stara,
                     int typ = 0) {
  return {TerazDoHistorii(),
          std::move(nazwa),
          kKategoriaRejestr,
          std::move(stara),
          2,
          std::move(klucz),
          std::move(wartosc),
          typ};
}

// A service record is always root 3 with the key under services and the value Start, of type 1, so
// restoring it writes a number.
WpisHistorii usluga(std::string nazwa, const std::string& klucz, std::string stara) {
  return {TerazDoHistorii(),
          std::move(nazwa),
          kKategoriaUsluga,
          std::move(stara),
          3,
          "\\SYSTEM\\CurrentControlSet\\services\\" + klucz,
          "Start",
          1};
}

struct Historia : ::testing::Test {
  test::FolderRoboczy f;
  Maszyna maszyna = Maszyna::utworz(f / "machine", {});
  std::string blad;

  // ASSERT_TRUE here leaves only this helper, so a failed append shows up through the checks that
  // follow it.
  void dopisz(const WpisHistorii& w) { ASSERT_TRUE(DopiszWpisHistorii(f.sciezka(), w, blad)) << blad; }
  std::vector<std::string> nazwy() {
    std::vector<std::string> n;
    // Damaged stretches are listed as "?" so the tests can compare positions with names.
    for (const auto& w : CzytajHistorie(f.sciezka())) n.push_back(w.uszkodzony ? "?" : w.nazwa);
    return n;
  }
  std::string tekst(Korzen korzen, const std::string& klucz, const std::string& nazwa) {
    ObiektRejestru r(maszyna);
    r.ustawKorzen(korzen);
    // The key is opened without creating it.
    r.otworzKlucz(klucz, false);
    return r.czytajTekst(nazwa);
  }
  void ustawTekst(const std::string& klucz, const std::string& nazwa, const std::string& wartosc) {
    ObiektRejestru r(maszyna);
    r.otworzKlucz(klucz, true);
    r.zapiszTekst(nazwa, wartosc);
  }
};

TEST_F(Historia, ZapisOdczytIPrzywrocenieDoRejestru) {
  const auto zBlankami =
      rejestr("Moja nazwa", "Software\\Moja firma\\Ustawienia programu", "Nazwa wartosci", "stara wartosc");
  const auto pusta = rejestr("Pusta", "Software\\Pusty", "Opis", "");
  dopisz(zBlankami);
  dopisz(pusta);
  dopisz(usluga("Alerter", "Alerter", "4"));

  // Blanks stored as 0x85, an empty value as one 0x85, "*" after the key and value name.
  const std::string plik = f.czytaj("historia.dat");
  EXPECT_NE(plik.find("\r\nMoja\x85nazwa\r\nRejestr\r\nstara\x85wartosc\r\n2\r\n"
                      "Software\\Moja\x85"
                      "firma\\Ustawienia\x85programu*\r\nNazwa\x85wartosci*\r\n0\r\n"),
            std::string::npos);
  EXPECT_NE(plik.find("\r\nPusta\r\nRejestr\r\n\x85\r\n"), std::string::npos);
  EXPECT_NE(plik.find("services\\Alerter*\r\nStart\r\n1\r\n"), std::string::npos);
  // other.dat holds the record count as text.
  EXPECT_EQ(f.czytaj("other.dat"), "3");

  const auto wpisy = CzytajHistorie(f.sciezka());
  ASSERT_EQ(wpisy.size(), 3u);
  EXPECT_EQ(wpisy[0].nazwa, "Moja nazwa");
  EXPECT_EQ(wpisy[0].klucz, zBlankami.klucz);
  EXPECT_EQ(wpisy[0].nazwaWartosci, "Nazwa wartosci");
  EXPECT_EQ(wpisy[0].staraWartosc, "stara wartosc");
  EXPECT_EQ(wpisy[1].staraWartosc, "");
  // The time's 0x85 run is shown as two spaces, and a service's old Start value 4 is shown as
  // "Wyłącz".
  EXPECT_EQ(KomorkiHistorii(wpisy[2]),
            (std::vector<std::string>{wpisy[2].czas.substr(0, wpisy[2].czas.find('\x85')) + "  " +
                                          wpisy[2].czas.substr(wpisy[2].czas.rfind('\x85') + 1),
                                      "Alerter", kKategoriaUsluga, "Wyłącz"}));

  // Restoring writes the old values back into the machine's registry and drops the record.
  ustawTekst(zBlankami.klucz, zBlankami.nazwaWartosci, "nowa");
  ustawTekst(pusta.klucz, pusta.nazwaWartosci, "nowa");
  // Each restore takes the record at index 0 and removes it, so three calls restore all three
  // records in order.
  ASSERT_TRUE(PrzywrocWpisHistorii(f.sciezka(), maszyna, 0, blad)) << blad;
  ASSERT_TRUE(PrzywrocWpisHistorii(f.sciezka(), maszyna, 0, blad)) << blad;
  ASSERT_TRUE(PrzywrocWpisHistorii(f.sciezka(), maszyna, 0, blad)) << blad;
  EXPECT_EQ(tekst(Korzen::HKEY_CURRENT_USER, zBlankami.klucz, "Nazwa wartosci"), "stara wartosc");
  EXPECT_EQ(tekst(Korzen::HKEY_CURRENT_USER, pusta.klucz, "Opis"), "");
  ObiektRejestru r(maszyna);
  r.ustawKorzen(Korzen::HKEY_LOCAL_MACHINE);
  // The record stores "services" but the key is opened as "Services"; the emulated registry finds
  // it all the same.
  r.otworzKlucz("\\SYSTEM\\CurrentControlSet\\Services\\Alerter", false);
  EXPECT_EQ(r.czytajLiczbe("Start"), 4u);
  EXPECT_EQ(f.czytaj("historia.dat"), "");
  EXPECT_EQ(f.czytaj("other.dat"), "0");
}

TEST_F(Historia, UsuniecieTrzeciegoZPieciuISkasowanieWszystkich) {
  for (const char* n : {"a", "b", "c", "d", "e"}) dopisz(rejestr(n, "Software\\K", "V", "1"));
  // Index 2 of the five records is "c". Afterwards only indexes 0 to 3 exist, so index 4 fails and
  // leaves no temporary file.
  ASSERT_TRUE(UsunWpisHistorii(f.sciezka(), 2, blad)) << blad;
  EXPECT_EQ(nazwy(), (std::vector<std::string>{"a", "b", "d", "e"}));
  EXPECT_EQ(f.czytaj("other.dat"), "4");
  EXPECT_FALSE(UsunWpisHistorii(f.sciezka(), 4, blad));
  EXPECT_FALSE(f.istnieje("historiatemp.dat"));

  ASSERT_TRUE(SkasujHistorie(f.sciezka(), blad));
  EXPECT_EQ(f.czytaj("historia.dat"), "");
  EXPECT_EQ(f.czytaj("other.dat"), "0");
}

TEST_F(Historia, PolaNiedoZapisaniaSaOdrzucane) {
  dopisz(rejestr("pierwszy", "Software\\K", "V", "1"));
  const std::string przed = f.czytaj("historia.dat");
  // Each bad case starts from a valid record with one field changed.
  auto zle = [](auto zmien) {
    auto w = rejestr("n", "Software\\K", "V", "1");
    zmien(w);
    return w;
  };
  const struct {
    const char* opis;
    WpisHistorii wpis;
  } przypadki[] = {
      {"tab in the name", zle([](WpisHistorii& w) { w.nazwa = "a\tb"; })},
      {"CR in the old value", zle([](WpisHistorii& w) { w.staraWartosc = "a\rb"; })},
      {"LF in the key", zle([](WpisHistorii& w) { w.klucz = "Software\n2"; })},
      {"0x85 in the value name", zle([](WpisHistorii& w) {
         w.nazwaWartosci =
             "a\x85"
             "b";
       })},
      {"* in the key", zle([](WpisHistorii& w) { w.klucz = "Software\\a*b"; })},
      {"* in the value name", zle([](WpisHistorii& w) { w.nazwaWartosci = "a*"; })},
      {"one blank as the old value", zle([](WpisHistorii& w) { w.staraWartosc = " "; })},
      {"one blank as the value name", zle([](WpisHistorii& w) { w.nazwaWartosci = " "; })},
      {"root 4", zle([](WpisHistorii& w) { w.korzen = 4; })},
      {"type 2", zle([](WpisHistorii& w) { w.typ = 2; })},
      {"blank in the time stamp", zle([](WpisHistorii& w) { w.czas = "2010-03-10 9:05:07"; })},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.opis);
    blad.clear();
    EXPECT_FALSE(DopiszWpisHistorii(f.sciezka(), p.wpis, blad));
    EXPECT_FALSE(blad.empty());
    EXPECT_EQ(f.czytaj("historia.dat"), przed);
    // The count stays at 1 and the file is unchanged, so a refused record writes nothing at all.
    EXPECT_EQ(f.czytaj("other.dat"), "1");
  }
}

// The lines of `tekst`, each ended by CRLF.
std::string linieZKoncem(const std::string& tekst) {
  return tekst.size() >= 2 && tekst.compare(tekst.size() - 2, 2, "\r\n") == 0 ? tekst : tekst + "\r\n";
}

// A raw record as the file holds it: the time with two 0x85 bytes between date and hour, category
// Rejestr and old value x. The root and the type can be made invalid.
std::string rekord(const std::string& nazwa, const std::string& korzen = "2", const std::string& typ = "0") {
  return "2010-03-10\x85\x85"
         "9:05:07\r\n" +
         nazwa + "\r\nRejestr\r\nx\r\n" + korzen + "\r\nSoftware\\K*\r\nV*\r\n" + typ + "\r\n";
}

TEST_F(Historia, UszkodzoneWpisyNieNiszczaNastepnych) {
  std::string zepsuty = rekord("brak_linii");
  zepsuty.erase(zepsuty.find("Rejestr\r\n"), 9);  // a lost line
  // The records are damaged by root 7, type 5, a lost line, a stray line of junk and a trailing
  // line of two tokens. The good records a, b, c and d sit between them.
  f.zapisz("historia.dat", rekord("a") + rekord("zly_korzen", "7") + rekord("b") +
                               rekord("zly_typ", "0", "5") + zepsuty + rekord("c") +
                               "Odrobina\x85smieci\r\n" + rekord("d") + "dwa tokeny\r\n");
  f.zapisz("other.dat", "99");
  // Two damaged records in a row make one damaged stretch.
  EXPECT_EQ(nazwy(), (std::vector<std::string>{"a", "?", "b", "?", "c", "?", "d", "?"}));
  // Damaged stretches count as records, so the count is 8 and not 4.
  EXPECT_EQ(LiczbaWpisowHistorii(f.sciezka()), 8);
  const auto wpisy = CzytajHistorie(f.sciezka());
  EXPECT_EQ(KomorkiHistorii(wpisy[1])[1], "Uszkodzony wpis historii");

  // Never restored; removing one keeps the rest as stored.
  const std::string przed = f.czytaj("historia.dat");
  // Index 1 is damaged, so it is not restored and nothing changes; removing it is allowed and
  // brings the count to 7.
  EXPECT_FALSE(PrzywrocWpisHistorii(f.sciezka(), maszyna, 1, blad));
  EXPECT_EQ(f.czytaj("historia.dat"), przed);
  ASSERT_TRUE(UsunWpisHistorii(f.sciezka(), 1, blad));
  EXPECT_EQ(nazwy(), (std::vector<std::string>{"a", "b", "?", "c", "?", "d", "?"}));
  EXPECT_EQ(f.czytaj("other.dat"), "7");
  // A new record after a file that lacks its last line end still starts on a line of its own.
  f.zapisz("historia.dat", rekord("a").substr(0, rekord("a").size() - 2));
  dopisz(rejestr("b", "Software\\K", "V", "1"));
  EXPECT_EQ(nazwy(), (std::vector<std::string>{"a", "b"}));
}

// In each case a cut tail follows a good record. Before appending, the tail is moved into
// kPlikUszkodzonejHistorii, ended with CRLF, so the new record does not merge into it and the
// count becomes 2.
TEST_F(Historia, UcietyKoniecJestOdkladanyPrzedDopisaniem) {
  // A record cut after its key line; the next record's name and category would complete it.
  const std::string ucinek =
      "2010-03-10\x85\x85"
      "9:05:08\r\nB\r\nRejestr\r\nx\r\n2\r\nSoftware\\K*\r\n";
  for (const std::string& koniec : {ucinek, ucinek + "V", std::string("Rej")}) {
    SCOPED_TRACE(koniec);
    f.zapisz("historia.dat", rekord("a") + koniec);
    usunPlik(f / kPlikUszkodzonejHistorii);
    const auto nowy = rejestr("1", "Software\\K", "V", "5", 1);
    dopisz(nowy);
    EXPECT_EQ(nazwy(), (std::vector<std::string>{"a", "1"}));
    const auto wpisy = CzytajHistorie(f.sciezka());
    EXPECT_EQ(wpisy[1].czas, nowy.czas);
    EXPECT_EQ(wpisy[1].nazwaWartosci, "V");
    EXPECT_EQ(f.czytaj("other.dat"), "2");
    EXPECT_EQ(f.czytaj(kPlikUszkodzonejHistorii), linieZKoncem(koniec));
  }
}

TEST_F(Historia, NieudanePrzywrocenieZostawiaWpis) {
  // Type 1 with "abc" is not a number, and the second record names a key that does not exist.
  dopisz(rejestr("nie liczba", "Software\\K", "V", "abc", 1));
  dopisz(rejestr("brak klucza", "Software\\Nie ma takiego", "V", "1"));
  auto hklm = rejestr("HKLM bez praw", "SOFTWARE\\Velkord", "V", "1");
  hklm.korzen = 3;
  dopisz(hklm);
  ustawTekst("Software\\K", "V", "2");
  // A second machine that is passed to the third restore, which fails; only the first machine gets
  // the key created.
  const auto bezPraw = Maszyna::utworz(f / "machine2", {"5.1", false});
  {
    ObiektRejestru r(maszyna);
    r.ustawKorzen(Korzen::HKEY_LOCAL_MACHINE);
    r.otworzKlucz("SOFTWARE\\Velkord", true);
  }
  const std::string przed = f.czytaj("historia.dat");
  for (int k = 0; k < 2; ++k) {
    blad.clear();
    EXPECT_FALSE(PrzywrocWpisHistorii(f.sciezka(), maszyna, k, blad));
    EXPECT_FALSE(blad.empty());
  }
  EXPECT_FALSE(PrzywrocWpisHistorii(f.sciezka(), bezPraw, 2, blad));
  // No failed restore removes its record or changes the count, and the value written before, "2",
  // is still in place.
  EXPECT_EQ(f.czytaj("historia.dat"), przed);
  EXPECT_EQ(f.czytaj("other.dat"), "3");
  EXPECT_EQ(tekst(Korzen::HKEY_CURRENT_USER, "Software\\K", "V"), "2");
}

}  // namespace
