#pragma once
// Code page 1250 <-> Unicode. Program text is CP1250 bytes in std::string; these are the
// only crossings to Unicode (Qt, UTF-8 data), table driven and independent of the locale.
#include <QString>
#include <QStringView>
#include <QList>
#include <string>
#include <string_view>

namespace platform {

// The Unicode code point of one CP1250 byte. The five bytes CP1250 leaves unassigned map
// to the control code points of the same value, so every byte survives a round trip.
char16_t cp1250NaUnicode(unsigned char bajt);

// The CP1250 byte of a code point, or -1 when code page 1250 has no such character.
int unicodeNaCp1250(char32_t znak);

// The Qt boundary pair.
QString naQString(std::string_view cp1250);
std::string zQString(QStringView tekst);  // characters CP1250 lacks become '?'

}  // namespace platform
