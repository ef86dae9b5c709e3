#pragma once
// Text for the world outside the program (file names on disk, URLs, keys of files): UTF-8
// and percent encoding of CP1250 program text, ASCII-only case folding, and the small digit
// formatters. No Qt here.
#include <string>
#include <string_view>

namespace platform {

inline constexpr char kCyfryHex[] = "0123456789ABCDEF";

// Only A-Z fold, so a Polish letter must match exactly and no locale takes part.
constexpr char malaAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
constexpr bool rowneAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (malaAscii(a[i]) != malaAscii(b[i])) return false;
  return true;
}

// CP1250 bytes as UTF-8 bytes.
std::string utf8ZCp1250(std::string_view cp1250);

// Bytes percent-encoded (%XX, capitals); ASCII letters, digits, "-._~" and the bytes of
// `wolne` stay as they are. The test is by byte value, never by the C locale.
std::string procentowo(std::string_view bajty, std::string_view wolne = {});

// 0..9 with a leading zero, as "%02d" writes it.
std::string dwieCyfry(long long liczba);

}  // namespace platform
