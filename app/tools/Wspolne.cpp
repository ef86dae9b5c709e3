/*
 * Helpers shared by the tool pages: writing history before a change, A-Z folding, strict decimal
 * parsing, choosing the default column and the confirmation question. Each function is stateless.
 * The only state is the callbacks and options the caller passes in.
 */
#include "app/tools/Wspolne.h"

#include <algorithm>
#include <charconv>

#include "platform/dialogi/Dialogi.h"
#include "platform/text/Utf8.h"

namespace narzedzia {

std::optional<std::string> zapiszPrzedZmiana(const ZapisHistorii& zapis, const WpisHistorii& wpis) {
  std::string blad;
  // An empty callback counts as success, so the record is only handed back.
  if (!zapis || zapis(wpis, blad)) return std::nullopt;
  return std::string(kZmianaBezHistorii) + blad;
}

std::string maleAZ(std::string_view s) {
  std::string w(s);
  for (char& c : w) c = platform::malaAscii(c);
  return w;
}

std::optional<std::uint32_t> liczbaDword(std::string_view tekst) {
  const bool ujemna = !tekst.empty() && tekst.front() == '-';
  if (ujemna) tekst.remove_prefix(1);
  // Only one leading minus is allowed, and digits must follow it.
  if (tekst.empty() || tekst.front() < '0' || tekst.front() > '9') return std::nullopt;
  std::uint64_t v = 0;
  // Parsing into 64 bits lets values above 2^32-1 be rejected instead of wrapping, and the whole
  // text must be used up.
  const auto [koniec, ec] = std::from_chars(tekst.data(), tekst.data() + tekst.size(), v);
  if (ec != std::errc() || koniec != tekst.data() + tekst.size()) return std::nullopt;
  if (ujemna) {
    if (v > 0x80000000ull) return std::nullopt;
    // Negative values become two's complement. "-1" gives 0xFFFFFFFF, "-2147483648" gives
    // 0x80000000, and "-0" gives 0 after the cast.
    return std::uint32_t(0x100000000ull - v);
  }
  if (v > 0xFFFFFFFFull) return std::nullopt;
  return std::uint32_t(v);
}

std::optional<int> liczba(std::string_view tekst) {
  int v = 0;
  const auto [koniec, ec] = std::from_chars(tekst.data(), tekst.data() + tekst.size(), v);
  // Empty text, trailing characters such as "12a" and values outside int all give nullopt.
  if (tekst.empty() || ec != std::errc() || koniec != tekst.data() + tekst.size()) return std::nullopt;
  return v;
}

const std::string* kolumnaDomyslna(const Wiersz& wiersz, int pierwsza, int wersja) {
  if (wersja < 0 || wersja > 3) return nullptr;
  // For example, a first column of 5 and OS index 2 read column 7. Index 99 is rejected above.
  const std::size_t k = std::size_t(pierwsza + wersja);
  return k < wiersz.size() ? &wiersz[k] : nullptr;
}

Decyzja zapytajOZmiane(int zawszePytaj) {
  if (zawszePytaj == 0) return Decyzja::Zapisz;
  // Any value other than 0 or 1 skips the change without asking.
  if (zawszePytaj != 1) return Decyzja::Nic;
  return platform::pytanie("Czy chcesz wprowadzić zmiany ?") ? Decyzja::Zapisz : Decyzja::Odmowa;
}

}  // namespace narzedzia
