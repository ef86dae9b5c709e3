// Consistency of the knowledge-base sources in data/kb with the rules the program reads
// them by, and of the service key names with the emulated machine's template.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Wiersz = std::vector<std::string>;

const fs::path kFolderBazy = fs::path(VELKORD_DATA_DIR) / "kb";
const fs::path kFolderMaszyny = fs::path(VELKORD_DATA_DIR) / "machine";

struct Tabela {
  Wiersz naglowek;
  std::vector<Wiersz> wiersze;
  std::vector<int> linie;  // source line of each row, for messages
};

Wiersz podziel(const std::string& linia) {
  Wiersz pola;
  std::string::size_type poczatek = 0;
  for (;;) {
    const auto tab = linia.find('\t', poczatek);
    pola.push_back(linia.substr(poczatek, tab - poczatek));
    if (tab == std::string::npos) return pola;
    poczatek = tab + 1;
  }
}

// Same reading as the packer: LF or CRLF, empty and "#" lines skipped, first line = header.
Tabela wczytaj(const std::string& plik) {
  Tabela t;
  std::ifstream in(kFolderBazy / plik, std::ios::binary);
  EXPECT_TRUE(in) << plik;
  std::string linia;
  int numer = 0;
  bool naglowek = true;
  while (std::getline(in, linia)) {
    ++numer;
    if (!linia.empty() && linia.back() == '\r') linia.pop_back();
    if (linia.empty() || linia.front() == '#') continue;
    if (naglowek) {
      t.naglowek = podziel(linia);
      naglowek = false;
    } else {
      t.wiersze.push_back(podziel(linia));
      t.linie.push_back(numer);
    }
  }
  return t;
}

std::string gdzie(const std::string& plik, const Tabela& t, std::size_t i) {
  return plik + ":" + std::to_string(t.linie[i]);
}

// The program folds case of process and service names over A-Z only.
std::string male(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

bool liczba(const std::string& s, long long min, long long max) {
  if (s.empty() || s.size() > 12) return false;
  std::size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size()) return false;
  for (std::size_t k = i; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return false;
  const long long v = std::stoll(s);
  return v >= min && v <= max;
}

bool zaczynaSie(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

const std::vector<std::string> kKolumnyKreatora = {
    "Nazwa", "Kategoria", "Wartosc", "Domyslne XP", "Domyslne 2000", "Domyslne Vista", "Domyslne 7"};

struct OpisPliku {
  std::string plik;
  Wiersz kolumny;
};

void PrintTo(const OpisPliku& o, std::ostream* os) { *os << o.plik; }

const std::vector<OpisPliku> kPliki = {
    {"rejestr.tsv",
     {"Nazwa", "Kategoria", "Bezpieczenstwo", "HKCU", "HKLM", "Klucz", "Wartosc", "Rodzaj wartości",
      "Rodzaj pola", "Opis", "Domyslne XP", "Domyslne 2000", "Domyslne Vista", "Domyslne 7"}},
    {"uslugi.tsv",
     {"Nazwa", "Kategoria", "Bezpieczenstwo", "Wartosc", "Opis", "Domyslne XP", "Domyslne 2000",
      "Domyslne Vista", "Domyslne 7"}},
    {"kreator_zalecane.tsv", kKolumnyKreatora},
    {"kreator_z_siecia.tsv", kKolumnyKreatora},
    {"kreator_bez_sieci.tsv", kKolumnyKreatora},
    {"procesy.tsv", {"Nazwa", "Sciezka", "Bezpieczenstwo", "Rozmiar", "Opis"}},
    {"procesy_temp.tsv", {"Nazwa"}},
    {"procesy_system32.tsv", {"Nazwa"}},
    {"teksty.tsv", {"Nazwa", "Wartosc"}},
};

// Multi-byte letters the program's UTF-8 to CP1250 conversion knows; any other sequence
// would reach the screen as raw bytes.
const std::array<std::string, 12> kLitery = {"ą", "ć", "ę", "ł", "ń", "ó", "ś", "ż", "ź", "Ś", "Ł", "Ć"};

// Empty text when every character converts; else the offending rest of the text.
std::string znakSpozaStrony(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    if (c >= 0x20 && c < 0x7F) {
      ++i;
      continue;
    }
    const auto litera = std::find_if(kLitery.begin(), kLitery.end(),
                                     [&](const std::string& l) { return s.compare(i, l.size(), l) == 0; });
    if (litera == kLitery.end()) return s.substr(i);
    i += litera->size();
  }
  return {};
}

class KazdyPlik : public ::testing::TestWithParam<OpisPliku> {};

TEST_P(KazdyPlik, NaglowekKolumnyITekstyLadowalne) {
  const auto& opis = GetParam();
  const Tabela t = wczytaj(opis.plik);
  EXPECT_EQ(t.naglowek, opis.kolumny) << opis.plik;
  for (std::size_t i = 0; i < t.wiersze.size(); ++i) {
    const auto& w = t.wiersze[i];
    ASSERT_EQ(w.size(), opis.kolumny.size()) << gdzie(opis.plik, t, i);
    EXPECT_FALSE(w[0].empty()) << gdzie(opis.plik, t, i);
    for (const auto& pole : w) {
      // The loader joins values into INSERT statements between apostrophes.
      EXPECT_EQ(pole.find('\''), std::string::npos) << gdzie(opis.plik, t, i) << ": " << pole;
      EXPECT_LE(pole.size(), 999u) << gdzie(opis.plik, t, i);
      EXPECT_EQ(znakSpozaStrony(pole), "") << gdzie(opis.plik, t, i);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Baza, KazdyPlik, ::testing::ValuesIn(kPliki), [](const auto& test) {
  return test.param.plik.substr(0, test.param.plik.find('.'));
});

// --- Rejestr

TEST(Rejestr, WierszeZgodneZRegulamiStrony) {
  const Tabela t = wczytaj("rejestr.tsv");
  std::set<std::string> nazwy, kategorie, pola, rodzaje, korzenie;
  for (std::size_t i = 0; i < t.wiersze.size(); ++i) {
    const auto& w = t.wiersze[i];
    const auto g = gdzie("rejestr.tsv", t, i);
    EXPECT_TRUE(nazwy.insert(w[0]).second) << g << " powtórzona nazwa " << w[0];
    EXPECT_FALSE(w[1].empty()) << g;
    kategorie.insert(w[1]);
    EXPECT_TRUE(liczba(w[2], 0, 2)) << g;
    EXPECT_TRUE((w[3] == "1") != (w[4] == "1")) << g << " dokładnie jeden korzeń";
    EXPECT_TRUE((w[3] == "0" || w[3] == "1") && (w[4] == "0" || w[4] == "1")) << g;
    korzenie.insert(w[3] == "1" ? "HKCU" : "HKLM");
    const std::string& klucz = w[5];
    EXPECT_FALSE(klucz.empty() || klucz.front() == '\\' || klucz.back() == '\\' ||
                 klucz.find("\\\\") != std::string::npos || zaczynaSie(male(klucz), "hkey_") ||
                 zaczynaSie(male(klucz), "hkcu") || zaczynaSie(male(klucz), "hklm"))
        << g << " klucz " << klucz;
    EXPECT_LE(klucz.size(), 254u) << g;
    EXPECT_FALSE(w[6].empty()) << g;
    EXPECT_TRUE(w[7] == "0" || w[7] == "1") << g;
    EXPECT_TRUE(w[8] == "0" || w[8] == "1") << g;
    rodzaje.insert(w[7]);
    pola.insert(w[8]);
    EXPECT_FALSE(w[9].empty()) << g;
    EXPECT_LE(w[9].size(), 600u) << g;
    int dotyczy = 0;
    for (int k = 10; k < 14; ++k) {
      const std::string& d = w[k];
      if (d == "-") continue;
      ++dotyczy;
      if (zaczynaSie(d, "^")) {
        // Not offered and never written: nothing to check.
      } else if (w[8] == "1") {
        EXPECT_TRUE(d == "0" || d == "1") << g << " lista dwustanowa: " << d;
      } else if (w[7] == "1") {
        EXPECT_TRUE(liczba(d, 0, 2147483647)) << g << " nie liczba: " << d;
      }
    }
    EXPECT_GT(dotyczy, 0) << g << " nie dotyczy żadnej wersji";
    // The default button stays off where no version offers a default.
    const bool oferuje = std::any_of(w.begin() + 10, w.end(),
                                     [](const std::string& d) { return d != "-" && !zaczynaSie(d, "^"); });
    EXPECT_TRUE(oferuje || w[9].find("przycisku Domyślne") == std::string::npos) << g;
  }
  EXPECT_GE(t.wiersze.size(), 60u);
  EXPECT_GE(kategorie.size(), 8u);
  EXPECT_EQ(pola, (std::set<std::string>{"0", "1"}));
  EXPECT_EQ(rodzaje, (std::set<std::string>{"0", "1"}));
  EXPECT_EQ(korzenie, (std::set<std::string>{"HKCU", "HKLM"}));
}

// The two-choice list reads "true" as yes to the title, so a value whose 1 switches a feature
// off is named for switching it off ("Wyłączenie przywracania systemu", not "Przywracanie
// systemu").
TEST(Rejestr, TytulMowiCoRobiTrue) {
  const std::set<std::string> wylaczajace = {"DisableSR",
                                             "NoLMHash",
                                             "RestrictAnonymousSAM",
                                             "NoNetCrawling",
                                             "DisableThumbnailCache",
                                             "NoRun",
                                             "TaskbarSizeMove",
                                             "NtfsDisableLastAccessUpdate",
                                             "NoLowDiskSpaceChecks",
                                             "NoRecentDocsHistory",
                                             "FirewallDisableNotify",
                                             "AntiVirusDisableNotify",
                                             "UpdatesDisableNotify",
                                             "NtfsDisable8dot3NameCreation",
                                             "NoFolderOptions",
                                             "NoControlPanel",
                                             "DisableTaskMgr",
                                             "DisableRegistryTools",
                                             "DisableCMD",
                                             "HideClock",
                                             "fDenyTSConnections",
                                             "DontDisplayLastUserName",
                                             "Disabled",
                                             "NoDrives"};
  const std::vector<std::string> przeczenia = {"Wyłączenie",   "Zakaz",  "Ukrycie",
                                               "Zablokowanie", "Odmowa", "Odblokowanie"};
  const Tabela t = wczytaj("rejestr.tsv");
  std::set<std::string> widziane;
  for (std::size_t i = 0; i < t.wiersze.size(); ++i) {
    const auto& w = t.wiersze[i];
    if (!wylaczajace.count(w[6])) continue;
    widziane.insert(w[6]);
    EXPECT_TRUE(
        std::any_of(przeczenia.begin(), przeczenia.end(), [&](const auto& p) { return zaczynaSie(w[0], p); }))
        << gdzie("rejestr.tsv", t, i) << " " << w[0];
  }
  EXPECT_EQ(widziane, wylaczajace);
}

// The descriptions say each choice in Polish words; the list's own "true" and "false" only
// follow them in brackets.
TEST(Rejestr, WyborOpisanyPoPolsku) {
  const Tabela t = wczytaj("rejestr.tsv");
  for (std::size_t i = 0; i < t.wiersze.size(); ++i) {
    const std::string& opis = t.wiersze[i][9];
    for (const auto& [slowo, przed] :
         {std::pair<std::string, std::string>{"true", "ak ("}, {"false", "ie ("}})
      for (auto p = opis.find(slowo); p != std::string::npos; p = opis.find(slowo, p + 1))
        EXPECT_TRUE(p >= 4 && opis.compare(p - 4, 4, przed) == 0 &&
                    opis.compare(p + slowo.size(), 1, ")") == 0)
            << gdzie("rejestr.tsv", t, i) << ": " << opis.substr(p >= 20 ? p - 20 : 0, 40);
  }
}

// --- Uslugi and the wizards

bool trybStartu(const std::string& s) { return s == "2" || s == "3" || s == "4" || s == "-"; }

TEST(Uslugi, WierszeZgodneZRegulamiStrony) {
  const Tabela t = wczytaj("uslugi.tsv");
  std::set<std::string> nazwy;
  std::map<std::string, std::string> pisownia;                // key lowered -> spelling
  std::map<std::pair<std::string, int>, std::string> wersje;  // (key, version) -> name
  for (std::size_t i = 0; i < t.wiersze.size(); ++i) {
    const auto& w = t.wiersze[i];
    const auto g = gdzie("uslugi.tsv", t, i);
    // Looked up by display name lowered on both sides; SQLite's Lower() leaves Ś, Ł, Ć.
    EXPECT_TRUE(nazwy.insert(male(w[0])).second) << g << " powtórzona nazwa " << w[0];
    for (const char* wielka : {"Ś", "Ł", "Ć"}) EXPECT_EQ(w[0].find(wielka), std::string::npos) << g;
    EXPECT_LE(w[0].size(), 99u) << g;
    EXPECT_FALSE(w[1].empty()) << g;
    EXPECT_TRUE(liczba(w[2], 0, 3)) << g;
    // The wizard builds "\SYSTEM\CurrentControlSet\services\" + key in 84 bytes.
    EXPECT_FALSE(w[3].empty() || w[3].size() > 48 || w[3].find('\\') != std::string::npos) << g;
    const auto [it, nowa] = pisownia.emplace(male(w[3]), w[3]);
    EXPECT_EQ(it->second, w[3]) << g << " inna pisownia klucza";
    EXPECT_FALSE(w[4].empty()) << g;
    EXPECT_LE(w[4].size(), 600u) << g;
    int dotyczy = 0;
    for (int k = 5; k < 9; ++k) {
      EXPECT_TRUE(trybStartu(w[k])) << g << " tryb " << w[k];
      if (w[k] == "-") continue;
      ++dotyczy;
      const auto [v, pierwsza] = wersje.emplace(std::make_pair(male(w[3]), k), w[0]);
      EXPECT_TRUE(pierwsza) << g << " usługa " << w[3] << " ma już nazwę " << v->second << " w tej wersji";
    }
    EXPECT_GT(dotyczy, 0) << g;
  }
  EXPECT_GE(pisownia.size(), 100u);
}

class Kreator : public ::testing::TestWithParam<std::string> {};

TEST_P(Kreator, WierszeNazywajaUslugiZBazy) {
  const Tabela uslugi = wczytaj("uslugi.tsv");
  std::map<std::string, const Wiersz*> poNazwie;
  for (const auto& w : uslugi.wiersze) poNazwie[w[0]] = &w;

  const std::string plik = GetParam();
  const Tabela t = wczytaj(plik);
  EXPECT_FALSE(t.wiersze.empty());
  std::set<std::string> nazwy;
  for (std::size_t i = 0; i < t.wiersze.size(); ++i) {
    const auto& w = t.wiersze[i];
    const auto g = gdzie(plik, t, i);
    // Applying takes the first row of a name.
    EXPECT_TRUE(nazwy.insert(w[0]).second) << g << " powtórzona nazwa";
    const auto u = poNazwie.find(w[0]);
    ASSERT_NE(u, poNazwie.end()) << g << " brak usługi " << w[0];
    const Wiersz& usluga = *u->second;
    EXPECT_EQ(w[2], usluga[3]) << g;
    EXPECT_EQ(w[1], usluga[1]) << g << " kategoria inna niż w Uslugi";
    int dotyczy = 0;
    for (int k = 3; k < 7; ++k) {
      EXPECT_TRUE(trybStartu(w[k])) << g << " tryb " << w[k];
      if (usluga[k + 2] == "-") {
        EXPECT_EQ(w[k], "-") << g << " usługa nie istnieje w tej wersji";
      }
      dotyczy += w[k] != "-";
    }
    EXPECT_GT(dotyczy, 0) << g;
  }
}

INSTANTIATE_TEST_SUITE_P(Baza, Kreator,
                         ::testing::Values("kreator_zalecane.tsv", "kreator_bez_sieci.tsv",
                                           "kreator_z_siecia.tsv"),
                         [](const auto& test) { return test.param.substr(0, test.param.find('.')); });

TEST(Kreator, ZSieciaPrzywracaKazdaUslugeWylaczonaBezSieci) {
  const Tabela bez = wczytaj("kreator_bez_sieci.tsv");
  const Tabela z = wczytaj("kreator_z_siecia.tsv");
  std::map<std::string, const Wiersz*> zSiecia;
  for (const auto& w : z.wiersze) zSiecia[w[0]] = &w;
  for (const auto& w : bez.wiersze) {
    const auto it = zSiecia.find(w[0]);
    ASSERT_NE(it, zSiecia.end()) << w[0];
    for (int k = 3; k < 7; ++k)
      if (w[k] != "-") {
        EXPECT_NE((*it->second)[k], "-") << w[0] << " kolumna " << k;
      }
  }
}

// Run after "Zalecane", "Z siecią" switches the network on again without turning back on
// what "Zalecane" switched off or made manual (Remote Registry, Messenger...).
TEST(Kreator, ZSieciaNieCofaZalecanych) {
  const Tabela zalecane = wczytaj("kreator_zalecane.tsv");
  const Tabela z = wczytaj("kreator_z_siecia.tsv");
  std::map<std::string, const Wiersz*> zSiecia;
  for (const auto& w : z.wiersze) zSiecia[w[0]] = &w;
  for (const auto& w : zalecane.wiersze) {
    const auto it = zSiecia.find(w[0]);
    if (it == zSiecia.end()) continue;
    for (int k = 3; k < 7; ++k) {
      const std::string& po = (*it->second)[k];
      if ((w[k] == "3" || w[k] == "4") && po != "-") {
        EXPECT_GE(std::stoi(po), std::stoi(w[k])) << w[0] << " kolumna " << k;
      }
    }
  }
}

// --- Procesy

// Empty text when the pattern is one the scan can match; else the reason.
std::string bladWzorca(std::string s, const std::string& nazwa, int poziom) {
  if (s == "^0" || s == "!0") return {};
  bool daszek = false, wykrzyknik = false;
  if (zaczynaSie(s, "^")) {
    daszek = true;
    s.erase(0, 1);
  }
  if (zaczynaSie(s, "!")) {
    wykrzyknik = true;
    s.erase(0, 1);
  }
  if (daszek && poziom != 0) return "'^' działa tylko na poziomie 0";
  if (s.empty()) return wykrzyknik ? "" : "pusta ścieżka";
  char separator = '\\';
  if (zaczynaSie(s, "@WIN\\"))
    s.erase(0, 5);
  else if (zaczynaSie(s, "@PF\\"))
    s.erase(0, 4);
  else if (zaczynaSie(s, "@PF (x86)\\"))
    s.erase(0, 10);  // "@PF" then " (x86)": a 64-bit system's 32-bit programs
  else if (s.size() > 3 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':' && s[2] == '\\')
    s.erase(0, 3);
  else if (zaczynaSie(s, "/")) {
    separator = '/';
    s.erase(0, 1);
  } else
    return "nieznany początek ścieżki";
  const char obcy = separator == '/' ? '\\' : '/';
  if (s.empty() || s.find(obcy) != std::string::npos || s.back() == separator ||
      s.find(std::string(2, separator)) != std::string::npos)
    return "zła ścieżka";
  // The pattern is compared with the whole path of the file whose name is the process name.
  if (male(s.substr(s.rfind(separator) + 1)) != male(nazwa)) return "plik inny niż nazwa procesu";
  return {};
}

std::set<std::string> nazwyZListy(const std::string& plik) {
  std::set<std::string> nazwy;
  for (const auto& w : wczytaj(plik).wiersze) nazwy.insert(male(w[0]));
  return nazwy;
}

TEST(Procesy, WzorceIPoziomyZagrozenia) {
  const Tabela t = wczytaj("procesy.tsv");
  std::map<std::string, std::set<std::string>> sciezki;  // name lowered -> patterns lowered
  std::size_t zDebiana = 0;
  for (std::size_t i = 0; i < t.wiersze.size(); ++i) {
    const auto& w = t.wiersze[i];
    const auto g = gdzie("procesy.tsv", t, i);
    // Later rows of a name only add files of it; the first decides everywhere else.
    auto& znane = sciezki[male(w[0])];
    if (!znane.empty()) {
      EXPECT_FALSE(zaczynaSie(w[1], "^") || zaczynaSie(w[1], "!")) << g << " kolejny wiersz nazwy " << w[0];
    }
    EXPECT_TRUE(znane.insert(male(w[1])).second) << g << " powtórzona ścieżka " << w[1];
    // Bare "!" is Windows' own System process; the scan skips Linux kernel threads.
    EXPECT_TRUE(w[1] != "!" || w[0] == "System") << g << " " << w[0];
    EXPECT_EQ(w[0].find('\\'), std::string::npos) << g;
    EXPECT_LE(w[0].size(), 255u) << g;
    EXPECT_LE(w[1].size(), 255u) << g;
    EXPECT_TRUE(liczba(w[2], 0, 10)) << g;
    EXPECT_TRUE(w[3].empty() || liczba(w[3], 0, 1LL << 40)) << g;
    EXPECT_FALSE(w[4].empty()) << g;
    EXPECT_LE(w[4].size(), 255u) << g << " opis dłuższy niż pole skanowania";
    if (!liczba(w[2], 0, 10)) continue;
    EXPECT_EQ(bladWzorca(w[1], w[0], std::stoi(w[2])), "") << g << " " << w[1];
    zDebiana += w[1].find('/') != std::string::npos;
  }
  EXPECT_GE(t.wiersze.size(), 150u);
  EXPECT_GT(zDebiana, 0u);
}

// "^" trusts a level-0 name in every folder, the temporary folders and System32 included.
TEST(Procesy, NazwyPodszywanychProgramowNieSaZaufaneWszedzie) {
  std::set<std::string> podszywane = nazwyZListy("procesy_temp.tsv");
  podszywane.merge(nazwyZListy("procesy_system32.tsv"));
  // Programs whose updaters and browsers malware is known to pose as.
  for (const char* n :
       {"jusched.exe", "java.exe", "javaw.exe", "chrome.exe", "firefox.exe", "googleupdate.exe", "skype.exe",
        "acrord32.exe", "adobearm.exe", "reader_sl.exe", "opera.exe"})
    podszywane.insert(n);
  const Tabela t = wczytaj("procesy.tsv");
  for (std::size_t i = 0; i < t.wiersze.size(); ++i) {
    const auto& w = t.wiersze[i];
    if (w[2] == "0" && podszywane.count(male(w[0]))) {
      EXPECT_FALSE(zaczynaSie(w[1], "^") || w[1] == "!0") << gdzie("procesy.tsv", t, i) << " " << w[0];
    }
  }
}

// Windows 7 x64 runs 32-bit copies of these from SysWOW64 and Program Files (x86); a row
// that knows only the 32-bit system's file calls them suspicious.
TEST(Procesy, SciezkiSystemu64Bitowego) {
  const std::pair<std::string, std::string> odpowiedniki[] = {{"@win\\system32\\", "@win\\syswow64\\"},
                                                              {"@pf\\", "@pf (x86)\\"}};
  const std::set<std::string> kopie32 = {"rundll32.exe", "dllhost.exe", "msiexec.exe", "wmiprvse.exe",
                                         "regsvr32.exe", "cmd.exe",     "notepad.exe", "iexplore.exe",
                                         "wmplayer.exe", "java.exe",    "javaw.exe"};
  const Tabela t = wczytaj("procesy.tsv");
  std::map<std::string, std::set<std::string>> sciezki;
  for (const auto& w : t.wiersze) sciezki[male(w[0])].insert(male(w[1]));
  for (const auto& nazwa : kopie32) {
    ASSERT_TRUE(sciezki.count(nazwa)) << nazwa;
    int pary = 0;
    for (const auto& s : sciezki[nazwa])
      for (const auto& [z32, z64] : odpowiedniki)
        if (zaczynaSie(s, z32)) {
          ++pary;
          EXPECT_TRUE(sciezki[nazwa].count(z64 + s.substr(z32.size()))) << nazwa << ": brak kopii dla " << s;
        }
    EXPECT_GT(pary, 0) << nazwa;
  }
  // The free antivirus of the system's maker keeps its engine in its own folder.
  EXPECT_TRUE(sciezki["msmpeng.exe"].count("@pf\\microsoft security client\\msmpeng.exe"));
}

// The scan names a host process by the file its exe link leads to: a row for a link or a
// script (#!) never meets its process. Checked for the files this host has.
TEST(Procesy, PlikiDebianaSaProgramamiTejNazwy) {
  const Tabela t = wczytaj("procesy.tsv");
  for (std::size_t i = 0; i < t.wiersze.size(); ++i) {
    std::string s = t.wiersze[i][1];
    if (zaczynaSie(s, "!")) s.erase(0, 1);
    std::error_code ec;
    if (!zaczynaSie(s, "/") || !fs::exists(s, ec)) continue;
    const auto g = gdzie("procesy.tsv", t, i);
    EXPECT_FALSE(fs::is_symlink(s, ec)) << g << " dowiązanie " << s;
    std::ifstream in(s, std::ios::binary);
    char poczatek[2] = {};
    in.read(poczatek, 2);
    EXPECT_FALSE(poczatek[0] == '#' && poczatek[1] == '!') << g << " skrypt " << s;
  }
}

TEST(Procesy, ListyNazwNiebezpiecznych) {
  for (const std::string plik : {"procesy_temp.tsv", "procesy_system32.tsv"}) {
    const Tabela t = wczytaj(plik);
    EXPECT_FALSE(t.wiersze.empty()) << plik;
    std::set<std::string> nazwy;
    for (std::size_t i = 0; i < t.wiersze.size(); ++i) {
      const auto& n = t.wiersze[i][0];
      EXPECT_TRUE(nazwy.insert(male(n)).second) << gdzie(plik, t, i) << " powtórzona nazwa";
      EXPECT_EQ(n.find_first_of("\\/ "), std::string::npos) << gdzie(plik, t, i);
    }
  }
}

// --- Teksty and the base's description

TEST(Teksty, DwadziesciaSiedemWierszy) {
  const Tabela t = wczytaj("teksty.tsv");
  EXPECT_EQ(t.wiersze.size(), 27u);
  std::set<std::string> nazwy;
  for (const auto& w : t.wiersze) EXPECT_TRUE(nazwy.insert(w[0]).second) << w[0];
}

TEST(BazaIni, WersjaIFormat) {
  std::ifstream in(kFolderBazy / "baza.ini");
  ASSERT_TRUE(in);
  std::map<std::string, std::string> wartosci;
  std::string linia;
  auto przytnij = [](std::string s) {
    s.erase(0, s.find_first_not_of(" \t\r"));
    s.erase(s.find_last_not_of(" \t\r") + 1);
    return s;
  };
  while (std::getline(in, linia)) {
    linia = przytnij(linia);
    const auto rowna = linia.find('=');
    if (linia.empty() || linia[0] == ';' || linia[0] == '[' || rowna == std::string::npos) continue;
    wartosci[przytnij(linia.substr(0, rowna))] = przytnij(linia.substr(rowna + 1));
  }
  // Database.txt carries both as decimal integers; the version is an int.
  EXPECT_TRUE(liczba(wartosci["Wersja"], 1, 2147483647)) << wartosci["Wersja"];
  EXPECT_EQ(wartosci["Format"], "1");
}

// --- The emulated machine's services

// The template's .reg files are code page 1250; only the Polish letters occur.
std::string zCp1250(const std::string& s) {
  static const std::map<unsigned char, std::string> litery = {
      {0xB9, "ą"}, {0xE6, "ć"}, {0xEA, "ę"}, {0xB3, "ł"}, {0xF1, "ń"}, {0xF3, "ó"},
      {0x9C, "ś"}, {0x9F, "ź"}, {0xBF, "ż"}, {0xA5, "Ą"}, {0xC6, "Ć"}, {0xCA, "Ę"},
      {0xA3, "Ł"}, {0xD1, "Ń"}, {0xD3, "Ó"}, {0x8C, "Ś"}, {0x8F, "Ź"}, {0xAF, "Ż"}};
  std::string wynik;
  for (const unsigned char c : s) {
    const auto it = litery.find(c);
    wynik += c < 0x80 ? std::string(1, char(c)) : it != litery.end() ? it->second : std::string("?");
  }
  return wynik;
}

struct UslugaSzablonu {
  std::string klucz;
  std::string nazwa;                // DisplayName, empty when the key has none
  bool win32 = false;               // a service process, not a driver: the only kind the program lists
  std::string start;                // "Start" in decimal, empty when the key has none
  std::vector<std::string> zalezy;  // DependOnService, keys lowered
};

// hex(7) as the template writes it: the strings' bytes, each ended by a zero.
std::vector<std::string> wieleTekstow(const std::string& bajty) {
  std::vector<std::string> teksty(1);
  std::istringstream in(bajty);
  std::string hex;
  while (std::getline(in, hex, ',')) {
    hex.erase(std::remove_if(hex.begin(), hex.end(), [](char c) { return !std::isxdigit((unsigned char)c); }),
              hex.end());
    if (hex.empty()) continue;
    const int b = std::stoi(hex, nullptr, 16);
    if (b == 0)
      teksty.emplace_back();
    else
      teksty.back() += char(b);
  }
  teksty.erase(std::remove(teksty.begin(), teksty.end(), std::string()), teksty.end());
  return teksty;
}

// Every HKLM\SYSTEM\CurrentControlSet\Services\<key> of the machine template's .reg files.
std::vector<UslugaSzablonu> uslugiSzablonu() {
  std::vector<UslugaSzablonu> uslugi;
  if (!fs::is_directory(kFolderMaszyny)) return uslugi;
  const std::string przedrostek = male("[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\");
  for (const auto& wpis : fs::recursive_directory_iterator(kFolderMaszyny)) {
    if (!wpis.is_regular_file() || male(wpis.path().extension().string()) != ".reg") continue;
    std::ifstream in(wpis.path(), std::ios::binary);
    std::string linia;
    bool wUsludze = false;
    while (std::getline(in, linia)) {
      if (!linia.empty() && linia.back() == '\r') linia.pop_back();
      if (zaczynaSie(linia, "[")) {
        const std::string klucz =
            zaczynaSie(male(linia), przedrostek) && linia.back() == ']'
                ? linia.substr(przedrostek.size(), linia.size() - przedrostek.size() - 1)
                : std::string();
        wUsludze = !klucz.empty() && klucz.find('\\') == std::string::npos;
        if (wUsludze) uslugi.push_back({klucz, "", false, "", {}});
      } else if (wUsludze && zaczynaSie(male(linia), "\"displayname\"=\"") && linia.back() == '"') {
        std::string nazwa;
        const std::string surowa = linia.substr(15, linia.size() - 16);
        for (std::size_t i = 0; i < surowa.size(); ++i) nazwa += surowa[i] == '\\' ? surowa[++i] : surowa[i];
        uslugi.back().nazwa = zCp1250(nazwa);
      } else if (wUsludze && zaczynaSie(male(linia), "\"type\"=dword:")) {
        uslugi.back().win32 = (std::stoul(linia.substr(13), nullptr, 16) & 0x30) != 0;
      } else if (wUsludze && zaczynaSie(male(linia), "\"start\"=dword:")) {
        uslugi.back().start = std::to_string(std::stoul(linia.substr(14), nullptr, 16));
      } else if (wUsludze && zaczynaSie(male(linia), "\"dependonservice\"=hex(7):")) {
        // A long value goes on over lines ending in "\".
        std::string bajty = linia.substr(25);
        while (!bajty.empty() && bajty.back() == '\\' && std::getline(in, linia)) {
          bajty.pop_back();
          if (!linia.empty() && linia.back() == '\r') linia.pop_back();
          bajty += linia;
        }
        for (const auto& z : wieleTekstow(bajty)) uslugi.back().zalezy.push_back(male(z));
      }
    }
  }
  return uslugi;
}

// The wizards and the services page find a service by key and display name together.
TEST(SzablonMaszyny, UslugiZnaneBazieMajaTeSameKluczeINazwy) {
  const auto uslugi = uslugiSzablonu();
  if (uslugi.empty()) GTEST_SKIP() << "szablon maszyny nie ma jeszcze usług";
  std::multimap<std::string, const Wiersz*> bazy;
  const Tabela t = wczytaj("uslugi.tsv");
  for (const auto& w : t.wiersze) bazy.emplace(male(w[3]), &w);
  for (const auto& u : uslugi) {
    const auto [od, doo] = bazy.equal_range(male(u.klucz));
    if (od == doo) continue;
    bool nazwa = false;
    for (auto it = od; it != doo; ++it) {
      EXPECT_EQ(u.klucz, (*it->second)[3]) << "pisownia klucza usługi szablonu maszyny";
      nazwa = nazwa || male((*it->second)[0]) == male(u.nazwa);
    }
    if (u.win32) {
      EXPECT_TRUE(nazwa) << u.klucz << ": nazwa " << u.nazwa << " nieznana bazie";
    }
  }
}

// After a preset on the machine template, no service left on (automatic or manual) needs one
// the preset switched off: "Bez sieci" must not take away what the firewall runs on. The
// template is a Windows XP machine, so its column is the one checked.
class KreatorZaleznosci : public ::testing::TestWithParam<std::string> {};

TEST_P(KreatorZaleznosci, NieWylaczaUslugiPotrzebnejWlaczonej) {
  const auto uslugi = uslugiSzablonu();
  if (uslugi.empty()) GTEST_SKIP() << "szablon maszyny nie ma jeszcze usług";
  std::map<std::string, std::string> start;  // key lowered -> start after the preset
  std::map<std::string, std::vector<std::string>> zalezy;
  for (const auto& u : uslugi) {
    start[male(u.klucz)] = u.start;
    zalezy[male(u.klucz)] = u.zalezy;
  }
  const Tabela t = wczytaj(GetParam());
  std::set<std::string> wylaczone;
  for (const auto& w : t.wiersze)
    if (w[3] != "-" && start.count(male(w[2]))) {
      start[male(w[2])] = w[3];
      if (w[3] == "4") wylaczone.insert(male(w[2]));
    }
  for (const auto& [klucz, s] : start) {
    if (s != "2" && s != "3") continue;
    std::set<std::string> widziane;
    std::vector<std::string> doSprawdzenia = zalezy[klucz];
    while (!doSprawdzenia.empty()) {
      const std::string z = doSprawdzenia.back();
      doSprawdzenia.pop_back();
      if (!widziane.insert(z).second) continue;
      EXPECT_FALSE(wylaczone.count(z)) << GetParam() << ": " << klucz << " (" << s << ") potrzebuje " << z;
      for (const auto& dalej : zalezy[z]) doSprawdzenia.push_back(dalej);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Baza, KreatorZaleznosci,
                         ::testing::Values("kreator_zalecane.tsv", "kreator_bez_sieci.tsv",
                                           "kreator_z_siecia.tsv"),
                         [](const auto& test) { return test.param.substr(0, test.param.find('.')); });

}  // namespace
