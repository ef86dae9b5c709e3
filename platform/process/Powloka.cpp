#include "platform/process/Powloka.h"

#include "platform/process/Proces.h"
#include "platform/text/Utf8.h"

namespace platform {

Otwarcie otworzPlik(const std::filesystem::path& plik) {
  // An absolute path keeps a name beginning with "-" from reading as an option.
  return uruchomWTle(kXdgOpen, {std::filesystem::absolute(plik).string()});
}

Otwarcie otworzAdres(std::string_view url) {
  if (url.empty() || url.front() == '-') return nullptr;  // never an option of xdg-open
  return uruchomWTle(kXdgOpen, {std::string(url)});
}

std::string adresPoczty(std::string_view adres, std::string_view tematCp1250) {
  return "mailto:" + procentowo(utf8ZCp1250(adres), "@") + "?subject=" + procentowo(utf8ZCp1250(tematCp1250));
}

Otwarcie otworzPoczte(std::string_view adres, std::string_view tematCp1250) {
  return otworzAdres(adresPoczty(adres, tematCp1250));
}

}  // namespace platform
