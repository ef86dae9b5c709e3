#pragma once
// The change history: historia.dat (records of eight one-token lines, oldest first) and
// other.dat (their count). One writer and one reader for every page that records changes.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::machine {
class Maszyna;
}

inline constexpr const char* kPlikHistorii = "historia.dat";
inline constexpr const char* kPlikLicznika = "other.dat";
// Where a damaged end of historia.dat is set aside before the next record is appended.
inline constexpr const char* kPlikUszkodzonejHistorii = "historia_uszkodzona.dat";
inline constexpr const char* kKategoriaRejestr = "Rejestr";
inline constexpr const char* kKategoriaUsluga = "Usługa";

// One record with its fields as the program means them: blanks are blanks, an empty old
// value is empty, and the key and value name carry no "*" (the writer stores those forms).
struct WpisHistorii {
  std::string czas;       // "2010-3-10" + two 0x85 bytes + "9:05:07", see TerazDoHistorii
  std::string nazwa;      // CP1250
  std::string kategoria;  // "Rejestr" or "Usługa"
  std::string staraWartosc;
  int korzen = 2;  // 2 HKEY_CURRENT_USER, 3 HKEY_LOCAL_MACHINE
  std::string klucz;
  std::string nazwaWartosci;  // "Start" on service records
  int typ = 0;                // 0 text, 1 integer
  bool uszkodzony = false;    // set by the reader when the stored record fails its checks
};

// The time stamp of a record made now (the day the program started, the current time).
std::string TerazDoHistorii();

// Appends one record and sets the count. Returns false, writing nothing, when a field
// cannot be stored so that it reads back the same (tab, CR, LF, a 0x85 byte, a field of one
// blank, or "*" in the key or value name) or the files cannot be written; `blad` then says
// why. A damaged end of the file (a record cut short) is first moved to
// historia_uszkodzona.dat.
bool DopiszWpisHistorii(const std::filesystem::path& folder, const WpisHistorii& wpis, std::string& blad);

// Every record of historia.dat, oldest first. A record that fails its checks (eight lines
// of one token each, a time stamp first, a known category, root 2 or 3, "*" after the key
// and a registry value name, "Start" as a service's value name, type 0 or 1) comes back
// with `uszkodzony` set and the lines it had; the records after it are read as usual.
std::vector<WpisHistorii> CzytajHistorie(const std::filesystem::path& folder);

// The number of records in historia.dat (damaged ones included).
int LiczbaWpisowHistorii(const std::filesystem::path& folder);

// Removes record `indeks` (from 0), rewriting historia.dat atomically, and sets the count.
bool UsunWpisHistorii(const std::filesystem::path& folder, int indeks, std::string& blad);

// Empties historia.dat and sets the count to 0.
bool SkasujHistorie(const std::filesystem::path& folder, std::string& blad);

// Writes the record's old value back into the machine's registry. False with `blad` set
// (nothing written) for a damaged record, a missing key, refused rights or an old value
// that is not a number for an integer record.
bool PrzywrocWartosc(const platform::machine::Maszyna& maszyna, const WpisHistorii& wpis, std::string& blad);

// Restores record `indeks` and, when that worked, removes it. A failure keeps the record.
bool PrzywrocWpisHistorii(const std::filesystem::path& folder, const platform::machine::Maszyna& maszyna,
                          int indeks, std::string& blad);

// Texts of the history grid's columns 0-3 for one record.
std::vector<std::string> KomorkiHistorii(const WpisHistorii& wpis);
