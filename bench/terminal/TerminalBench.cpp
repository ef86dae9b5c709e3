// The VT100 emulator beside libvterm (state and screen layers, 24 x 80) on the same byte
// streams, fed in 4 KiB blocks as a socket delivers them. Each workload runs at a quarter,
// half and all of its size, so the fit printed per family shows how the cost grows; at the
// end a table gives each run's time on both sides and the ratio (libvterm time / ours:
// above 1 means ours is faster).
//   bench_terminal [--benchmark_repetitions=3] [other Google Benchmark flags]
//
// Workloads (full size):
//   mixed     50 MiB of text, SGR changes, cursor moves, erases, insert/delete and scroll regions
//   lines     20 MiB of plain lines (0..79 printable characters, CR LF)
//   linefeed  1M line feeds on the bottom row
//   erase     ESC[2J repeated (1M times), a character between them
//   deccolm   ESC[?3h ESC[?3l (132/80 columns) repeated 100k times
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/terminal/Zolvterm.h"

namespace {

constexpr int kRows = 24, kCols = 80;
constexpr std::size_t kBlock = 4096;

class TRandom {
 public:
  explicit TRandom(std::uint64_t aSeed) : FState(aSeed) {}
  std::uint32_t operator()(std::uint32_t aBelow) {
    FState ^= FState << 13, FState ^= FState >> 7, FState ^= FState << 17;
    return std::uint32_t(FState % aBelow);
  }

 private:
  std::uint64_t FState;
};

void Text(std::string& aOut, TRandom& aRnd, std::uint32_t aLength) {
  for (std::uint32_t I = 0; I < aLength; ++I) aOut += char(0x20 + aRnd(0x5F));
}

std::string Mixed(std::size_t aSize) {
  static constexpr int Sgr[] = {0, 1, 4, 5, 7, 22, 24, 27, 31, 32, 33, 34, 36, 37, 40, 41, 44, 47};
  TRandom Rnd(42);
  std::string S;
  S.reserve(aSize + 256);
  while (S.size() < aSize) {
    const std::uint32_t Pick = Rnd(100);
    if (Pick < 45) {
      Text(S, Rnd, 5 + Rnd(56));
    } else if (Pick < 60) {
      S += "\r\n";
    } else if (Pick < 70) {
      S += "\x1b[";
      S += std::to_string(Sgr[Rnd(std::size(Sgr))]);
      if (Rnd(2)) S += ';', S += std::to_string(Sgr[Rnd(std::size(Sgr))]);
      S += 'm';
    } else if (Pick < 78) {
      S += "\x1b[";
      S += std::to_string(1 + Rnd(kRows)), S += ';', S += std::to_string(1 + Rnd(kCols)), S += 'H';
    } else if (Pick < 84) {
      S += "\x1b[";
      S += std::to_string(1 + Rnd(5)), S += "ABCD"[Rnd(4)];
    } else if (Pick < 90) {
      S += "\x1b[", S += "012"[Rnd(2)], S += "JKK"[Rnd(3)];
    } else if (Pick < 93) {
      S += "\x1b[";
      S += std::to_string(1 + Rnd(3)), S += "LM@P"[Rnd(4)];
    } else if (Pick < 96) {
      const std::uint32_t Top = 1 + Rnd(kRows / 2);
      S += "\x1b[";
      S += std::to_string(Top), S += ';', S += std::to_string(Top + 2 + Rnd(kRows / 2 - 1)), S += 'r';
    } else if (Pick < 98) {
      S += "\x1b[r";
    } else {
      S += '\x1b', S += "DME"[Rnd(3)];  // index, reverse index, next line
    }
  }
  return S;
}

std::string Lines(std::size_t aSize) {
  TRandom Rnd(7);
  std::string S;
  S.reserve(aSize + 128);
  while (S.size() < aSize) {
    Text(S, Rnd, Rnd(80));
    S += "\r\n";
  }
  return S;
}

std::string Repeated(std::string_view aHead, std::string_view aUnit, std::size_t aCount) {
  std::string S(aHead);
  S.reserve(S.size() + aUnit.size() * aCount);
  for (std::size_t I = 0; I < aCount; ++I) S += aUnit;
  return S;
}

enum TWorkload { wMixed, wLines, wLineFeed, wErase, wDeccolm };
constexpr const char* WorkloadNames[] = {"mixed", "lines", "linefeed", "erase", "deccolm"};

// The stream of a workload at aQuarters / 4 of its full size (built once).
const std::string& Stream(TWorkload aWorkload, int aQuarters) {
  static std::map<std::pair<int, int>, std::string> Cache;
  std::string& S = Cache[{aWorkload, aQuarters}];
  if (!S.empty()) return S;
  const auto Part = [&](std::size_t aFull) { return aFull * std::size_t(aQuarters) / 4; };
  switch (aWorkload) {
    case wMixed: S = Mixed(Part(std::size_t(50) << 20)); break;
    case wLines: S = Lines(Part(std::size_t(20) << 20)); break;
    case wLineFeed: S = Repeated("\x1b[24;1Hbottom", "\n", Part(1000000)); break;
    case wErase: S = Repeated("", "x\x1b[2J", Part(1000000)); break;
    case wDeccolm: S = Repeated("", "\x1b[?3h\x1b[?3l", Part(100000)); break;
  }
  return S;
}

template <class TFeed>
void Feed(const std::string& aStream, TFeed&& aFeed) {
  for (std::size_t At = 0; At < aStream.size(); At += kBlock)
    aFeed(aStream.data() + At, std::min(kBlock, aStream.size() - At));
}

void BM_Ours(benchmark::State& aState, TWorkload aWorkload) {
  const std::string& Data = Stream(aWorkload, int(aState.range(0)));
  for (auto _ : aState) {
    aState.PauseTiming();
    auto Emu = std::make_unique<zolv::TZolvVT100Emulator>();
    aState.ResumeTiming();
    Feed(Data,
         [&](const char* aBytes, std::size_t aLength) { Emu->ProcessBlock(aBytes, std::int32_t(aLength)); });
    benchmark::DoNotOptimize(Emu->GetBuffer()->GetLineCharPtr(1));
    aState.PauseTiming();
    Emu.reset();
    aState.ResumeTiming();
  }
  aState.SetBytesProcessed(std::int64_t(aState.iterations()) * std::int64_t(Data.size()));
  aState.SetComplexityN(std::int64_t(Data.size()));
}

void BM_Libvterm(benchmark::State& aState, TWorkload aWorkload) {
  const std::string& Data = Stream(aWorkload, int(aState.range(0)));
  for (auto _ : aState) {
    aState.PauseTiming();
    VTerm* Vt = vterm_new(kRows, kCols);
    vterm_set_utf8(Vt, 0);
    VTermScreen* Screen = vterm_obtain_screen(Vt);
    vterm_screen_reset(Screen, 1);
    aState.ResumeTiming();
    Feed(Data, [&](const char* aBytes, std::size_t aLength) { vterm_input_write(Vt, aBytes, aLength); });
    VTermScreenCell Cell;
    vterm_screen_get_cell(Screen, VTermPos{0, 0}, &Cell);
    benchmark::DoNotOptimize(Cell);
    aState.PauseTiming();
    vterm_free(Vt);
    aState.ResumeTiming();
  }
  aState.SetBytesProcessed(std::int64_t(aState.iterations()) * std::int64_t(Data.size()));
  aState.SetComplexityN(std::int64_t(Data.size()));
}

// Prints as the console does and keeps every run's time for the table of ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& aRuns) override {
    ConsoleReporter::ReportRuns(aRuns);
    for (const Run& R : aRuns)
      if (R.run_type == Run::RT_Iteration && R.iterations > 0)
        FTimes[R.benchmark_name()].push_back(R.GetAdjustedRealTime());
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-22s %14s %14s %8s\n", "workload/quarters", "ours (ms)", "libvterm (ms)", "ratio");
    for (const auto& [Name, Ours] : FTimes) {
      if (Name.rfind("ours/", 0) != 0) continue;
      const std::string Key = Name.substr(5);
      const auto Ref = FTimes.find("libvterm/" + Key);
      if (Ref == FTimes.end()) continue;
      for (std::size_t I = 0; I < Ours.size() && I < Ref->second.size(); ++I)
        std::printf("%-22s %14.1f %14.1f %8.2f\n", Key.c_str(), Ours[I], Ref->second[I],
                    Ref->second[I] / Ours[I]);
    }
  }

 private:
  std::map<std::string, std::vector<double>> FTimes;
};

void Register() {
  for (int W = wMixed; W <= wDeccolm; ++W) {
    for (const char* Side : {"ours", "libvterm"}) {
      const std::string Name = std::string(Side) + "/" + WorkloadNames[W];
      auto* B = Side[0] == 'o' ? benchmark::RegisterBenchmark(Name.c_str(), BM_Ours, TWorkload(W))
                               : benchmark::RegisterBenchmark(Name.c_str(), BM_Libvterm, TWorkload(W));
      B->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity(benchmark::oN);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Register();
  TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  return 0;
}
