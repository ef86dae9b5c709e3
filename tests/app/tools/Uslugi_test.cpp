/*
 * Tests the services page: listing installed services, showing one joined with its knowledge-base
 * row, changing its start type, the default button, starting and stopping, and switching the
 * description source. The fixture seeds six rows and six installed services on a fresh machine.
 * Each test reaches PokazUsluge through pokaz, which defaults to version 0, empty options, the
 * services page and the database description. The stan that pokaz returns is then passed to
 * ZmienStartUslugi, DomyslnyStartUslugi and UruchomLubZatrzymajUsluge, which read and update it.
 */
#include "app/tools/Uslugi.h"

#include <algorithm>

#include "Srodowisko.h"

namespace {

using namespace narzedzia;
using test::kCzas;
namespace pm = platform::machine;

bool zawiera(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

class UslugiTest : public test::Srodowisko {
 protected:
  UslugiTest() {
    // Rows cover a plain match, a level-3 protected service, two rows for one key whose names
    // differ only in A-Z case, and a name whose installed spelling differs by a Polish capital.
    // One row has no installed service at all, and one has "-" in its 2000 column.
    wstaw("Uslugi", {
                        // name, category, level, key, description, XP, 2000, Vista, 7
                        {"Usługa Testowa", "System", "1", "VkTest", "Opis z bazy", "2", "-", "4", "3"},
                        {"Usługa Chroniona", "System", "3", "VkChron", "Chroniona", "2", "2", "2", "2"},
                        {"Usługa Zdwojona", "System", "0", "VkDwa", "", "3", "3", "3", "3"},
                        {"usługa zdwojona", "System", "0", "VkDwa", "", "3", "3", "3", "3"},
                        {"Łącze", "System", "0", "VkLacze", "", "3", "3", "3", "3"},
                        {"Nie ma jej", "System", "0", "VkBrak", "", "3", "3", "3", "3"},
                    });
    maszyna();
    usluga("VkTest", "usługa TESTOWA");  // A-Z differ only
    usluga("VkChron", "Usługa Chroniona");
    usluga("VkDwa", "Usługa Zdwojona");
    usluga("VkLacze", "łącze");  // a Polish capital does not fold
    usluga("VkObca", "Obca");    // not in the knowledge base
    usluga("VkBezStartu", "Bez startu", std::nullopt);
  }

  // wersja picks the default column: 0 is XP and 1 is 2000, as the VkTest row's "2" and "-" show
  // in the tests below.
  PokazanaUsluga pokaz(const std::string& nazwa, OpcjeBezpieczenstwa o = {}, int wersja = 0,
                       StronaUslugi s = StronaUslugi::Uslugi, bool oryginalny = false) {
    return PokazUsluge(baza, *m, wersja, o, s, nazwa, oryginalny);
  }
};

// Only services whose key opens are listed. A key without a Start value is left out, a protected
// key is left out, and a machine without administrator rights lists nothing.
TEST_F(UslugiTest, ListaUslugKtorychKluczOtwieraSiePelnymDostepem) {
  const auto lista = ListaUslug(*m);
  EXPECT_TRUE(zawiera(lista, "usługa TESTOWA"));
  EXPECT_TRUE(zawiera(lista, "Obca"));
  EXPECT_FALSE(zawiera(lista, "Bez startu"));
  chron("VkObca");
  EXPECT_FALSE(zawiera(ListaUslug(*m), "Obca"));
  maszyna("5.1", false);
  EXPECT_TRUE(ListaUslug(*m).empty());
}

// Six rows but only five distinct keys, because VkDwa appears twice.
TEST_F(UslugiTest, LiczyRozneNazwyKluczy) { EXPECT_EQ(PoliczUslugiWBazie(baza), 5); }

// The installed name "usługa TESTOWA" matches the row because A-Z case is folded. staryStart "3"
// comes from the registry and domyslnyStart 2 from the XP column. indeksStartu is start minus 2,
// so Start 3 gives index 1.
TEST_F(UslugiTest, PokazujeUslugePolaczonaZJejWierszem) {
  const auto p = pokaz("usługa TESTOWA");
  EXPECT_TRUE(p.stan.wybrana);
  EXPECT_EQ(p.stan.klucz, "\\SYSTEM\\CurrentControlSet\\services\\VkTest");
  EXPECT_EQ(p.stan.nazwaKlucza, "VkTest");
  EXPECT_EQ(p.stan.staryStart, "3");
  EXPECT_EQ(p.stan.domyslnyStart, 2);
  EXPECT_TRUE(p.stan.zatwierdzAktywny && p.stan.domyslneAktywny);
  EXPECT_EQ(p.indeksStartu, 1);
  EXPECT_EQ(p.opis, std::vector<std::string>{"Opis z bazy"});
  EXPECT_FALSE(p.brakOpisu);
  EXPECT_EQ(p.sciezka, "C:\\VkTest.exe");
  // The displayed key text uses its own casing, which differs from stan.klucz.
  EXPECT_EQ(p.kluczTekst, "HKEY_LOCAL_MACHINE\\system\\currentcontrolSet\\services\\VkTest");
  EXPECT_EQ(p.stanTekst, "Zatrzymana");
  EXPECT_EQ(p.przycisk, PrzyciskStartu::Uruchom);
  EXPECT_EQ(p.ikona, Ikona::Zolta);

  // With oryginalny set, the services page takes the description from the registry, but the
  // wizards page still shows the database text.
  EXPECT_EQ(pokaz("usługa TESTOWA", {}, 0, StronaUslugi::Uslugi, true).opis,
            std::vector<std::string>{"Opis VkTest"});
  EXPECT_EQ(pokaz("usługa TESTOWA", {}, 0, StronaUslugi::Kreatory, true).opis,
            std::vector<std::string>{"Opis z bazy"});
  EXPECT_FALSE(pokaz("usługa TESTOWA", {}, 1).stan.domyslneAktywny);  // "-" on Windows 2000
}

TEST_F(UslugiTest, PrzyciskiWedlugPoziomuWierszaIZgodnosci) {
  struct Przypadek {
    std::string nazwa;
    int zaawansowane;
    bool oryginalny;
    bool wybrana, zatwierdz, domyslne, brakOpisu;
    Ikona ikona;
    std::vector<std::string> opis;
  } przypadki[] = {
      {"Usługa Chroniona", 1, false, true, false, true, false, Ikona::Czerwona2, {"Chroniona"}},
      {"Obca", 0, false, true, false, false, true, Ikona::Brak, {}},
      {"Obca", 1, false, true, true, false, true, Ikona::Brak, {}},
      {"Obca", 1, true, true, true, false, false, Ikona::Brak, {"Opis VkObca"}},
      {"łącze", 1, false, true, true, false, true, Ikona::Brak, {}},
      // forgotten: several rows, no installed service, a hostile name
      {"Usługa Zdwojona", 1, false, false, false, false, false, Ikona::Brak, {"ZNALEZIONO 2 WYNIKÓW"}},
      {"Nie ma jej", 1, false, false, false, false, false, Ikona::Zielona, {}},
      {"x' OR '1'='1", 1, false, false, false, false, true, Ikona::Brak, {}},
  };
  for (const auto& p : przypadki) {
    // Options are {1, 0, zaawansowane}. With zaawansowane 0, Obca cannot be committed, while 1
    // allows it. The protected level-3 row stays uncommittable either way.
    const auto u = pokaz(p.nazwa, {1, 0, p.zaawansowane}, 0, StronaUslugi::Uslugi, p.oryginalny);
    SCOPED_TRACE(p.nazwa);
    EXPECT_EQ(u.stan.wybrana, p.wybrana);
    EXPECT_EQ(u.stan.zatwierdzAktywny, p.zatwierdz);
    EXPECT_EQ(u.stan.domyslneAktywny, p.domyslne);
    EXPECT_EQ(u.brakOpisu, p.brakOpisu);
    EXPECT_EQ(u.ikona, p.ikona);
    EXPECT_EQ(u.opis, p.opis);
    auto stan = u.stan;
    // For a service that is not selected, changing the start type and starting both do nothing.
    if (!p.wybrana) {
      EXPECT_EQ(ZmienStartUslugi(*m, stan, 2, {1, 0, 1}, zegar).wynik, ZmianaUslugi::Nieaktywne);
      EXPECT_EQ(UruchomLubZatrzymajUsluge(*m, stan, kHintUruchom).wynik, SterowanieUslugi::Nic);
    }
  }
  EXPECT_EQ(BrakOpisuUslugi().front(), "Brak opisu usługi w bazie danych programu Velkord.");
  // VkDwa's Start is still 3, so the refused calls on it wrote nothing.
  EXPECT_EQ(start("VkDwa"), 3u);
}

// Index maps to start as 0 to 2 and 2 to 4, and -1 is invalid. A second option of 1 asks for
// confirmation first. A refusal puts the index back to 2, matching the registry's 4.
TEST_F(UslugiTest, ZmianaTypuUruchomienia) {
  struct Przypadek {
    int indeks;
    OpcjeBezpieczenstwa opcje;
    std::deque<bool> odpowiedzi;
    bool chroniona;
    ZmianaUslugi wynik;
    std::vector<std::string> teksty;
    std::uint32_t start;
    std::string stary;
  } przypadki[] = {
      {2, {1, 0, 0}, {}, false, ZmianaUslugi::Zapisano, {}, 4, "4"},
      {0, {1, 1, 0}, {true}, false, ZmianaUslugi::Zapisano, {"Czy chcesz wprowadzić zmiany ?"}, 2, "2"},
      {0, {1, 1, 0}, {false}, false, ZmianaUslugi::Odmowa, {"Czy chcesz wprowadzić zmiany ?"}, 4, "4"},
      {-1, {1, 0, 0}, {}, false, ZmianaUslugi::Blad, {"Nieprawidłowy format danych!"}, 4, "3"},
      {0, {1, 0, 0}, {}, true, ZmianaUslugi::Blad, {"Nieprawidłowy format danych!"}, 4, "3"},
      {0,
       {1, 1, 0},
       {true},
       true,
       ZmianaUslugi::Blad,
       {"Czy chcesz wprowadzić zmiany ?",
        "Usługa jest chroniona przed zmianami ! Prawdopodobnie jest to zabezpieczenie antywirusowe."},
       4,
       "3"},
  };
  for (const auto& p : przypadki) {
    maszyna();
    usluga("VkTest", "Usługa Testowa");
    auto u = pokaz("Usługa Testowa");
    m->rejestr().ustaw(pm::Korzen::HKEY_LOCAL_MACHINE, std::string(pm::kKluczUslug) + "\\VkTest",
                       pm::WartoscRejestru::liczba("Start", 4));  // changed behind
    if (p.chroniona) chron("VkTest");
    dialogi.pokazane.clear();
    dialogi.odpowiedzi = p.odpowiedzi;
    const auto w = ZmienStartUslugi(*m, u.stan, p.indeks, p.opcje, zegar);
    SCOPED_TRACE(p.indeks);
    EXPECT_EQ(w.wynik, p.wynik);
    EXPECT_EQ(dialogi.teksty(), p.teksty);
    EXPECT_EQ(start("VkTest"), p.start);
    EXPECT_EQ(u.stan.staryStart, p.stary);
    if (p.wynik == ZmianaUslugi::Odmowa) {
      EXPECT_EQ(w.indeksStartu, 2);
    }
    // Only Zapisano writes a history entry, exactly one. It records the value as shown, not the 4
    // in the registry at the time of the write, with root 3 and type 1.
    ASSERT_EQ(w.wpisy.size(), p.wynik == ZmianaUslugi::Zapisano ? 1u : 0u);
    if (!w.wpisy.empty()) {
      const auto& h = w.wpisy[0];
      EXPECT_EQ(h.czas, kCzas);
      EXPECT_EQ(h.nazwa, "Usługa Testowa");
      EXPECT_EQ(h.kategoria, "Usługa");
      EXPECT_EQ(h.staraWartosc, "3");  // as shown
      EXPECT_EQ(h.korzen, 3);
      EXPECT_EQ(h.klucz, "\\SYSTEM\\CurrentControlSet\\services\\VkTest");
      EXPECT_EQ(h.nazwaWartosci, "Start");
      EXPECT_EQ(h.typ, 1);
    }
  }
  // m is now the last case's machine, where VkTest is protected. The default therefore fails, yet
  // indeks is still set to 0, because the XP default 2 minus 2 is 0.
  auto u = pokaz("Usługa Testowa");
  int indeks = -1;
  EXPECT_EQ(DomyslnyStartUslugi(*m, u.stan, {0, 0, 0}, zegar, indeks).wynik,
            ZmianaUslugi::Blad);  // protected
  EXPECT_EQ(indeks, 0);
}

TEST_F(UslugiTest, UruchomIZatrzymajCzekajaPrzezStanyPosrednie) {
  auto u = pokaz("usługa TESTOWA");
  // The zero-millisecond argument keeps the wait loop from sleeping while the service passes
  // through its pending states.
  auto w = UruchomLubZatrzymajUsluge(*m, u.stan, kHintUruchom, {10, std::chrono::milliseconds(0)});
  EXPECT_EQ(w.wynik, SterowanieUslugi::Gotowe);
  EXPECT_EQ(w.stanTekst, "Uruchomiona");
  EXPECT_EQ(w.przycisk, PrzyciskStartu::Zatrzymaj);
  EXPECT_EQ(pokaz("usługa TESTOWA").przycisk, PrzyciskStartu::Zatrzymaj);
  // A refused start changes nothing.
  EXPECT_EQ(UruchomLubZatrzymajUsluge(*m, u.stan, kHintUruchom).wynik, SterowanieUslugi::Nic);

  w = UruchomLubZatrzymajUsluge(*m, u.stan, kHintZatrzymaj, {10, std::chrono::milliseconds(0)});
  EXPECT_EQ(w.stanTekst, "Zatrzymana");
  EXPECT_EQ(w.przycisk, PrzyciskStartu::Uruchom);

  m->stanUslug().dla("VkTest").odpytaniaStartu = 1000;
  // A thousand start polls against a limit of 3 time the start out. The pending state stays, the
  // button is left unchanged, and exactly one timeout dialog is shown.
  w = UruchomLubZatrzymajUsluge(*m, u.stan, kHintUruchom, {3, std::chrono::milliseconds(0)});
  EXPECT_EQ(w.wynik, SterowanieUslugi::PrzekroczonyCzas);
  EXPECT_EQ(w.stanTekst, "W trakcie uruchamiania");
  EXPECT_EQ(w.przycisk, PrzyciskStartu::BezZmian);
  EXPECT_EQ(dialogi.teksty(), std::vector<std::string>{std::string(kKomunikatCzasUslugi)});

  maszyna("5.1", false);  // without rights the service does not open
  usluga("VkTest", "Usługa Testowa");
  // Advanced options still let the page select the service, but control does nothing.
  auto bezPraw = pokaz("Usługa Testowa", {1, 0, 1});
  EXPECT_EQ(UruchomLubZatrzymajUsluge(*m, bezPraw.stan, kHintUruchom).wynik, SterowanieUslugi::Nic);
}

TEST_F(UslugiTest, PrzelaczanieOpisu) {
  std::string hint;
  // The toggle returns the new state and sets the hint for the other source.
  EXPECT_TRUE(PrzelaczOpisUslugi(false, hint));
  EXPECT_EQ(hint, kHintOpisBazy);
  EXPECT_FALSE(PrzelaczOpisUslugi(true, hint));
  EXPECT_EQ(hint, kHintOpisWindows);
}

}  // namespace
