/*
 * Checks the registry tweaks: item lists from the "Rejestr" knowledge table, showing an item on a
 * simulated machine, which buttons are active, and what applying or restoring the default writes
 * and records. The fixture inserts six rows, and each case builds a machine with maszyna().
 * PokazElementRejestru then fills an ElementRejestru that ZatwierdzElementRejestru and
 * DomyslnyElementRejestru take as their input, so an item must be shown before it can be applied
 * or reset. OpcjeBezpieczenstwa has three fields. In the cases shown, 0 in the first means no
 * history record, 1 in the second means asking first and 2 means no applying, and the third allows
 * level-2 items. Dialog answers are queued in dialogi.odpowiedzi and the shown texts are read
 * back.
 */
#include "app/tools/RejestrTweaki.h"

#include "Srodowisko.h"

namespace {

using namespace narzedzia;
using test::kCzas;
namespace pm = platform::machine;

const std::string kKlucz = "Software\\Test Klucz\\Zakładka";

// The last four columns hold a default for each Windows version, indexed 0 to 3 by wersja. "-"
// hides the item on that version, and "^" marks a default that is not known. The two identical
// "Podwójny" rows make a name lookup ambiguous.
class RejestrTest : public test::Srodowisko {
 protected:
  RejestrTest() {
    wstaw(
        "Rejestr",
        {
            //  name, category, level, HKCU, HKLM, key, value, kind, field, description, XP, 2000, Vista, 7
            {"Tekst", "Pulpit", "0", "1", "0", kKlucz, "Nazwa wartości", "0", "0", "Opis tekstu", "dom", "-",
             "^", "x"},
            {"Liczba", "Sieć", "1", "1", "0", kKlucz, "Liczba", "1", "0", "Opis liczby", "5", "5", "5", "5"},
            {"Wybór", "Pulpit", "2", "0", "1", "SOFTWARE\\Velkord", "Flaga", "1", "1", "Opis wyboru", "1",
             "0", "1", "1"},
            {"O'Brien", "Kat'x", "0", "1", "0", kKlucz, "Ob", "0", "0", "Apostrof", "a", "a", "a", "a"},
            {"Podwójny", "Sieć", "0", "1", "0", kKlucz, "P", "0", "0", "", "1", "1", "1", "1"},
            {"Podwójny", "Sieć", "0", "1", "0", kKlucz, "P", "0", "0", "", "1", "1", "1", "1"},
        });
  }

  ElementRejestru pokaz(const std::string& nazwa, int wersja = 0, OpcjeBezpieczenstwa o = {}) {
    // wersja 0 selects the XP column. A wersja past the last column, such as 99, leaves the item
    // with no default.
    return PokazElementRejestru(baza, *m, wersja, o, nazwa);
  }

  std::optional<pm::WartoscRejestru> wartosc(pm::Korzen k, const std::string& klucz,
                                             const std::string& nazwa) {
    return m->rejestr().wartosc(k, klucz, nazwa);
  }
};

TEST_F(RejestrTest, KategorieWKolejnosciPierwszegoWystapieniaIElementyTegoWindows) {
  maszyna();
  // Categories are listed in the order they first appear in the table, each once.
  EXPECT_EQ(KategorieRejestru(baza), (std::vector<std::string>{"Pulpit", "Sieć", "Kat'x"}));
  struct Przypadek {
    int indeks;
    std::string kategoria;
    int wersja;
    std::vector<std::string> nazwy;
  } przypadki[] = {
      {1, "Pulpit", 0, {"Tekst", "Wybór"}},
      {1, "Pulpit", 1, {"Wybór"}},  // "-" on Windows 2000
      {0, "", 99, {"Tekst", "Liczba", "Wybór", "O'Brien", "Podwójny", "Podwójny"}},
      {1, "Kat'x", 0, {"O'Brien"}},
      {1, "x' OR '1'='1", 0, {}},
      {1, "Pulpit' OR Kategoria<>'", 0, {}},
  };
  for (const auto& p : przypadki)
    EXPECT_EQ(ElementyRejestru(baza, p.indeks, p.kategoria, p.wersja), p.nazwy)
        << p.kategoria << " " << p.wersja;
}

TEST_F(RejestrTest, PokazanieElementuTworzyKluczICzytaWartosc) {
  maszyna();
  m->rejestr().ustaw(pm::Korzen::HKEY_CURRENT_USER, kKlucz,
                     pm::WartoscRejestru::tekst("Nazwa wartości", "stara"));
  const auto e = pokaz("Tekst");
  EXPECT_TRUE(e.znaleziony);
  // The "HKCU\" prefix comes from the row's HKCU column being 1.
  EXPECT_EQ(e.kluczTekst, "HKCU\\" + kKlucz);
  EXPECT_EQ(e.nazwaWartosci, "Nazwa wartości");
  EXPECT_EQ(e.staraWartosc, "stara");
  EXPECT_EQ(e.edytor, Edytor::Tekst);
  // This level-0 item gets the green icon, while the level-2 item below gets Czerwona1.
  EXPECT_EQ(e.ikona, Ikona::Zielona);
  EXPECT_TRUE(e.zatwierdzAktywny && e.domyslneAktywny);
  EXPECT_EQ(e.domyslna, "dom");
  // The description, a blank line, then a line naming whose settings the item changes.
  EXPECT_EQ(e.opis, (std::vector<std::string>{"Opis tekstu", "",
                                              "Ustawienie dotyczy aktualnie zalogowanego użytkownika."}));

  // HKLM item, missing key: created; the unreadable value gets the Windows default.
  const auto w = pokaz("Wybór", 0, {1, 1, 1});
  // Showing an HKLM item creates its missing key and writes the XP default, 1, as the missing
  // value.
  EXPECT_TRUE(m->rejestr().istnieje(pm::Korzen::HKEY_LOCAL_MACHINE, "SOFTWARE\\Velkord"));
  EXPECT_EQ(wartosc(pm::Korzen::HKEY_LOCAL_MACHINE, "SOFTWARE\\Velkord", "Flaga")->jakoLiczba(), 1u);
  EXPECT_EQ(w.staraWartosc, "1");
  EXPECT_EQ(w.kluczTekst, "HKLM\\SOFTWARE\\Velkord");
  EXPECT_EQ(w.edytor, Edytor::Wybor);
  EXPECT_EQ(w.ikona, Ikona::Czerwona1);
  EXPECT_EQ(w.opis.back(), "Ustawienie dotyczy wszystkich użytkowników.");
}

// "^" is a default the knowledge base cannot know: showing the item never writes it, even
// over a value it cannot read.
TEST_F(RejestrTest, PokazanieNigdyNieZapisujeDomyslnejKtorejNieMozeZnac) {
  maszyna();
  // The Tekst item expects text, but the stored value is a number, so it cannot be read.
  m->rejestr().ustaw(pm::Korzen::HKEY_CURRENT_USER, kKlucz, pm::WartoscRejestru::liczba("Nazwa wartości", 7));
  const auto e = pokaz("Tekst", 2);
  // On Vista the default is "^", so nothing is written and the old value stays empty. The number 7
  // is left as it was.
  EXPECT_EQ(e.staraWartosc, "");
  EXPECT_TRUE(e.zatwierdzAktywny);
  EXPECT_FALSE(e.domyslneAktywny);
  EXPECT_EQ(wartosc(pm::Korzen::HKEY_CURRENT_USER, kKlucz, "Nazwa wartości")->jakoLiczba(), 7u);
}

TEST_F(RejestrTest, PrzyciskiWedlugPoziomuDomyslnejIPraw) {
  maszyna();
  struct Przypadek {
    std::string nazwa;
    int wersja;
    int zaawansowane;
    bool zatwierdz, domyslne;
  } przypadki[] = {
      {"Wybór", 0, 0, false, false},  // level 2 without "Zaawansowane"
      {"Wybór", 0, 1, true, true},
      {"Tekst", 2, 0, true, false},   // "^" default on Vista
      {"Tekst", 99, 0, true, false},  // no default column
  };
  for (const auto& p : przypadki) {
    const auto e = pokaz(p.nazwa, p.wersja, {1, 1, p.zaawansowane});
    EXPECT_EQ(e.zatwierdzAktywny, p.zatwierdz) << p.nazwa << p.wersja;
    EXPECT_EQ(e.domyslneAktywny, p.domyslne) << p.nazwa << p.wersja;
  }
  // With no default column, domyslna holds no value.
  EXPECT_FALSE(pokaz("Tekst", 99).domyslna);

  // Without rights the HKLM key can neither be opened nor created. The item is still found, but
  // both buttons are off and the old value is empty.
  maszyna("5.1", false);  // no rights: HKLM can be neither opened nor created, and nothing throws
  const auto e = pokaz("Wybór", 0, {1, 1, 1});
  EXPECT_TRUE(e.znaleziony);
  EXPECT_FALSE(e.zatwierdzAktywny || e.domyslneAktywny);
  EXPECT_EQ(e.staraWartosc, "");
  EXPECT_FALSE(m->rejestr().istnieje(pm::Korzen::HKEY_LOCAL_MACHINE, "SOFTWARE\\Velkord"));
}

TEST_F(RejestrTest, NazwyZnajdujaTylkoSwojWiersz) {
  maszyna();
  struct Przypadek {
    std::optional<std::string> nazwa;
    bool znaleziony;
    std::vector<std::string> opis;
  } przypadki[] = {
      {"O'Brien", true, {"Apostrof", "", "Ustawienie dotyczy aktualnie zalogowanego użytkownika."}},
      {"x' OR '1'='1", false, {"BRAK WYNIKÓW"}},
      {"Tekst' OR Nazwa='Liczba", false, {"BRAK WYNIKÓW"}},
      {"Podwójny", false, {"ZNALEZIONO 2 WYNIKÓW"}},
      {std::nullopt, false, {}},
  };
  for (const auto& p : przypadki) {
    auto e = PokazElementRejestru(baza, *m, 0, {}, p.nazwa);
    EXPECT_EQ(e.znaleziony, p.znaleziony) << p.nazwa.value_or("(none)");
    EXPECT_EQ(e.opis, p.opis);
    if (!p.znaleziony) {  // the previous item is forgotten: apply and default do nothing
      // Even with permissive options, both actions report Nieaktywne after a failed lookup, so
      // nothing is written from the item shown before it.
      EXPECT_EQ(ZatwierdzElementRejestru(*m, e, "1", {1, 0, 1}, zegar).wynik, Zatwierdzenie::Nieaktywne);
      EXPECT_EQ(DomyslnyElementRejestru(*m, e, Edytor::Tekst, "", {1, 0, 1}, zegar).wynik,
                Zatwierdzenie::Nieaktywne);
    }
  }
  // No lookup, failed or not, opens a dialog.
  EXPECT_TRUE(dialogi.pokazane.empty());
}

TEST_F(RejestrTest, ZatwierdzenieZapisujePytaOstrzegaIZapisujeWHistorii) {
  struct Przypadek {
    std::string nazwa;
    std::string nowa;
    OpcjeBezpieczenstwa opcje;
    std::deque<bool> odpowiedzi;
    Zatwierdzenie wynik;
    std::vector<std::string> teksty;
    std::string stara;  // the old value kept afterwards
    bool wpis;
  } przypadki[] = {
      {"Tekst", "nowa wartość", {1, 0, 0}, {}, Zatwierdzenie::Zapisano, {}, "nowa wartość", true},
      {"Liczba",
       "12",
       {1, 1, 0},
       {true},
       Zatwierdzenie::Zapisano,
       {"Czy chcesz wprowadzić zmiany ?"},
       "12",
       true},
      {"Liczba", "12", {0, 0, 0}, {}, Zatwierdzenie::Zapisano, {}, "12", false},
      {"Liczba",
       "dwanaście",
       {1, 0, 0},
       {},
       Zatwierdzenie::Blad,
       {"Nieprawidłowy format danych!"},
       "7",
       false},
      {"Liczba",
       "1x",
       {1, 1, 0},
       {true},
       Zatwierdzenie::Blad,
       {"Czy chcesz wprowadzić zmiany ?", "Nieprawidłowy format danych !"},
       "7",
       false},
      {"Liczba",
       "12",
       {1, 1, 0},
       {false},
       Zatwierdzenie::Odmowa,
       {"Czy chcesz wprowadzić zmiany ?"},
       "9",
       false},
      {"Liczba", "12", {1, 2, 0}, {}, Zatwierdzenie::Nieaktywne, {}, "7", false},
  };
  for (const auto& p : przypadki) {
    maszyna();
    auto& r = m->rejestr();
    r.ustaw(pm::Korzen::HKEY_CURRENT_USER, kKlucz, pm::WartoscRejestru::tekst("Nazwa wartości", ""));
    r.ustaw(pm::Korzen::HKEY_CURRENT_USER, kKlucz, pm::WartoscRejestru::liczba("Liczba", 7));
    // The item is shown while Liczba is 7. The next write changes it to 9 behind the shown item,
    // so the cases reveal which paths read the registry again.
    auto e = pokaz(p.nazwa);
    r.ustaw(pm::Korzen::HKEY_CURRENT_USER, kKlucz,
            pm::WartoscRejestru::liczba("Liczba", 9));  // changed behind
    // The history must record the value seen when the item was shown, here 7 or an empty text, not
    // the 9 written afterwards.
    const std::string przed = e.staraWartosc;
    dialogi.pokazane.clear();
    dialogi.odpowiedzi = p.odpowiedzi;

    const auto w = ZatwierdzElementRejestru(*m, e, p.nowa, p.opcje, zegar);
    SCOPED_TRACE(p.nazwa + " " + p.nowa);
    EXPECT_EQ(w.wynik, p.wynik);
    // The two format messages differ: the one given after the confirmation has a space before "!".
    EXPECT_EQ(dialogi.teksty(), p.teksty);
    EXPECT_EQ(e.staraWartosc, p.stara);
    if (p.wynik == Zatwierdzenie::Odmowa) {
      EXPECT_EQ(w.doEdytora, "9");
    }
    const auto zapisana = wartosc(pm::Korzen::HKEY_CURRENT_USER, kKlucz, e.nazwaWartosci);
    if (p.wynik == Zatwierdzenie::Zapisano) {
      // Numeric items (typ 1) are compared through their decimal text, so "12" matches the stored
      // 12.
      EXPECT_EQ(e.typ == 1 ? std::to_string(zapisana->jakoLiczba()) : zapisana->dane, p.nowa);
    }
    ASSERT_EQ(w.wpisy.size(), p.wpis ? 1u : 0u);
    if (p.wpis) {
      const WpisHistorii& h = w.wpisy[0];
      EXPECT_EQ(h.czas, kCzas);
      EXPECT_EQ(h.nazwa, p.nazwa);
      EXPECT_EQ(h.kategoria, "Rejestr");
      EXPECT_EQ(h.staraWartosc, przed);  // blanks and empty values as they are
      // Root code 2 is HKEY_CURRENT_USER here, and 3 is HKEY_LOCAL_MACHINE in the next test.
      EXPECT_EQ(h.korzen, 2);
      EXPECT_EQ(h.klucz, kKlucz);
      EXPECT_EQ(h.nazwaWartosci, e.nazwaWartosci);
      EXPECT_EQ(h.typ, e.typ);
    }
  }
}

TEST_F(RejestrTest, DomyslnaTrafiaDoWidocznegoEdytoraIJestZatwierdzana) {
  maszyna();
  auto e = pokaz("Tekst");
  // The text in the visible editor, "cokolwiek", is ignored. The default "dom" is written, sent
  // back to the editor and saved like an applied value.
  auto w = DomyslnyElementRejestru(*m, e, Edytor::Tekst, "cokolwiek", {1, 0, 0}, zegar);
  EXPECT_EQ(w.wynik, Zatwierdzenie::Zapisano);
  EXPECT_EQ(w.doEdytora, "dom");
  EXPECT_EQ(wartosc(pm::Korzen::HKEY_CURRENT_USER, kKlucz, "Nazwa wartości")->dane, "dom");

  auto wybor = pokaz("Wybór", 1, {1, 0, 1});  // Windows 2000 default "0"
  // Shown with Windows 2000, the missing value was written as that column's default, "0".
  ASSERT_EQ(wybor.staraWartosc, "0");
  m->rejestr().ustaw(pm::Korzen::HKEY_LOCAL_MACHINE, "SOFTWARE\\Velkord",
                     pm::WartoscRejestru::liczba("Flaga", 1));
  w = DomyslnyElementRejestru(*m, wybor, Edytor::Wybor, "1", {1, 0, 1}, zegar);
  EXPECT_EQ(w.doEdytora, "0");
  EXPECT_EQ(wartosc(pm::Korzen::HKEY_LOCAL_MACHINE, "SOFTWARE\\Velkord", "Flaga")->jakoLiczba(), 0u);
  ASSERT_EQ(w.wpisy.size(), 1u);
  EXPECT_EQ(w.wpisy[0].korzen, 3);
  // The record keeps the old value seen at show time, "0", not the 1 written after it.
  EXPECT_EQ(w.wpisy[0].staraWartosc, "0");

  auto vista = pokaz("Tekst", 2);  // "^": the default is not offered
  // A "^" default is never offered, so restoring it does nothing.
  EXPECT_EQ(DomyslnyElementRejestru(*m, vista, Edytor::Tekst, "", {1, 0, 0}, zegar).wynik,
            Zatwierdzenie::Nieaktywne);
}

}  // namespace
