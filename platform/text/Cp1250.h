#pragma once
// Code page 1250 <-> Unicode. Program text is CP1250 bytes in std::string; every crossing to
// Unicode (UTF-8 data here, Qt in platform/gui/TekstQt.h) goes through this table, which is
// independent of the locale. No Qt here.

namespace platform {

// The Unicode code point of one CP1250 byte. The five bytes CP1250 leaves unassigned map
// to the control code points of the same value, so every byte survives a round trip.
char16_t cp1250NaUnicode(unsigned char bajt);

// The CP1250 byte of a code point, or -1 when code page 1250 has no such character.
int unicodeNaCp1250(char32_t znak);

}  // namespace platform
