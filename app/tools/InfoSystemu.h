#pragma once
// The special folders and the system-information pages without their controls: Windows,
// processor, memory, drives with their details, and the disk tools. Every reader returns
// what the labels get; an empty optional leaves the label as it is ("brak danych" at first).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/Host.h"
#include "platform/machine/Maszyna.h"

namespace narzedzia {

// g_FolderWindows, g_FolderProgramFiles, g_FolderSystem, g_FolderWindowsTemp (ends in "\"),
// g_FolderTemp.
struct FolderySpecjalne {
  std::string windows, programFiles, system, windowsTemp, temp;
};

FolderySpecjalne PobierzSciezkiSystemowe(const platform::machine::Maszyna& maszyna);

inline constexpr std::string_view kBrakDanych = "brak danych";

// Labels "<prefix>1" to "<prefix>8": index 0 is position 1.
using PolaInformacji = std::array<std::optional<std::string>, 8>;

// WindowsInfo1-8. The registry is read only when the rights count (Label156's caption) is
// not "0"; the boot mode always.
PolaInformacji WyswietlInfoWindows(const platform::machine::Maszyna& maszyna, const FolderySpecjalne& foldery,
                                   std::string_view licznikPraw);

// The installed product key held in DigitalProductId, "XXXXX-XXXXX-XXXXX-XXXXX-XXXXX";
// nothing when the value cannot be read (no rights, missing, too short).
std::optional<std::string> OdczytajKluczWindows(const platform::machine::Maszyna& maszyna);
// The key of a DigitalProductId value: its bytes 52-66 as a little-endian number written in
// 25 base-24 digits of "BCDFGHJKMPQRTVWXY2346789", most significant first.
std::optional<std::string> DekodujKluczProduktu(std::string_view digitalProductId);

// ProcesorInfo1-4 from the machine's HARDWARE key (under the same rights condition), then
// the four environment values: architecture, model, revision, cores.
PolaInformacji WyswietlInfoProcesora(const platform::machine::Maszyna& maszyna, std::string_view licznikPraw);

// RamInfo1-13 of a memory status: "<KB> KB", "(<MB> MB)" pairs and the load "<n> %".
std::array<std::string, 13> OpisPamieci(const platform::host::StanPamieci& pamiec);
// TimerRamTimer's texts from the host; nothing when memory cannot be read.
std::optional<std::array<std::string, 13>> TimerRamTimer();

// A row of StringGrid4: "C:", "[label]" or "", the kind.
struct WierszDysku {
  std::string dysk, etykieta, rodzaj;
};
std::vector<WierszDysku> WyswietlDyski(const std::vector<platform::host::Dysk>& dyski);
std::vector<WierszDysku> WyswietlDyski(const platform::machine::Maszyna& maszyna);

struct SzczegolyDysku {
  std::string etykieta;
  std::optional<std::string> rodzaj;  // other types leave the field unchanged
  std::string systemPlikow;
  std::string pojemnosc, wolne, zajete;  // "<n> MB"
  int skalaMaks = 0, skalaPozycja = 0;   // the gauge, in KB scaled down to fit an int
  std::string uwagi;
};

// The details of one drive; "Dysk systemowy" is the drive whose letter begins PathName.
SzczegolyDysku StringGrid4Click(const platform::machine::Maszyna& maszyna, const platform::host::Dysk& dysk);
// The drive of the grid's row (column 0) among the host's drives; nothing when gone.
std::optional<platform::host::Dysk> DyskWiersza(const platform::machine::Maszyna& maszyna,
                                                std::string_view kolumna0);

// The disk tools as the shell would start them (verb "open", working folder
// "%SystemRoot%\System32\"). Linux has none of them to run.
struct NarzedzieDysku {
  std::string plik, parametry;
  std::string wierszPolecenia() const;  // "chkdsk.exe C: /F"
};
NarzedzieDysku DyskDefragmentator(char litera, int wersjaSystemu);
NarzedzieDysku DyskCheckDisk(char litera);
NarzedzieDysku DyskMenadzerDyskow();
// The note the drive page shows instead of starting the tool.
std::string KomunikatNarzedziaDysku(const NarzedzieDysku& narzedzie);

}  // namespace narzedzia
