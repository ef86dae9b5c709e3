#include "platform/machine/Maszyna.h"

#include <cstdlib>

#include "platform/fs/Ini.h"
#include "platform/fs/Pliki.h"

namespace platform::machine {

fs::path folderMaszyny() {
  if (const char* env = std::getenv("VELKORD_MACHINE"); env && *env) return fs::path(env);
  return fs::current_path() / "machine";
}

namespace {

void utworzZSzablonu(const fs::path& folder) {
  const fs::path szablon = folderDanych() / "machine";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw BladMaszyny("Nie można utworzyć maszyny w " + folder.string() + ": " + ec.message());
  if (fs::is_directory(szablon, ec)) {
    fs::copy(szablon, folder, fs::copy_options::recursive | fs::copy_options::skip_existing, ec);
    if (ec) throw BladMaszyny("Nie można skopiować szablonu maszyny: " + ec.message());
  }
  if (!fs::exists(folder / "machine.ini"))
    zapiszAtomowo(folder / "machine.ini",
                  "; Emulated Windows machine\r\n[Machine]\r\nVersion=5.1\r\nAdministrator=yes\r\n"
                  "User=Administrator\r\nComputer=VELKORD-PC\r\n");
}

bool tak(const std::string& s) { return s == "yes" || s == "1" || s == "true" || s == "tak"; }

}  // namespace

Maszyna Maszyna::otworz(const fs::path& folder) {
  if (!fs::exists(folder / "machine.ini")) utworzZSzablonu(folder);
  auto ini = Ini::wczytaj(folder / "machine.ini");
  if (!ini) throw BladMaszyny("Nie można odczytać " + (folder / "machine.ini").string());

  Maszyna m;
  m.folder_ = folder;
  const std::string wersja = ini->wartosc("Machine", "Version", "5.1");
  const auto kropka = wersja.find('.');
  try {
    std::size_t zuzyte = 0;
    m.wersjaGlowna_ = std::stoi(wersja.substr(0, kropka), &zuzyte);
    m.wersjaPoboczna_ = kropka == std::string::npos ? 0 : std::stoi(wersja.substr(kropka + 1));
  } catch (const std::exception&) {
    throw BladMaszyny("Nieprawidłowa wersja Windows w machine.ini: " + wersja);
  }
  m.administrator_ = tak(ini->wartosc("Machine", "Administrator", "yes"));
  m.uzytkownik_ = ini->wartosc("Machine", "User", "Administrator");
  m.komputer_ = ini->wartosc("Machine", "Computer", "VELKORD-PC");
  return m;
}

}  // namespace platform::machine
