#pragma once
// The twelve user options and their file opcje.ini (CP1250, CRLF), read and written by the
// program's own rules. No window here: the main window moves values between these and its
// controls.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>

inline constexpr const char* kPlikOpcji = "opcje.ini";
inline constexpr int kNajwiekszaWyszukiwarka = 5;

struct Opcje {
  int wpisDoHistorii = 1;
  int zawszePytaj = 1;
  int zaawansowane = 0;
  int wyszukiwarka = 0;
  std::string skorka = "Standart.ini";
  // Temp, Prefetch, Recent, Cookies, Historia IE, Logs, Kosz: the NarzedziaSciezka1-7 order.
  std::array<int, 7> czyszczenie{1, 1, 1, 1, 1, 1, 1};

  bool operator==(const Opcje&) const = default;
};

struct OdczytOpcji {
  Opcje opcje;
  bool doPrzepisania = false;  // a value did not convert: the file is to be written anew
};

// Parses the file's text over `poczatkowe` (a value that does not convert keeps the one
// before it). Lines end in LF or CRLF and may be of any length.
OdczytOpcji CzytajOpcje(std::string_view tekst, const Opcje& poczatkowe);

// The file's text as the program writes it.
std::string TekstOpcji(const Opcje& opcje);

// The search engine index the options page can show: 0-5.
int PrzytnijWyszukiwarke(int indeks);

// The skin file after the options page's choice: the chosen item's text, or the current
// name when the list had no item to choose (an unknown skin stays as it is).
std::string WybranaSkorka(int indeksWybranego, std::string_view tekstWybranego, std::string_view obecna);

// opcje.ini of the working folder as it is spelled there, or the canonical name.
std::filesystem::path PlikOpcji(const std::filesystem::path& folder);

// The file read (an unreadable or missing one reads as empty).
OdczytOpcji WczytajPlikOpcji(const std::filesystem::path& folder, const Opcje& poczatkowe);
// Replaces the file at once; false with `blad` set when it cannot be written.
bool ZapiszPlikOpcji(const std::filesystem::path& folder, const Opcje& opcje, std::string& blad);
