#pragma once
// File helpers with Windows' habits: names looked up without regard to case, whole-file
// replacement that never leaves a torn file, deletions whose failure is ignored.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

// The bundled data folder: $VELKORD_DATA, else the one the build was made from.
fs::path folderDanych();

// The entry of `folder` whose name equals `nazwa` ignoring the case of A-Z; the exact
// spelling wins when several match. Empty when there is none.
std::optional<fs::path> znajdzBezWielkosci(const fs::path& folder, std::string_view nazwa);

// Whole contents of a regular file, or nothing when it cannot be read.
std::optional<std::string> czytajPlik(const fs::path& sciezka);

// Replaces the file with `dane`: temporary file beside it, fsync, rename over it.
// Throws std::system_error when the file cannot be written; the old file then stays.
void zapiszAtomowo(const fs::path& sciezka, std::string_view dane);

// Removes what interrupted saves of these files left in `folder`: regular files named exactly
// as zapiszAtomowo names its temporary files (".registry.reg.XXXXXX"), nothing else and
// nothing below. Call it only while no other process may be saving there. The number removed.
int usunPozostalosciZapisow(const fs::path& folder, const std::vector<std::string>& nazwy);

// Deletes a file; a failure (missing file, no rights) is ignored. True when it went.
bool usunPlik(const fs::path& sciezka);

// A named lock across processes (the named mutex of Windows), held while the object lives.
class BlokadaNazwana {
 public:
  // Throws std::system_error when the lock file cannot be opened.
  explicit BlokadaNazwana(const fs::path& plikBlokady);
  ~BlokadaNazwana();
  BlokadaNazwana(const BlokadaNazwana&) = delete;
  BlokadaNazwana& operator=(const BlokadaNazwana&) = delete;
  // False when another holder had it first.
  bool zajeta() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform
