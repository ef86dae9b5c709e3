#pragma once
// A small INI reader for the platform's and the program's own settings files (not for
// opcje.ini, whose reading rules are the options page's own). ";" starts a comment, a name
// in square brackets opens a section, other lines are key = value; blanks are trimmed and
// names compare without regard to the case of A-Z.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Ini {
 public:
  static Ini zTekstu(std::string_view tekst);
  // Empty when the file cannot be read.
  static std::optional<Ini> wczytaj(const std::filesystem::path& plik);

  std::optional<std::string> wartosc(std::string_view sekcja, std::string_view klucz) const;
  std::string wartosc(std::string_view sekcja, std::string_view klucz, std::string_view domyslna) const;

 private:
  std::map<std::string, std::string> wartosci_;  // "section\nkey", lowered
};

}  // namespace platform
