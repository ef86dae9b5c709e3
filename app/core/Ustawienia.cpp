/*
 * Loads the program's settings from an INI file and parses its numeric entries with fallbacks. A
 * missing file is first seeded from the copy in the data folder. The seeded copy is written to a
 * private temporary file and then renamed into place.
 */
#include "app/core/Ustawienia.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>

#include "platform/fs/Ini.h"
#include "platform/fs/Pliki.h"

namespace {

// The copy holds secrets, so it never exists with wider rights than 0600, not even while
// it is being written: a private temporary file beside it, renamed over it.
bool zapiszPrywatnie(const std::filesystem::path& plik, const std::string& dane) {
  const std::string tymczasowy = plik.string() + ".tmp";
  ::unlink(tymczasowy.c_str());
  // O_EXCL always creates a new file, so the 0600 mode applies rather than the rights of an
  // existing file.
  const int fd = ::open(tymczasowy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t zapisane = 0;
  while (zapisane < dane.size()) {
    const ssize_t n = ::write(fd, dane.data() + zapisane, dane.size() - zapisane);
    if (n <= 0) break;
    zapisane += std::size_t(n);
  }
  // fsync comes before the rename, so the name never points at a file whose data has not reached
  // the disk.
  const bool dobrze = zapisane == dane.size() && ::fsync(fd) == 0;
  ::close(fd);
  if (!dobrze || ::rename(tymczasowy.c_str(), plik.c_str()) != 0) {
    ::unlink(tymczasowy.c_str());
    return false;
  }
  return true;
}

int liczbaDodatnia(const std::string& tekst, int domyslna) {
  int n = 0;
  const auto [koniec, blad] = std::from_chars(tekst.data(), tekst.data() + tekst.size(), n);
  // The whole text must be a number above zero: "90" gives 90, while "90s", "0" or "" give the
  // default.
  return blad == std::errc() && koniec == tekst.data() + tekst.size() && n > 0 ? n : domyslna;
}

}  // namespace

std::optional<Ustawienia> wczytajUstawienia(const std::filesystem::path& plik) {
  auto ini = platform::Ini::wczytaj(plik);
  if (!ini) {
    auto wzor = platform::czytajPlik(platform::folderDanych() / kPlikUstawien);
    if (!wzor) return std::nullopt;
    // An unwritable working directory still runs on the shipped values.
    zapiszPrywatnie(plik, *wzor);
    ini = platform::Ini::zTekstu(*wzor);
  }
  Ustawienia u;
  u.hasloArchiwum = ini->wartosc("Baza danych", "Haslo", "");
  u.archiwizator = ini->wartosc("Programy", "7za", "/usr/bin/7za");
  u.podniesienie = ini->wartosc("Programy", "Podniesienie uprawnien", "");
  // The INI holds whole seconds; 60 is used when the entry is absent or invalid.
  u.limitArchiwizatora =
      std::chrono::seconds(liczbaDodatnia(ini->wartosc("Programy", "Limit archiwizatora", ""), 60));
  u.raport.serwer = ini->wartosc("Raport", "Serwer", "");
  u.raport.port = liczbaDodatnia(ini->wartosc("Raport", "Port", ""), 25);
  u.raport.skrzynka = ini->wartosc("Raport", "Skrzynka", "");
  u.raport.uzytkownik = ini->wartosc("Raport", "Uzytkownik", "");
  u.raport.haslo = ini->wartosc("Raport", "Haslo", "");
  u.raport.domena = ini->wartosc("Raport", "Domena", "");
  return u;
}
