#include "platform/machine/Foldery.h"

#include <system_error>

#include "platform/fs/Pliki.h"
#include "platform/machine/BladWindows.h"
#include "platform/machine/Tekst.h"

namespace platform::machine {

namespace {

bool nowyUklad(const Maszyna& m) { return m.wersjaGlowna() >= 6; }  // Vista and later

std::string profil(const Maszyna& m) {
  return (nowyUklad(m) ? "C:\\Users\\" : "C:\\Documents and Settings\\") + m.uzytkownik();
}

[[noreturn]] void odmowa(std::string_view sciezka) {
  throw BladWindows(ERROR_ACCESS_DENIED, "Ścieżka poza maszyną: " + std::string(sciezka));
}

}  // namespace

std::string sciezkaFolderu(const Maszyna& m, FolderSpecjalny f) {
  const bool nowy = nowyUklad(m);
  const std::string windows = m.wersjaGlowna() == 5 && m.wersjaPoboczna() == 0 ? "C:\\WINNT"
                              : nowy                                           ? "C:\\Windows"
                                                                               : "C:\\WINDOWS";
  const std::string p = profil(m);
  switch (f) {
    case FolderSpecjalny::Windows: return windows;
    case FolderSpecjalny::System: return windows + (nowy ? "\\System32" : "\\system32");
    case FolderSpecjalny::ProgramFiles: return "C:\\Program Files";
    case FolderSpecjalny::AppData: return p + (nowy ? "\\AppData\\Roaming" : "\\Application Data");
    case FolderSpecjalny::Temp: return p + (nowy ? "\\AppData\\Local\\Temp" : "\\Local Settings\\Temp");
    case FolderSpecjalny::WindowsTemp: return windows + "\\Temp";
    case FolderSpecjalny::Prefetch: return windows + "\\Prefetch";
    case FolderSpecjalny::Recent:
      return p + (nowy ? "\\AppData\\Roaming\\Microsoft\\Windows\\Recent" : "\\Recent");
    case FolderSpecjalny::Cookies:
      return p + (nowy ? "\\AppData\\Roaming\\Microsoft\\Windows\\Cookies" : "\\Cookies");
    case FolderSpecjalny::History:
      return p + (nowy ? "\\AppData\\Local\\Microsoft\\Windows\\History" : "\\Local Settings\\History");
    case FolderSpecjalny::Logs: return windows + "\\Logs";
    case FolderSpecjalny::WbemLogs: return windows + (nowy ? "\\System32" : "\\system32") + "\\wbem\\Logs";
    case FolderSpecjalny::Kosz: return nowy ? "C:\\$Recycle.Bin" : "C:\\RECYCLER";
  }
  return windows;
}

std::vector<FolderSpecjalny> wszystkieFoldery() {
  std::vector<FolderSpecjalny> w;
  for (int i = 0; i <= int(FolderSpecjalny::Kosz); ++i) w.push_back(FolderSpecjalny(i));
  return w;
}

fs::path naSciezkeHosta(const Maszyna& m, std::string_view s) {
  if (s.size() < 2 || malaLitera(s[0]) != 'c' || s[1] != ':' || (s.size() > 2 && s[2] != '\\' && s[2] != '/'))
    odmowa(s);
  const fs::path dysk = m.dyskC();
  fs::path wynik = dysk;
  bool istnieje = true;
  for (const auto& czesc : podzielSciezke(s.substr(2), "\\/")) {
    if (czesc == ".") continue;
    if (czesc == ".." || czesc.find(':') != std::string::npos) odmowa(s);
    if (istnieje) {
      if (auto znaleziona = znajdzBezWielkosci(wynik, czesc)) {
        wynik = *znaleziona;
        continue;
      }
      istnieje = false;
    }
    wynik /= czesc;
  }
  std::error_code ec;
  // Measured from the machine folder, so a drive_c that is itself a link out is refused too.
  const fs::path korzen = fs::weakly_canonical(m.folder(), ec) / dysk.filename();
  const fs::path prawdziwa = fs::weakly_canonical(wynik, ec);
  if (ec) odmowa(s);
  const fs::path wzgledna = prawdziwa.lexically_relative(korzen);
  if (wzgledna.empty() || *wzgledna.begin() == "..") odmowa(s);
  return wynik;
}

namespace {

// Removes one entry; a real folder first loses what it holds. True when the entry went.
bool usunWpis(const fs::path& p) {
  std::error_code ec;
  const auto st = fs::symlink_status(p, ec);
  if (ec) return false;
  if (fs::is_directory(st)) {
    std::vector<fs::path> dzieci;
    for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) dzieci.push_back(it->path());
    for (const auto& d : dzieci) usunWpis(d);
  }
  return fs::remove(p, ec) && !ec;
}

}  // namespace

WynikUsuwania usunWedlugWzorca(const Maszyna& m, std::string_view wzorzec) {
  const std::size_t sep = wzorzec.find_last_of("\\/");
  if (sep == std::string_view::npos || sep + 1 == wzorzec.size()) odmowa(wzorzec);
  const std::string_view maska = wzorzec.substr(sep + 1);
  const fs::path folder = naSciezkeHosta(m, wzorzec.substr(0, sep));
  WynikUsuwania wynik;
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return wynik;
  std::vector<fs::path> pasujace;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (pasujeDoWzorca(it->path().filename().string(), maska)) pasujace.push_back(it->path());
  for (const auto& p : pasujace) {
    if (usunWpis(p)) ++wynik.usuniete;
    else ++wynik.pominiete;
  }
  return wynik;
}

WynikUsuwania oproznijKosz(const Maszyna& m) {
  return usunWedlugWzorca(m, sciezkaFolderu(m, FolderSpecjalny::Kosz) + "\\*.*");
}

std::string plikHistoriiUrl(const Maszyna& m) {
  return sciezkaFolderu(m, FolderSpecjalny::History) + "\\History.IE5\\index.dat";
}

std::vector<std::string> historiaUrl(const Maszyna& m) {
  std::vector<std::string> wynik;
  const auto tekst = czytajPlik(naSciezkeHosta(m, plikHistoriiUrl(m)));
  if (!tekst) return wynik;
  for (auto& l : podzielSciezke(*tekst, "\r\n")) wynik.push_back(std::move(l));
  return wynik;
}

void wyczyscHistorieUrl(const Maszyna& m) {
  const fs::path plik = naSciezkeHosta(m, plikHistoriiUrl(m));
  std::error_code ec;
  fs::create_directories(plik.parent_path(), ec);
  zapiszAtomowo(plik, "");
}

}  // namespace platform::machine
