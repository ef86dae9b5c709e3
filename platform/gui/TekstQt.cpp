/*
 * Converts between CP1250 byte strings and QString one character at a time, leaving each
 * byte-to-code-point mapping to platform/text in both directions.
 */
#include "platform/gui/TekstQt.h"

#include <QList>

#include "platform/text/Cp1250.h"

namespace platform {

QString naQString(std::string_view cp1250) {
  QString wynik;
  // Each CP1250 byte is one UTF-16 unit, so the string is sized once and then filled in place.
  wynik.resize(qsizetype(cp1250.size()));
  for (std::size_t i = 0; i < cp1250.size(); ++i)
    wynik[qsizetype(i)] = QChar(cp1250NaUnicode(static_cast<unsigned char>(cp1250[i])));
  return wynik;
}

std::string zQString(QStringView tekst) {
  std::string wynik;
  wynik.reserve(std::size_t(tekst.size()));
  // toUcs4 joins surrogate pairs first, so a character outside the BMP becomes a single '?' rather
  // than two.
  for (char32_t znak : tekst.toUcs4()) {
    const int bajt = unicodeNaCp1250(znak);
    wynik.push_back(bajt < 0 ? '?' : char(bajt));
  }
  return wynik;
}

}  // namespace platform
