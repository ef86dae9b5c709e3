#include "app/tools/Procesy.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <unordered_map>

#include "app/core/TabeleBazy.h"
#include "app/tools/ProcesyRdzenia.h"
#include "platform/dialogi/Dialogi.h"
#include "platform/machine/BladWindows.h"
#include "platform/machine/Foldery.h"
#include "platform/text/Utf8.h"

namespace narzedzia {

namespace fs = std::filesystem;
namespace pm = platform::machine;
namespace ph = platform::host;

namespace {

// Host names and paths are UTF-8; the grid shows CP1250.
std::string naCp1250(const std::string& utf8) {
  std::string w;
  Utf8NaCp1250(w, utf8.c_str());
  return w;
}

// The path lies in the folder: longer than it, equal to it over its length (A-Z folded),
// and going on with a separator, so C:\WINDOWS2\x is not inside C:\WINDOWS.
bool wFolderze(std::string_view sciezka, std::string_view folder) {
  if (folder.empty() || sciezka.size() <= folder.size()) return false;
  if (!platform::rowneAscii(sciezka.substr(0, folder.size()), folder)) return false;
  return folder.back() == '\\' || sciezka[folder.size()] == '\\';
}

// The Windows path of a host file inside the machine's drive_c, or nothing.
std::optional<std::string> sciezkaWMaszynie(const fs::path& dyskC, const std::string& sciezkaHosta) {
  if (sciezkaHosta.empty() || dyskC.empty()) return std::nullopt;
  // Most processes lie elsewhere: told by the prefix before any path is taken apart.
  if (!std::string_view(sciezkaHosta).starts_with(dyskC.native())) return std::nullopt;
  const fs::path wzgledna = fs::path(sciezkaHosta).lexically_relative(dyskC);
  if (wzgledna.empty() || *wzgledna.begin() == ".." || wzgledna == ".") return std::nullopt;
  std::string w = "C:";
  for (const auto& czesc : wzgledna) w += "\\" + czesc.string();
  return w;
}

struct Wzorzec {
  std::string tekst;
  bool daszek = false, wykrzyknik = false;
};

Wzorzec przygotujWzorzec(std::string s, const FolderySpecjalne& f) {
  Wzorzec w;
  if (!s.empty() && s[0] == '^') {
    w.daszek = true;
    if (s.size() < 2 || s[1] != '0') s.erase(0, 1);
  }
  if (!s.empty() && s[0] == '!') {
    w.wykrzyknik = true;
    if (s.size() >= 2 && s[1] == '0')
      w.daszek = true;
    else
      s.erase(0, 1);
  }
  if (s.rfind("@WIN", 0) == 0) s.replace(0, 4, f.windows);
  if (s.rfind("@PF", 0) == 0) s.replace(0, 3, f.programFiles);
  w.tekst = std::move(s);
  return w;
}

std::string godzinaMinutySekundy(long long h, long long sekundy) {
  return std::to_string(h) + ":" + platform::dwieCyfry(sekundy / 60 % 60) + ":" +
         platform::dwieCyfry(sekundy % 60);
}

bool chroniony(int pid) { return pid <= 1 || pid == int(::getpid()); }

// Every row of each name (A-Z folded), in table order, among rows of at least `kolumny`
// cells; the rows must outlive the index.
class IndeksNazw {
 public:
  IndeksNazw(const WynikZapytania& wiersze, std::size_t kolumny) {
    wiersze_.reserve(wiersze.size());
    for (const auto& w : wiersze)
      if (w.size() >= kolumny && !w.empty()) wiersze_[maleAZ(w[0])].push_back(&w);
  }
  const std::vector<const Wiersz*>& znajdz(std::string_view nazwa) const {
    static const std::vector<const Wiersz*> kBrak;
    const auto it = wiersze_.find(maleAZ(nazwa));
    return it == wiersze_.end() ? kBrak : it->second;
  }

 private:
  std::unordered_map<std::string, std::vector<const Wiersz*>> wiersze_;
};

// A table of names ("Procesy System32", "Procesy Temp"), read when a scan first needs it.
class ListaNazw {
 public:
  ListaNazw(Database& baza, std::string_view tabela) : baza_(baza), tabela_(tabela) {}
  bool zawiera(std::string_view nazwa) {
    if (!indeks_) {
      wiersze_ = baza_.Query(("SELECT * FROM '" + std::string(tabela_) + "'").c_str());
      indeks_.emplace(wiersze_, 1);
    }
    return !indeks_->znajdz(nazwa).empty();
  }

 private:
  Database& baza_;
  std::string_view tabela_;
  WynikZapytania wiersze_;
  std::optional<IndeksNazw> indeks_;
};

}  // namespace

Wiersz WierszProcesu::kolumny() const {
  return {nazwa, std::to_string(pid), std::to_string(std::min(zagrozenie, 10)), rozmiar, sciezka, opis};
}

int SzukajWTabeli(Database& baza, std::string_view nazwa, std::string_view tabela) {
  // Table names cannot be bound; only the knowledge base's own are spliced in.
  if (std::none_of(kTabeleBazy.begin(), kTabeleBazy.end(),
                   [&](const TabelaBazy& t) { return t.nazwa == tabela; }))
    return 0;
  for (const auto& w : baza.Query(("SELECT * FROM '" + std::string(tabela) + "'").c_str()))
    if (!w.empty() && platform::rowneAscii(w[0], nazwa)) return 1;
  return 0;
}

namespace {

// An unreadable executable (another user's process, a zombie) proves nothing of its file,
// so a "!" row vouches for it only when its owner is the one the row's program runs as: a
// system account (Debian gives people uids from 1000) for a host path, this program's own
// user for the machine's Windows programs.
constexpr std::string_view kTempHosta[] = {"/tmp/", "/var/tmp/", "/dev/shm/"};

bool wlascicielPasuje(const Wzorzec& wz, std::optional<unsigned> wlasciciel) {
  if (!wlasciciel) return false;
  if (!wz.tekst.empty() && wz.tekst.front() == '/') return *wlasciciel < 1000;
  return *wlasciciel == unsigned(::getuid());
}

}  // namespace

void OcenProces(WierszProcesu& w, const std::vector<const Wiersz*>& wiersze,
                std::optional<unsigned> wlasciciel, const FolderySpecjalne& f,
                const std::function<bool(std::string_view tabela)>& naLiscie) {
  const bool znaleziona = !w.sciezkaHosta.empty();
  auto rozpoznany = [&](const Wiersz& r, int poziom) {
    w.opis = r[4];
    std::replace(w.opis.begin(), w.opis.end(), '\x85', ' ');
    w.zagrozenie = poziom;
    w.rozpoznany = true;
  };
  auto podejrzany = [&](int zagrozenie) {
    w.opis = kProcesPodejrzany;
    w.zagrozenie = zagrozenie;
    w.rozpoznany = true;
  };
  // A program installed in more than one place (a 64-bit Windows keeps 32-bit copies) has a
  // row for each: its own file under any of them is known.
  for (const Wiersz* r : wiersze)
    if (znaleziona && platform::rowneAscii(przygotujWzorzec((*r)[1], f).tekst, w.sciezka))
      return rozpoznany(*r, liczba((*r)[2]).value_or(0));
  // Copies of known programs in System32 or a temporary folder are the classic disguise: the
  // folder tables judge a name there unless it runs from its own file. The host's own
  // temporary folders count too, where intruders drop their miners.
  auto wTempHosta = [&] {
    return !w.wMaszynie && std::any_of(std::begin(kTempHosta), std::end(kTempHosta), [&](std::string_view t) {
      return w.sciezka.size() > t.size() && w.sciezka.compare(0, t.size(), t) == 0;
    });
  };
  auto wZlymFolderze = [&] {
    return znaleziona &&
           ((wFolderze(w.sciezka, f.system) && naLiscie("Procesy System32")) ||
            ((wFolderze(w.sciezka, f.temp) || wFolderze(w.sciezka, f.windowsTemp) || wTempHosta()) &&
             naLiscie("Procesy Temp")));
  };
  if (!wiersze.empty()) {
    // Anywhere else the first row of the name decides.
    const Wiersz& r = *wiersze.front();
    const Wzorzec wz = przygotujWzorzec(r[1], f);
    const int poziom = liczba(r[2]).value_or(0);
    if (!znaleziona && wz.wykrzyknik && wlascicielPasuje(wz, wlasciciel)) return rozpoznany(r, poziom);
    if (znaleziona && !wZlymFolderze() && poziom == 0)
      return wz.daszek ? rozpoznany(r, poziom) : podejrzany(wFolderze(w.sciezka, f.windows) ? 8 : 5);
  }
  if (wZlymFolderze()) podejrzany(10);
}

WynikSkanu WyswietlProcesy(Database& baza, const pm::Maszyna& m, const FolderySpecjalne& f,
                           const std::vector<ph::ProcesHosta>& procesy, Sortowanie sortowanie) {
  WynikSkanu wynik;
  const WynikZapytania wzorce = baza.Query("SELECT * FROM 'Procesy'");
  // Built once per scan: each process costs a look-up, not a walk of the tables.
  const IndeksNazw indeks(wzorce, 5);
  ListaNazw system32(baza, "Procesy System32"), temp(baza, "Procesy Temp");
  std::error_code ec;
  const fs::path dyskC = fs::weakly_canonical(m.dyskC(), ec);

  for (const auto& p : procesy) {
    if (p.watekJadra) continue;
    WierszProcesu w;
    w.pid = p.pid;
    w.sciezkaHosta = p.sciezka;
    w.startTaktow = p.startTaktow;
    w.startUnix = p.startUnix;
    const auto windowsowa = sciezkaWMaszynie(dyskC, p.sciezka);
    w.wMaszynie = windowsowa.has_value();
    // Machine files are named in CP1250 already.
    w.nazwa = w.wMaszynie ? p.nazwa : naCp1250(p.nazwa);
    const bool znaleziona = !p.sciezka.empty();
    if (znaleziona) {
      w.sciezka = windowsowa ? *windowsowa : naCp1250(p.sciezka);
      if (p.rozmiar) w.rozmiar = std::to_string(*p.rozmiar);
    }

    OcenProces(w, indeks.znajdz(w.nazwa), p.wlasciciel, f, [&](std::string_view tabela) {
      return tabela == "Procesy System32" ? system32.zawiera(w.nazwa) : temp.zawiera(w.nazwa);
    });
    if (!w.rozpoznany) {
      w.opis = kBrakOpisu;
      w.zagrozenie = 5;
      ++wynik.nieznane;
    } else if (w.zagrozenie > 3) {
      ++wynik.podejrzane;
    }
    wynik.wiersze.push_back(std::move(w));
  }
  wynik.wszystkie = int(wynik.wiersze.size());
  SortujProcesy(wynik.wiersze, sortowanie);
  return wynik;
}

WynikSkanu WyswietlProcesy(Database& baza, const pm::Maszyna& m, const FolderySpecjalne& f,
                           Sortowanie sortowanie) {
  return WyswietlProcesy(baza, m, f, ph::czytajProcesy(), sortowanie);
}

void SortujProcesy(std::vector<WierszProcesu>& w, Sortowanie s) {
  auto poNazwie = [](const WierszProcesu& a, const WierszProcesu& b) {
    return maleAZ(a.nazwa) < maleAZ(b.nazwa);
  };
  if (s == Sortowanie::Id) {
    std::stable_sort(w.begin(), w.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    return;
  }
  std::stable_sort(w.begin(), w.end(), poNazwie);
  if (s == Sortowanie::Zagrozenie)
    std::stable_sort(w.begin(), w.end(), [](const auto& a, const auto& b) {
      return std::min(a.zagrozenie, 10) > std::min(b.zagrozenie, 10);
    });
}

int CzasLetni(int rok, int miesiac, int dzien) {
  using namespace std::chrono;
  if (miesiac == 3 || miesiac == 10) {
    const sys_days ostatni{year{rok} / month(unsigned(miesiac)) / last};
    const sys_days niedziela = ostatni - (weekday{ostatni} - Sunday);
    const bool przed = dzien < int(unsigned(year_month_day{niedziela}.day()));
    return miesiac == 3 ? (przed ? 1 : 2) : (przed ? 2 : 1);
  }
  return miesiac >= 4 && miesiac <= 9 ? 2 : 1;
}

std::string GodzinaPolska(std::int64_t unixUtc) {
  using namespace std::chrono;
  const sys_seconds t{seconds{unixUtc}};
  const auto dzien = floor<days>(t);
  const year_month_day d{dzien};
  const long long sekundy = (t - dzien).count();
  const long long godzina =
      (sekundy / 3600 + CzasLetni(int(d.year()), int(unsigned(d.month())), int(unsigned(d.day())))) % 24;
  return godzinaMinutySekundy(godzina, sekundy);
}

std::string CzasTrwania(std::int64_t start, std::int64_t teraz) {
  const long long s = std::max<long long>(0, teraz - start);
  return godzinaMinutySekundy(s / 3600, s);
}

std::string NazwaPriorytetu(int nice, int polityka) {
  if (polityka == 1 || polityka == 2) return "czasu rzeczywistego";  // SCHED_FIFO, SCHED_RR
  if (polityka == 5 || nice >= 15) return "niski";                   // SCHED_IDLE
  if (nice >= 5) return "poniżej normalnego";
  if (nice > -5) return "normalny";
  if (nice > -15) return "powyżej normalnego";
  return "wysoki";
}

SzczegolyProcesu OpisProcesu(const WierszProcesu& w, std::int64_t teraz, const fs::path& proc) {
  SzczegolyProcesu s;
  const Wiersz k = w.kolumny();
  s.nazwa = k[0];
  s.id = k[1];
  s.zagrozenie = k[2];
  s.rozmiar = k[3] + " bajtów";
  s.sciezka = k[4];
  s.opis = k[5];
  s.priorytet = std::string(kBrakDanych);
  const auto zywy = ph::czytajProces(w.pid, proc);
  if (zywy && zywy->startTaktow == w.startTaktow) {
    s.priorytet = NazwaPriorytetu(zywy->nice, zywy->polityka);
    for (const auto& plik : ph::plikiProcesu(w.pid, proc)) s.moduly.push_back(naCp1250(plik));
    s.start = zywy->startUnix;
  } else {
    // Gone since the list was read (or its pid belongs to another process now).
    s.zakonczony = true;
    s.moduly = {std::string(kProcesZakonczony)};
    s.godzinaStartu = s.czasTrwania = std::string(kProcesZakonczony);
  }
  s.liczbaModulow = std::to_string(s.zakonczony ? 0 : s.moduly.size());
  if (s.sciezka.size() > 1 && s.start) {
    s.timerProces = true;
    s.godzinaStartu = GodzinaPolska(*s.start);
    s.czasTrwania = CzasTrwania(*s.start, teraz);
  }
  return s;
}

Zakonczenie ZakonczProces(const WierszProcesu& w, const OpcjeBezpieczenstwa& o) {
  // No row of a Linux process reads as a standard Windows one: the host's core processes
  // stand in for them.
  if ((w.opis == kStandardowyProces || ProcesRdzenia(w.pid, w.nazwa)) && o.zaawansowane != 1) {
    platform::informacja(kKomunikatStandardowy);
    return Zakonczenie::Zablokowane;
  }
  if (chroniony(w.pid)) {
    platform::informacja(kProcesChroniony);
    return Zakonczenie::Zablokowane;
  }
  if (o.zawszePytaj == 1 && !platform::pytanie(kPytanieZakoncz)) return Zakonczenie::Odmowa;
  ph::zakonczProces(w.pid, w.startTaktow);
  return Zakonczenie::Wykonane;
}

Zakonczenie ZakonczIUsunProces(const pm::Maszyna& m, const WierszProcesu& w, const OpcjeBezpieczenstwa& o) {
  auto odmow = [](std::string_view tekst) {
    platform::informacja(tekst);
    return Zakonczenie::Zablokowane;
  };
  const int zagrozenie = std::min(w.zagrozenie, 10);
  if (w.sciezka.size() < 2) return odmow(kBrakSciezki);
  if (zagrozenie < 3) return odmow(kFunkcjaZablokowana);
  if (zagrozenie < 6 && o.zaawansowane != 1) return odmow(kNieSklasyfikowany);
  if (o.zaawansowane != 1 && ProcesRdzenia(w.pid, w.nazwa)) return odmow(kKomunikatStandardowy);
  if (chroniony(w.pid)) return odmow(kProcesChroniony);
  if (!w.wMaszynie) return odmow(kPlikPozaMaszyna);
  fs::path plik;
  try {
    plik = pm::naSciezkeHosta(m, w.sciezka);
  } catch (const pm::BladWindows&) {
    return odmow(kPlikPozaMaszyna);
  }
  if (o.zawszePytaj == 1 && !platform::pytanie(kPytanieZakonczIUsun)) return Zakonczenie::Odmowa;

  ph::zakonczProces(w.pid, w.startTaktow);
  // A file still running is not deleted: Windows would refuse it too.
  bool zniknal = false;
  for (int i = 0; i < 50 && !(zniknal = ph::procesZniknal(w.pid, w.startTaktow)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::error_code ec;
  if (zniknal && !fs::is_directory(fs::symlink_status(plik, ec))) fs::remove(plik, ec);
  if (fs::exists(fs::symlink_status(plik, ec))) platform::informacja(kPlikNieUsuniety);
  return Zakonczenie::Wykonane;
}

std::string AdresWyszukiwania(int wyszukiwarka, std::string_view nazwa) {
  static const char* const kAdresy[] = {
      "https://www.google.com/search?hl=pl&q=", "https://www.google.com/search?hl=pl&lr=lang_pl&q=",
      "https://search.yahoo.com/search?p=",     "https://www.bing.com/search?q=",
      "https://www.bing.com/search?filt=lf&q=", "https://www.netsprint.pl/serwis/search?q=",
  };
  if (wyszukiwarka < 0 || wyszukiwarka > 5) wyszukiwarka = 0;
  return kAdresy[wyszukiwarka] + platform::procentowo(platform::utf8ZCp1250(nazwa));
}

std::string FolderZeSciezki(std::string_view s) {
  const auto p = s.find_last_of(!s.empty() && s.front() == '/' ? '/' : '\\');
  return p == std::string_view::npos ? "" : std::string(s.substr(0, p));
}

std::optional<std::string> AdresFolderu(std::string_view sciezkaHosta) {
  if (sciezkaHosta.size() <= 2) return std::nullopt;
  const std::string folder = FolderZeSciezki(sciezkaHosta);
  return "file://" + platform::procentowo(folder.empty() ? "/" : folder, "/");
}

std::vector<WierszModulu> WypelnijListeBibliotek() {
  std::vector<WierszModulu> w;
  const auto moduly = ph::modulyProgramu();
  for (std::size_t i = 1; i < moduly.size(); ++i)
    w.push_back({naCp1250(moduly[i].nazwa), std::to_string(moduly[i].rozmiar), naCp1250(moduly[i].sciezka),
                 moduly[i].sciezka});
  return w;
}

}  // namespace narzedzia
