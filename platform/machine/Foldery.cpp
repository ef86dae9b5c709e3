#include "platform/machine/Foldery.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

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
  std::string windows = m.wersjaGlowna() == 5 && m.wersjaPoboczna() == 0 ? "C:\\WINNT"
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

// A descriptor closed when it goes.
class Deskryptor {
 public:
  explicit Deskryptor(int fd = -1) : fd_(fd) {}
  ~Deskryptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Deskryptor(Deskryptor&& d) noexcept : fd_(std::exchange(d.fd_, -1)) {}
  Deskryptor& operator=(Deskryptor&& d) noexcept {
    std::swap(fd_, d.fd_);
    return *this;
  }
  int fd() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// A folder entry of `rodzic` opened as a folder only when it is one: a link (or a folder
// swapped for a link meanwhile) is never followed.
Deskryptor otworzFolder(int rodzic, const char* nazwa) {
  return Deskryptor(::openat(rodzic, nazwa, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Names in the folder, read through its own descriptor.
std::vector<std::string> wpisy(int folder) {
  std::vector<std::string> nazwy;
  const int kopia = ::dup(folder);
  if (kopia < 0) return nazwy;
  DIR* d = ::fdopendir(kopia);
  if (!d) {
    ::close(kopia);
    return nazwy;
  }
  while (const dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") nazwy.emplace_back(n);
  }
  ::closedir(d);
  return nazwy;
}

// Deep enough for any real tree; deeper ones are left, so descriptors never run out.
constexpr int kGlebokosc = 128;

// Removes entry `nazwa` of the open folder `rodzic`; a real folder first loses what it holds.
// Every step is relative to a descriptor, so no path is ever resolved twice and a folder
// swapped for a link on the way takes nothing outside along. True when the entry went.
bool usunWpis(int rodzic, const std::string& nazwa, int glebokosc) {
  if (::unlinkat(rodzic, nazwa.c_str(), 0) == 0) return true;
  if (errno != EISDIR && errno != EPERM) return false;
  if (glebokosc >= kGlebokosc) return false;
  if (Deskryptor folder = otworzFolder(rodzic, nazwa.c_str())) {
    for (const auto& n : wpisy(folder.fd())) usunWpis(folder.fd(), n, glebokosc + 1);
  }
  if (::unlinkat(rodzic, nazwa.c_str(), AT_REMOVEDIR) == 0) return true;
  // A folder swapped for a link after the first try: the link itself goes.
  return (errno == ENOTDIR && ::unlinkat(rodzic, nazwa.c_str(), 0) == 0);
}

// The folder of the machine's drive C: given by its host path, opened one part at a time
// from drive_c; nothing when a part is missing, not a folder, or a link.
Deskryptor otworzNaDyskuC(const Maszyna& m, const fs::path& folder) {
  Deskryptor maszyna(::open(m.folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!maszyna) return Deskryptor();
  Deskryptor biezacy = otworzFolder(maszyna.fd(), m.dyskC().filename().c_str());
  for (const auto& czesc : folder.lexically_relative(m.dyskC())) {
    if (!biezacy) break;
    if (czesc == ".") continue;
    biezacy = otworzFolder(biezacy.fd(), czesc.c_str());
  }
  return biezacy;
}

}  // namespace

WynikUsuwania usunWedlugWzorca(const Maszyna& m, std::string_view wzorzec) {
  const std::size_t sep = wzorzec.find_last_of("\\/");
  if (sep == std::string_view::npos || sep + 1 == wzorzec.size()) odmowa(wzorzec);
  const std::string_view maska = wzorzec.substr(sep + 1);
  const fs::path folder = naSciezkeHosta(m, wzorzec.substr(0, sep));
  WynikUsuwania wynik;
  const Deskryptor d = otworzNaDyskuC(m, folder);
  if (!d) return wynik;
  for (const auto& n : wpisy(d.fd())) {
    if (!pasujeDoWzorca(n, maska)) continue;
    if (usunWpis(d.fd(), n, 0))
      ++wynik.usuniete;
    else
      ++wynik.pominiete;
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

// Emptied through the folder's descriptor and never through a link, like the cleaning.
void wyczyscHistorieUrl(const Maszyna& m) {
  const fs::path plik = naSciezkeHosta(m, plikHistoriiUrl(m));
  std::error_code ec;
  fs::create_directories(plik.parent_path(), ec);
  const Deskryptor folder = otworzNaDyskuC(m, plik.parent_path());
  if (!folder) odmowa(plikHistoriiUrl(m));
  const Deskryptor d(::openat(folder.fd(), plik.filename().c_str(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!d || ::fsync(d.fd()) != 0) odmowa(plikHistoriiUrl(m));
}

}  // namespace platform::machine
