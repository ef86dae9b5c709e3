/*
 * Reads the program's settings from an INI file and fills Ustawienia, with a default for each key
 * that is missing. When the file cannot be read, the template shipped in the data folder is copied
 * in its place and its text is used directly.
 */
#include "app/shell/Ustawienia.h"

#include <sys/stat.h>

#include <charconv>

#include "platform/fs/Ini.h"
#include "platform/fs/Pliki.h"

std::optional<Ustawienia> wczytajUstawienia(const std::filesystem::path& plik) {
  auto ini = platform::Ini::wczytaj(plik);
  // The copy is given mode 0600 (read and write for its owner only) because it holds the "Haslo"
  // value.
  if (!ini) {
    auto wzor = platform::czytajPlik(platform::folderDanych() / kPlikUstawien);
    // With neither the file nor the template there are no settings at all.
    if (!wzor) return std::nullopt;
    try {
      platform::zapiszAtomowo(plik, *wzor);
      ::chmod(plik.c_str(), 0600);
    } catch (const std::exception&) {
      // An unwritable working directory still runs on the shipped values.
    }
    ini = platform::Ini::zTekstu(*wzor);
  }
  Ustawienia u;
  u.hasloArchiwum = ini->wartosc("Baza danych", "Haslo", "");
  u.archiwizator = ini->wartosc("Programy", "7za", "/usr/bin/7za");
  u.podniesienie = ini->wartosc("Programy", "Podniesienie uprawnien", "");
  // Only a whole, positive decimal number replaces the default: "90" gives 90 seconds, while "0",
  // "-5" or "60s" leave limitArchiwizatora unchanged.
  const std::string limit = ini->wartosc("Programy", "Limit archiwizatora", "60");
  int sekundy = 0;
  const auto [koniec, blad] = std::from_chars(limit.data(), limit.data() + limit.size(), sekundy);
  if (blad == std::errc() && koniec == limit.data() + limit.size() && sekundy > 0)
    u.limitArchiwizatora = std::chrono::seconds(sekundy);
  return u;
}
