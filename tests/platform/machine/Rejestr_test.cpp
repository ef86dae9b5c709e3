/*
 * Tests the simulated registry through ObiektRejestru, which keeps an open key, a root and an
 * access mode, and directly through Rejestr. Reads are checked against the value's type. Names
 * match without regard to case but keep the spelling they were stored with. Paths are relative to
 * the open key unless they start with a backslash, and administrator rights and protection flags
 * gate HKEY_LOCAL_MACHINE. Each change is saved to registry.reg as REGEDIT4 text with CRLF line
 * ends. A failed save rolls the change back, and a malformed hive stops the machine from opening
 * without being touched.
 */
#include "platform/machine/Rejestr.h"

#include "Pomoc.h"

using namespace platform::machine;

namespace {

// A relative path, so ObiektRejestru resolves it under its default root. Other tests find it in
// the file under HKEY_CURRENT_USER.
const char* const kKlucz = "Software\\Velkord\\Test";

class RejestrTest : public MaszynaTest {};

TEST_F(RejestrTest, ReadsFollowWindowsRulesPerType) {
  Maszyna m = otworz();
  ObiektRejestru r(m);
  r.otworzKlucz(kKlucz, true);
  r.zapiszTekst("Tekst", "zażółć");
  r.zapiszTekstRozwijany("Rozwijany", "%SystemRoot%\\x");
  r.zapiszLiczbe("Liczba", 0xFFFFFFFFu);
  // The length constructor keeps the embedded NUL byte.
  r.zapiszBinarne("Bajty", std::string("\x00\x01\xFF", 3));

  struct Przypadek {
    const char* nazwa;
    std::uint32_t kodTekstu, kodLiczby, kodBinarnych;
  } przypadki[] = {
      {"Tekst", 0, ERROR_INVALID_DATA, ERROR_INVALID_DATA},
      {"Rozwijany", 0, ERROR_INVALID_DATA, ERROR_INVALID_DATA},
      {"Liczba", ERROR_INVALID_DATA, 0, ERROR_INVALID_DATA},
      {"Bajty", ERROR_INVALID_DATA, ERROR_INVALID_DATA, 0},
      {"Brak", 0, ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
  };
  // Each read is checked against each type. A mismatch gives ERROR_INVALID_DATA, and a missing
  // value gives ERROR_FILE_NOT_FOUND except for text.
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.nazwa);
    EXPECT_EQ(kodBledu([&] { r.czytajTekst(p.nazwa); }), p.kodTekstu);
    EXPECT_EQ(kodBledu([&] { r.czytajLiczbe(p.nazwa); }), p.kodLiczby);
    EXPECT_EQ(kodBledu([&] { r.czytajBinarne(p.nazwa); }), p.kodBinarnych);
  }
  // A missing value reads as empty text without an error.
  EXPECT_EQ(r.czytajTekst("Brak"), "");
  EXPECT_EQ(r.czytajTekst("Rozwijany"), "%SystemRoot%\\x");  // not expanded
  EXPECT_EQ(r.czytajLiczbe("Liczba"), 0xFFFFFFFFu);
  EXPECT_EQ(r.czytajBinarne("Bajty"), std::string("\x00\x01\xFF", 3));
}

TEST_F(RejestrTest, NamesIgnoreCaseAndKeepTheirs) {
  Maszyna m = otworz();
  ObiektRejestru r(m);
  r.otworzKlucz("Software\\Żółw", true);
  r.zapiszLiczbe("Wartość", 1);
  r.zamknij();
  EXPECT_TRUE(r.kluczIstnieje("SOFTWARE\\ŻÓŁW"));
  r.otworzKlucz("software\\żółw", false);
  // A write under a differently cased name overwrites the same value, and the first spelling
  // stays, as the next two checks show.
  r.zapiszLiczbe("WARTOŚĆ", 2);
  EXPECT_EQ(r.czytajLiczbe("wartość"), 2u);
  EXPECT_EQ(r.nazwyWartosci(), std::vector<std::string>{"Wartość"});
  r.zamknij();
  r.otworzKlucz("Software", false);
  const auto pod = r.podklucze();
  EXPECT_NE(std::find(pod.begin(), pod.end(), "Żółw"), pod.end());
}

TEST_F(RejestrTest, KeyPathsAreRelativeToTheOpenKeyUnlessRooted) {
  Maszyna m = otworz();
  ObiektRejestru r(m);
  r.otworzKlucz("Software", false);
  // Opened relative to "Software" and created because the flag is true.
  r.otworzKlucz("A\\B", true);
  EXPECT_EQ(r.biezacyKlucz(), "Software\\A\\B");
  // A leading backslash starts from the root instead of the open key.
  r.otworzKlucz("\\Control Panel\\Desktop", false);
  EXPECT_EQ(r.biezacyKlucz(), "Control Panel\\Desktop");
  EXPECT_EQ(r.czytajTekst("MenuShowDelay"), "400");
  // A failed open throws, and kluczIstnieje reports the missing key with no error.
  EXPECT_EQ(kodBledu([&] { r.otworzKlucz("\\Nie\\Ma", false); }), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(r.kluczIstnieje("\\Nie"));
}

TEST_F(RejestrTest, LocalMachineNeedsAdministratorRights) {
  Maszyna m = utworz("5.1", /*administrator=*/false);
  ObiektRejestru r(m);
  r.ustawKorzen(Korzen::HKEY_LOCAL_MACHINE);
  const std::string klucz = "SYSTEM\\CurrentControlSet\\Services\\Spooler";
  // Checking that a key exists is allowed even where opening it is refused.
  EXPECT_TRUE(r.kluczIstnieje(klucz));
  EXPECT_EQ(kodBledu([&] { r.otworzKlucz(klucz, false); }), ERROR_ACCESS_DENIED);
  EXPECT_EQ(kodBledu([&] { r.otworzKlucz("SOFTWARE\\Nowy", true); }), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(r.kluczIstnieje("SOFTWARE\\Nowy"));

  // Read-only access lets the non-administrator open the key. Writes are still refused, and the
  // value stays 2.
  r.ustawDostep(ObiektRejestru::Dostep::Odczyt);
  r.otworzKlucz(klucz, false);
  EXPECT_EQ(r.czytajLiczbe("Start"), 2u);
  EXPECT_EQ(kodBledu([&] { r.zapiszLiczbe("Start", 4); }), ERROR_ACCESS_DENIED);
  EXPECT_EQ(r.czytajLiczbe("Start"), 2u);

  // The user's own hive stays open to him.
  ObiektRejestru u(m);
  // A second object on the same machine, under its default root, writes freely without
  // administrator rights.
  u.otworzKlucz(kKlucz, true);
  u.zapiszTekst("x", "y");
  EXPECT_EQ(u.czytajTekst("x"), "y");
}

TEST_F(RejestrTest, ProtectedKeyRefusesEvenAnAdministratorAndStaysProtected) {
  const std::string klucz = "SYSTEM\\CurrentControlSet\\Services\\wscsvc";
  {
    Maszyna m = otworz();
    // Protection set in one session must last after the machine is reopened.
    m.rejestr().ustawChroniony(Korzen::HKEY_LOCAL_MACHINE, klucz, true);
  }
  Maszyna m = otworz();
  ObiektRejestru r(m);
  r.ustawKorzen(Korzen::HKEY_LOCAL_MACHINE);
  EXPECT_EQ(kodBledu([&] { r.otworzKlucz(klucz, false); }), ERROR_ACCESS_DENIED);
  // Subkeys of a protected key are refused too, even when they would be created.
  EXPECT_EQ(kodBledu([&] { r.otworzKlucz(klucz + "\\Parameters", true); }), ERROR_ACCESS_DENIED);
  r.ustawDostep(ObiektRejestru::Dostep::Odczyt);
  r.otworzKlucz(klucz, false);
  EXPECT_EQ(r.czytajLiczbe("Start"), 2u);
  EXPECT_EQ(kodBledu([&] { r.zapiszLiczbe("Start", 4); }), ERROR_ACCESS_DENIED);
  // The flag is saved as a "; protected" line right after the key's header.
  EXPECT_NE(czytaj(folder() / "registry.reg").find("wscsvc]\r\n; protected\r\n"), std::string::npos);
}

TEST_F(RejestrTest, ChangesSurviveAReloadAsCp1250Regedit4) {
  {
    Maszyna m = otworz();
    ObiektRejestru r(m);
    r.otworzKlucz(kKlucz, true);
    r.zapiszTekst("Opis", "Ścieżka \"C:\\Temp\"");
    // The empty name is the key's default value, written as "@".
    r.zapiszTekst("", "domyślna");
    r.zapiszTekst("Wiersze", "a\r\nb");
    r.zapiszLiczbe("Liczba", 42);
    // An empty key must survive the reload as well.
    r.otworzKlucz("Pusty", true);
  }
  const std::string plik = czytaj(folder() / "registry.reg");
  // rfind with position 0 checks only the prefix.
  EXPECT_EQ(plik.rfind("REGEDIT4\r\n", 0), 0u);
  EXPECT_NE(plik.find("\"Opis\"=\"Ścieżka \\\"C:\\\\Temp\\\"\"\r\n"), std::string::npos);
  EXPECT_NE(plik.find("@=\"domyślna\"\r\n"), std::string::npos);
  // 42 is written as eight hex digits, 0000002a.
  EXPECT_NE(plik.find("\"Liczba\"=dword:0000002a\r\n"), std::string::npos);
  EXPECT_EQ(plik.find("\n\n"), std::string::npos) << "every line ends in CRLF";

  Maszyna m = otworz();
  ObiektRejestru r(m);
  r.otworzKlucz(kKlucz, false);
  EXPECT_EQ(r.czytajTekst("Opis"), "Ścieżka \"C:\\Temp\"");
  EXPECT_EQ(r.czytajTekst(""), "domyślna");
  EXPECT_EQ(r.czytajTekst("Wiersze"), "a\r\nb");
  EXPECT_EQ(r.czytajLiczbe("Liczba"), 42u);
  EXPECT_TRUE(r.kluczIstnieje("Pusty"));
}

TEST_F(RejestrTest, ParsesLfLinesContinuationsAndEveryType) {
  // The hex(2) line goes on after a trailing backslash into an indented line, and the two parts
  // are joined. The trailing zero byte ends the text, so the test expects "%A%".
  const auto rej = Rejestr::zTekstu(
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"S\"=\"x\"\n\"E\"=hex(2):25,41,25,\\\n  00\n"
      "\"M\"=hex(7):61,00,62,00,00\n\"B\"=hex:\n\"D\"=dword:0000000A\n\"Q\"=hex(b):01,02\n");
  const auto k = Korzen::HKEY_CURRENT_USER;
  EXPECT_EQ(rej.wartosc(k, "K", "E")->typ, TypWartosci::REG_EXPAND_SZ);
  EXPECT_EQ(rej.wartosc(k, "K", "E")->dane, "%A%");
  EXPECT_EQ(rej.wartosc(k, "K", "M")->jakoTeksty(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(rej.wartosc(k, "K", "B")->dane, "");
  EXPECT_EQ(rej.wartosc(k, "K", "D")->jakoLiczba(), 10u);
  // A type with no name here keeps its number and survives writing and rereading.
  EXPECT_EQ(rej.wartosc(k, "K", "Q")->typ, TypWartosci(11));  // REG_QWORD
  // What it writes it reads back the same.
  EXPECT_EQ(Rejestr::zTekstu(rej.doTekstu()).wartosc(k, "K", "Q")->typ, TypWartosci(11));
  // Writing, reading and writing again gives identical text.
  EXPECT_EQ(Rejestr::zTekstu(rej.doTekstu()).doTekstu(), rej.doTekstu());
}

TEST_F(RejestrTest, DamagedHiveIsReportedAndLeftAlone) {
  // The cases are: empty text, wrong header, a value before any key, an unclosed header, an
  // unknown root, a dword with nine digits, a bad hex digit and an unclosed quote.
  const char* uszkodzone[] = {
      "",
      "REGEDIT5\r\n",
      "REGEDIT4\r\n\"x\"=\"poza kluczem\"\r\n",
      "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\A\r\n",
      "REGEDIT4\r\n[HKEY_FOO\\A]\r\n",
      "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=dword:123456789\r\n",
      "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=hex:0g\r\n",
      "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=\"niedomknięty\r\n",
  };
  for (const char* tekst : uszkodzone) {
    SCOPED_TRACE(tekst);
    // A fresh folder per case, with a valid machine.ini, so the only fault is in registry.reg.
    fs::remove_all(folder());
    zapisz(folder() / "machine.ini", "[Machine]\r\nVersion=5.1\r\n");
    zapisz(folder() / "registry.reg", tekst);
    EXPECT_THROW(otworz(), BladMaszyny);
    // The damaged file is left exactly as it was.
    EXPECT_EQ(czytaj(folder() / "registry.reg"), tekst);
  }
}

TEST_F(RejestrTest, ABadLineIsQuotedShortAndAFreshMachineIsOffered) {
  // 2 << 20 gives 2,097,152 'A's, so each bad line is far longer than the allowed message.
  const std::string dlugi(2 << 20, 'A');
  const std::string klucz = "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n";
  const std::string zle[] = {
      klucz + "\"" + dlugi + "\"=zle\r\n",
      klucz + dlugi + "=\"x\"\r\n",
      "REGEDIT4\r\n[HKEY_" + dlugi + "]\r\n",
      klucz + "\"x\"=hex:" + dlugi + "\r\n",
  };
  for (const auto& tekst : zle) {
    fs::remove_all(folder());
    zapisz(folder() / "machine.ini", "[Machine]\r\nVersion=5.1\r\n");
    zapisz(folder() / "registry.reg", tekst);
    try {
      otworz();
      ADD_FAILURE() << "opened";
    } catch (const BladMaszyny& e) {
      const std::string komunikat = e.what();
      // Without the folder path the message stays under 400 characters, with twice the path's
      // length allowed on top for the path.
      EXPECT_LT(komunikat.size(), 400u + folder().string().size() * 2);
      EXPECT_NE(komunikat.find("wiersz "), std::string::npos);
      // The offending text is cut short and ends with "...".
      EXPECT_NE(komunikat.find("AAAA..."), std::string::npos) << komunikat.substr(0, 200);
      EXPECT_NE(komunikat.find("program utworzy przy następnym uruchomieniu nową maszynę"),
                std::string::npos);
    }
  }
}

TEST_F(RejestrTest, OnlyHexDataGoesOnInTheNextLine) {
  // A commented line that ends in a backslash must not swallow the next key header. "=hex" inside
  // a quoted name does not make a hex value. A real hex value still goes on into the next line.
  const auto rej = Rejestr::zTekstu(
      "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n; stary=hex:00,\\\r\n[HKEY_CURRENT_USER\\B]\r\n"
      "\"T\"=\"x\"\r\n\"Tekst=hex\"=\"c:\\\\\"\r\n[HKEY_CURRENT_USER\\C]\r\n\"H\"=hex:01,\\\r\n  02\r\n");
  const auto k = Korzen::HKEY_CURRENT_USER;
  ASSERT_TRUE(rej.istnieje(k, "B"));
  EXPECT_EQ(rej.wartosc(k, "B", "T")->dane, "x");
  EXPECT_EQ(rej.wartosc(k, "B", "Tekst=hex")->dane, "c:\\");
  ASSERT_TRUE(rej.istnieje(k, "C"));
  EXPECT_EQ(rej.wartosc(k, "C", "H")->dane, "\x01\x02");
}

TEST_F(RejestrTest, ManyValuesOfOneKeyStayFoundThroughChangesAndUndos) {
  Maszyna m = otworz();
  ObiektRejestru r(m);
  r.otworzKlucz(kKlucz, true);
  Rejestr& rej = m.rejestr();
  // An empty path turns saving off for the bulk inserts.
  rej.zapisujDo({});  // thousands of saves are not the point here
  const auto k = Korzen::HKEY_CURRENT_USER;
  for (std::uint32_t i = 0; i < 3000; ++i)
    rej.ustaw(k, kKlucz, WartoscRejestru::liczba("Wartość " + std::to_string(i), i));
  // Removal ignores case. The second call returns false because the value is already gone.
  EXPECT_TRUE(rej.usunWartosc(k, kKlucz, "WARTOŚĆ 10"));
  EXPECT_FALSE(rej.usunWartosc(k, kKlucz, "wartość 10"));
  rej.ustaw(k, kKlucz, WartoscRejestru::liczba("WARTOŚĆ 11", 7));
  EXPECT_EQ(rej.wartosc(k, kKlucz, "wartość 11")->nazwa, "Wartość 11");
  EXPECT_EQ(rej.wartosc(k, kKlucz, "wartość 11")->jakoLiczba(), 7u);
  EXPECT_EQ(rej.wartosc(k, kKlucz, "Wartość 2999")->jakoLiczba(), 2999u);
  // 3000 values less the one removed. Index 10 now holds "Wartość 11", so names keep their order
  // after a removal.
  EXPECT_EQ(rej.nazwyWartosci(k, kKlucz).size(), 2999u);
  EXPECT_EQ(rej.nazwyWartosci(k, kKlucz)[10], "Wartość 11");

  // Failed saves put everything back where it was.
  rej.zapisujDo(folder() / "registry.reg");
  fs::remove(folder() / "registry.reg");
  fs::create_directory(folder() / "registry.reg");
  // Both the removal and the insert fail. The checks below show that value 5 is back at index 5
  // and that "Nowa" never appeared.
  EXPECT_EQ(kodBledu([&] { r.usunWartosc("Wartość 5"); }), ERROR_REGISTRY_IO_FAILED);
  EXPECT_EQ(kodBledu([&] { r.zapiszLiczbe("Nowa", 1); }), ERROR_REGISTRY_IO_FAILED);
  EXPECT_EQ(r.czytajLiczbe("wartość 5"), 5u);
  EXPECT_EQ(r.czytajLiczbe("wartość 6"), 6u);
  EXPECT_FALSE(r.wartoscIstnieje("Nowa"));
  EXPECT_EQ(rej.nazwyWartosci(k, kKlucz)[5], "Wartość 5");
  EXPECT_EQ(rej.nazwyWartosci(k, kKlucz).size(), 2999u);
}

TEST_F(RejestrTest, InterruptedOrFailedSaveLeavesAReadableHive) {
  {
    Maszyna m = otworz();
    ObiektRejestru r(m);
    r.otworzKlucz(kKlucz, true);
    r.zapiszLiczbe("Przed", 1);
  }
  // A save cut off before its rename leaves only its temporary file behind.
  zapisz(folder() / ".registry.reg.abc123",
         "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Velkord\\Test]\r\n\"Przed\"=dwo");
  Maszyna m = otworz();
  ObiektRejestru r(m);
  r.otworzKlucz(kKlucz, false);
  EXPECT_EQ(r.czytajLiczbe("Przed"), 1u);

  // A save that fails undoes the change: memory and disk still agree.
  fs::remove(folder() / "registry.reg");
  fs::create_directory(folder() / "registry.reg");
  EXPECT_EQ(kodBledu([&] { r.zapiszLiczbe("Przed", 2); }), ERROR_REGISTRY_IO_FAILED);
  // Creating a key goes through the same failing save, and it is undone too.
  EXPECT_EQ(kodBledu([&] { r.otworzKlucz("Nowy", true); }), ERROR_REGISTRY_IO_FAILED);
  EXPECT_EQ(r.czytajLiczbe("Przed"), 1u);
  EXPECT_FALSE(r.kluczIstnieje("\\Software\\Velkord\\Test\\Nowy"));
}

}  // namespace
