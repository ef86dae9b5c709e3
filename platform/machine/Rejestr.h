#pragma once
// The machine's registry: keys and values under HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER,
// stored in the machine folder as REGEDIT4 text in code page 1250.
//
// Names of keys and values compare without regard to case (CP1250 letters included) and
// keep the case they were created with. The empty value name is the key's default value
// ("@" in the file). Every change is written to disk at once, atomically (temporary file,
// fsync, rename); a change that cannot be saved is undone in memory and reported with
// ERROR_REGISTRY_IO_FAILED, so memory and disk never disagree.
//
// The file format is plain REGEDIT4: "[HKEY_LOCAL_MACHINE\\Key]" headers, "name"="text"
// (REG_SZ, escapes \\ and \"), dword:0000000a (REG_DWORD), hex:.. (REG_BINARY), hex(2):..
// (REG_EXPAND_SZ, CP1250 bytes ending in 00), hex(7):.. (REG_MULTI_SZ), hex(N):.. for other
// types; a line ending in "\" continues on the next. One extension is read and written:
// the comment line "; protected" right under a key header marks that key (and what lies
// below it) as refused to every writer, administrator included, the way Vista and 7
// protect some service keys. Keys marked volatile (HKLM\HARDWARE) live only in memory.
//
// Rejestr itself applies no rights: the machine (boot, service manager) writes through it
// directly. Programs reach the registry through ObiektRejestru, which does.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/BladWindows.h"
#include "platform/machine/Maszyna.h"

namespace platform::machine {

enum class Korzen : std::uint32_t {
  HKEY_CLASSES_ROOT = 0x80000000u,
  HKEY_CURRENT_USER = 0x80000001u,
  HKEY_LOCAL_MACHINE = 0x80000002u,
  HKEY_USERS = 0x80000003u,
};

enum class TypWartosci : std::uint32_t {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
  REG_MULTI_SZ = 7,
};

// dane: the text (REG_SZ, REG_EXPAND_SZ; no closing NUL), the four little-endian bytes
// (REG_DWORD), the strings joined by NUL bytes (REG_MULTI_SZ; no closing NULs), or the raw
// bytes of any other type.
struct WartoscRejestru {
  std::string nazwa;
  TypWartosci typ = TypWartosci::REG_SZ;
  std::string dane;

  static WartoscRejestru tekst(std::string nazwa, std::string tekst, TypWartosci typ = TypWartosci::REG_SZ);
  static WartoscRejestru liczba(std::string nazwa, std::uint32_t liczba);
  static WartoscRejestru wieleTekstow(std::string nazwa, const std::vector<std::string>& teksty);
  std::uint32_t jakoLiczba() const;             // REG_DWORD only
  std::vector<std::string> jakoTeksty() const;  // REG_MULTI_SZ
};

class Rejestr {
 public:
  Rejestr();
  ~Rejestr();
  Rejestr(Rejestr&&) noexcept;
  Rejestr& operator=(Rejestr&&) noexcept;

  // Parses REGEDIT4 text (CRLF or LF). A malformed file throws BladWindows with
  // ERROR_INVALID_DATA naming the line; nothing is guessed or dropped.
  static Rejestr zTekstu(std::string_view tekst);
  // Reads the file and from then on saves every change to it.
  static Rejestr wczytaj(const std::filesystem::path& plik);
  std::string doTekstu() const;  // REGEDIT4, CRLF, volatile keys left out
  // Sets (or clears) the file changes go to; saves the whole hive there now when set.
  void zapisujDo(const std::filesystem::path& plik);

  // Paths are below the root, separated by "\"; leading, trailing and doubled
  // separators are ignored. Roots other than HKLM and HKCU hold nothing.
  bool istnieje(Korzen korzen, std::string_view klucz) const;
  std::optional<WartoscRejestru> wartosc(Korzen korzen, std::string_view klucz, std::string_view nazwa) const;
  std::vector<std::string> podklucze(Korzen korzen, std::string_view klucz) const;
  std::vector<std::string> nazwyWartosci(Korzen korzen, std::string_view klucz) const;
  bool chroniony(Korzen korzen, std::string_view klucz) const;  // the key or one above it

  void utworzKlucz(Korzen korzen, std::string_view klucz);
  void ustaw(Korzen korzen, std::string_view klucz, WartoscRejestru wartosc);  // creates the key
  bool usunWartosc(Korzen korzen, std::string_view klucz, std::string_view nazwa);
  bool usunKlucz(Korzen korzen, std::string_view klucz);  // with everything below it
  void ustawChroniony(Korzen korzen, std::string_view klucz, bool chroniony);
  // Volatile keys are neither saved nor read back; they are filled anew at each boot.
  void ustawUlotny(Korzen korzen, std::string_view klucz);

 private:
  struct Wezel;
  Wezel* znajdz(Korzen korzen, std::string_view klucz) const;
  Wezel* korzen(Korzen korzen) const;
  // Makes the missing keys on the way without saving; `cofnij` takes them away again.
  Wezel* utworz(Korzen korzen, std::string_view klucz, std::function<void()>& cofnij);
  void zatwierdz(const std::function<void()>& cofnij);

  std::unique_ptr<Wezel> hklm_;
  std::unique_ptr<Wezel> hkcu_;
  std::filesystem::path plik_;
};

// The registry object programs use, with the rules of the real one: a root
// (HKEY_CURRENT_USER unless set), one open key at a time, and the caller's rights.
//
// Access Pelny (KEY_ALL_ACCESS, the default) opens a key under HKLM only with administrator
// rights, and never a protected key; Odczyt (KEY_READ) opens any existing key but writes
// nothing. HKCU belongs to the user and is always open to him.
//
// A key path starting with "\" is taken from the root; one without it is taken below the
// open key (from the root when none is open). With no key open, reads and writes act on
// the root key itself. Every failure throws BladWindows with the Windows error code:
// ERROR_FILE_NOT_FOUND (2) for a missing key or value, ERROR_ACCESS_DENIED (5) for a
// refused open or write, ERROR_INVALID_DATA (13) for a value of another type.
class ObiektRejestru {
 public:
  enum class Dostep { Pelny, Odczyt };

  explicit ObiektRejestru(const Maszyna& maszyna, Dostep dostep = Dostep::Pelny);

  void ustawKorzen(Korzen korzen);  // closes the open key
  Korzen korzen() const { return korzen_; }
  void ustawDostep(Dostep dostep) { dostep_ = dostep; }

  bool kluczIstnieje(std::string_view klucz) const;
  // Opens the key; with `utworz` every missing key on the way is created first.
  void otworzKlucz(std::string_view klucz, bool utworz);
  void zamknij();
  const std::string& biezacyKlucz() const { return biezacy_; }  // "" = the root

  bool wartoscIstnieje(std::string_view nazwa) const;
  std::optional<TypWartosci> typWartosci(std::string_view nazwa) const;
  std::vector<std::string> podklucze() const;
  std::vector<std::string> nazwyWartosci() const;

  // REG_SZ or REG_EXPAND_SZ (not expanded); a missing value reads as "".
  std::string czytajTekst(std::string_view nazwa) const;
  // REG_DWORD; missing -> 2, another type -> 13.
  std::uint32_t czytajLiczbe(std::string_view nazwa) const;
  // REG_BINARY; missing -> 2, another type -> 13.
  std::string czytajBinarne(std::string_view nazwa) const;

  void zapiszTekst(std::string_view nazwa, std::string_view tekst);           // REG_SZ
  void zapiszTekstRozwijany(std::string_view nazwa, std::string_view tekst);  // REG_EXPAND_SZ
  void zapiszLiczbe(std::string_view nazwa, std::uint32_t liczba);            // REG_DWORD
  void zapiszBinarne(std::string_view nazwa, std::string_view bajty);         // REG_BINARY
  void usunWartosc(std::string_view nazwa);                                   // missing -> 2
  void usunKlucz(std::string_view klucz);                                     // missing -> 2

 private:
  std::string sciezka(std::string_view klucz) const;
  void sprawdzOtwarcie(const std::string& pelna, bool doZapisu) const;
  void zapisz(WartoscRejestru wartosc);
  std::optional<WartoscRejestru> wartosc(std::string_view nazwa) const;

  Maszyna maszyna_;
  Korzen korzen_ = Korzen::HKEY_CURRENT_USER;
  Dostep dostep_;
  bool otwarty_ = false;
  std::string biezacy_;
};

std::string nazwaKorzenia(Korzen korzen);  // "HKEY_LOCAL_MACHINE"...

}  // namespace platform::machine
