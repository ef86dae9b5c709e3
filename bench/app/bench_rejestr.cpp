// One registry key holding many values (10k, 20k, 40k): the hive read from its REGEDIT4 text
// and every value looked up by name, beside a reference driver that finds values by walking
// the list, as the registry did before its values were indexed. Same text, same names.
//   bench_rejestr [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/machine/Rejestr.h"
#include "platform/machine/Tekst.h"

namespace {

namespace pm = platform::machine;

std::string nazwa(int i) { return "Wartość numer " + std::to_string(i); }

std::string hive(int n) {
  std::string t = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Velkord\\Duzy]\r\n";
  for (int i = 0; i < n; ++i) t.append("\"").append(nazwa(i)).append("\"=dword:0000002a\r\n");
  return t;
}

void BM_RejestrZIndeksem(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string tekst = hive(n);
  for (auto _ : state) {
    const auto r = pm::Rejestr::zTekstu(tekst);
    int znalezione = 0;
    for (int i = 0; i < n; ++i)
      znalezione += r.wartosc(pm::Korzen::HKEY_CURRENT_USER, "Software\\Velkord\\Duzy", nazwa(i)).has_value();
    benchmark::DoNotOptimize(znalezione);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// The reference: each value added after a search of the list, each lookup a search.
void BM_WartosciNaLiscie(benchmark::State& state) {
  const int n = int(state.range(0));
  std::vector<std::string> nazwy;
  for (int i = 0; i < n; ++i) nazwy.push_back(nazwa(i));
  for (auto _ : state) {
    std::vector<pm::WartoscRejestru> lista;
    auto znajdz = [&](const std::string& klucz) {
      return std::find_if(lista.begin(), lista.end(), [&](const pm::WartoscRejestru& w) {
        return pm::rowneBezWielkosci(w.nazwa, klucz);
      });
    };
    for (const auto& jedna : nazwy)
      if (znajdz(jedna) == lista.end()) lista.push_back(pm::WartoscRejestru::liczba(jedna, 42));
    int znalezione = 0;
    for (const auto& jedna : nazwy) znalezione += znajdz(jedna) != lista.end();
    benchmark::DoNotOptimize(znalezione);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_RejestrZIndeksem)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WartosciNaLiscie)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
