#pragma once
// The machine's Service Control Manager. The service database is the registry, as on
// Windows: HKLM\SYSTEM\CurrentControlSet\Services\<key> with Type, Start, ImagePath,
// DisplayName, Description, DependOnService. The running state is the emulator's own and
// persists in the machine folder (services.state), so it survives a restart of the program.
//
// Every transition passes through its pending state: a start leaves the service
// SERVICE_START_PENDING, a stop SERVICE_STOP_PENDING, and each status query or
// interrogation that finds it pending is one poll; after the number of polls the service
// defines (services.state; 2 to start and 1 to stop when it says nothing) the next poll
// finds it running or stopped. Enumeration shows the state without polling.
//
// The start type is read from the registry when a start is asked for, so a Start value
// written to the registry takes effect at the service's next start and never touches a
// service that runs already.
//
// Operations answer with the Windows error code (ERROR_SUCCESS = 0):
//   start:  5 no SERVICE_START right, 1056 already running (or still stopping),
//           1058 disabled, 1068 a dependency disabled, 1075 a dependency missing
//   stop:   5 no SERVICE_STOP right, 1062 not running, 1061 pending, 1051 a running
//           service depends on it
//   control codes other than stop and interrogate: 1052 (no service accepts pause)
// Opening answers with BladWindows: 5 for rights an account without administrator rights
// lacks (anything beyond enumerating, querying and interrogating), 1060 for no such service.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/BladWindows.h"
#include "platform/machine/Maszyna.h"

namespace platform::machine {

inline constexpr const char* kKluczUslug = "SYSTEM\\CurrentControlSet\\Services";

// Service types.
inline constexpr std::uint32_t SERVICE_KERNEL_DRIVER = 0x01;
inline constexpr std::uint32_t SERVICE_FILE_SYSTEM_DRIVER = 0x02;
inline constexpr std::uint32_t SERVICE_WIN32_OWN_PROCESS = 0x10;
inline constexpr std::uint32_t SERVICE_WIN32_SHARE_PROCESS = 0x20;
inline constexpr std::uint32_t SERVICE_WIN32 = 0x30;
inline constexpr std::uint32_t SERVICE_DRIVER = 0x0B;
// Start types (the "Start" value).
inline constexpr std::uint32_t SERVICE_BOOT_START = 0;
inline constexpr std::uint32_t SERVICE_SYSTEM_START = 1;
inline constexpr std::uint32_t SERVICE_AUTO_START = 2;
inline constexpr std::uint32_t SERVICE_DEMAND_START = 3;
inline constexpr std::uint32_t SERVICE_DISABLED = 4;
// States.
inline constexpr std::uint32_t SERVICE_STOPPED = 1;
inline constexpr std::uint32_t SERVICE_START_PENDING = 2;
inline constexpr std::uint32_t SERVICE_STOP_PENDING = 3;
inline constexpr std::uint32_t SERVICE_RUNNING = 4;
inline constexpr std::uint32_t SERVICE_CONTINUE_PENDING = 5;
inline constexpr std::uint32_t SERVICE_PAUSE_PENDING = 6;
inline constexpr std::uint32_t SERVICE_PAUSED = 7;
// Enumeration filter.
inline constexpr std::uint32_t SERVICE_ACTIVE = 1;
inline constexpr std::uint32_t SERVICE_INACTIVE = 2;
inline constexpr std::uint32_t SERVICE_STATE_ALL = 3;
// Controls and what a service accepts.
inline constexpr std::uint32_t SERVICE_CONTROL_STOP = 1;
inline constexpr std::uint32_t SERVICE_CONTROL_PAUSE = 2;
inline constexpr std::uint32_t SERVICE_CONTROL_CONTINUE = 3;
inline constexpr std::uint32_t SERVICE_CONTROL_INTERROGATE = 4;
inline constexpr std::uint32_t SERVICE_ACCEPT_STOP = 1;
// Access rights.
inline constexpr std::uint32_t SC_MANAGER_CONNECT = 0x0001;
inline constexpr std::uint32_t SC_MANAGER_ENUMERATE_SERVICE = 0x0004;
inline constexpr std::uint32_t SC_MANAGER_ALL_ACCESS = 0xF003F;
inline constexpr std::uint32_t SERVICE_QUERY_CONFIG = 0x0001;
inline constexpr std::uint32_t SERVICE_QUERY_STATUS = 0x0004;
inline constexpr std::uint32_t SERVICE_START = 0x0010;
inline constexpr std::uint32_t SERVICE_STOP = 0x0020;
inline constexpr std::uint32_t SERVICE_INTERROGATE = 0x0080;
inline constexpr std::uint32_t SERVICE_ALL_ACCESS = 0xF01FF;

struct StatusUslugi {
  std::uint32_t typ = 0;  // Type from the registry
  std::uint32_t stan = 0;
  std::uint32_t akceptowane = 0;
  std::uint32_t kodWyjscia = 0;
  std::uint32_t punktKontrolny = 0;  // counts the polls of a pending state
  std::uint32_t czekaj = 0;          // wait hint, ms
};

struct WpisUslugi {
  std::string nazwaKlucza;
  std::string nazwaWyswietlana;  // DisplayName, the key name when it has none
  StatusUslugi status;
};

// The running state of every service, as the emulator keeps it.
struct StanUslug {
  struct Wpis {
    std::string klucz;  // as written
    std::uint32_t stan = SERVICE_STOPPED;
    int pozostalo = 0;  // polls left in a pending state
    int odpytaniaStartu = 2;
    int odpytaniaStopu = 1;
  };
  std::filesystem::path plik;
  std::map<std::string, Wpis> uslugi;  // by folded key name

  // Lines "key<TAB>state<TAB>polls left<TAB>start polls<TAB>stop polls"; ";" comments.
  // A missing file is an empty state (every service stopped); a damaged one throws.
  static StanUslug wczytaj(const std::filesystem::path& plik);
  std::string doTekstu() const;
  void zapisz() const;  // atomically, when `plik` is set
  Wpis& dla(std::string_view klucz);
};

class Usluga;

class MenedzerUslug {
 public:
  // OpenSCManager on the local machine.
  MenedzerUslug(const Maszyna& maszyna, std::uint32_t dostep);

  // The services of the given types and states, ordered by key name without regard to case.
  std::vector<WpisUslugi> wylicz(std::uint32_t typy = SERVICE_WIN32,
                                 std::uint32_t stany = SERVICE_STATE_ALL) const;
  Usluga otworzUsluge(std::string_view nazwaKlucza, std::uint32_t dostep) const;

 private:
  Maszyna maszyna_;
};

class Usluga {
 public:
  const std::string& nazwaKlucza() const { return klucz_; }

  std::uint32_t uruchom();  // StartService
  // ControlService; `status` is filled whenever the service exists, also on failure.
  std::uint32_t steruj(std::uint32_t kontrola, StatusUslugi& status);
  std::uint32_t zapytaj(StatusUslugi& status);  // QueryServiceStatus: one poll

 private:
  friend class MenedzerUslug;
  Usluga(const Maszyna& maszyna, std::string klucz, std::uint32_t dostep)
      : maszyna_(maszyna), klucz_(std::move(klucz)), dostep_(dostep) {}
  StatusUslugi odpytaj();

  Maszyna maszyna_;
  std::string klucz_;
  std::uint32_t dostep_;
};

}  // namespace platform::machine
