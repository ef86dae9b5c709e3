#pragma once
// A private working folder for one test: the process moves into it, the emulated machine
// lives inside it, and everything goes when the test ends.
#include <filesystem>
#include <string>
#include <string_view>

namespace test {

namespace fs = std::filesystem;

class FolderRoboczy {
 public:
  FolderRoboczy();
  ~FolderRoboczy();
  FolderRoboczy(const FolderRoboczy&) = delete;
  FolderRoboczy& operator=(const FolderRoboczy&) = delete;

  const fs::path& sciezka() const { return sciezka_; }
  fs::path operator/(std::string_view nazwa) const { return sciezka_ / fs::path(std::string(nazwa)); }

  void zapisz(std::string_view nazwa, std::string_view tresc) const;
  std::string czytaj(std::string_view nazwa) const;
  bool istnieje(std::string_view nazwa) const;

  // The program's files as a user's installation has them: the built knowledge base, the
  // settings (with `archiwizator` as the 7za path), wersja.dat of this version and the skins.
  void przygotujProgram(const fs::path& archiwizator = "/usr/bin/7za") const;
  // machine/machine.ini with this version and rights.
  void ustawMaszyne(std::string_view wersja, bool administrator) const;

 private:
  fs::path sciezka_;
  fs::path poprzedni_;
};

// The archive the build made from data/kb.
fs::path zbudowanaBaza();

}  // namespace test
