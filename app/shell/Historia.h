#pragma once
// The change history: historia.dat (records of eight one-token lines, oldest first) and
// other.dat (their count). One writer and one reader for every page that records changes.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// One record with its fields as the program means them: blanks are blanks, an empty old
// value is empty, and the key and value name carry no "*" (the writer stores those forms).
struct WpisHistorii {
  std::string czas;           // "2010-3-10" + two 0x85 bytes + "9:05:07", see TerazDoHistorii
  std::string nazwa;          // CP1250
  std::string kategoria;      // "Rejestr" or "Usługa"
  std::string staraWartosc;
  int korzen = 2;             // 2 HKEY_CURRENT_USER, 3 HKEY_LOCAL_MACHINE
  std::string klucz;
  std::string nazwaWartosci;  // "Start" on service records
  int typ = 0;                // 0 text, 1 integer
  bool uszkodzony = false;    // set by the reader when the stored record fails its checks
};

// The time stamp of a record made now (the day the program started, the current time).
std::string TerazDoHistorii();

// Appends one record and raises the count. Returns false, writing nothing, when a field
// cannot be stored as one token (tab, CR, LF, a 0x85 byte, or "*" in the key or value name)
// or the files cannot be written; `blad` then says why.
bool DopiszWpisHistorii(const fs::path& folder, const WpisHistorii& wpis, std::string& blad);
