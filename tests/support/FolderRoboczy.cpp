/*
 * Sets up a test's working folder. The constructor records the current folder, moves the process
 * into the temporary folder and points VELKORD_MACHINE at its machine subfolder; the destructor
 * undoes both before the base class removes the folder. zapisz, czytaj and istnieje take names
 * relative to the folder. przygotujProgram and ustawMaszyne use zapisz to lay out the program's
 * files and the machine's ini file.
 */
#include "support/FolderRoboczy.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test {

FolderRoboczy::FolderRoboczy() : poprzedni_(fs::current_path()) {
  fs::current_path(sciezka());
  ::setenv("VELKORD_MACHINE", (sciezka() / "machine").c_str(), 1);
}

// Out of the folder before the base removes it.
FolderRoboczy::~FolderRoboczy() {
  std::error_code ec;
  // This uses the error_code overload, so the destructor does not throw if the earlier folder is
  // gone.
  fs::current_path(poprzedni_, ec);
  ::unsetenv("VELKORD_MACHINE");
}

void FolderRoboczy::zapisz(std::string_view nazwa, std::string_view tresc) const {
  const fs::path p = *this / nazwa;
  // Parent folders are created for nested names such as machine/machine.ini.
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  // Binary mode writes the \r\n line ends exactly as given.
  std::ofstream(p, std::ios::binary).write(tresc.data(), std::streamsize(tresc.size()));
}

std::string FolderRoboczy::czytaj(std::string_view nazwa) const {
  std::ifstream in(*this / nazwa, std::ios::binary);
  // A missing file gives an empty string, not an error.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FolderRoboczy::istnieje(std::string_view nazwa) const { return fs::exists(*this / nazwa); }

void FolderRoboczy::przygotujProgram(const fs::path& archiwizator) const {
  fs::copy_file(zbudowanaBaza(), *this / "Database.7z", fs::copy_options::overwrite_existing);
  std::ifstream in(fs::path(VELKORD_DATA_DIR) / "ustawienia.ini", std::ios::binary);
  std::string ustawienia(std::istreambuf_iterator<char>(in), {});
  // 18 is the length of "7za = /usr/bin/7za". Only the first match is replaced, and if there is no
  // match the settings are copied unchanged.
  const auto poz = ustawienia.find("7za = /usr/bin/7za");
  if (poz != std::string::npos) ustawienia.replace(poz, 18, "7za = " + archiwizator.string());
  zapisz("ustawienia.ini", ustawienia);
  zapisz("wersja.dat", "7\r\n0.5.0\r\n");
  fs::copy(fs::path(VELKORD_DATA_DIR) / "Skins", *this / "Skins",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void FolderRoboczy::ustawMaszyne(std::string_view wersja, bool administrator) const {
  // The ini uses \r\n line ends; administrator chooses between yes and no.
  zapisz("machine/machine.ini", "[Machine]\r\nVersion=" + std::string(wersja) + "\r\nAdministrator=" +
                                    (administrator ? "yes" : "no") + "\r\nUser=Test\r\nComputer=TEST-PC\r\n");
}

fs::path zbudowanaBaza() { return fs::path(VELKORD_TEST_DATABASE); }

}  // namespace test
