/*
 * A gtest fixture that gives each test an in-memory CP1250 database with every knowledge-base
 * table created, and a machine built on demand in the test's working folder. Tests call maszyna()
 * first, because usluga, start and chron all dereference m and act on that machine's registry
 * under the services key. Recorded dialogs replace the real ones for the fixture's lifetime, and
 * the clock always returns kCzas.
 */
#pragma once
// A small knowledge base and a fresh machine in the test's own folder, with scripted dialogs.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/core/Database.h"
#include "app/core/TabeleBazy.h"
#include "app/tools/Wspolne.h"
#include "platform/dialogi/Dialogi.h"
#include "platform/machine/Maszyna.h"
#include "platform/machine/MenedzerUslug.h"
#include "platform/machine/Rejestr.h"
#include "support/FolderRoboczy.h"

namespace test {

namespace pm = platform::machine;

// Fixed timestamp returned by the fixture's clock; history entries written during a test are
// compared with it.
inline const std::string kCzas =
    "2026-1-2\x85\x85"
    "3:04:05";

class Srodowisko : public ::testing::Test {
 protected:
  Srodowisko() {
    // Each table's create statement runs once on the fresh in-memory base, and its result is not
    // checked.
    for (const auto& t : kTabeleBazy) baza.Query(std::string(t.utworz).c_str());
  }

  void wstaw(const std::string& tabela, const std::vector<std::vector<std::string>>& wiersze) {
    // The placeholder count comes from the first row: nine columns give VALUES(?,?,?,?,?,?,?,?,?).
    // Every row must insert, or the assert prints the database error.
    const int kolumny = int(wiersze.front().size());
    std::string sql = "INSERT INTO '" + tabela + "' VALUES(?";
    for (int i = 1; i < kolumny; ++i) sql += ",?";
    ASSERT_EQ(baza.WstawWiersze((sql + ");").c_str(), wiersze), int(wiersze.size())) << baza.Blad();
  }

  pm::Maszyna& maszyna(const std::string& wersja = "5.1", bool administrator = true) {
    // Each call builds a new machine in its own subfolder (m1, m2, ...) and replaces the one held
    // in m, so a reference from an earlier call must not be kept.
    m.emplace(pm::Maszyna::utworz(folder / ("m" + std::to_string(++numer)), {wersja, administrator}));
    return *m;
  }

  // A Win32 service of the machine, stopped.
  void usluga(const std::string& klucz, const std::string& nazwa, std::optional<std::uint32_t> start = 3) {
    // The path and description are derived from the key: VkTest gets C:\VkTest.exe and "Opis
    // VkTest". Passing nullopt for start leaves the key with no Start value.
    auto& r = m->rejestr();
    const std::string k = std::string(pm::kKluczUslug) + "\\" + klucz;
    r.ustaw(pm::Korzen::HKEY_LOCAL_MACHINE, k,
            pm::WartoscRejestru::liczba("Type", pm::SERVICE_WIN32_OWN_PROCESS));
    r.ustaw(pm::Korzen::HKEY_LOCAL_MACHINE, k, pm::WartoscRejestru::tekst("DisplayName", nazwa));
    r.ustaw(pm::Korzen::HKEY_LOCAL_MACHINE, k,
            pm::WartoscRejestru::tekst("ImagePath", "C:\\" + klucz + ".exe"));
    r.ustaw(pm::Korzen::HKEY_LOCAL_MACHINE, k, pm::WartoscRejestru::tekst("Description", "Opis " + klucz));
    if (start) r.ustaw(pm::Korzen::HKEY_LOCAL_MACHINE, k, pm::WartoscRejestru::liczba("Start", *start));
  }

  std::optional<std::uint32_t> start(const std::string& klucz) const {
    const auto w = m->rejestr().wartosc(pm::Korzen::HKEY_LOCAL_MACHINE,
                                        std::string(pm::kKluczUslug) + "\\" + klucz, "Start");
    // Returns nullopt when the key has no Start value.
    return w ? std::optional(w->jakoLiczba()) : std::nullopt;
  }

  void chron(const std::string& klucz) {
    m->rejestr().ustawChroniony(pm::Korzen::HKEY_LOCAL_MACHINE, std::string(pm::kKluczUslug) + "\\" + klucz,
                                true);
  }

  FolderRoboczy folder;
  Database baza{":memory:", Database::Teksty::Cp1250};
  std::optional<pm::Maszyna> m;
  platform::DialogiNagrane dialogi;
  // Declared after dialogi, so it is built after it and destroyed before it, while the recorded
  // dialogs it points to still exist.
  platform::ZamianaDialogow zamiana{dialogi};
  narzedzia::Zegar zegar = [] { return kCzas; };
  // Counter behind the machine folder names.
  int numer = 0;
};

}  // namespace test
