#pragma once
// The emulated Windows machine the program inspects and tunes: a folder holding
// machine.ini (version, rights, names), and what later grows beside it.
#include <filesystem>
#include <stdexcept>
#include <string>

namespace platform::machine {

namespace fs = std::filesystem;

// A machine folder that exists but cannot be used (unreadable or malformed machine.ini).
class BladMaszyny : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// $VELKORD_MACHINE, else machine/ under the working directory.
fs::path folderMaszyny();

class Maszyna {
 public:
  // Opens the machine in `folder`; a folder without machine.ini is first made from the
  // template in the data folder (data/machine). Throws BladMaszyny.
  static Maszyna otworz(const fs::path& folder);

  const fs::path& folder() const { return folder_; }
  int wersjaGlowna() const { return wersjaGlowna_; }
  int wersjaPoboczna() const { return wersjaPoboczna_; }
  bool administrator() const { return administrator_; }
  const std::string& uzytkownik() const { return uzytkownik_; }
  const std::string& komputer() const { return komputer_; }

 private:
  fs::path folder_;
  int wersjaGlowna_ = 5;
  int wersjaPoboczna_ = 1;
  bool administrator_ = true;
  std::string uzytkownik_;
  std::string komputer_;
};

}  // namespace platform::machine
