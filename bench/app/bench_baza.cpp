// Unpacking the knowledge base with 7za and copying it into memory: the part of start-up
// the program spends most of its time in.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>

#include "app/core/ArchiwumBazy.h"
#include "app/core/TabeleBazy.h"
#include "platform/fs/Ini.h"

namespace {

Ustawienia ustawienia() {
  auto ini = platform::Ini::wczytaj(std::filesystem::path(VELKORD_DATA_DIR) / "ustawienia.ini");
  Ustawienia u;
  u.hasloArchiwum = ini->wartosc("Baza danych", "Haslo", "");
  u.archiwizator = "/usr/bin/7za";
  return u;
}

void RozpakowanieIKopia(benchmark::State& stan) {
  const auto u = ustawienia();
  const std::filesystem::path folder = std::filesystem::path(VELKORD_DATABASE).parent_path();
  for (auto _ : stan) {
    std::string blad;
    auto baza = WczytajBazeDanych(folder, u, blad);
    if (!baza) stan.SkipWithError(blad.c_str());
    benchmark::DoNotOptimize(baza);
  }
}
BENCHMARK(RozpakowanieIKopia)->Unit(benchmark::kMillisecond);

// The copy of the real base, and of one with every table's rows repeated `razy` times: the
// cost should grow with the rows, no faster.
void KopiaDoPamieci(benchmark::State& stan) {
  std::string blad;
  auto rozpakowana = RozpakujBaze(ustawienia(), VELKORD_DATABASE, blad);
  if (!rozpakowana) {
    stan.SkipWithError(blad.c_str());
    return;
  }
  const int razy = int(stan.range(0));
  if (razy > 1) {
    sqlite3* db = nullptr;
    sqlite3_open(rozpakowana->plikBazy.c_str(), &db);
    for (const auto& t : kTabeleBazy) {
      const std::string nazwa = "'" + std::string(t.nazwa) + "'";
      sqlite3_exec(db, ("CREATE TEMP TABLE k AS SELECT * FROM " + nazwa).c_str(), nullptr, nullptr, nullptr);
      for (int i = 1; i < razy; ++i)
        sqlite3_exec(db, ("INSERT INTO " + nazwa + " SELECT * FROM k").c_str(), nullptr, nullptr, nullptr);
      sqlite3_exec(db, "DROP TABLE k", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
  }
  for (auto _ : stan) benchmark::DoNotOptimize(KopiujDoPamieci(rozpakowana->plikBazy, blad));
}
BENCHMARK(KopiaDoPamieci)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
