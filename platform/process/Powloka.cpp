#include "platform/process/Powloka.h"

#include "platform/process/Proces.h"
#include "platform/text/Cp1250.h"

namespace platform {
namespace {

bool niezastrzezony(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

void procent(std::string& wynik, unsigned char bajt) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  wynik += '%';
  wynik += kHex[bajt >> 4];
  wynik += kHex[bajt & 15];
}

// One CP1250 byte as percent-encoded UTF-8.
void kodujZnak(std::string& wynik, unsigned char bajt) {
  if (niezastrzezony(bajt)) {
    wynik += char(bajt);
    return;
  }
  const char32_t u = cp1250NaUnicode(bajt);
  if (u < 0x80) {
    procent(wynik, static_cast<unsigned char>(u));
  } else if (u < 0x800) {
    procent(wynik, static_cast<unsigned char>(0xC0 | (u >> 6)));
    procent(wynik, static_cast<unsigned char>(0x80 | (u & 0x3F)));
  } else {
    procent(wynik, static_cast<unsigned char>(0xE0 | (u >> 12)));
    procent(wynik, static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F)));
    procent(wynik, static_cast<unsigned char>(0x80 | (u & 0x3F)));
  }
}

}  // namespace

Otwarcie otworzPlik(const std::filesystem::path& plik) {
  // An absolute path keeps a name beginning with "-" from reading as an option.
  return uruchomWTle(kXdgOpen, {std::filesystem::absolute(plik).string()});
}

Otwarcie otworzAdres(std::string_view url) {
  if (url.empty() || url.front() == '-') return nullptr;  // never an option of xdg-open
  return uruchomWTle(kXdgOpen, {std::string(url)});
}

std::string adresPoczty(std::string_view adres, std::string_view tematCp1250) {
  std::string wynik = "mailto:";
  for (unsigned char c : adres) {
    if (niezastrzezony(c) || c == '@')
      wynik += char(c);
    else
      kodujZnak(wynik, c);
  }
  wynik += "?subject=";
  for (unsigned char c : tematCp1250) kodujZnak(wynik, c);
  return wynik;
}

Otwarcie otworzPoczte(std::string_view adres, std::string_view tematCp1250) {
  return otworzAdres(adresPoczty(adres, tematCp1250));
}

}  // namespace platform
