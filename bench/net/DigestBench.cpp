// MD5 and Internet checksum throughput, and the system's md5sum over the same file.
//
// A 256 MiB file of pseudo-random bytes is made in a new folder under the temporary folder
// ($TMPDIR or /tmp) and removed when the run ends. The file is read warm (from the page
// cache) by every benchmark: the first run of each is not treated differently.
//   bench_net_digest [Google Benchmark flags]
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/foundation/Zolvutils.h"

// Main's TestFile writes the 256 MiB file and sets g_FileName, the only state the benchmarks
// share, so it must run before RunSpecifiedBenchmarks. The file benchmarks then hash it with the
// library's MD5 and Internet sum, or spawn md5sum through RunMd5sum with its output read from a
// pipe. The in-memory benchmarks hash their own 16 MiB buffers made by PseudoRandom. Main compares
// the library's digest with md5sum's before any timing. TestFile removes the folder when main
// returns, or when it leaves through an exception.
extern char** environ;

namespace {

// 268,435,456 bytes, reported per iteration by the three file benchmarks; TestFile fills it in 16
// MiB chunks, so the size must stay a multiple of 16 MiB.
constexpr std::int64_t kFileSize = std::int64_t(256) << 20;
constexpr std::int64_t kMemorySize = std::int64_t(16) << 20;
constexpr const char* kMd5sum = "/usr/bin/md5sum";

// Empty until TestFile's constructor sets it; every file benchmark and RunMd5sum read it.
std::string g_FileName;

// An xorshift generator writing eight bytes per step in native byte order; the same Seed always
// gives the same bytes, and bytes past the last whole 8 stay zero.
std::string PseudoRandom(std::int64_t Size, std::uint64_t Seed) {
  std::string Data(std::size_t(Size), '\0');
  std::uint64_t X = Seed;
  for (std::size_t I = 0; I + 8 <= Data.size(); I += 8) {
    X ^= X << 13, X ^= X >> 7, X ^= X << 17;
    std::memcpy(&Data[I], &X, 8);
  }
  return Data;
}

// The first word md5sum prints for the file.
std::string RunMd5sum(const std::string& FileName) {
  int Pipe[2];
  if (::pipe(Pipe) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
  std::vector<char*> Argv = {const_cast<char*>(kMd5sum), const_cast<char*>("--"),
                             const_cast<char*>(FileName.c_str()), nullptr};
  pid_t Pid;
  const int Err = ::posix_spawn(&Pid, kMd5sum, &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  ::close(Pipe[1]);
  if (Err != 0) {
    ::close(Pipe[0]);
    throw std::runtime_error("cannot start md5sum");
  }
  std::string Out;
  char Buf[256];
  for (ssize_t N; (N = ::read(Pipe[0], Buf, sizeof Buf)) > 0;) Out.append(Buf, std::size_t(N));
  ::close(Pipe[0]);
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  // A failed or killed md5sum throws, which main catches and turns into exit status 1.
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) throw std::runtime_error("md5sum failed");
  // md5sum prints the digest, then blanks and the file name, so the text before the first space is
  // the hex digest.
  return Out.substr(0, Out.find(' '));
}

void BM_MD5SumOfFile(benchmark::State& State) {
  for (auto _ : State) benchmark::DoNotOptimize(zolv::MD5SumOfFile(g_FileName));
  // Bytes per iteration let Google Benchmark print throughput.
  State.SetBytesProcessed(State.iterations() * kFileSize);
}

void BM_md5sum(benchmark::State& State) {
  for (auto _ : State) benchmark::DoNotOptimize(RunMd5sum(g_FileName));
  State.SetBytesProcessed(State.iterations() * kFileSize);
}

void BM_InternetSumOfFile(benchmark::State& State) {
  for (auto _ : State) benchmark::DoNotOptimize(zolv::InternetSumOfFile(g_FileName));
  State.SetBytesProcessed(State.iterations() * kFileSize);
}

void BM_MD5SumOfString(benchmark::State& State) {
  const std::string Data = PseudoRandom(kMemorySize, 1);
  for (auto _ : State) benchmark::DoNotOptimize(zolv::MD5SumOfString(Data));
  State.SetBytesProcessed(State.iterations() * kMemorySize);
}

void BM_InternetSumPrim(benchmark::State& State) {
  const std::string Data = PseudoRandom(kMemorySize, 2);
  for (auto _ : State) benchmark::DoNotOptimize(zolv::InternetSumPrim(Data.data(), kMemorySize, 0));
  State.SetBytesProcessed(State.iterations() * kMemorySize);
}

// Real time is used because md5sum's work runs in a child process and would not count in this
// process's CPU time; five iterations bound the run over 256 MiB.
BENCHMARK(BM_MD5SumOfFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_md5sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_InternetSumOfFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_MD5SumOfString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InternetSumPrim)->Unit(benchmark::kMillisecond);

// The folder with the test file; removed with it however the run ends.
class TestFile {
 public:
  TestFile() {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern lives in a mutable
    // string.
    std::string Pattern = zolv::GetTemporaryPath() + "zolvbench-XXXXXX";
    if (!::mkdtemp(Pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    FFolder = Pattern;
    g_FileName = (FFolder / "data.bin").string();
    std::ofstream Out(g_FileName, std::ios::binary);
    const std::string Chunk = PseudoRandom(std::int64_t(16) << 20, 42);
    // Sixteen writes of the 16 MiB chunk make the 256 MiB file.
    for (std::int64_t Done = 0; Done < kFileSize; Done += std::int64_t(Chunk.size()))
      Out.write(Chunk.data(), std::streamsize(Chunk.size()));
    if (!Out.flush()) throw std::runtime_error("cannot write " + g_FileName);
  }
  ~TestFile() {
    std::error_code Ec;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(FFolder, Ec);
  }

 private:
  std::filesystem::path FFolder;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    TestFile File;
    // A digest mismatch ends the run before any timing; returning still runs TestFile's
    // destructor.
    const std::string Ours = zolv::MD5SumOfFile(g_FileName);
    const std::string Theirs = RunMd5sum(g_FileName);
    std::printf("MD5 of the 256 MiB file: %s (md5sum: %s)\n", Ours.c_str(), Theirs.c_str());
    if (Ours != Theirs) {
      std::fprintf(stderr, "the digests differ\n");
      return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
    return 1;
  }
  return 0;
}
