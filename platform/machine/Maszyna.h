#pragma once
// The emulated Windows machine the program inspects and tunes. Its folder holds:
//   machine.ini     version, administrator rights, user and computer names
//   registry.reg    the registry (Rejestr.h), REGEDIT4 text in CP1250
//   services.state  the running state of the services (Uslugi.h)
//   drive_c/        drive C: (Foldery.h)
// A missing part is made from the template in the data folder (data/machine); a damaged
// part is reported (BladMaszyny), never replaced.
//
// Opening the machine boots it: the volatile key
// HKLM\HARDWARE\DESCRIPTION\System\CentralProcessor\0 and the processor variables of
// the machine's environment block are filled from the real processor (/proc/cpuinfo),
// and the special folders of the version are made when missing. The environment block is the machine's own,
// never the Linux process environment.
//
// Copies of a Maszyna share one machine: a registry change made through one is seen by all.
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::machine {

namespace fs = std::filesystem;

class Rejestr;
struct StanUslug;

// A machine folder that exists but cannot be used (unreadable or malformed machine.ini,
// damaged registry.reg or services.state).
class BladMaszyny : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// $VELKORD_MACHINE, else machine/ under the working directory.
fs::path folderMaszyny();

// The real processor's description file; tests hand their own.
inline const fs::path kCpuinfo = "/proc/cpuinfo";

struct UstawieniaMaszyny {
  std::string wersja = "5.1";  // 5.0 Windows 2000, 5.1 XP, 6.0 Vista, 6.1 Windows 7
  bool administrator = true;
  std::string uzytkownik = "Administrator";
  std::string komputer = "VELKORD-PC";
};

class Maszyna {
 public:
  // Opens (and boots) the machine in `folder`; a folder without machine.ini is first made
  // from the template. Throws BladMaszyny.
  static Maszyna otworz(const fs::path& folder, const fs::path& cpuinfo = kCpuinfo);
  // Makes a new machine of the given version and rights in `folder` (which must not hold
  // a machine yet) from the template, and opens it.
  static Maszyna utworz(const fs::path& folder, const UstawieniaMaszyny& ustawienia,
                        const fs::path& cpuinfo = kCpuinfo);

  const fs::path& folder() const { return folder_; }
  int wersjaGlowna() const { return wersjaGlowna_; }
  int wersjaPoboczna() const { return wersjaPoboczna_; }
  bool administrator() const { return administrator_; }
  const std::string& uzytkownik() const { return uzytkownik_; }
  const std::string& komputer() const { return komputer_; }

  fs::path dyskC() const { return folder_ / "drive_c"; }
  Rejestr& rejestr() const;
  StanUslug& stanUslug() const;

  // The environment block: names compare without regard to case.
  std::optional<std::string> zmienna(std::string_view nazwa) const;
  const std::vector<std::pair<std::string, std::string>>& srodowisko() const;
  // "%SystemRoot%\\system32" -> "C:\\WINDOWS\\system32"; an unknown %NAME% stays as written.
  std::string rozwinZmienne(std::string_view tekst) const;

  // Removes the temporary files that interrupted saves of the machine's own files left (the
  // program calls it once it holds the machine's single-instance lock). The number removed.
  int usunPozostalosciZapisow() const;

 private:
  struct Stan;
  void uruchomSystem(const fs::path& cpuinfo);

  fs::path folder_;
  int wersjaGlowna_ = 5;
  int wersjaPoboczna_ = 1;
  bool administrator_ = true;
  std::string uzytkownik_;
  std::string komputer_;
  std::shared_ptr<Stan> stan_;
};

}  // namespace platform::machine
