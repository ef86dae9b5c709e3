/*
 * Checks the text the report tools build: the services section, the process blocks, the layout of
 * the whole report, the report file name and how the file is written, and the mail fields and
 * message. The services cases set up a simulated machine through the test::Srodowisko fixture.
 * maszyna() builds it, usluga adds services to it and wstaw adds knowledge-base rows to baza.
 * SprawdzUslugi, PoliczNieznaneUslugi and UtworzRaport then read both the machine and the table.
 * Each listed service or process takes six lines, and a section ends with the count found and the
 * count included, so line counts can be checked from those two numbers.
 */
#include "app/tools/Raport.h"

#include <algorithm>
#include <fstream>

#include "Srodowisko.h"
#include "app/tools/StanSystemu.h"
#include "net/mail/Zolvmsg.h"

namespace {

using namespace narzedzia;

class RaportUslugi : public test::Srodowisko {
 protected:
  // The five lines of the service whose key is `klucz`, empty when it is not listed.
  static std::vector<std::string> wpis(const std::vector<std::string>& linie, const std::string& klucz) {
    // The match is on the "Rejestr" line, which is the third of a block. So the block is taken
    // from two lines before it to two after it, e.g. Nazwa and Ścieżka before it and Tryb and Stan
    // after it.
    const auto r = std::find(linie.begin(), linie.end(), "Rejestr  : " + klucz);
    if (r == linie.end()) return {};
    return {r - 2, r + 3};
  }
};

TEST_F(RaportUslugi, TrybyListyILiczby) {
  maszyna();
  usluga("VkZnana", "Znana");
  // With no readable Start value the mode reads "Błąd odczytu" in the block below.
  usluga("VkObca", "Obca", std::nullopt);  // "Start" cannot be read
  usluga("wcncsvc", "Rejestrator");
  // The table row names the service as "vkznana" in lower case, while the service key is VkZnana,
  // and VkZnana is still expected to be left out of the basic report.
  wstaw("Uslugi", {{"ZNANA", "", "0", "vkznana", "", "", "", "", ""}});

  std::vector<std::string> podstawowy, pelny;
  // Each call returns how many services it put in its list. The diagnostic mode includes every
  // service, so its result is also the total found.
  const int nieznane = SprawdzUslugi(baza, *m, kRaportPodstawowy, &podstawowy);
  const int wszystkie = SprawdzUslugi(baza, *m, kRaportDiagnostyczny, &pelny);
  // The count-only mode takes a null list and must still return the same number as the basic
  // report.
  EXPECT_EQ(SprawdzUslugi(baza, *m, kTylkoLiczba, nullptr), nieznane);
  EXPECT_EQ(nieznane, PoliczNieznaneUslugi(baza, *m));
  // The two extra services in the full list are VkZnana, known to the table, and wcncsvc.
  EXPECT_EQ(wszystkie, nieznane + 2);

  EXPECT_EQ(wpis(podstawowy, "VkObca"),
            (std::vector<std::string>{"Nazwa    : Obca", "Ścieżka  : C:\\VkObca.exe", "Rejestr  : VkObca",
                                      "Tryb     : Błąd odczytu", "Stan     : Zatrzymana"}));
  EXPECT_TRUE(wpis(podstawowy, "VkZnana").empty());
  EXPECT_TRUE(wpis(podstawowy, "wcncsvc").empty());
  // Index 3 is the Tryb line, which the diagnostic report shows as a number.
  EXPECT_EQ(wpis(pelny, "VkZnana")[3], "Tryb     : 3");
  EXPECT_FALSE(wpis(pelny, "wcncsvc").empty());
  // Six lines a service, then the two counts.
  const std::string razem = "Wykryto: " + std::to_string(wszystkie);
  // Six lines for each included service plus the two count lines. For example, three unknown
  // services give 20 lines.
  EXPECT_EQ(podstawowy.size(), std::size_t(6 * nieznane + 2));
  // "Wykryto" counts every service found in both modes. Only "Dołączono do raportu" differs
  // between them.
  EXPECT_EQ(podstawowy.end()[-2], razem);
  EXPECT_EQ(podstawowy.back(), "Dołączono do raportu: " + std::to_string(nieznane));
  EXPECT_EQ(pelny.end()[-2], razem);
  EXPECT_EQ(pelny.back(), "Dołączono do raportu: " + std::to_string(wszystkie));
}

TEST_F(RaportUslugi, PustaTabelaNieZnaWcncsvc) {
  // Here the table has no rows at all, and wcncsvc is then expected in the basic report.
  maszyna();
  usluga("wcncsvc", "Rejestrator");
  std::vector<std::string> linie;
  SprawdzUslugi(baza, *m, kRaportPodstawowy, &linie);
  EXPECT_FALSE(wpis(linie, "wcncsvc").empty());
}

const std::vector<Wiersz> kProcesy = {
    {"a.exe", "1", "0", "10", "C:\\a.exe", "Opis A"},
    {"b.exe", "2", "7", "20", "C:\\b.exe", "Opis B"},
    {"c.exe", "3", "0", " ", " ", "Brak opisu"},
    {"d.exe", "4", "10", "40", "C:\\d.exe", "Opis D"},
};

std::vector<std::string> nazwyProcesow(const std::vector<std::string>& linie) {
  std::vector<std::string> n;
  for (const auto& l : linie)
    if (l.rfind("Proces:     ", 0) == 0) n.push_back(l.substr(12));
  return n;
}

// The basic report lists only processes with a nonzero threat. The diagnostic one puts those first
// and the zero-threat ones after them, each group in table order.
TEST(RaportProcesy, ZagrozoneNajpierwPotemZerowe) {
  const struct {
    std::vector<Wiersz> procesy;
    int rodzaj;
    std::vector<std::string> bloki;
  } przypadki[] = {
      {kProcesy, kRaportPodstawowy, {"b.exe", "d.exe"}},
      {kProcesy, kRaportDiagnostyczny, {"b.exe", "d.exe", "a.exe", "c.exe"}},
      {{kProcesy[0], kProcesy[2]}, kRaportPodstawowy, {}},
  };
  for (const auto& p : przypadki) {
    std::vector<std::string> linie;
    // The returned count equals the number of blocks written.
    EXPECT_EQ(BlokiProcesow(p.procesy, p.rodzaj, linie), int(p.bloki.size()));
    EXPECT_EQ(nazwyProcesow(linie), p.bloki);
    EXPECT_EQ(linie.size(), 6 * p.bloki.size());
  }
  std::vector<std::string> linie;
  BlokiProcesow({kProcesy[1]}, kRaportPodstawowy, linie);
  // A block is exactly five labelled lines followed by one blank line.
  EXPECT_EQ(linie, (std::vector<std::string>{"Proces:     b.exe", "Ścieżka:    C:\\b.exe", "Zagrożenie: 7",
                                             "Rozmiar:    20", "Opis:       Opis B", ""}));
}

class RaportTekst : public test::Srodowisko {};

TEST_F(RaportTekst, UkladCalegoRaportu) {
  maszyna();
  // System code 0 prints as Windows XP. The consent flag picks which consent line is printed.
  DaneRaportu d{"Ala", "ala@example.com", "Uwaga", true,          "0.5.0.0",          "(23.01.2011)",
                "12",  "(01.02.2011)",    0,       "C:\\WINDOWS", "C:\\Program Files"};
  // Both processes have threat 0, so the basic report writes no block but still counts them as
  // found.
  const auto l = UtworzRaport(d, kRaportPodstawowy, baza, *m, {kProcesy[0], kProcesy[2]});
  const std::string sep(64, '-');
  const std::vector<std::string> poczatek = {"Raport procesów programu Velkord",
                                             sep,
                                             "",
                                             "DANE PERSONALNE:",
                                             "",
                                             "Nick: Ala",
                                             "Email: ala@example.com",
                                             "Komentarz: Uwaga",
                                             "Wyrażono zgodę na zamieszczenie nicka",
                                             "",
                                             sep,
                                             "",
                                             "DANE NA TEMAT PROGRAMU VELKORD:",
                                             "",
                                             "Wersja programu: 0.5.0.0 z dnia (23.01.2011)",
                                             "Wersja bazy danych: 12 z dnia (01.02.2011)",
                                             "",
                                             sep,
                                             "",
                                             "DANE NA TEMAT SYSTEMU OPERACYJNEGO:",
                                             "",
                                             "System: Windows XP",
                                             "Ścieżka do Windows: C:\\WINDOWS",
                                             "Ścieżka do Program Files: C:\\Program Files",
                                             "",
                                             sep,
                                             "",
                                             "LISTA USŁUG:",
                                             ""};
  // Checked first so the comparison below cannot read past the end of l.
  ASSERT_GT(l.size(), poczatek.size());
  EXPECT_TRUE(std::equal(poczatek.begin(), poczatek.end(), l.begin()));
  // No process is threatening: no block, but every row counted.
  const std::vector<std::string> koniec = {
      "LISTA PROCESÓW:", "", "Wykryto: 2", "Dołączono do raportu: 0", "", sep, "", "Koniec raportu"};
  // The tail is compared by aligning it with the last lines of the report.
  EXPECT_TRUE(std::equal(koniec.begin(), koniec.end(), l.end() - std::ptrdiff_t(koniec.size())));

  const struct {
    int system;
    bool zgoda;
    std::optional<std::string> liniaSystemu;
  } przypadki[] = {{1, false, "System: Windows 2000"},
                   {2, false, "System: Windows Vista"},
                   {3, false, "System: Windows 7"},
                   {99, false, std::nullopt}};
  for (const auto& p : przypadki) {
    d.wersjaSystemu = p.system;
    d.zgoda = p.zgoda;
    const auto t = UtworzRaport(d, kRaportPodstawowy, baza, *m, {});
    // Index 8 is the consent line, counting from the title at index 0.
    EXPECT_EQ(t[8], "NIE wyrażono zgody na zamieszczenie nicka");
    // For code 99 no "System:" line is written, so comparing index 21 with nullopt is false, and
    // the Windows path line moves up into index 21.
    EXPECT_EQ(t[21] == p.liniaSystemu, p.liniaSystemu.has_value()) << p.system;
    EXPECT_EQ(t[21].rfind("Ścieżka do Windows", 0) == 0, !p.liniaSystemu) << p.system;
  }
}

TEST(RaportPlik, NazwaZNickaJestGolaNazwa) {
  const struct {
    std::string nick, nazwa;
  } przypadki[] = {
      {"Ala", "Raport Velkord Ala"},
      {"../../etc/passwd", "Raport Velkord .__.__etc_passwd"},
      {"a\\b:c*?\"<>|", "Raport Velkord a_b_c______"},
      {"x\ty", "Raport Velkord x_y"},
      {"Łukasz", "Raport Velkord Łukasz"},
  };
  for (const auto& p : przypadki) {
    const std::string n = NazwaPlikuRaportu(p.nick);
    EXPECT_EQ(n, p.nazwa);
    // A name equal to its own filename contains no directory separator.
    EXPECT_EQ(std::filesystem::path(n).filename().string(), n);
    EXPECT_EQ(n.find(".."), std::string::npos);
  }
  // ".txt" is added only when the path has no extension of its own.
  EXPECT_EQ(ZRozszerzeniem("/t/Raport Velkord Ala"), "/t/Raport Velkord Ala.txt");
  EXPECT_EQ(ZRozszerzeniem("/t/raport.log"), "/t/raport.log");
}

TEST(RaportPlik, ZapisCp1250ZCrLf) {
  test::FolderRoboczy f;
  ZapiszRaport(f / "r.txt", {"Zażółć", "", "koniec"});
  // Every line, including the last and the empty one, ends with CR LF.
  EXPECT_EQ(f.czytaj("r.txt"), "Zażółć\r\n\r\nkoniec\r\n");
  // A missing parent folder makes the write throw instead of creating the folder.
  EXPECT_THROW(ZapiszRaport(f / "brak" / "r.txt", {"x"}), std::system_error);
}

TEST(RaportPoczta, PolaIStany) {
  const auto p = PolaRaportu("Ala", "raport@example.com");
  EXPECT_EQ(p.temat, "Raport Velkord - Ala");
  EXPECT_EQ(p.od, "raport@example.com");
  // The sender and the only recipient are the same address.
  EXPECT_EQ(p.do_, std::vector<std::string>{"raport@example.com"});
  // SMTP states mapped to a status line. The states expected to give nullopt show no line.
  const struct {
    const char* stan;
    std::optional<std::string> linia;
  } przypadki[] = {{"Connecting", "Nawiązuję połączenie..."},
                   {"Requesting authentication", "Autoryzacja..."},
                   {"Sending Message", "Wysyłam wiadomość..."},
                   {"Sending Data", std::nullopt},
                   {"Quit", std::nullopt}};
  for (const auto& c : przypadki) EXPECT_EQ(LiniaStanuSmtp(c.stan), c.linia) << c.stan;
  // Three lines: a blank, the message naming the address to send the attachment to, and another
  // blank.
  const auto w = LinieBrakuPolaczenia("raport@example.com");
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0], "");
  const std::string koniec = "jako załącznik na adres email: raport@example.com";
  EXPECT_TRUE(w[1].ends_with(koniec)) << w[1];
  EXPECT_TRUE(
      w[1].starts_with("Raport nie może zostać wysłany - nastąpiły problemy z nawiązaniem połączenia."));
  EXPECT_EQ(w[2], "");
}

TEST(RaportPoczta, WiadomoscGotowaDoWyslania) {
  zolv::TZolvMessage m;
  // The earlier subject must be replaced, not kept.
  m.Subject = "stary";
  KontoRaportu konto;
  konto.skrzynka = "raport@example.com";
  konto.domena = "example.com";
  // A fixed time, so the Date header can be compared with DataWiadomosci for the same moment.
  const std::time_t kiedy = 1'700'000'000;
  WiadomoscRaportu(m, "Ala", konto, {"Zażółć", "koniec"}, kiedy);
  EXPECT_EQ(m.Subject, "Raport Velkord - Ala");
  EXPECT_EQ(m.From, "raport@example.com");
  EXPECT_EQ(m.MailTo(), zolv::TZolvStrings{"raport@example.com"});
  EXPECT_EQ(m.Date, DataWiadomosci(kiedy));
  // The Message-ID ends with konto.domena in angle brackets.
  EXPECT_TRUE(m.MessageID.ends_with("@example.com>")) << m.MessageID;
  m.EncodeMessage();  // as the client does before it sends
  zolv::TMemoryStream tekst;
  m.SaveToStream(tekst);
  const std::string t = tekst.Data();
  EXPECT_NE(t.find("text/plain"), std::string::npos) << t;
  EXPECT_NE(t.find("windows-1250"), std::string::npos) << t;
  EXPECT_NE(t.find("quoted-printable"), std::string::npos) << t;
  // The first body line appears quoted-printable encoded, followed directly by CR LF and the
  // unchanged second line.
  EXPECT_NE(t.find("Za=BF=F3=B3=E6\r\nkoniec"), std::string::npos) << t;
}

}  // namespace
