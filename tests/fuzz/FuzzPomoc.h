#pragma once
// What the fuzz targets share: the input as text, a private folder, and the way a broken
// property is reported (libFuzzer keeps the input that aborts).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzz {

inline std::string_view tekst(const std::uint8_t* dane, std::size_t rozmiar) {
  return {reinterpret_cast<const char*>(dane), rozmiar};
}

// Stops the run with the property that failed.
[[noreturn]] inline void blad(const char* co) {
  std::fprintf(stderr, "broken property: %s\n", co);
  std::abort();
}
inline void wymagaj(bool warunek, const char* co) {
  if (!warunek) blad(co);
}

// One private folder per process under $TMPDIR, gone when the process ends.
inline const std::filesystem::path& folderProcesu() {
  static const std::filesystem::path folder = [] {
    std::string wzor = (std::filesystem::temp_directory_path() / "velkord-fuzz-XXXXXX").string();
    if (!::mkdtemp(wzor.data())) blad("mkdtemp");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folderProcesu(), ec);
    });
    return std::filesystem::path(wzor);
  }();
  return folder;
}

}  // namespace fuzz
