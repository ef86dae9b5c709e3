// The registry, services and wizard pages of the main window driven through their controls,
// on a private machine and the built knowledge base; and the skinned window's screenshots.
#include <gtest/gtest.h>

#include <QCollator>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextBlock>
#include <filesystem>

#include "app/core/Database.h"
#include "app/core/Globalne.h"
#include "app/core/Historia.h"
#include "app/shell/Okno1.h"
#include "app/tools/Kreatory.h"
#include "app/tools/Uslugi.h"
#include "platform/dialogi/Dialogi.h"
#include "platform/gui/PrzyciskObrazkowy.h"
#include "platform/gui/SiatkaTekstowa.h"
#include "platform/gui/TekstQt.h"
#include "platform/machine/MenedzerUslug.h"
#include "platform/machine/Rejestr.h"
#include "support/Piksele.h"
#include "support/ProgramWFolderze.h"

namespace {

namespace fs = std::filesystem;
namespace pm = platform::machine;
using platform::naQString;
using platform::zQString;

// The confirmation text expected before each change while g_ZawszePytaj is 1.
constexpr const char* kPytanie = "Czy chcesz wprowadzić zmiany ?";
constexpr const char* kExplorer = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";

struct Strony : test::ProgramWFolderze {};

// Opens the key read-only on the window's own machine, so checks see exactly what the window
// wrote.
pm::ObiektRejestru otworz(const TForm1& okno, pm::Korzen korzen, std::string_view klucz) {
  pm::ObiektRejestru r(okno.MaszynaOkna(), pm::ObiektRejestru::Dostep::Odczyt);
  r.ustawKorzen(korzen);
  r.otworzKlucz(klucz, false);
  return r;
}
std::uint32_t liczbaHkcu(const TForm1& okno, std::string_view klucz, std::string_view nazwa) {
  return otworz(okno, pm::Korzen::HKEY_CURRENT_USER, klucz).czytajLiczbe(nazwa);
}
// Reads the service's Start value. The tests below use 2 for automatic, 3 for manual and 4 for
// disabled, as wierszeTak maps them.
std::uint32_t startUslugi(const TForm1& okno, const std::string& klucz) {
  return otworz(okno, pm::Korzen::HKEY_LOCAL_MACHINE, std::string(narzedzia::kSciezkaUslug) + klucz)
      .czytajLiczbe("Start");
}
// Returns 0 when no service has that key name.
std::uint32_t stanUslugi(const TForm1& okno, std::string_view klucz) {
  for (const auto& u : narzedzia::WyliczUslugi(okno.MaszynaOkna()))
    if (u.nazwaKlucza == klucz) return u.stan;
  return 0;
}
// Marks the key protected in the machine's registry. The tests below expect every write to it to
// be refused.
void chron(const TForm1& okno, pm::Korzen korzen, const std::string& klucz) {
  okno.MaszynaOkna().rejestr().ustawChroniony(korzen, klucz, true);
}

// Clicks the list item of that text (CP1250); false when the list lacks it.
bool kliknij(QListWidget* lista, std::string_view tekst) {
  // Only an exact text match counts. The item becomes current before itemClicked is emitted, as it
  // would after a real click.
  const auto znalezione = lista->findItems(naQString(tekst), Qt::MatchExactly);
  if (znalezione.isEmpty()) return false;
  lista->setCurrentItem(znalezione.front());
  emit lista->itemClicked(znalezione.front());
  return true;
}

std::string tekst(const QPlainTextEdit* memo) { return zQString(memo->toPlainText()); }

// klucz joins the key and the value name with "|". The expectations below use korzen 2 for HKCU
// keys and 3 for HKLM keys, and typ 1 for numbers and 0 for text.
struct Zapis {
  std::string nazwa, kategoria, stara, klucz;
  int korzen, typ;
  bool operator==(const Zapis&) const = default;
};
std::vector<Zapis> historia(const test::FolderRoboczy& f) {
  std::vector<Zapis> z;
  for (const auto& w : CzytajHistorie(f.sciezka()))
    z.push_back({w.nazwa, w.kategoria, w.staraWartosc, w.klucz + "|" + w.nazwaWartosci, w.korzen, w.typ});
  return z;
}
// other.dat holds a count that must equal the number of history records. std::stoi throws if the
// file holds no number.
int licznik(const test::FolderRoboczy& f) { return std::stoi(f.czytaj("other.dat")); }

// ---- Registry page.

TEST_F(Strony, RejestrPokazZatwierdzDomyslne) {
  TForm1 okno;
  // Image3 opens the registry page.
  emit okno.Image3->clicked();
  ASSERT_EQ(okno.OknoGlowne->currentWidget(), okno.ORejestr);

  // An integer in the text editor.
  ASSERT_TRUE(kliknij(okno.RejestrLista, "Pokazywanie ukrytych plików i folderów"));
  EXPECT_EQ(tekst(okno.Memo3), std::string("HKCU\\") + kExplorer);
  EXPECT_EQ(zQString(okno.Edit5->text()), "Hidden");
  // A numeric value uses the text editor, so the two-choice combo stays hidden.
  EXPECT_FALSE(okno.RejestrWartosc2->isHidden());
  EXPECT_TRUE(okno.ComboBox2->isHidden());
  const std::uint32_t przed = liczbaHkcu(okno, kExplorer, "Hidden");
  EXPECT_EQ(zQString(okno.RejestrWartosc2->text()), std::to_string(przed));
  // States used by these tests: 1 is at rest, 2 is lit and 3 is closed.
  EXPECT_EQ(okno.Image41->stan(), 1);

  // The new value always differs from the current one: a current value of 1 gives "2", and
  // anything else gives "1".
  const std::string nowa = przed == 1 ? "2" : "1";
  const struct {
    const char* opis;
    int pytaj, historia;
    std::deque<bool> odpowiedzi;
    std::string wartosc;
    bool zapisano;
    std::vector<std::string> okna;
  } przypadki[] = {
      {"declined", 1, 1, {false}, "7", false, {kPytanie}},
      {"not a number", 1, 1, {true}, "abc", false, {kPytanie, "Nieprawidłowy format danych !"}},
      {"not a number, unasked", 0, 1, {}, "abc", false, {"Nieprawidłowy format danych!"}},
      {"confirmed", 1, 1, {true}, nowa, true, {kPytanie}},
      {"unasked, no history", 0, 0, {}, std::to_string(przed), true, {}},
  };
  // wRejestrze tracks the value the registry must hold after each case.
  std::uint32_t wRejestrze = przed;
  std::size_t wpisow = 0;
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.opis);
    g_ZawszePytaj = p.pytaj;
    g_WpisDoHistorii = p.historia;
    dialogi.pokazane.clear();
    dialogi.odpowiedzi = p.odpowiedzi;
    okno.RejestrWartosc2->setText(naQString(p.wartosc));
    // stara is the value before the click, which a record must keep as the old value.
    const std::uint32_t stara = wRejestrze;
    emit okno.Image41->clicked();
    if (p.zapisano) wRejestrze = std::uint32_t(std::stoul(p.wartosc));
    EXPECT_EQ(liczbaHkcu(okno, kExplorer, "Hidden"), wRejestrze);
    EXPECT_EQ(dialogi.teksty(), p.okna);
    // A record is expected only when the value is written with history on. For example,
    // "confirmed" adds the first record, with przed as the old value.
    if (p.zapisano && p.historia == 1) {
      ++wpisow;
      ASSERT_EQ(historia(f).size(), wpisow);
      EXPECT_EQ(historia(f).back(), (Zapis{"Pokazywanie ukrytych plików i folderów", "Rejestr",
                                           std::to_string(stara), std::string(kExplorer) + "|Hidden", 2, 1}));
      EXPECT_EQ(licznik(f), int(wpisow));
    }
    EXPECT_EQ(historia(f).size(), wpisow);
    // A declined change shows what the registry holds.
    if (p.odpowiedzi == std::deque<bool>{false}) {
      EXPECT_EQ(zQString(okno.RejestrWartosc2->text()), std::to_string(wRejestrze));
    }
  }

  // Text value: apply, then the default of XP.
  g_ZawszePytaj = 0;
  g_WpisDoHistorii = 1;
  ASSERT_TRUE(kliknij(okno.RejestrLista, "Kolor tła pulpitu"));
  // The current colour is read before the change, so the record's old value can be checked.
  const std::string kolor =
      otworz(okno, pm::Korzen::HKEY_CURRENT_USER, "Control Panel\\Colors").czytajTekst("Background");
  okno.RejestrWartosc2->setText("1 2 3");
  emit okno.Image41->clicked();
  EXPECT_EQ(otworz(okno, pm::Korzen::HKEY_CURRENT_USER, "Control Panel\\Colors").czytajTekst("Background"),
            "1 2 3");
  EXPECT_EQ(historia(f).back(),
            (Zapis{"Kolor tła pulpitu", "Rejestr", kolor, "Control Panel\\Colors|Background", 2, 0}));
  // Image42 writes the XP default and records "1 2 3" as the old value.
  emit okno.Image42->clicked();
  EXPECT_EQ(zQString(okno.RejestrWartosc2->text()), "0 78 152");
  EXPECT_EQ(otworz(okno, pm::Korzen::HKEY_CURRENT_USER, "Control Panel\\Colors").czytajTekst("Background"),
            "0 78 152");
  EXPECT_EQ(historia(f).back().stara, "1 2 3");

  // The two-choice editor.
  ASSERT_TRUE(kliknij(okno.RejestrLista, "Ukryj rozszerzenia znanych typów plików"));
  EXPECT_FALSE(okno.ComboBox2->isHidden());
  EXPECT_TRUE(okno.RejestrWartosc2->isHidden());
  okno.ComboBox2->setCurrentIndex(0);
  emit okno.Image41->clicked();
  EXPECT_EQ(liczbaHkcu(okno, kExplorer, "HideFileExt"), 0u);
  emit okno.Image42->clicked();
  EXPECT_EQ(okno.ComboBox2->currentIndex(), 1);
  EXPECT_EQ(liczbaHkcu(okno, kExplorer, "HideFileExt"), 1u);
  // Since the last case, g_ZawszePytaj has been 0 and no error occurred, so no dialog may have
  // appeared.
  EXPECT_TRUE(dialogi.pokazane.empty());
}

TEST_F(Strony, RejestrKategoriaIChronionyKlucz) {
  TForm1 okno;
  const int wszystkie = okno.RejestrLista->count();
  const int eksplorator = okno.ComboBox1->findText("Eksplorator");
  ASSERT_GT(eksplorator, 0);
  // The index is set first and then activated is emitted, as a user's choice does.
  okno.ComboBox1->setCurrentIndex(eksplorator);
  emit okno.ComboBox1->activated(eksplorator);
  EXPECT_LT(okno.RejestrLista->count(), wszystkie);
  EXPECT_TRUE(okno.RejestrLista->findItems(naQString("Kolor tła pulpitu"), Qt::MatchExactly).isEmpty());
  // After filtering, the first item is selected and its description fills Memo4.
  EXPECT_EQ(okno.RejestrLista->currentRow(), 0);
  EXPECT_FALSE(okno.Memo4->toPlainText().isEmpty());

  // A key no writer may touch: shown, but apply and default stay off and nothing is written.
  chron(okno, pm::Korzen::HKEY_CURRENT_USER, kExplorer);
  ASSERT_TRUE(kliknij(okno.RejestrLista, "Pokazywanie ukrytych plików i folderów"));
  // Both buttons are closed because the key is protected.
  EXPECT_EQ(okno.Image41->stan(), 3);
  EXPECT_EQ(okno.Image42->stan(), 3);
  EXPECT_FALSE(okno.RejestrWartosc2->isEnabled());
  const auto przed = liczbaHkcu(okno, kExplorer, "Hidden");
  okno.RejestrWartosc2->setText(przed == 1 ? "2" : "1");
  emit okno.Image41->clicked();
  emit okno.Image42->clicked();
  EXPECT_EQ(liczbaHkcu(okno, kExplorer, "Hidden"), przed);
  EXPECT_TRUE(dialogi.pokazane.empty());
  // The lit button cannot light while its gate is closed.
  emit okno.Image41->najechano();
  EXPECT_EQ(okno.Image41->stan(), 3);
}

// The registry items of every category and the services read in Polish alphabetical order.
TEST_F(Strony, ListyWKolejnosciPolskiej) {
  TForm1 okno;
  QCollator polski(QLocale(QLocale::Polish, QLocale::Poland));
  // Numeric mode sorts digits by value, so "2" comes before "10".
  polski.setNumericMode(true);
  // Returns the first pair of items that is out of order, or an empty string when the list is
  // sorted.
  const auto uporzadkowana = [&](const QListWidget& lista) {
    for (int i = 1; i < lista.count(); ++i)
      if (polski.compare(lista.item(i - 1)->text(), lista.item(i)->text()) > 0)
        return lista.item(i - 1)->text().toStdString() + " > " + lista.item(i)->text().toStdString();
    return std::string();
  };
  for (int k = 0; k < okno.ComboBox1->count(); ++k) {
    okno.ComboBox1->setCurrentIndex(k);
    // The list is refilled by a direct call, without emitting activated.
    okno.WyswietlElementyRejestru();
    EXPECT_EQ(uporzadkowana(*okno.RejestrLista), "") << okno.ComboBox1->currentText().toStdString();
  }
  ASSERT_GT(okno.UslugiLista->count(), 1);
  EXPECT_EQ(uporzadkowana(*okno.UslugiLista), "");
}

TEST_F(Strony, NazwyZBazyNieSaCzesciaZapytania) {
  TForm1 okno;
  // The rows are inserted through placeholders. Their names hold an apostrophe and SQL-like text,
  // which the lookups below must match literally.
  g_BazaDanych->WstawWiersze("INSERT INTO Rejestr VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                             {{"Klucz O'Reilly", "Testy", "0", "1", "0", "Software\\Velkord Test", "Apostrof",
                               "0", "0", "Opis apostrofu", "a", "a", "a", "a"},
                              {"x' OR '1'='1", "Testy", "0", "1", "0", "Software\\Velkord Test",
                               "Wstrzykniecie", "0", "0", "Opis SQL", "b", "b", "b", "b"}});
  okno.WyswietlElementyRejestru();
  const struct {
    const char* nazwa;
    const char* opis;  // first line of Memo4
  } rejestr[] = {
      {"Klucz O'Reilly", "Opis apostrofu"},
      {"x' OR '1'='1", "Opis SQL"},
  };
  for (const auto& r : rejestr) {
    SCOPED_TRACE(r.nazwa);
    ASSERT_TRUE(kliknij(okno.RejestrLista, r.nazwa));
    // The first line of the description must belong to the clicked row alone. For example, "x' OR
    // '1'='1" must give "Opis SQL", not another row's description.
    EXPECT_EQ(zQString(okno.Memo4->document()->firstBlock().text()), r.opis);
  }
  // A listed name with no row of its own.
  okno.RejestrLista->addItem("' OR ''='");
  ASSERT_TRUE(kliknij(okno.RejestrLista, "' OR ''='"));
  EXPECT_EQ(tekst(okno.Memo4), "BRAK WYNIKÓW");
  EXPECT_EQ(okno.Image41->stan(), 3);

  // On the services page, a name with no row falls back to the first line of BrakOpisuUslugi.
  emit okno.Image4->clicked();
  okno.UslugiLista->addItem("' OR ''='");
  ASSERT_TRUE(kliknij(okno.UslugiLista, "' OR ''='"));
  EXPECT_EQ(zQString(okno.Memo7->document()->firstBlock().text()), narzedzia::BrakOpisuUslugi().front());
}

// ---- Services page.

TEST_F(Strony, UslugiTrybStartIZatrzymanie) {
  TForm1 okno;
  ASSERT_GT(okno.UslugiLista->count(), 0);
  // Label156 shows the sum of the two lists' counts.
  EXPECT_EQ(okno.Label156->text().toInt(), okno.RejestrLista->count() + okno.UslugiLista->count());
  emit okno.Image4->clicked();
  ASSERT_EQ(okno.OknoGlowne->currentWidget(), okno.OUslugi);

  ASSERT_TRUE(kliknij(okno.UslugiLista, "Alerter"));
  EXPECT_EQ(tekst(okno.Memo6), "HKEY_LOCAL_MACHINE\\system\\currentcontrolSet\\services\\Alerter");
  EXPECT_EQ(zQString(okno.Edit1->text()), "Zatrzymana");
  EXPECT_EQ(okno.Image9->hint(), narzedzia::kHintUruchom);
  EXPECT_EQ(okno.ComboBox3->currentIndex(), 2);  // disabled
  EXPECT_EQ(okno.Image43->stan(), 1);

  // Start type: declined, then confirmed with its record.
  okno.ComboBox3->setCurrentIndex(1);
  // A declined question restores the combo to index 2 and leaves Start at 4.
  dialogi.odpowiedzi = {false};
  emit okno.Image43->clicked();
  EXPECT_EQ(okno.ComboBox3->currentIndex(), 2);
  EXPECT_EQ(startUslugi(okno, "Alerter"), 4u);
  okno.ComboBox3->setCurrentIndex(1);
  dialogi.odpowiedzi = {true};
  emit okno.Image43->clicked();
  EXPECT_EQ(startUslugi(okno, "Alerter"), 3u);
  ASSERT_EQ(historia(f).size(), 1u);
  // The record keeps the old Start value "4" under root 3 and type 1, with the key as the page
  // writes it.
  EXPECT_EQ(historia(f).back(),
            (Zapis{"Alerter", "Usługa", "4", "\\SYSTEM\\CurrentControlSet\\services\\Alerter|Start", 3, 1}));

  // Start and stop pass through their pending states.
  emit okno.Image9->clicked();
  EXPECT_EQ(zQString(okno.Edit1->text()), "Uruchomiona");
  EXPECT_EQ(okno.Image9->hint(), narzedzia::kHintZatrzymaj);
  EXPECT_EQ(stanUslugi(okno, "Alerter"), pm::SERVICE_RUNNING);
  emit okno.Image9->clicked();
  EXPECT_EQ(zQString(okno.Edit1->text()), "Zatrzymana");
  EXPECT_EQ(okno.Image9->hint(), narzedzia::kHintUruchom);
  EXPECT_EQ(stanUslugi(okno, "Alerter"), pm::SERVICE_STOPPED);

  // The default of XP, unasked.
  g_ZawszePytaj = 0;
  // Alerter's default is disabled (4). Restoring it writes 4 back over 3 and adds a second record.
  emit okno.Image44->clicked();
  EXPECT_EQ(okno.ComboBox3->currentIndex(), 2);
  EXPECT_EQ(startUslugi(okno, "Alerter"), 4u);
  EXPECT_EQ(historia(f).size(), 2u);

  // The service's own description and back.
  emit okno.Image10->clicked();
  EXPECT_EQ(okno.Image10->hint(), narzedzia::kHintOpisBazy);
  EXPECT_EQ(tekst(okno.Memo7),
            otworz(okno, pm::Korzen::HKEY_LOCAL_MACHINE, std::string(narzedzia::kSciezkaUslug) + "Alerter")
                .czytajTekst("Description"));
  emit okno.Image10->clicked();
  EXPECT_EQ(okno.Image10->hint(), narzedzia::kHintOpisWindows);

  // A protected key refuses the change after a Yes.
  chron(okno, pm::Korzen::HKEY_LOCAL_MACHINE, std::string(narzedzia::kSciezkaUslug) + "Alerter");
  g_ZawszePytaj = 1;
  dialogi.pokazane.clear();
  dialogi.odpowiedzi = {true};
  okno.ComboBox3->setCurrentIndex(0);
  emit okno.Image43->clicked();
  // After the Yes, the protected key keeps 4, a refusal dialog follows the question, and no record
  // is added.
  EXPECT_EQ(startUslugi(okno, "Alerter"), 4u);
  EXPECT_EQ(dialogi.teksty(),
            (std::vector<std::string>{kPytanie,
                                      "Usługa jest chroniona przed zmianami ! Prawdopodobnie jest to "
                                      "zabezpieczenie antywirusowe."}));
  EXPECT_EQ(historia(f).size(), 2u);

  // A level 3 service never opens its buttons.
  ASSERT_TRUE(kliknij(okno.UslugiLista, "Dziennik zdarzeń"));
  EXPECT_EQ(okno.Image43->stan(), 3);
  EXPECT_EQ(okno.Image9->stan(), 3);
  EXPECT_FALSE(okno.ComboBox3->isEnabled());
}

TEST_F(Strony, BezPrawListyPusteStronyZamkniete) {
  // The machine has no rights and is set before the window is built.
  f.ustawMaszyne("5.1", false);
  TForm1 okno;
  EXPECT_EQ(okno.UslugiLista->count(), 0);
  EXPECT_EQ(okno.Label156->text(), "0");
  // Without rights, each of these page buttons must stay closed: hovering does not light it, and
  // clicking leaves the window on the start page.
  for (auto* przycisk : {okno.Image3, okno.Image4, okno.Image5, okno.Image6, okno.Image84, okno.Image85}) {
    SCOPED_TRACE(przycisk->objectName().toStdString());
    EXPECT_EQ(przycisk->stan(), 3);
    emit przycisk->najechano();
    EXPECT_EQ(przycisk->stan(), 3);
    emit przycisk->clicked();
    EXPECT_EQ(okno.OknoGlowne->currentWidget(), okno.OStart);
  }
  // An open button lights and goes back to rest.
  emit okno.Image2->najechano();
  // Hovering lights an open button to 2, and leaving it returns it to 1.
  EXPECT_EQ(okno.Image2->stan(), 2);
  emit okno.Image2->opuszczono();
  EXPECT_EQ(okno.Image2->stan(), 1);
}

// ---- Wizards page.

struct WierszSiatki {
  int r;
  std::string nazwa;
  // The Start value a row's mode requests: 4, 3 or 2.
  std::uint32_t preset;
};

// Collects the rows marked "Tak" in column 3, skipping header row 0, and maps the mode in column 2
// to a Start value. For example, "Ręczna" gives 3, and any unmatched mode gives 2.
std::vector<WierszSiatki> wierszeTak(const TForm1& okno) {
  std::vector<WierszSiatki> w;
  for (int r = 1; r < okno.StringGrid2->RowCount(); ++r) {
    if (okno.StringGrid2->Cells(3, r) != "Tak") continue;
    const std::string tryb = okno.StringGrid2->Cells(2, r);
    w.push_back({r, okno.StringGrid2->Cells(0, r), tryb == "Wyłączona" ? 4u : tryb == "Ręczna" ? 3u : 2u});
  }
  return w;
}

// The key column is 3 in table "Uslugi" and 2 in the others. Returns an empty string when no row
// has that name.
std::string kluczUslugi(const std::string& tabela, const std::string& nazwa) {
  for (const auto& w : g_BazaDanych->Query(("SELECT * FROM '" + tabela + "'").c_str()))
    if (w[0] == nazwa) return w[tabela == "Uslugi" ? 3 : 2];
  return {};
}

TEST_F(Strony, KreatoryWypelnijPrzelaczZastosuj) {
  TForm1 okno;
  // Memo9 starts with the description of the Domyslne wizard.
  EXPECT_EQ(tekst(okno.Memo9), narzedzia::OpisKreatora(narzedzia::RodzajKreatora::Domyslne));
  EXPECT_GT(okno.StringGrid2->RowCount(), 2);
  emit okno.Image5->clicked();
  emit okno.Image47->clicked();
  ASSERT_EQ(okno.OknoGlowne->currentWidget(), okno.OKreatory);

  const struct {
    platform::PrzyciskObrazkowy* przycisk;
    narzedzia::RodzajKreatora rodzaj;
  } kreatory[] = {{okno.Image53, narzedzia::RodzajKreatora::BezSieci},
                  {okno.Image54, narzedzia::RodzajKreatora::ZSiecia},
                  {okno.Image51, narzedzia::RodzajKreatora::Domyslne},
                  {okno.Image52, narzedzia::RodzajKreatora::Zalecane}};
  // The loop ends on Zalecane, so the grid holds that wizard's rows and keys are looked up in
  // "Kreator Zalecane".
  for (const auto& k : kreatory) {
    emit k.przycisk->clicked();
    EXPECT_EQ(tekst(okno.Memo9), narzedzia::OpisKreatora(k.rodzaj));
    EXPECT_EQ(g_RodzajKreatora, int(k.rodzaj));
  }
  // The filter splits the wizard's rows into Windows components and the others.
  const auto dane = [&okno] {
    // An empty grid shows one row whose first cell is " ", and it counts as 0. Otherwise the count
    // is the row count minus the header.
    return okno.StringGrid2->Cells(0, 1) == " " ? 0 : okno.StringGrid2->RowCount() - 1;
  };
  const int wszystkie = dane();
  int suma = 0;
  // Filters 1 and 2 must split the rows without overlap. For example, 10 rows might split as 6 and
  // 4.
  for (int filtr : {1, 2}) {
    okno.ComboBox7->setCurrentIndex(filtr);
    emit okno.ComboBox7->activated(filtr);
    suma += dane();
  }
  EXPECT_EQ(suma, wszystkie);
  okno.ComboBox7->setCurrentIndex(0);
  emit okno.ComboBox7->activated(0);
  EXPECT_EQ(dane(), wszystkie);

  // A clicked row shows its service's description.
  okno.StringGrid2->UstawRow(1);
  emit okno.StringGrid2->cellClicked(0, 0);
  EXPECT_FALSE(okno.Memo10->toPlainText().isEmpty());

  // Flip the first marked row off; protect the key of a row in the middle.
  auto tak = wierszeTak(okno);
  // At least three marked rows are needed, so the flipped row, the protected middle row and at
  // least one written row are all different.
  ASSERT_GE(tak.size(), 3u);
  okno.StringGrid2->UstawRow(tak[0].r);
  emit okno.Image55->clicked();
  EXPECT_EQ(okno.StringGrid2->Cells(3, tak[0].r), "Nie");
  const std::string pominiety = kluczUslugi("Kreator Zalecane", tak[0].nazwa);
  // The Start values of the skipped and protected services are saved to prove below that apply
  // leaves them unchanged.
  const std::uint32_t startPominietego = startUslugi(okno, pominiety);
  const WierszSiatki chroniony = tak[tak.size() / 2];
  const std::string kluczChroniony = kluczUslugi("Kreator Zalecane", chroniony.nazwa);
  const std::uint32_t startChronionego = startUslugi(okno, kluczChroniony);
  chron(okno, pm::Korzen::HKEY_LOCAL_MACHINE, std::string(narzedzia::kSciezkaUslug) + kluczChroniony);

  dialogi.odpowiedzi = {true};
  // A Yes leads to one failure dialog that names the protected row.
  emit okno.Image56->clicked();
  EXPECT_EQ(dialogi.teksty(),
            (std::vector<std::string>{
                kPytanie, std::string(narzedzia::kKomunikatNieudaneKreatora) + "\n" + chroniony.nazwa}));
  EXPECT_EQ(startUslugi(okno, pominiety), startPominietego);
  EXPECT_EQ(startUslugi(okno, kluczChroniony), startChronionego);
  std::vector<std::string> zapisane;
  // Every other marked row must get its preset Start value and one record, in the grid's order.
  for (std::size_t i = 1; i < tak.size(); ++i) {
    if (tak[i].nazwa == chroniony.nazwa) continue;
    EXPECT_EQ(startUslugi(okno, kluczUslugi("Kreator Zalecane", tak[i].nazwa)), tak[i].preset)
        << tak[i].nazwa;
    zapisane.push_back(tak[i].nazwa);
  }
  std::vector<std::string> wHistorii;
  for (const auto& z : historia(f)) {
    EXPECT_EQ(z.kategoria, "Usługa");
    wHistorii.push_back(z.nazwa);
  }
  EXPECT_EQ(wHistorii, zapisane);
  EXPECT_EQ(licznik(f), int(zapisane.size()));
  // Refilled: what was written is no longer marked.
  const auto poZastosowaniu = wierszeTak(okno);
  ASSERT_EQ(poZastosowaniu.size(), 2u);
  EXPECT_EQ(poZastosowaniu[0].nazwa, tak[0].nazwa);
  EXPECT_EQ(poZastosowaniu[1].nazwa, chroniony.nazwa);

  // Declined: nothing more is written.
  dialogi.odpowiedzi = {false};
  // A No adds no record.
  emit okno.Image56->clicked();
  EXPECT_EQ(historia(f).size(), zapisane.size());
}

// ---- No change without its record.

TEST_F(Strony, ZmianaBezZapisuWHistoriiNieJestWprowadzana) {
  TForm1 okno;
  g_ZawszePytaj = 0;
  g_WpisDoHistorii = 1;
  // A history file that cannot be replaced, as on a full disk.
  fs::remove(f / "historia.dat");
  fs::create_directory(f / "historia.dat");

  emit okno.Image3->clicked();
  ASSERT_TRUE(kliknij(okno.RejestrLista, "Pokazywanie ukrytych plików i folderów"));
  const std::uint32_t ukryte = liczbaHkcu(okno, kExplorer, "Hidden");
  okno.RejestrWartosc2->setText(ukryte == 1 ? "2" : "1");
  emit okno.Image41->clicked();
  EXPECT_EQ(liczbaHkcu(okno, kExplorer, "Hidden"), ukryte);

  emit okno.Image4->clicked();
  ASSERT_TRUE(kliknij(okno.UslugiLista, "Alerter"));
  const std::uint32_t alerter = startUslugi(okno, "Alerter");
  // Chooses a start type different from the current one: index 0 when the current value is 3,
  // otherwise index 1, which gives 3.
  okno.ComboBox3->setCurrentIndex(alerter == 3 ? 0 : 1);
  emit okno.Image43->clicked();
  EXPECT_EQ(startUslugi(okno, "Alerter"), alerter);

  emit okno.Image5->clicked();
  emit okno.Image47->clicked();
  // Image52 chooses the Zalecane wizard, so its key is looked up in "Kreator Zalecane".
  emit okno.Image52->clicked();
  const auto tak = wierszeTak(okno);
  ASSERT_FALSE(tak.empty());
  const std::string klucz = kluczUslugi("Kreator Zalecane", tak[0].nazwa);
  const std::uint32_t kreator = startUslugi(okno, klucz);
  emit okno.Image56->clicked();
  EXPECT_EQ(startUslugi(okno, klucz), kreator);

  const auto okna = dialogi.teksty();
  // Each of the three changes must show one dialog naming the missing record, and must leave its
  // value as it was.
  ASSERT_EQ(okna.size(), 3u);
  for (const auto& t : okna) EXPECT_NE(t.find(narzedzia::kZmianaBezHistorii), std::string::npos) << t;
  EXPECT_TRUE(CzytajHistorie(f.sciezka()).empty());
}

// ---- Screenshots of the skinned window.

TEST_F(Strony, ZrzutyStronZeSkorka) {
  TForm1 okno;
  okno.show();
  // FormCreate is called after show.
  okno.FormCreate();
  const test::Zrzuty zrzuty("strony_skorka");
  // Selecting an item fills the registry page's editor for its picture. The result is not checked.
  kliknij(okno.RejestrLista, "Pokazywanie ukrytych plików i folderów");
  const struct {
    platform::PrzyciskObrazkowy* przycisk;
    QWidget* strona;
    const char* plik;
  } strony[] = {{okno.Image3, okno.ORejestr, "rejestr.png"},
                {okno.Image4, okno.OUslugi, "uslugi.png"},
                {okno.Image47, okno.OKreatory, "kreatory.png"},
                {okno.Image1, okno.OStart, "start.png"}};
  for (const auto& s : strony) {
    emit s.przycisk->clicked();
    ASSERT_EQ(okno.OknoGlowne->currentWidget(), s.strona) << s.plik;
    EXPECT_TRUE(zrzuty.zapisz(okno, s.plik)) << s.plik;
  }
  // The title image must be loaded, not empty.
  EXPECT_FALSE(okno.Tytul->pixmap().isNull());
}

}  // namespace
