#pragma once
// Private folders for one test under the system's temporary folder, removed with all they
// hold when the test ends.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace test {

namespace fs = std::filesystem;

// Just the folder; header-only, so any test can have it without the program's files.
class FolderTymczasowy {
 public:
  FolderTymczasowy() {
    std::string wzor = (fs::temp_directory_path() / "velkord-test-XXXXXX").string();
    if (!::mkdtemp(wzor.data())) throw std::runtime_error("mkdtemp");
    sciezka_ = wzor;
  }
  ~FolderTymczasowy() {
    std::error_code ec;
    fs::remove_all(sciezka_, ec);
  }
  FolderTymczasowy(const FolderTymczasowy&) = delete;
  FolderTymczasowy& operator=(const FolderTymczasowy&) = delete;

  const fs::path& sciezka() const { return sciezka_; }
  fs::path operator/(std::string_view nazwa) const { return sciezka_ / fs::path(std::string(nazwa)); }

 private:
  fs::path sciezka_;
};

// The working folder: the process moves into it and the emulated machine lives inside it.
class FolderRoboczy : public FolderTymczasowy {
 public:
  FolderRoboczy();
  ~FolderRoboczy();

  void zapisz(std::string_view nazwa, std::string_view tresc) const;
  std::string czytaj(std::string_view nazwa) const;
  bool istnieje(std::string_view nazwa) const;

  // The program's files as a user's installation has them: the built knowledge base, the
  // settings (with `archiwizator` as the 7za path), wersja.dat of this version and the skins.
  void przygotujProgram(const fs::path& archiwizator = "/usr/bin/7za") const;
  // machine/machine.ini with this version and rights.
  void ustawMaszyne(std::string_view wersja, bool administrator) const;

 private:
  fs::path poprzedni_;
};

// The archive the build made from data/kb.
fs::path zbudowanaBaza();

}  // namespace test
