// Unpacking the knowledge base with 7za and copying it into memory: the part of start-up
// the program spends most of its time in.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/shell/ArchiwumBazy.h"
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

void KopiaDoPamieci(benchmark::State& stan) {
  std::string blad;
  auto rozpakowana = RozpakujBaze(ustawienia(), VELKORD_DATABASE, blad);
  if (!rozpakowana) {
    stan.SkipWithError(blad.c_str());
    return;
  }
  for (auto _ : stan) benchmark::DoNotOptimize(KopiujDoPamieci(rozpakowana->plikBazy, blad));
}
BENCHMARK(KopiaDoPamieci)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
