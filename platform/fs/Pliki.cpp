/*
 * Implements the file helpers on POSIX calls: case-blind lookup, whole-file reads, replacement
 * through a mkstemp file renamed over the target, removal of temporaries such saves leave, and a
 * cross-process lock held by flock on an open descriptor. Failures callers must see are thrown as
 * std::system_error carrying errno; the rest report through empty results or false.
 */
#include "platform/fs/Pliki.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/text/Utf8.h"

#ifndef VELKORD_DATA_DIR
#define VELKORD_DATA_DIR "data"
#endif

namespace platform {
namespace {

// Reads errno at the moment of the throw, so any cleanup call made before it must save and restore
// errno.
[[noreturn]] void rzucBlad(const char* co, const fs::path& sciezka) {
  throw std::system_error(errno, std::generic_category(), std::string(co) + " " + sciezka.string());
}

}  // namespace

fs::path folderDanych() {
  if (const char* env = std::getenv("VELKORD_DATA"); env && *env) return fs::path(env);
  return fs::path(VELKORD_DATA_DIR);
}

std::optional<fs::path> znajdzBezWielkosci(const fs::path& folder, std::string_view nazwa) {
  std::error_code ec;
  const fs::path dokladna = folder / fs::path(std::string(nazwa));
  // The exact spelling is tried first so it wins; otherwise the first match in directory order is
  // taken, and a listing error means none.
  if (fs::exists(dokladna, ec)) return dokladna;
  std::optional<fs::path> znaleziona;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (rowneAscii(it->path().filename().string(), nazwa)) {
      znaleziona = folder / it->path().filename();
      break;
    }
  }
  return znaleziona;
}

std::optional<std::string> czytajPlik(const fs::path& sciezka) {
  std::error_code ec;
  if (!fs::is_regular_file(sciezka, ec)) return std::nullopt;
  std::ifstream in(sciezka, std::ios::binary);
  if (!in) return std::nullopt;
  std::string dane((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return dane;
}

void zapiszAtomowo(const fs::path& sciezka, std::string_view dane) {
  const fs::path folder = sciezka.has_parent_path() ? sciezka.parent_path() : fs::path(".");
  // The same folder keeps the rename on one filesystem; the dot-led name ending in six X's is what
  // usunPozostalosciZapisow matches.
  std::string wzor = (folder / ("." + sciezka.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(wzor.data());
  if (fd < 0) rzucBlad("Nie można utworzyć pliku tymczasowego dla", sciezka);
  auto porzuc = [&](const char* co) {
    const int blad = errno;
    ::close(fd);
    ::unlink(wzor.c_str());
    errno = blad;
    rzucBlad(co, sciezka);
  };
  const char* p = dane.data();
  std::size_t zostalo = dane.size();
  while (zostalo > 0) {
    const ssize_t n = ::write(fd, p, zostalo);
    if (n < 0) {
      // Interrupted writes retry; short writes advance p and loop until every byte is out.
      if (errno == EINTR) continue;
      porzuc("Błąd zapisu");
    }
    p += n;
    zostalo -= std::size_t(n);
  }
  // mkstemp creates the file 0600, so it is opened to 0644; fsync puts the data on disk before the
  // rename exposes it.
  if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) porzuc("Błąd zapisu");
  if (::close(fd) != 0) {
    ::unlink(wzor.c_str());
    rzucBlad("Błąd zapisu", sciezka);
  }
  if (::rename(wzor.c_str(), sciezka.c_str()) != 0) {
    const int blad = errno;
    ::unlink(wzor.c_str());
    errno = blad;
    rzucBlad("Nie można zastąpić", sciezka);
  }
  // Syncing the folder makes the rename durable; a failure here is ignored, the file being already
  // in place.
  if (const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

namespace {

// "." + nazwa + "." + the six letters or digits mkstemp puts in place of XXXXXX.
bool pozostaloscZapisu(std::string_view plik, std::string_view nazwa) {
  // For nazwa "a.reg" a leftover is 13 chars, e.g. ".a.reg.Xy12Zq"; the name part compares
  // ignoring A-Z case.
  constexpr std::size_t kZnakow = 6;
  if (plik.size() != nazwa.size() + 2 + kZnakow || plik.front() != '.' || plik[nazwa.size() + 1] != '.')
    return false;
  if (!rowneAscii(plik.substr(1, nazwa.size()), nazwa)) return false;
  for (char c : plik.substr(nazwa.size() + 2))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

}  // namespace

int usunPozostalosciZapisow(const fs::path& folder, const std::vector<std::string>& nazwy) {
  int usuniete = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string plik = it->path().filename().string();
    bool nasz = false;
    for (const auto& n : nazwy) nasz = nasz || pozostaloscZapisu(plik, n);
    std::error_code ecPliku;
    // symlink_status means a symlink with a matching name is kept, even one pointing at a file;
    // per-file errors are skipped.
    if (nasz && it->symlink_status(ecPliku).type() == fs::file_type::regular &&
        fs::remove(it->path(), ecPliku))
      ++usuniete;
  }
  return usuniete;
}

bool usunPlik(const fs::path& sciezka) {
  std::error_code ec;
  return fs::remove(sciezka, ec);
}

BlokadaNazwana::BlokadaNazwana(const fs::path& plikBlokady) {
  std::error_code ec;
  if (plikBlokady.has_parent_path()) fs::create_directories(plikBlokady.parent_path(), ec);
  const int fd = ::open(plikBlokady.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) rzucBlad("Nie można otworzyć", plikBlokady);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int blad = errno;
    ::close(fd);
    // Held elsewhere: the object is built without the lock and zajeta() returns false instead of a
    // throw.
    if (blad == EWOULDBLOCK) return;
    errno = blad;
    rzucBlad("Nie można zablokować", plikBlokady);
  }
  fd_ = fd;
}

BlokadaNazwana::~BlokadaNazwana() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
