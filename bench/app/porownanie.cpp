// Runs the start-up of each given program in turn, alternating, and times each run twice:
// from just before the spawn to the moment the program says its window is shown (the
// CLOCK_MONOTONIC nanoseconds it writes as the last field of its first output line), and
// to its exit. Prints the median of each per program and the ratios against the last one.
//   bench_porownanie RUNS PROGRAM... (the last program is the reference)
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

long long teraz() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

struct Przebieg {
  double doPokazania;  // ms
  double doWyjscia;    // ms
};

bool uruchom(const char* program, Przebieg& wynik) {
  int rura[2];
  if (::pipe(rura) != 0) return false;
  posix_spawn_file_actions_t akcje;
  ::posix_spawn_file_actions_init(&akcje);
  ::posix_spawn_file_actions_adddup2(&akcje, rura[1], 1);
  ::posix_spawn_file_actions_addclose(&akcje, rura[0]);
  ::posix_spawn_file_actions_addclose(&akcje, rura[1]);
  char* argv[] = {const_cast<char*>(program), nullptr};
  pid_t pid = 0;
  const long long start = teraz();
  const int blad = ::posix_spawn(&pid, program, &akcje, nullptr, argv, environ);
  ::posix_spawn_file_actions_destroy(&akcje);
  ::close(rura[1]);
  if (blad != 0) {
    ::close(rura[0]);
    return false;
  }
  std::string wyjscie;
  char bufor[256];
  for (ssize_t n; (n = ::read(rura[0], bufor, sizeof bufor)) != 0;) {
    if (n > 0) wyjscie.append(bufor, std::size_t(n));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const long long koniec = teraz();
  ::close(rura[0]);
  const auto linia = wyjscie.substr(0, wyjscie.find('\n'));
  const auto pole = linia.find_last_of(' ');
  const long long pokazane = std::atoll(linia.c_str() + (pole == std::string::npos ? 0 : pole + 1));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || pokazane < start) return false;
  wynik = {(pokazane - start) / 1e6, (koniec - start) / 1e6};
  return true;
}

double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s RUNS PROGRAM...\n", argv[0]);
    return 2;
  }
  const int przebiegi = std::max(1, std::atoi(argv[1]));
  const int ile = argc - 2;
  std::vector<std::vector<double>> pokazania(ile), wyjscia(ile);
  for (int runda = -3; runda < przebiegi; ++runda) {  // three warm-up rounds
    for (int i = 0; i < ile; ++i) {
      Przebieg p{};
      if (!uruchom(argv[2 + i], p)) {
        std::fprintf(stderr, "%s did not report its window shown\n", argv[2 + i]);
        return 1;
      }
      if (runda < 0) continue;
      pokazania[i].push_back(p.doPokazania);
      wyjscia[i].push_back(p.doWyjscia);
    }
  }
  const double wzorPokazania = mediana(pokazania[ile - 1]), wzorWyjscia = mediana(wyjscia[ile - 1]);
  for (int i = 0; i < ile; ++i) {
    const double m = mediana(pokazania[i]), w = mediana(wyjscia[i]);
    std::printf("%s: to window shown %.1f ms (ratio %.2f), to exit %.1f ms (ratio %.2f)\n", argv[2 + i], m,
                m / wzorPokazania, w, w / wzorWyjscia);
  }
  return 0;
}
