/*
 * Converts CP1250 text to UTF-8 through the code-page table, percent-encodes bytes for URLs, and
 * pads small numbers to two digits.
 */
#include "platform/text/Utf8.h"

#include "platform/text/Cp1250.h"

namespace platform {

std::string utf8ZCp1250(std::string_view cp1250) {
  std::string wynik;
  wynik.reserve(cp1250.size());
  for (unsigned char bajt : cp1250) {
    // Every table value fits in 16 bits, so one to three UTF-8 bytes are enough; U+0142 becomes
    // 0xC5 0x82.
    const char32_t znak = cp1250NaUnicode(bajt);
    if (znak < 0x80) {
      wynik += char(znak);
    } else if (znak < 0x800) {
      wynik += char(0xC0 | (znak >> 6));
      wynik += char(0x80 | (znak & 0x3F));
    } else {
      wynik += char(0xE0 | (znak >> 12));
      wynik += char(0x80 | ((znak >> 6) & 0x3F));
      wynik += char(0x80 | (znak & 0x3F));
    }
  }
  return wynik;
}

std::string procentowo(std::string_view bajty, std::string_view wolne) {
  constexpr std::string_view kNiezastrzezone = "-._~";
  std::string wynik;
  wynik.reserve(bajty.size());
  for (unsigned char c : bajty) {
    const bool alfanumeryczny = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (alfanumeryczny || kNiezastrzezone.find(char(c)) != std::string_view::npos ||
        wolne.find(char(c)) != std::string_view::npos) {
      wynik += char(c);
    } else {
      // Every other byte becomes two capital hex digits, so a space gives %20.
      wynik += '%';
      wynik += kCyfryHex[c >> 4];
      wynik += kCyfryHex[c & 15];
    }
  }
  return wynik;
}

std::string dwieCyfry(long long liczba) {
  // Only 0 to 9 get the zero: 7 gives 07, while 123 and -3 stay as they are.
  return (liczba >= 0 && liczba < 10 ? "0" : "") + std::to_string(liczba);
}

}  // namespace platform
