/*
 * Shared fixture and helper for the machine tests. SetUp writes a cpuinfo file with two
 * processors, and otworz or utworz open or create a machine in the machine subfolder against that
 * file. zapisz and czytaj plant or inspect raw files. kodBledu turns a thrown BladWindows into its
 * number so that refusals can be compared.
 */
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

class MaszynaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The two processor blocks differ in MHz. The boot tests expect two processors and the first
    // block's speed.
    cpuinfo_ = katalog_.sciezka() / "cpuinfo";
    zapisz(cpuinfo_,
           "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 158\n"
           "model name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\nstepping\t: 10\ncpu MHz\t\t: 3191.998\n\n"
           "processor\t: 1\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 158\n"
           "model name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\nstepping\t: 10\ncpu MHz\t\t: 800.000\n");
  }
  std::filesystem::path folder() const { return katalog_ / "machine"; }
  platform::machine::Maszyna otworz() { return platform::machine::Maszyna::otworz(folder(), cpuinfo_); }
  platform::machine::Maszyna utworz(const std::string& wersja, bool administrator = true) {
    platform::machine::UstawieniaMaszyny u;
    u.wersja = wersja;
    u.administrator = administrator;
    return platform::machine::Maszyna::utworz(folder(), u, cpuinfo_);
  }
  static void zapisz(const std::filesystem::path& p, const std::string& dane) {
    std::filesystem::create_directories(p.parent_path());
    // Binary mode, so CRLF line ends in test data reach the disk unchanged.
    std::ofstream(p, std::ios::binary) << dane;
  }
  static std::string czytaj(const std::filesystem::path& p) {
    // "<brak>" lets a missing file be told apart from an empty one.
    return platform::czytajPlik(p).value_or("<brak>");
  }

  ::test::FolderTymczasowy katalog_;
  std::filesystem::path cpuinfo_;
};

// Runs `f` and returns the Windows error code it raised, 0 when it raised none.
template <class F>
std::uint32_t kodBledu(F&& f) {
  // Exceptions of any other type pass through to the test.
  try {
    f();
  } catch (const platform::machine::BladWindows& e) {
    return e.kod();
  }
  return 0;
}
