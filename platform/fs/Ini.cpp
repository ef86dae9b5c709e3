/*
 * Parses INI text into a single map whose key is the section and the name, each lowered in A-Z and
 * joined by a newline, so lookups ignore case and a repeated key keeps its last value. Lines
 * before any section header fall under the empty section.
 */
#include "platform/fs/Ini.h"

#include "platform/fs/Pliki.h"

namespace platform {
namespace {

// Bytes up to and including space count as blank, so tabs and a CR before the newline go, while
// CP1250 letters above 127 stay.
std::string_view przytnij(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

std::string klucz(std::string_view sekcja, std::string_view nazwa) {
  std::string k;
  k.reserve(sekcja.size() + nazwa.size() + 1);
  for (char c : sekcja) k.push_back((c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c);
  k.push_back('\n');
  for (char c : nazwa) k.push_back((c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c);
  return k;
}

}  // namespace

Ini Ini::zTekstu(std::string_view tekst) {
  Ini ini;
  std::string sekcja;
  while (!tekst.empty()) {
    const auto koniec = tekst.find('\n');
    std::string_view linia = przytnij(tekst.substr(0, koniec));
    // A last line without a newline is still read; npos empties the rest and ends the loop.
    tekst = koniec == std::string_view::npos ? std::string_view() : tekst.substr(koniec + 1);
    if (linia.empty() || linia.front() == ';') continue;
    if (linia.front() == '[' && linia.back() == ']') {
      sekcja = std::string(przytnij(linia.substr(1, linia.size() - 2)));
      continue;
    }
    const auto rowna = linia.find('=');
    // Lines without '=' are dropped; only the first '=' splits, so "a = b=c" stores "b=c" under
    // "a".
    if (rowna == std::string_view::npos) continue;
    ini.wartosci_[klucz(sekcja, przytnij(linia.substr(0, rowna)))] =
        std::string(przytnij(linia.substr(rowna + 1)));
  }
  return ini;
}

std::optional<Ini> Ini::wczytaj(const std::filesystem::path& plik) {
  auto dane = czytajPlik(plik);
  if (!dane) return std::nullopt;
  return zTekstu(*dane);
}

std::optional<std::string> Ini::wartosc(std::string_view sekcja, std::string_view nazwa) const {
  auto it = wartosci_.find(klucz(sekcja, nazwa));
  if (it == wartosci_.end()) return std::nullopt;
  return it->second;
}

std::string Ini::wartosc(std::string_view sekcja, std::string_view nazwa, std::string_view domyslna) const {
  return wartosc(sekcja, nazwa).value_or(std::string(domyslna));
}

}  // namespace platform
