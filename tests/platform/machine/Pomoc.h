#pragma once
// A fresh machine folder per test, removed afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fs/Pliki.h"
#include "platform/machine/BladWindows.h"
#include "platform/machine/Maszyna.h"
#include "support/FolderRoboczy.h"

namespace fs = std::filesystem;
using namespace platform::machine;

class MaszynaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cpuinfo_ = katalog_.sciezka() / "cpuinfo";
    zapisz(cpuinfo_,
           "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 158\n"
           "model name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\nstepping\t: 10\ncpu MHz\t\t: 3191.998\n\n"
           "processor\t: 1\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 158\n"
           "model name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\nstepping\t: 10\ncpu MHz\t\t: 800.000\n");
  }
  fs::path folder() const { return katalog_ / "machine"; }
  Maszyna otworz() { return Maszyna::otworz(folder(), cpuinfo_); }
  Maszyna utworz(const std::string& wersja, bool administrator = true) {
    UstawieniaMaszyny u;
    u.wersja = wersja;
    u.administrator = administrator;
    return Maszyna::utworz(folder(), u, cpuinfo_);
  }
  static void zapisz(const fs::path& p, const std::string& dane) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << dane;
  }
  static std::string czytaj(const fs::path& p) { return platform::czytajPlik(p).value_or("<brak>"); }

  ::test::FolderTymczasowy katalog_;
  fs::path cpuinfo_;
};

// Runs `f` and returns the Windows error code it raised, 0 when it raised none.
template <class F>
std::uint32_t kodBledu(F&& f) {
  try {
    f();
  } catch (const BladWindows& e) {
    return e.kod();
  }
  return 0;
}
