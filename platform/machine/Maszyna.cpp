/*
 * Opens, creates and boots an emulated Windows machine kept in a host folder. utworz writes
 * machine.ini and hands over to otworz, which reads the version, rights and names from
 * machine.ini, copies a missing drive_c or services.state from the template, loads or builds
 * registry.reg, loads the service state and only then calls uruchomSystem. uruchomSystem parses
 * the cpuinfo file, writes the processor key, rebuilds the environment block and creates the
 * special folders. Registry, service state and environment sit in one shared Stan, and damage
 * found while opening becomes a BladMaszyny raised through uszkodzona.
 */
#include "platform/machine/Maszyna.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/fs/Ini.h"
#include "platform/fs/Pliki.h"
#include "platform/machine/Foldery.h"
#include "platform/machine/MenedzerUslug.h"
#include "platform/machine/Rejestr.h"
#include "platform/machine/Tekst.h"

namespace platform::machine {

// The mutable part of a machine, held through shared_ptr so every copy of a Maszyna reaches the
// same one; the const accessors still hand out non-const references into it.
struct Maszyna::Stan {
  Rejestr rejestr;
  StanUslug uslugi;
  std::vector<std::pair<std::string, std::string>> srodowisko;
};

fs::path folderMaszyny() {
  // An empty VELKORD_MACHINE counts as unset and falls back to machine/ under the working
  // directory.
  if (const char* env = std::getenv("VELKORD_MACHINE"); env && *env) return fs::path(env);
  return fs::current_path() / "machine";
}

namespace {

const char* const kPlikRejestru = "registry.reg";
const char* const kPlikUslug = "services.state";
const char* const kKluczWersji = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
const char* const kKluczProcesora = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";

fs::path szablon() { return folderDanych() / "machine"; }

// A damaged machine is never replaced behind the user's back; he is told how to get a new one.
[[noreturn]] void uszkodzona(const fs::path& folder, const std::string& co) {
  throw BladMaszyny(co + "\nPo usunięciu folderu maszyny (" + fragmentTekstu(folder.string()) +
                    ") program utworzy przy następnym uruchomieniu nową maszynę.");
}

// Copies only when the template has the entry and the machine does not, so an existing drive_c or
// services.state is never overwritten on later opens. A template without the entry is skipped
// silently.
void kopiujZSzablonu(const fs::path& folder, const char* nazwa) {
  std::error_code ec;
  const fs::path zrodlo = szablon() / nazwa;
  if (!fs::exists(zrodlo, ec) || fs::exists(folder / nazwa, ec)) return;
  fs::copy(zrodlo, folder / nazwa, fs::copy_options::recursive | fs::copy_options::skip_existing, ec);
  if (ec)
    throw BladMaszyny("Nie można skopiować szablonu maszyny (" + std::string(nazwa) + "): " + ec.message());
}

// The keys and the yes/no spelling match what otworz reads back with tak.
std::string tekstMachineIni(const UstawieniaMaszyny& u) {
  return "; Emulated Windows machine: the version and rights the program sees.\r\n[Machine]\r\nVersion=" +
         u.wersja + "\r\nAdministrator=" + (u.administrator ? "yes" : "no") + "\r\nUser=" + u.uzytkownik +
         "\r\nComputer=" + u.komputer + "\r\n";
}

// Used only when otworz finds no machine.ini: the template's machine.ini wins, and defaults (5.1,
// administrator) are written only when the template has none.
void utworzMachineIni(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw BladMaszyny("Nie można utworzyć maszyny w " + folder.string() + ": " + ec.message());
  kopiujZSzablonu(folder, "machine.ini");
  if (!fs::exists(folder / "machine.ini")) zapiszAtomowo(folder / "machine.ini", tekstMachineIni({}));
}

// Exact and case-sensitive: "Yes" or "TRUE" read as false.
bool tak(const std::string& s) { return s == "yes" || s == "1" || s == "true" || s == "tak"; }

// The template is an XP image; a machine of another version gets that version's names.
void dopasujWersje(Rejestr& r, const Maszyna& m) {
  struct Opis {
    int glowna, poboczna;
    const char *nazwa, *kompilacja, *dodatek;
  };
  static const Opis opisy[] = {
      {5, 0, "Microsoft Windows 2000", "2195", "Service Pack 4"},
      {5, 1, "Microsoft Windows XP", "2600", "Service Pack 3"},
      {6, 0, "Windows Vista (TM) Ultimate", "6002", "Service Pack 2"},
      {6, 1, "Windows 7 Ultimate", "7601", "Service Pack 1"},
  };
  const auto lm = Korzen::HKEY_LOCAL_MACHINE;
  r.ustaw(lm, kKluczWersji,
          WartoscRejestru::tekst(
              "CurrentVersion", std::to_string(m.wersjaGlowna()) + "." + std::to_string(m.wersjaPoboczna())));
  const std::string windows = sciezkaFolderu(m, FolderSpecjalny::Windows);
  r.ustaw(lm, kKluczWersji, WartoscRejestru::tekst("PathName", windows));
  r.ustaw(lm, kKluczWersji, WartoscRejestru::tekst("SystemRoot", windows));
  for (const auto& o : opisy) {
    if (o.glowna != m.wersjaGlowna() || o.poboczna != m.wersjaPoboczna()) continue;
    r.ustaw(lm, kKluczWersji, WartoscRejestru::tekst("ProductName", o.nazwa));
    r.ustaw(lm, kKluczWersji, WartoscRejestru::tekst("CurrentBuildNumber", o.kompilacja));
    r.ustaw(lm, kKluczWersji, WartoscRejestru::tekst("CSDVersion", o.dodatek));
  }
}

// ---- the processor, read from a /proc/cpuinfo ----

struct Procesor {
  std::string nazwa, producent;
  int rodzina = 0, model = 0, krok = 0, mhz = 0, rdzenie = 0;
};

// Reads "key: value" lines. Each "processor" line counts one core, and fields are kept only until
// the second such line. An unreadable file gives empty text, so one core, zero numbers and the
// default name. Four processor blocks give rdzenie 4 with the fields of the first block.
Procesor czytajProcesor(const fs::path& cpuinfo) {
  Procesor p;
  const std::string tekst = czytajPlik(cpuinfo).value_or("");
  bool pierwszy = true;  // the fields of the first processor describe them all
  for (const auto& l : podzielSciezke(tekst, "\n")) {
    const std::size_t dwukropek = l.find(':');
    if (dwukropek == std::string::npos) continue;
    // Split at the first colon only, so a value holding colons stays whole.
    std::string klucz = l.substr(0, dwukropek), wartosc = l.substr(dwukropek + 1);
    auto przytnij = [](std::string& s) {
      const auto a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
      s = a == std::string::npos ? "" : s.substr(a, b - a + 1);
    };
    przytnij(klucz);
    przytnij(wartosc);
    if (klucz == "processor") {
      // True only on the first processor line; every later one switches field reading off.
      pierwszy = ++p.rdzenie == 1;
      continue;
    }
    if (!pierwszy) continue;
    // atoi yields 0 for a value that is not a number.
    auto liczba = [&] { return std::atoi(wartosc.c_str()); };
    if (klucz == "model name" && p.nazwa.empty())
      p.nazwa = wartosc;
    else if (klucz == "vendor_id")
      p.producent = wartosc;
    else if (klucz == "cpu family")
      p.rodzina = liczba();
    else if (klucz == "model")
      p.model = liczba();
    else if (klucz == "stepping")
      p.krok = liczba();
    else if (klucz == "cpu MHz")
      p.mhz = int(std::lround(std::atof(wartosc.c_str())));
  }
  // A file with no processor line still reports one processor.
  if (p.rdzenie == 0) p.rdzenie = 1;
  // The tables above describe x86; anything else still gets a name to show.
  if (p.nazwa.empty()) p.nazwa = "Unknown processor";
  return p;
}

}  // namespace

Rejestr& Maszyna::rejestr() const { return stan_->rejestr; }
StanUslug& Maszyna::stanUslug() const { return stan_->uslugi; }
const std::vector<std::pair<std::string, std::string>>& Maszyna::srodowisko() const {
  return stan_->srodowisko;
}

std::optional<std::string> Maszyna::zmienna(std::string_view nazwa) const {
  // Linear search; the first name equal without regard to case wins.
  for (const auto& [n, w] : stan_->srodowisko)
    if (rowneBezWielkosci(n, nazwa)) return w;
  return std::nullopt;
}

// A %NAME% is replaced only when the name is non-empty and known. Otherwise the text from its
// opening % up to (not including) the closing one is copied and the scan restarts at the closing
// %. Tracing "a%NOPE%b%TEMP%": "a%NOPE" is copied, then "%b" (b is unknown), then TEMP expands,
// giving "a%NOPE%b" followed by the temp path.
std::string Maszyna::rozwinZmienne(std::string_view tekst) const {
  std::string wynik;
  std::size_t i = 0;
  while (i < tekst.size()) {
    const std::size_t a = tekst.find('%', i);
    const std::size_t b = a == std::string_view::npos ? a : tekst.find('%', a + 1);
    // A % with no partner ends the scan, and the rest is copied as written.
    if (b == std::string_view::npos) break;
    wynik += tekst.substr(i, a - i);
    // An empty name ("%%") never expands: "100%%" comes back unchanged.
    if (auto w = zmienna(tekst.substr(a + 1, b - a - 1)); w && b > a + 1) {
      wynik += *w;
      i = b + 1;
    } else {
      wynik += tekst.substr(a, b - a);  // the second % may open the next name
      i = b;
    }
  }
  return wynik + std::string(tekst.substr(i));
}

int Maszyna::usunPozostalosciZapisow() const {
  int usuniete = platform::usunPozostalosciZapisow(folder_, {"machine.ini", kPlikRejestru, kPlikUslug});
  try {
    // A refused history path only skips this second cleanup; the machine-folder count is still
    // returned.
    const fs::path historiaUrl = naSciezkeHosta(*this, plikHistoriiUrl(*this));
    usuniete +=
        platform::usunPozostalosciZapisow(historiaUrl.parent_path(), {historiaUrl.filename().string()});
  } catch (const BladWindows&) {
  }
  return usuniete;
}

Maszyna Maszyna::utworz(const fs::path& folder, const UstawieniaMaszyny& u, const fs::path& cpuinfo) {
  // Writing the caller's settings before otworz keeps otworz from falling back to the template's
  // machine.ini.
  if (fs::exists(folder / "machine.ini")) throw BladMaszyny("Maszyna już istnieje: " + folder.string());
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw BladMaszyny("Nie można utworzyć maszyny w " + folder.string() + ": " + ec.message());
  zapiszAtomowo(folder / "machine.ini", tekstMachineIni(u));
  return otworz(folder, cpuinfo);
}

Maszyna Maszyna::otworz(const fs::path& folder, const fs::path& cpuinfo) {
  if (!fs::exists(folder / "machine.ini")) utworzMachineIni(folder);
  auto ini = Ini::wczytaj(folder / "machine.ini");
  if (!ini) uszkodzona(folder, "Nie można odczytać " + (folder / "machine.ini").string());

  Maszyna m;
  m.folder_ = folder;
  // A missing Version reads as "5.1". "6.1" parses to 6 and 1, "6" to 6 and 0, and "XP" makes stoi
  // throw, which is reported as a damaged machine.
  const std::string wersja = ini->wartosc("Machine", "Version", "5.1");
  const auto kropka = wersja.find('.');
  try {
    std::size_t zuzyte = 0;
    m.wersjaGlowna_ = std::stoi(wersja.substr(0, kropka), &zuzyte);
    m.wersjaPoboczna_ = kropka == std::string::npos ? 0 : std::stoi(wersja.substr(kropka + 1));
  } catch (const std::exception&) {
    uszkodzona(folder, "Nieprawidłowa wersja Windows w machine.ini: " + fragmentTekstu(wersja));
  }
  m.administrator_ = tak(ini->wartosc("Machine", "Administrator", "yes"));
  m.uzytkownik_ = ini->wartosc("Machine", "User", "Administrator");
  m.komputer_ = ini->wartosc("Machine", "Computer", "VELKORD-PC");
  m.stan_ = std::make_shared<Stan>();

  // Runs on every open, so a deleted drive_c or services.state comes back from the template.
  kopiujZSzablonu(folder, "drive_c");
  kopiujZSzablonu(folder, kPlikUslug);
  try {
    const fs::path plik = folder / kPlikRejestru;
    // dopasujWersje runs only when registry.reg is first created, so a later change of Version in
    // machine.ini leaves an existing registry's names as they were. The new registry is bound to
    // registry.reg only after the version edits.
    if (fs::exists(plik)) {
      m.stan_->rejestr = Rejestr::wczytaj(plik);
    } else {
      const fs::path wzor = szablon() / kPlikRejestru;
      if (fs::exists(wzor)) m.stan_->rejestr = Rejestr::wczytaj(wzor);
      m.stan_->rejestr.zapisujDo(fs::path());
      dopasujWersje(m.stan_->rejestr, m);
      m.stan_->rejestr.zapisujDo(plik);
    }
    m.stan_->uslugi = StanUslug::wczytaj(folder / kPlikUslug);
  } catch (const BladWindows& e) {
    uszkodzona(folder, std::string("Maszyna w ") + folder.string() + " jest uszkodzona: " + e.what());
  } catch (const BladMaszyny& e) {
    uszkodzona(folder, e.what());
  } catch (const std::system_error& e) {
    throw BladMaszyny(std::string("Nie można zapisać maszyny w ") + folder.string() + ": " + e.what());
  }
  // Booting needs the registry and version set above, because it writes processor values and asks
  // sciezkaFolderu for paths.
  m.uruchomSystem(cpuinfo);
  return m;
}

void Maszyna::uruchomSystem(const fs::path& cpuinfo) {
  const Procesor p = czytajProcesor(cpuinfo);
  // Family 6, model 58, stepping 9 gives "x86 Family 6 Model 58 Stepping 9".
  char identyfikator[96];
  std::snprintf(identyfikator, sizeof identyfikator, "x86 Family %d Model %d Stepping %d", p.rodzina, p.model,
                p.krok);
  char rewizja[8];
  // Model in the high byte and stepping in the low, as four lowercase hex digits: model 58,
  // stepping 9 gives "3a09".
  std::snprintf(rewizja, sizeof rewizja, "%04x", unsigned((p.model & 0xFF) << 8 | (p.krok & 0xFF)));

  Rejestr& r = stan_->rejestr;
  const auto lm = Korzen::HKEY_LOCAL_MACHINE;
  // HARDWARE is marked volatile before the processor values are written under it.
  r.ustawUlotny(lm, "HARDWARE");
  r.ustaw(lm, kKluczProcesora, WartoscRejestru::tekst("ProcessorNameString", p.nazwa));
  r.ustaw(lm, kKluczProcesora, WartoscRejestru::tekst("Identifier", identyfikator));
  r.ustaw(lm, kKluczProcesora, WartoscRejestru::tekst("VendorIdentifier", p.producent));
  // A negative MHz is clamped to 0 before the unsigned conversion.
  r.ustaw(lm, kKluczProcesora, WartoscRejestru::liczba("~MHz", std::uint32_t(std::max(p.mhz, 0))));

  const std::string windows = sciezkaFolderu(*this, FolderSpecjalny::Windows);
  const std::string temp = sciezkaFolderu(*this, FolderSpecjalny::Temp);
  // The profile is TEMP cut at "\AppData" (version 6 and up) or "\Local Settings". A TEMP of
  // "C:\Documents and Settings\Administrator\Local Settings\Temp" gives "C:\Documents and
  // Settings\Administrator". Without the marker, find gives npos and all of TEMP is kept.
  const std::string profil = temp.substr(0, temp.find(wersjaGlowna_ >= 6 ? "\\AppData" : "\\Local Settings"));
  // Replaces the whole block on every boot.
  stan_->srodowisko = {
      {"ALLUSERSPROFILE", wersjaGlowna_ >= 6 ? "C:\\ProgramData" : "C:\\Documents and Settings\\All Users"},
      {"APPDATA", sciezkaFolderu(*this, FolderSpecjalny::AppData)},
      {"COMPUTERNAME", komputer_},
      {"ComSpec", sciezkaFolderu(*this, FolderSpecjalny::System) + "\\cmd.exe"},
      {"NUMBER_OF_PROCESSORS", std::to_string(p.rdzenie)},
      {"OS", "Windows_NT"},
      {"PROCESSOR_ARCHITECTURE", "x86"},
      {"PROCESSOR_IDENTIFIER", std::string(identyfikator) + ", " + p.producent},
      {"PROCESSOR_LEVEL", std::to_string(p.rodzina)},
      {"PROCESSOR_REVISION", rewizja},
      {"ProgramFiles", sciezkaFolderu(*this, FolderSpecjalny::ProgramFiles)},
      {"SystemDrive", "C:"},
      {"SystemRoot", windows},
      {"TEMP", temp},
      {"TMP", temp},
      {"USERNAME", uzytkownik_},
      {"USERPROFILE", profil},
      {"windir", windows},
  };

  // The folders Windows always has; a path refused here (an odd user name) is left alone.
  for (const auto f : wszystkieFoldery()) {
    try {
      std::error_code ec;
      // A folder that cannot be created is ignored through ec, and booting goes on.
      fs::create_directories(naSciezkeHosta(*this, sciezkaFolderu(*this, f)), ec);
    } catch (const BladWindows&) {
    }
  }
}

}  // namespace platform::machine
