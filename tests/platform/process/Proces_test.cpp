/*
 * Tests platform::uruchom, which runs a program by absolute path with an argv list, an optional
 * working folder and a time limit. It feeds the given text to stdin and may send output to a file
 * with a size cap. The result records whether the program ran, timed out or finished, with its
 * exit code. ProgramZaOpakowaniem looks through a shell script that only exec's an absolute target
 * with "$@" and returns that target. Any other path is returned unchanged.
 */
#include "platform/process/Proces.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "support/FolderRoboczy.h"

namespace {

using platform::Polecenie;
using platform::WynikPolecenia;

// The table names only the fields these cases vary.
Polecenie polecenie(std::filesystem::path program, std::vector<std::string> argumenty, std::string wejscie,
                    std::filesystem::path folder, std::chrono::milliseconds limit) {
  // Fields not set here keep Polecenie's defaults. The output-file test builds its own value.
  Polecenie p;
  p.program = std::move(program);
  p.argumenty = std::move(argumenty);
  p.wejscie = std::move(wejscie);
  p.folderRoboczy = std::move(folder);
  p.limit = limit;
  return p;
}

TEST(Proces, ExitCodeInputAndLimit) {
  test::FolderRoboczy f;
  const struct {
    const char* opis;
    Polecenie polecenie;
    WynikPolecenia::Stan stan;
    int kod;
  } przypadki[] = {
      {"success", polecenie("/bin/true", {}, "", {}, std::chrono::seconds(10)),
       WynikPolecenia::Stan::Zakonczony, 0},
      {"failure", polecenie("/bin/false", {}, "", {}, std::chrono::seconds(10)),
       WynikPolecenia::Stan::Zakonczony, 1},
      {"stdin reaches the child",
       polecenie("/bin/sh", {"-c", "read x; test \"$x\" = haslo"}, "haslo\n", {}, std::chrono::seconds(10)),
       WynikPolecenia::Stan::Zakonczony, 0},
      {"argv is not a shell string",
       polecenie("/bin/sh", {"-c", "test \"$1\" = 'a b; rm -rf x'", "sh", "a b; rm -rf x"}, "", {},
                 std::chrono::seconds(10)),
       WynikPolecenia::Stan::Zakonczony, 0},
      {"working folder",
       polecenie("/bin/sh", {"-c", "test -f znacznik"}, "", f.sciezka(), std::chrono::seconds(10)),
       WynikPolecenia::Stan::Zakonczony, 0},
      {"killed past the limit", polecenie("/bin/sleep", {"30"}, "", {}, std::chrono::milliseconds(200)),
       WynikPolecenia::Stan::PrzekroczonyCzas, -1},
      {"child that ignores its input",
       polecenie("/bin/true", {}, std::string(1 << 20, 'x'), {}, std::chrono::seconds(10)),
       WynikPolecenia::Stan::Zakonczony, 0},
      {"relative path refused", polecenie("true", {}, "", {}, std::chrono::seconds(10)),
       WynikPolecenia::Stan::NieUruchomiony, -1},
      {"missing program", polecenie("/nie/ma/programu", {}, "", {}, std::chrono::seconds(10)),
       WynikPolecenia::Stan::NieUruchomiony, -1},
  };
  // Created before the loop so the "working folder" case finds it in f.
  f.zapisz("znacznik", "");
  for (const auto& p : przypadki) {
    const auto wynik = platform::uruchom(p.polecenie);
    EXPECT_EQ(wynik.stan, p.stan) << p.opis;
    // The exit code is compared only for finished runs. The -1 in the other rows is not checked.
    if (p.stan == WynikPolecenia::Stan::Zakonczony) {
      EXPECT_EQ(wynik.kodWyjscia, p.kod) << p.opis;
    }
  }
}

TEST(Proces, OutputToAFileWithASizeLimit) {
  test::FolderRoboczy f;
  const struct {
    const char* opis;
    const char* skrypt;
    std::uint64_t limit;
    int kod;
    std::uintmax_t rozmiar;
  } przypadki[] = {
      {"no limit", "read x; echo \"$x\"", 0, 0, 6},
      // The limit is in force before the child reads its input, so it cannot write past it.
      {"past the limit", "read x; head -c 3000000 /dev/zero", 1000000, 128 + SIGXFSZ, 1000000},
  };
  for (const auto& p : przypadki) {
    // Aggregate order: program, arguments, input, working folder, time limit, output file, size
    // limit. A limit of 0 means no limit.
    Polecenie polecenie{"/bin/sh",     {"-c", p.skrypt}, "haslo\n", {}, std::chrono::seconds(20),
                        f / "wyjscie", p.limit};
    const auto wynik = platform::uruchom(polecenie);
    EXPECT_EQ(wynik.stan, WynikPolecenia::Stan::Zakonczony) << p.opis;
    EXPECT_EQ(wynik.kodWyjscia, p.kod) << p.opis;
    // With no limit the output is the echoed "haslo\n", 6 bytes.
    EXPECT_EQ(std::filesystem::file_size(f / "wyjscie"), p.rozmiar) << p.opis;
  }
  // Output opens with the zero bytes from /dev/zero, which shows the file holds the child's
  // output.
  EXPECT_EQ(f.czytaj("wyjscie").substr(0, 3), std::string(3, '\0'));
}

// A wrapper that only hands over is skipped; any other file is run as it is.
TEST(Proces, ProgramBehindAWrapperScript) {
  test::FolderTymczasowy f;
  const auto cel = f / "cel";
  { std::ofstream(cel) << "#!/bin/sh\nexit 7\n"; }
  // Makes the target executable so the wrapper's exec, or a direct run, can start it.
  std::filesystem::permissions(cel, std::filesystem::perms::owner_all);
  const std::string celTekst = cel.string();
  const struct {
    const char* opis;
    std::string tresc;
    bool przekazuje;
  } przypadki[] = {
      {"wrapper", "#! /bin/sh\nexec " + celTekst + " \"$@\"\n", true},
      {"wrapper, blank lines and indent", "#!/bin/sh\n\n  exec " + celTekst + " \"$@\"  \n\n", true},
      {"a second command", "#!/bin/sh\nexport A=1\nexec " + celTekst + " \"$@\"\n", false},
      {"arguments of its own", "#!/bin/sh\nexec " + celTekst + " -x \"$@\"\n", false},
      {"relative target", "#!/bin/sh\nexec cel \"$@\"\n", false},
      {"missing target", "#!/bin/sh\nexec " + celTekst + "-brak \"$@\"\n", false},
      {"not a script",
       "\x7f"
       "ELF exec " +
           celTekst + " \"$@\"\n",
       false},
      {"long file", "#!/bin/sh\nexec " + celTekst + " \"$@\"\n" + std::string(600, '\n'), false},
  };
  // The same file is rewritten for each case, truncating what the previous one left.
  for (const auto& p : przypadki) {
    const auto opakowanie = f / "opakowanie";
    { std::ofstream(opakowanie, std::ios::trunc) << p.tresc; }
    std::filesystem::permissions(opakowanie, std::filesystem::perms::owner_all);
    EXPECT_EQ(platform::ProgramZaOpakowaniem(opakowanie), p.przekazuje ? cel : opakowanie) << p.opis;
    // Either way the program run is the same one.
    if (p.przekazuje) {
      // Running the wrapper gives the target's exit code, 7.
      EXPECT_EQ(platform::uruchom(polecenie(opakowanie, {}, "", {}, std::chrono::seconds(10))).kodWyjscia, 7)
          << p.opis;
    }
  }
  // A path that does not exist is returned unchanged.
  EXPECT_EQ(platform::ProgramZaOpakowaniem(f / "brak"), f / "brak");
}

}  // namespace
