/*
 * Builds the report as a list of text lines (personal data, program and database versions, system
 * folders, services and processes) and turns it into a saved CP1250 file or a mail message.
 * SprawdzUslugi and BlokiProcesow append their sections to the same line vector that UtworzRaport
 * is growing. Each of them also returns the count printed under its section. The mail helpers fill
 * a message in order: NewMessage first, then the headers, then the body lines.
 */
#include "app/tools/Raport.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "app/tools/StanSystemu.h"
#include "app/tools/Uslugi.h"
#include "net/foundation/Zolvutils.h"
#include "net/mail/Zolvmsg.h"
#include "platform/fs/Pliki.h"
#include "platform/machine/Rejestr.h"
#include "platform/text/Utf8.h"

namespace narzedzia {

namespace pm = platform::machine;

namespace {

const std::string kSeparator(64, '-');

// "Start" and "ImagePath" of a service key; both empty when the key is missing. Read access
// is enough for a report, so no more is asked for.
std::pair<std::string, std::string> startISciezka(const pm::Maszyna& maszyna,
                                                  const std::string& nazwaKlucza) {
  // Only read access is requested, and HKLM is set as the root before the key path under it is
  // checked.
  pm::ObiektRejestru r(maszyna, pm::ObiektRejestru::Dostep::Odczyt);
  r.ustawKorzen(pm::Korzen::HKEY_LOCAL_MACHINE);
  const std::string klucz = std::string(kSciezkaUslug) + nazwaKlucza;
  // A missing key gives two empty strings. Past this point each field starts as kBladOdczytu and
  // keeps it when its own read throws, so one unreadable value does not hide the other.
  if (!r.kluczIstnieje(klucz)) return {};
  std::string start(kBladOdczytu), sciezka(kBladOdczytu);
  try {
    r.otworzKlucz(klucz, false);
  } catch (const pm::BladWindows&) {
    return {start, sciezka};
  }
  try {
    start = std::to_string(r.czytajLiczbe("Start"));
  } catch (const pm::BladWindows&) {
  }
  try {
    sciezka = r.czytajTekst("ImagePath");
  } catch (const pm::BladWindows&) {
  }
  return {start, sciezka};
}

bool opisanaWBazie(const WynikZapytania& wiersze, const UslugaSystemu& u) {
  constexpr std::size_t kNazwa = 0, kWartosc = 3;
  for (const auto& w : wiersze) {
    // This test sits inside the loop, so "wcncsvc" counts as listed only when the query returns at
    // least one row. With an empty table it is reported like any unknown service.
    if (platform::rowneAscii(u.nazwaKlucza, "wcncsvc")) return true;
    // A row matches on column 3 (the key name) and column 0 (the display name) together, both
    // compared with ASCII case folding. A row shorter than four cells never matches.
    if (w.size() > kWartosc && platform::rowneAscii(w[kWartosc], u.nazwaKlucza) &&
        platform::rowneAscii(w[kNazwa], u.nazwaWyswietlana))
      return true;
  }
  return false;
}

void blok(std::vector<std::string>& linie, const Wiersz& w) {
  // A missing cell prints as an empty field instead of indexing past the row.
  const auto kom = [&w](std::size_t k) { return k < w.size() ? w[k] : std::string(); };
  linie.push_back("Proces:     " + kom(0));
  linie.push_back("Ścieżka:    " + kom(4));
  linie.push_back("Zagrożenie: " + kom(2));
  linie.push_back("Rozmiar:    " + kom(3));
  linie.push_back("Opis:       " + kom(5));
  linie.emplace_back();
}

}  // namespace

int SprawdzUslugi(Database& baza, const pm::Maszyna& maszyna, int tryb, std::vector<std::string>* linie) {
  // The count mode hands over to PoliczNieznaneUslugi. It neither queries here nor writes any
  // line, even when `linie` is given.
  if (tryb == kTylkoLiczba) return PoliczNieznaneUslugi(baza, maszyna);
  const WynikZapytania wiersze = baza.Query("SELECT * FROM 'Uslugi';");
  const auto uslugi = WyliczUslugi(maszyna);
  int n = 0;
  for (const auto& u : uslugi) {
    // In the diagnostic mode every service is counted and written; in the other modes the listed
    // ones are skipped.
    if (tryb != kRaportDiagnostyczny && opisanaWBazie(wiersze, u)) continue;
    ++n;
    // With no line vector the loop only counts, and the registry is never read.
    if (!linie) continue;
    const auto [start, sciezka] = startISciezka(maszyna, u.nazwaKlucza);
    linie->push_back("Nazwa    : " + u.nazwaWyswietlana);
    linie->push_back("Ścieżka  : " + sciezka);
    linie->push_back("Rejestr  : " + u.nazwaKlucza);
    linie->push_back("Tryb     : " + start);
    linie->push_back("Stan     : " + NazwaStanuUslugi(u.stan));
    linie->emplace_back();
  }
  if (linie) {
    // The first count is every enumerated service and the second the ones written. For example,
    // 120 services with 7 unlisted in the basic mode give 120 and 7.
    linie->push_back("Wykryto: " + std::to_string(uslugi.size()));
    linie->push_back("Dołączono do raportu: " + std::to_string(n));
  }
  return n;
}

int BlokiProcesow(const std::vector<Wiersz>& procesy, int rodzaj, std::vector<std::string>& linie) {
  int n = 0;
  const auto przebieg = [&](bool zagrozone) {
    for (const auto& w : procesy) {
      // A threat cell that is missing or not a number leaves the row out of both passes.
      const auto poziom = w.size() > 2 ? liczba(w[2]) : std::nullopt;
      if (!poziom || (*poziom != 0) != zagrozone) continue;
      blok(linie, w);
      ++n;
    }
  };
  // Threatening rows come first, in grid order. For example, threats "3", "0" and "x" give one
  // block in the basic report and two in the diagnostic one, with the "0" row after the "3" row.
  przebieg(true);
  if (rodzaj == kRaportDiagnostyczny) przebieg(false);
  return n;
}

std::vector<std::string> UtworzRaport(const DaneRaportu& d, int rodzaj, Database& baza,
                                      const pm::Maszyna& maszyna, const std::vector<Wiersz>& procesy) {
  std::vector<std::string> l = {
      "Raport procesów programu Velkord",
      kSeparator,
      "",
      "DANE PERSONALNE:",
      "",
      "Nick: " + d.nick,
      "Email: " + d.email,
      "Komentarz: " + d.komentarz,
      d.zgoda ? "Wyrażono zgodę na zamieszczenie nicka" : "NIE wyrażono zgody na zamieszczenie nicka",
      "",
      kSeparator,
      "",
      "DANE NA TEMAT PROGRAMU VELKORD:",
      "",
      "Wersja programu: " + d.wersjaProgramu + " z dnia " + d.dataProgramu,
      "Wersja bazy danych: " + d.wersjaBazy + " z dnia " + d.dataBazy,
      "",
      kSeparator,
      "",
      "DANE NA TEMAT SYSTEMU OPERACYJNEGO:",
      "",
  };
  static const char* const kSystemy[] = {"Windows XP", "Windows 2000", "Windows Vista", "Windows 7"};
  // Only indices 0-3 name a system; the default 99 or any other value omits the System line.
  if (d.wersjaSystemu >= 0 && d.wersjaSystemu < 4)
    l.push_back(std::string("System: ") + kSystemy[d.wersjaSystemu]);
  l.insert(l.end(),
           {"Ścieżka do Windows: " + d.folderWindows, "Ścieżka do Program Files: " + d.folderProgramFiles, "",
            kSeparator, "", "LISTA USŁUG:", ""});
  SprawdzUslugi(baza, maszyna, rodzaj, &l);
  l.insert(l.end(), {"", kSeparator, "", "LISTA PROCESÓW:", ""});
  // Wykryto counts every grid row, including those without a numeric threat, while the second
  // count is the number of blocks written.
  const int dolaczone = BlokiProcesow(procesy, rodzaj, l);
  l.insert(l.end(),
           {"Wykryto: " + std::to_string(procesy.size()),
            "Dołączono do raportu: " + std::to_string(dolaczone), "", kSeparator, "", "Koniec raportu"});
  return l;
}

std::vector<std::string> OpisRodzajuRaportu(int rodzaj) {
  if (rodzaj == kRaportPodstawowy)
    return {
        "Zawiera informacje o usługach i procesach nieznajdujących się w bazie danych programu, lub "
        "wykrytych "
        "jako potencjalnie niebezpieczne. Taki raport pozwala w zdecydowany sposób poprawić jakość programu. "
        "Każdy z raportów jest analizowany, a brakujące informacje na bieżąco dodawane do bazy danych - "
        "dzięki "
        "temu nowsze wersje bazy danych są dokładniejsze."};
  if (rodzaj == kRaportDiagnostyczny)
    return {
        "Zawiera informacje o wszystkich wykrytych usługach i procesach. Jeżeli masz problem z komputerem, "
        "wybierz ten typ raportu podając dodatkowe informacje o problemie w komentarzu. Jeżeli chcesz mieć "
        "wpływ na jakość programu wyślij raport PODSTAWOWY !"};
  return {};
}

std::string NazwaPlikuRaportu(std::string_view nick) {
  std::string nazwa = "Raport Velkord ";
  for (const char z : nick) {
    const auto b = static_cast<unsigned char>(z);
    const bool zastrzezony =
        b < 0x20 || b == 0x7F || std::string_view("\\/:*?\"<>|").find(z) != std::string_view::npos;
    // A dot after a dot would let ".." in; one dot stays.
    const bool drugaKropka = z == '.' && !nazwa.empty() && nazwa.back() == '.';
    // The prefix ends in a space, so the name is never empty. Trace for the nick "a..b": the first
    // dot is appended, and the second sees a dot at the end and becomes "_", giving "a._b" after
    // the prefix.
    nazwa += zastrzezony || drugaKropka ? '_' : z;
  }
  return nazwa;
}

std::filesystem::path ZRozszerzeniem(std::filesystem::path plik) {
  if (!plik.has_extension()) plik += ".txt";
  return plik;
}

void ZapiszRaport(const std::filesystem::path& plik, const std::vector<std::string>& linie) {
  std::string tekst;
  // Every line, the last one included, ends in CR LF.
  for (const auto& l : linie) tekst += l + "\r\n";
  platform::zapiszAtomowo(plik, tekst);
}

PolaWiadomosci PolaRaportu(std::string_view nick, std::string_view skrzynka) {
  return {"Raport Velkord - " + std::string(nick), std::string(skrzynka), {std::string(skrzynka)}};
}

std::string DataWiadomosci(std::time_t kiedy) {
  std::tm l{};
  // localtime_r fills the struct in the local zone. tm_year counts from 1900 and tm_mon from 0,
  // hence the corrections before encoding, with milliseconds set to 0.
  localtime_r(&kiedy, &l);
  return zolv::DateTimeToINetDateTimeStr(zolv::EncodeDate(l.tm_year + 1900, l.tm_mon + 1, l.tm_mday) +
                                         zolv::EncodeTime(l.tm_hour, l.tm_min, l.tm_sec, 0));
}

std::string IdentyfikatorWiadomosci(std::string_view domena) {
  // The generator is created once per process and seeded once from random_device, so ids made in
  // the same second still differ by their 64-bit random part.
  static std::mt19937_64 los{std::random_device{}()};
  char tekst[64];
  // The id is "<", up to 16 hex digits of time, ".", 16 hex digits of the random number and "@",
  // at most 35 characters, well inside the 64-byte buffer.
  std::snprintf(tekst, sizeof tekst, "<%llx.%016llx@", static_cast<unsigned long long>(std::time(nullptr)),
                static_cast<unsigned long long>(los()));
  // An empty domain takes a fixed fallback domain so the id keeps its left@right form.
  return tekst + (domena.empty() ? std::string("velkord.invalid") : std::string(domena)) + ">";
}

std::string XMailerRaportu() {
  std::string wersja = zolv::ZolvShortVersion();
  // Each dot becomes a comma, so a version "a.b" reads "a,b".
  std::replace(wersja.begin(), wersja.end(), '.', ',');
  return "Zolvnet " + wersja;
}

void WiadomoscRaportu(zolv::TZolvMessage& m, std::string_view nick, const KontoRaportu& konto,
                      const std::vector<std::string>& linie, std::time_t kiedy) {
  // NewMessage clears whatever an earlier report left in the object before the fields are set.
  m.NewMessage();
  auto pola = PolaRaportu(nick, konto.skrzynka);
  m.Subject = std::move(pola.temat);
  m.From = std::move(pola.od);
  m.MailTo() = std::move(pola.do_);
  m.Date = DataWiadomosci(kiedy);  // required (RFC 5322 3.6)
  m.MessageID = IdentyfikatorWiadomosci(konto.domena);
  m.ContentType = "text";
  m.ContentSubtype = "plain";
  m.CharSet = "windows-1250";
  m.ContentTransferEncoding = zolv::emQuoted;
  m.EncodeBodyStrings(linie, "");
}

std::optional<std::string> LiniaStanuSmtp(std::string_view stan) {
  // Matching is exact and case-sensitive; any other state text gives nothing.
  if (stan == "Connecting") return "Nawiązuję połączenie...";
  if (stan == "Requesting authentication") return "Autoryzacja...";
  if (stan == "Sending Message") return "Wysyłam wiadomość...";
  return std::nullopt;
}

std::vector<std::string> LinieBrakuPolaczenia(std::string_view skrzynka) {
  return {"",
          "Raport nie może zostać wysłany - nastąpiły problemy z nawiązaniem połączenia. Przyczyną może być "
          "zainstalowany w systemie firewall. Raport może zostać wysłany ręcznie - w tym celu kliknij "
          "przycisk Zapisz "
          "aby zapisać plik raportu na dysku twardym i wyślij zapisany plik jako załącznik na adres email: " +
              std::string(skrzynka),
          ""};
}

}  // namespace narzedzia
