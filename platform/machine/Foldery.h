#pragma once
// Drive C: of the machine (drive_c/ in its folder): the special folders, the mapping of
// Windows paths onto it, deletion by pattern, the recycle bin and the browser's URL history.
//
// A Windows path maps onto drive_c without regard to case: each part takes the spelling of
// the entry that exists, a part that does not exist keeps the caller's. Only "C:" paths
// map. A path that could lead out of the machine folder is refused with BladWindows
// ERROR_ACCESS_DENIED: any ".." part, any other drive or UNC or host path, and any path
// whose existing part resolves (through symlinks) outside drive_c.
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/Maszyna.h"

namespace platform::machine {

enum class FolderSpecjalny {
  Windows,       // C:\WINDOWS (2000: C:\WINNT, Vista and 7: C:\Windows)
  System,        // Windows\system32
  ProgramFiles,  // C:\Program Files
  AppData,       // the user's Application Data (Vista, 7: AppData\Roaming)
  Temp,          // the user's temporary folder, the machine's %TEMP%
  WindowsTemp,   // Windows\Temp
  Prefetch,      // Windows\Prefetch
  Recent,        // the user's recent documents
  Cookies,       // the user's cookies
  History,       // the user's browser history
  Logs,          // Windows\Logs
  WbemLogs,      // Windows\system32\wbem\Logs
  Kosz,          // the recycle bin of drive C: (RECYCLER; Vista, 7: $Recycle.Bin)
};

// The Windows path of a special folder of this machine's version and user, no "\" at the end.
std::string sciezkaFolderu(const Maszyna& maszyna, FolderSpecjalny folder);
// Every special folder, in the order above.
std::vector<FolderSpecjalny> wszystkieFoldery();

// "C:\\WINDOWS\\system32\\x.dll" -> <machine>/drive_c/WINDOWS/system32/x.dll. Throws
// BladWindows (ERROR_ACCESS_DENIED) for a path that is refused.
fs::path naSciezkeHosta(const Maszyna& maszyna, std::string_view sciezkaWindows);

struct WynikUsuwania {
  int usuniete = 0;   // entries of the folder that went (a folder counts once)
  int pominiete = 0;  // entries that could not be deleted and stayed
};

// The shell's delete of "folder\\pattern" without confirmation or error display: every
// entry of the folder whose name matches the pattern (pasujeDoWzorca) goes, a folder with
// all it holds. A symlink is removed itself, never followed. What cannot be deleted is
// skipped and the rest goes on. A missing folder deletes nothing. Throws BladWindows for
// a refused path.
WynikUsuwania usunWedlugWzorca(const Maszyna& maszyna, std::string_view wzorzecWindows);

// Empties the recycle bins of every drive of the machine (drive C: only).
WynikUsuwania oproznijKosz(const Maszyna& maszyna);

// The browser's URL history: one visited address per line of index.dat in the History
// folder. Clearing it leaves the file empty.
std::string plikHistoriiUrl(const Maszyna& maszyna);  // Windows path
std::vector<std::string> historiaUrl(const Maszyna& maszyna);
void wyczyscHistorieUrl(const Maszyna& maszyna);

}  // namespace platform::machine
