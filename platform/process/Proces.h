#pragma once
// Starting outside programs: an absolute path and an argv vector, never a shell string and
// never a program found in the working directory; bounded wait, exit status reported.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct Polecenie {
  std::filesystem::path program;        // must be absolute
  std::vector<std::string> argumenty;   // argv[1..]
  std::string wejscie;                  // written to the child's standard input, then closed
  std::filesystem::path folderRoboczy;  // empty: the current one
  std::chrono::milliseconds limit{60000};
  std::filesystem::path plikWyjscia;  // empty: standard output goes to /dev/null
  // The largest file the child may write (RLIMIT_FSIZE); 0: no limit. Set before its
  // standard input is written, so a child that waits for its input never passes it.
  std::uint64_t limitPliku = 0;
  // When set and it turns true, the program is killed as past its limit.
  const std::atomic<bool>* przerwij = nullptr;
};

struct WynikPolecenia {
  enum class Stan { Zakonczony, PrzekroczonyCzas, NieUruchomiony };
  Stan stan = Stan::NieUruchomiony;
  int kodWyjscia = -1;  // valid when Zakonczony; a signal death gives 128 + signal
  std::string blad;     // why it did not start

  bool udany() const { return stan == Stan::Zakonczony && kodWyjscia == 0; }
};

// The program a shell wrapper of the form "#!...", then only `exec /absolute/path "$@"`,
// hands over to, when that is an executable file; otherwise `program` itself. Running it
// directly spares starting a shell each time.
std::filesystem::path ProgramZaOpakowaniem(const std::filesystem::path& program);

// Runs the program and waits at most `limit`; past it the program is killed.
// Its standard output goes to `plikWyjscia` (or /dev/null), its error to /dev/null.
WynikPolecenia uruchom(const Polecenie& polecenie);

// Starts the program without waiting for it (the child is reaped in the background).
// False when it could not be started.
bool uruchomIZapomnij(const std::filesystem::path& program, const std::vector<std::string>& argumenty);

// How a program started in the background ended, filled in by its reaper thread.
struct KoniecProgramu {
  std::atomic<bool> zakonczony{false};
  std::atomic<int> kodWyjscia{-1};  // valid once zakonczony; a signal death gives 128 + signal
};

// As uruchomIZapomnij, and the caller may look later at how the program ended.
// nullptr when it could not be started.
std::shared_ptr<const KoniecProgramu> uruchomWTle(const std::filesystem::path& program,
                                                  const std::vector<std::string>& argumenty);

}  // namespace platform
