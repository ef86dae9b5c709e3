// The three pages on the knowledge base built from data/kb and the XP template machine.
#include <gtest/gtest.h>

#include "app/core/ArchiwumBazy.h"
#include "app/core/Ustawienia.h"
#include "app/tools/Kreatory.h"
#include "app/tools/RejestrTweaki.h"
#include "app/tools/Uslugi.h"
#include "platform/dialogi/Dialogi.h"
#include "platform/machine/Maszyna.h"
#include "platform/text/Utf8.h"
#include "support/FolderRoboczy.h"

namespace {

using namespace narzedzia;

// Loads the real knowledge base from the prepared program folder with its settings file and checks
// it against a freshly built template machine. The recorded dialogs must stay empty to the end, so
// no step here may ask the user anything.
TEST(BazaPrawdziwa, ListyWypelnioneIKazdaZnanaUslugaRozpoznana) {
  test::FolderRoboczy folder;
  folder.przygotujProgram();
  std::string blad;
  auto wczytana = WczytajBazeDanych(folder.sciezka(), wczytajUstawienia(folder / "ustawienia.ini"), blad);
  ASSERT_TRUE(wczytana) << blad;
  Database& baza = *wczytana->baza;
  const auto maszyna = platform::machine::Maszyna::utworz(folder / "machine", {});
  platform::DialogiNagrane dialogi;
  platform::ZamianaDialogow zamiana(dialogi);
  const OpcjeBezpieczenstwa opcje;

  EXPECT_FALSE(KategorieRejestru(baza).empty());
  const auto elementy = ElementyRejestru(baza, 0, "", 0);
  ASSERT_FALSE(elementy.empty());
  // Every name listed for category 0 with an empty filter must resolve back to a registry entry
  // with a nonzero root key.
  for (const auto& nazwa : elementy) {
    const auto e = PokazElementRejestru(baza, maszyna, 0, opcje, nazwa);
    EXPECT_TRUE(e.znaleziony) << nazwa;
    EXPECT_NE(e.korzen, 0) << nazwa;
  }

  const auto lista = ListaUslug(maszyna);
  ASSERT_FALSE(lista.empty());
  const auto wiersze = baza.Query("SELECT * FROM 'Uslugi';");
  int rozpoznane = 0;
  // Only services whose key name matches column 3 of some 'Uslugi' row are checked, compared ASCII
  // case-insensitively; the rest are skipped, and at least one must match.
  for (const auto& u : WyliczUslugi(maszyna)) {
    bool znana = false;
    for (const auto& w : wiersze) znana = znana || platform::rowneAscii(w[3], u.nazwaKlucza);
    if (!znana) continue;
    const auto p = PokazUsluge(baza, maszyna, 0, opcje, StronaUslugi::Uslugi, u.nazwaWyswietlana, false);
    EXPECT_TRUE(p.stan.wybrana && !p.brakOpisu && p.ikona != Ikona::Brak) << u.nazwaWyswietlana;
    ++rozpoznane;
  }
  EXPECT_GT(rozpoznane, 0);
  EXPECT_GT(PoliczUslugiWBazie(baza), 0);

  // Each of the four wizard kinds must yield rows with the filter that takes everything.
  for (auto rodzaj : {RodzajKreatora::Zalecane, RodzajKreatora::BezSieci, RodzajKreatora::ZSiecia,
                      RodzajKreatora::Domyslne})
    EXPECT_FALSE(WypelnijKreator(baza, maszyna, 0, rodzaj, FiltrKreatora::Wszystkie).empty()) << int(rodzaj);
  EXPECT_TRUE(dialogi.pokazane.empty());
}

}  // namespace
