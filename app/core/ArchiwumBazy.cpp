/*
 * Restores the stored knowledge-base archive to a 7z file in a private temporary folder and runs
 * the outside archiver on it twice at once, once to list it and once to extract the two expected
 * members. The result is accepted only once the listing, both exit codes and the unpacked folder
 * all pass. The unpacked Database.sqlite is then attached to an in-memory SQLite base, and each
 * known table is copied in through a CP1250-converting SQL function, within limits on rows, text
 * bytes and value length. Above this sit the update installer, which moves vk_database.7z over
 * Database.7z, and WczytywanieWTle, which runs the whole load on a thread and hands over its
 * result only while the archive file is unchanged.
 */
#include "app/core/ArchiwumBazy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "app/core/Start.h"
#include "app/core/TabeleBazy.h"
#include "platform/dialogi/Dialogi.h"
#include "platform/fs/Pliki.h"
#include "platform/process/Proces.h"

namespace fs = std::filesystem;

namespace {

// Which bytes the stored form changes, and by how much (stored = valid + delta). The first
// one breaks the 7z signature, so the stored file is no archive.
struct ZmianaBajtu {
  std::size_t pozycja;
  int delta;
};
constexpr std::array<ZmianaBajtu, 4> kZmiany = {{{1, +1}, {5, -1}, {12, +1}, {30, -1}}};

// Applies each delta multiplied by `kierunek`, so +1 produces the stored form and -1 restores the
// valid one. Offsets past the end of a short input are left alone, and the byte arithmetic wraps
// modulo 256.
void zmienBajty(std::string& dane, int kierunek) {
  for (const auto& z : kZmiany)
    if (z.pozycja < dane.size())
      dane[z.pozycja] = char(static_cast<unsigned char>(dane[z.pozycja]) + kierunek * z.delta);
}

}  // namespace

bool KopiujPlik(const fs::path& zrodlo, const fs::path& cel) {
  // Reads the whole stored file into memory. If it cannot be read, nothing is written to `cel`.
  auto dane = platform::czytajPlik(zrodlo);
  if (!dane) return false;
  zmienBajty(*dane, -1);
  std::ofstream out(cel, std::ios::binary | std::ios::trunc);
  out.write(dane->data(), std::streamsize(dane->size()));
  out.close();
  // The state is checked after close(), so a write that only fails while flushing still returns
  // false.
  return bool(out);
}

std::string PostacZapisana(std::string archiwum) {
  zmienBajty(archiwum, +1);
  return archiwum;
}

// For example, 2000 gives 1 (divisible by 400), 1900 gives 0 (divisible by 100 but not 400), and
// 2004 gives 1.
int RokPrzestepny(int rok) { return ((rok % 4 == 0 && rok % 100 != 0) || rok % 400 == 0) ? 1 : 0; }

int DniOd2002(int rok, int miesiac, int dzien) {
  int suma = 0;
  if (rok >= 2002) {
    for (int r = 2002; r < rok; ++r) suma += RokPrzestepny(r) ? 366 : 365;
    // Days are counted from 1 January 2002. For months from March onwards, the 30 * month + (month
    // + 1) / 2 formula together with the correction below gives the days before the month. For 1
    // March 2002: 90 + 2 + 1 - 33 = 60, minus 1 gives 59, which is 31 + 28.
    if (miesiac == 1)
      suma += dzien - 1;
    else if (miesiac == 2)
      suma += dzien + 30;
    else
      suma += 30 * miesiac + (miesiac + 1) / 2 + dzien - (RokPrzestepny(rok) ? 32 : 33);
  }
  if (miesiac == 3 || miesiac == 5 || miesiac == 7) suma -= 1;
  return suma;
}

std::optional<std::chrono::system_clock::time_point> DataPliku(const fs::path& plik, int ktora) {
  struct stat st {};
  if (::stat(plik.c_str(), &st) != 0) return std::nullopt;
  // Any `ktora` other than 0 or 1 selects the modification time.
  const timespec& ts = ktora == 0 ? st.st_ctim : ktora == 1 ? st.st_atim : st.st_mtim;
  // Only whole seconds are kept; the nanosecond part of the stat time is dropped.
  return std::chrono::system_clock::time_point(std::chrono::seconds(ts.tv_sec));
}

std::optional<OpisBazy> CzytajOpisBazy(const fs::path& plik) {
  auto dane = platform::czytajPlik(plik);
  if (!dane) return std::nullopt;
  std::istringstream in(*dane);
  OpisBazy opis;
  // The three values may be separated by any whitespace; anything after the third is ignored.
  if (!(in >> opis.rozmiar >> opis.wersja >> opis.format)) return std::nullopt;
  return opis;
}

FolderTymczasowy::FolderTymczasowy() {
  const char* tmp = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the XXXXXX in place and creates
  // the folder readable only by its owner.
  std::string wzor = (fs::path(tmp && *tmp ? tmp : "/tmp") / "velkord-XXXXXX").string();
  if (!::mkdtemp(wzor.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  sciezka_ = wzor;
}

FolderTymczasowy::~FolderTymczasowy() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  fs::remove_all(sciezka_, ec);
}

namespace {

// Rounds down to whole mebibytes, so 16u << 20 gives "16 MB".
std::string megabajty(std::uint64_t bajty) { return std::to_string(bajty >> 20) + " MB"; }

// One member as `7za l -slt` lists it.
struct CzlonArchiwum {
  std::string sciezka;
  std::optional<std::uint64_t> rozmiar;
  bool zaszyfrowany = false;
  bool zwykly = true;  // neither a folder nor a link
};

struct ListaArchiwum {
  std::string typ;
  std::vector<CzlonArchiwum> czlony;
};

// A block about the archive, then after a line of dashes one block of "Key = value" lines
// per member.
ListaArchiwum czytajListe(const std::string& tekst) {
  ListaArchiwum lista;
  std::istringstream in(tekst);
  bool czlony = false;
  for (std::string linia; std::getline(in, linia);) {
    // Strips a trailing CR so that CRLF output compares equal to the expected keys.
    if (!linia.empty() && linia.back() == '\r') linia.pop_back();
    if (linia == "----------") {
      czlony = true;
      continue;
    }
    const auto rowna = linia.find(" = ");
    if (rowna == std::string::npos) continue;
    const std::string klucz = linia.substr(0, rowna), wartosc = linia.substr(rowna + 3);
    // Before the dashes, only the archive's Type matters. Member keys met before any Path line are
    // skipped further down.
    if (!czlony) {
      if (klucz == "Type") lista.typ = wartosc;
      continue;
    }
    if (klucz == "Path") {
      // Each Path line starts a new member, and the keys that follow fill it in.
      lista.czlony.emplace_back().sciezka = wartosc;
      continue;
    }
    if (lista.czlony.empty()) continue;
    auto& c = lista.czlony.back();
    if (klucz == "Size") {
      std::uint64_t n = 0;
      const auto [k, ec] = std::from_chars(wartosc.data(), wartosc.data() + wartosc.size(), n);
      // The whole value must be digits. "12abc" or an overflowing number leaves the size unknown,
      // and ocenListe refuses an unknown size.
      c.rozmiar = ec == std::errc() && k == wartosc.data() + wartosc.size() ? std::optional(n) : std::nullopt;
    } else if (klucz == "Encrypted") {
      c.zaszyfrowany = wartosc == "+";
    } else if (klucz == "Folder") {
      // `zwykly` can only turn false, so one Folder "+" or one bad Attributes line marks the
      // member as not plain, whatever the order of keys.
      c.zwykly = c.zwykly && wartosc != "+";
    } else if (klucz == "Attributes") {
      // "A -rw-r--r--": Windows letters, then the Unix mode, whose first character is '-'
      // for a plain file.
      const auto odstep = wartosc.find(' ');
      // With "D drwxr-xr-x" the D comes before the space, so the member is not plain. "A
      // lrwxrwxrwx" fails on the 'l'. A value with no space passes only if it has no 'D' at all.
      c.zwykly = c.zwykly && wartosc.find('D') >= odstep &&
                 (odstep == std::string::npos || (odstep + 1 < wartosc.size() && wartosc[odstep + 1] == '-'));
    }
  }
  return lista;
}

// Why the listing refuses the archive, or "" when it may be used.
std::string ocenListe(const ListaArchiwum& lista, const LimityBazy& limity) {
  if (lista.typ != "7z") return "plik bazy danych nie jest archiwum 7z";
  bool baza = false, opis = false;
  for (const auto& c : lista.czlony) {
    baza = baza || (c.zwykly && c.sciezka == "Database.sqlite");
    opis = opis || (c.zwykly && c.sciezka == "Database.txt");
  }
  // Two plain members with both names are required, so a third member or a duplicate path is
  // refused.
  if (lista.czlony.size() != 2 || !baza || !opis)
    return "archiwum nie zawiera dokładnie plików Database.sqlite i Database.txt";
  std::uint64_t razem = 0;
  for (const auto& c : lista.czlony) {
    if (!c.zaszyfrowany) return "archiwum bazy danych nie jest chronione hasłem";
    // The remaining allowance is compared rather than the sum, so nothing can overflow. With a 64
    // MB limit and members of 60 MB and 5 MB, the second check is 5 > 4, so the archive is
    // refused.
    if (!c.rozmiar || *c.rozmiar > limity.rozpakowane - razem)
      return "rozpakowana baza danych zajęłaby więcej niż " + megabajty(limity.rozpakowane);
    razem += *c.rozmiar;
  }
  return {};
}

std::string bladArchiwizatora(const platform::WynikPolecenia& wynik, const LimityBazy& limity) {
  switch (wynik.stan) {
    case platform::WynikPolecenia::Stan::NieUruchomiony:
      return "nie można uruchomić archiwizatora: " + wynik.blad;
    case platform::WynikPolecenia::Stan::PrzekroczonyCzas:
      return "archiwizator nie zakończył pracy w wyznaczonym czasie";
    case platform::WynikPolecenia::Stan::Zakonczony: break;
  }
  // An exit code of 128 + SIGXFSZ is reported as going over the unpacked-size limit, not as a
  // generic failure.
  if (wynik.kodWyjscia == 128 + SIGXFSZ)
    return "rozpakowana baza danych zajęłaby więcej niż " + megabajty(limity.rozpakowane);
  if (wynik.kodWyjscia != 0)
    return "archiwizator zakończył pracę z kodem " + std::to_string(wynik.kodWyjscia);
  return {};
}

}  // namespace

std::optional<RozpakowanaBaza> RozpakujBaze(const Ustawienia& ustawienia, const fs::path& archiwum,
                                            std::string& blad, const LimityBazy& limity,
                                            const std::atomic<bool>* przerwij) {
  std::error_code ec;
  // A size that cannot be read is not refused here; a missing file fails at the copy below.
  const auto rozmiarArchiwum = fs::file_size(archiwum, ec);
  if (!ec && rozmiarArchiwum > limity.archiwum) {
    blad = "archiwum bazy danych jest większe niż " + megabajty(limity.archiwum);
    return std::nullopt;
  }
  RozpakowanaBaza wynik;
  try {
    // If mkdtemp fails, its system_error text becomes the message. From here on, any early return
    // removes the folder along with `wynik`.
    wynik.folder = std::make_unique<FolderTymczasowy>();
  } catch (const std::exception& e) {
    blad = e.what();
    return std::nullopt;
  }
  const fs::path folder = wynik.folder->sciezka();
  const fs::path kopia = folder / "archiwum.7z";
  const fs::path wyjscie = folder / "baza";
  if (!KopiujPlik(archiwum, kopia)) {
    blad = "nie można skopiować archiwum";
    return std::nullopt;
  }
  // An error here is ignored; the archiver's own exit code reports an output folder it cannot use.
  fs::create_directory(wyjscie, ec);

  platform::Polecenie rozpakowanie;
  rozpakowanie.program = platform::ProgramZaOpakowaniem(ustawienia.archiwizator);
  // Only the two names are taken out, each no larger than the limit. The listing judges
  // the archive beside this run, on another core, so the password's slow key derivation
  // is not paid twice in a row; nothing unpacked is used before the listing passes.
  rozpakowanie.argumenty = {"x",           "-y", "-o" + wyjscie.string(), kopia.string(), "Database.sqlite",
                            "Database.txt"};
  // Asked for on the archiver's prompt, so it never shows on a command line.
  rozpakowanie.wejscie = ustawienia.hasloArchiwum + "\n";
  rozpakowanie.limit = ustawienia.limitArchiwizatora;
  rozpakowanie.limitPliku = limity.rozpakowane;
  rozpakowanie.przerwij = przerwij;
  // The listing shares the program, password input, time limit and stop flag, and gets its own
  // arguments, an output file and a 1 MiB output limit.
  platform::Polecenie listowanie = rozpakowanie;
  listowanie.argumenty = {"l", "-slt", kopia.string()};
  listowanie.plikWyjscia = folder / "lista.txt";
  listowanie.limitPliku = 1 << 20;

  platform::WynikPolecenia wynikListy;
  // The lambda writes `wynikListy` by reference. It is read only after the join below.
  std::thread watekListy([&] { wynikListy = platform::uruchom(listowanie); });
  const auto wynikRozpakowania = platform::uruchom(rozpakowanie);
  watekListy.join();

  blad = bladArchiwizatora(wynikListy, limity);
  if (!blad.empty()) {
    // A listing that ran and exited with an error is reported as a damaged archive or a wrong
    // password, since both look the same to the archiver.
    if (wynikListy.stan == platform::WynikPolecenia::Stan::Zakonczony &&
        wynikListy.kodWyjscia != 128 + SIGXFSZ)
      blad = "archiwum bazy danych jest uszkodzone albo ma inne hasło";
    return std::nullopt;
  }
  // A listing file that cannot be read parses as empty, so the type check refuses it.
  blad = ocenListe(czytajListe(platform::czytajPlik(listowanie.plikWyjscia).value_or("")), limity);
  if (!blad.empty()) return std::nullopt;
  // The extraction result is checked only after the listing has passed.
  blad = bladArchiwizatora(wynikRozpakowania, limity);
  if (!blad.empty()) return std::nullopt;

  int ile = 0;
  std::optional<fs::path> plikOpisu;
  for (const auto& wpis : fs::directory_iterator(wyjscie, ec)) {
    // Every entry is counted, including folders and links, so any extra file makes the count
    // differ from 2.
    ++ile;
    const std::string nazwa = wpis.path().filename().string();
    // is_regular_file follows links, so a link to a regular file is excluded separately.
    if (!wpis.is_regular_file(ec) || wpis.is_symlink(ec)) continue;
    if (nazwa == "Database.sqlite") wynik.plikBazy = wpis.path();
    if (nazwa == "Database.txt") plikOpisu = wpis.path();
  }
  if (ile != 2 || wynik.plikBazy.empty() || !plikOpisu) {
    blad = "archiwum nie zawiera dokładnie plików Database.sqlite i Database.txt";
    return std::nullopt;
  }
  auto opis = CzytajOpisBazy(*plikOpisu);
  if (!opis) {
    blad = "nieczytelny plik Database.txt";
    return std::nullopt;
  }
  wynik.opis = *opis;
  return wynik;
}

namespace {

// What the copy into memory may still take; the conversion function counts against it.
struct Przydzial {
  // Running total of converted text bytes for the whole copy, across every table and column.
  std::uint64_t bajty = 0;
  std::uint64_t limit = 0;
  // Reused for each value. The result is passed with SQLITE_TRANSIENT, so SQLite copies it before
  // the buffer is overwritten.
  std::string bufor;
};

// cp1250(text): the file's UTF-8 text as the query class would return it, so the copy made
// inside SQLite holds exactly what a row-by-row copy would.
void naCp1250Sql(sqlite3_context* kontekst, int, sqlite3_value** argumenty) {
  auto* przydzial = static_cast<Przydzial*>(sqlite3_user_data(kontekst));
  // sqlite3_value_text turns numbers into text and gives a null pointer for NULL, which
  // Utf8NaCp1250 turns into an empty string. Every copied value therefore ends up as text.
  Utf8NaCp1250(przydzial->bufor, reinterpret_cast<const char*>(sqlite3_value_text(argumenty[0])));
  przydzial->bajty += przydzial->bufor.size();
  if (przydzial->bajty > przydzial->limit) {
    // Aborts the INSERT. The caller tells this apart from other errors by checking bajty against
    // limit.
    sqlite3_result_error(kontekst, "limit", -1);
    return;
  }
  sqlite3_result_text(kontekst, przydzial->bufor.data(), int(przydzial->bufor.size()), SQLITE_TRANSIENT);
}

bool wykonaj(sqlite3* baza, const char* sql) {
  return sqlite3_exec(baza, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

struct Instrukcja {
  sqlite3_stmt* stmt = nullptr;
  // sqlite3_finalize on a null statement does nothing, so a failed prepare is still cleaned up
  // correctly.
  ~Instrukcja() { sqlite3_finalize(stmt); }
};

}  // namespace

std::unique_ptr<Database> NowaBazaWPamieci() {
  auto pamiec = std::make_unique<Database>(":memory:", Database::Teksty::Cp1250);
  if (pamiec->Uchwyt())
    for (const auto& tabela : kTabeleBazy) pamiec->Query(std::string(tabela.utworz).c_str());
  return pamiec;
}

std::unique_ptr<Database> KopiujDoPamieci(const fs::path& plikBazy, std::string& blad,
                                          const LimityBazy& limity) {
  return KopiujDoPamieci(NowaBazaWPamieci(), plikBazy, blad, limity);
}

std::unique_ptr<Database> KopiujDoPamieci(std::unique_ptr<Database> pamiec, const fs::path& plikBazy,
                                          std::string& blad, const LimityBazy& limity) {
  sqlite3* db = pamiec->Uchwyt();
  if (!db) {
    blad = pamiec->Blad();
    return nullptr;
  }

  Przydzial przydzial;
  przydzial.limit = limity.bajty;
  // SQLITE_DIRECTONLY keeps views and triggers in the attached file from calling the function. The
  // user-data pointer refers to the local `przydzial`.
  sqlite3_create_function_v2(db, "cp1250", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, &przydzial, naCp1250Sql,
                             nullptr, nullptr, nullptr);
  // No single value of a damaged file may grow beyond what the whole copy may take.
  const int staryLimitDlugosci =
      sqlite3_limit(db, SQLITE_LIMIT_LENGTH, int(std::min<std::uint64_t>(limity.bajty + 1, 1u << 30)));
  // Declared after `przydzial`, so its destructor runs first on every return. It unregisters the
  // function before the pointer goes stale and restores the old length limit. After a successful
  // COMMIT, the ROLLBACK simply fails and changes nothing.
  struct Sprzatanie {
    sqlite3* db;
    int limit;
    ~Sprzatanie() {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_exec(db, "DETACH plik", nullptr, nullptr, nullptr);
      sqlite3_create_function_v2(db, "cp1250", 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
      sqlite3_limit(db, SQLITE_LIMIT_LENGTH, limit);
    }
  } sprzatanie{db, staryLimitDlugosci};

  {
    Instrukcja dolacz;
    // The path is bound as a parameter, so its characters never become part of the SQL text.
    sqlite3_prepare_v2(db, "ATTACH ? AS plik", -1, &dolacz.stmt, nullptr);
    sqlite3_bind_text(dolacz.stmt, 1, plikBazy.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(dolacz.stmt) != SQLITE_DONE) {
      blad = sqlite3_errmsg(db);
      return nullptr;
    }
  }
  // All inserts form one transaction; any early return rolls them back.
  wykonaj(db, "BEGIN");
  std::uint64_t wiersze = 0;
  for (const auto& tabela : kTabeleBazy) {
    const std::string nazwa(tabela.nazwa);
    // Only a stored table: a view of a hostile file would run work of its own. The names
    // are the base's own, never the file's.
    {
      Instrukcja rodzaj;
      // NOCASE matches SQLite's case-insensitive table names, so a view named in different case
      // cannot slip past the check.
      sqlite3_prepare_v2(db, "SELECT type FROM plik.sqlite_schema WHERE name = ? COLLATE NOCASE", -1,
                         &rodzaj.stmt, nullptr);
      sqlite3_bind_text(rodzaj.stmt, 1, nazwa.data(), int(nazwa.size()), SQLITE_STATIC);
      const int krok = sqlite3_step(rodzaj.stmt);
      if (krok != SQLITE_ROW) {
        blad = "tabela " + nazwa + ": " +
               (krok == SQLITE_DONE ? std::string("brak tabeli") : sqlite3_errmsg(db));
        return nullptr;
      }
      if (std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(rodzaj.stmt, 0))) != "table") {
        blad = "tabela " + nazwa + " nie jest tabelą";
        return nullptr;
      }
    }
    const std::string wszystkie = "SELECT * FROM plik.'" + nazwa + "'";
    int kolumny = 0;
    {
      Instrukcja wybierz;
      if (sqlite3_prepare_v2(db, wszystkie.c_str(), -1, &wybierz.stmt, nullptr) != SQLITE_OK) {
        blad = "tabela " + nazwa + ": " + sqlite3_errmsg(db);
        return nullptr;
      }
      kolumny = sqlite3_column_count(wybierz.stmt);
      if (kolumny != tabela.kolumny) {
        // A column-count mismatch is tolerated only when the file's table has no rows.
        if (sqlite3_step(wybierz.stmt) != SQLITE_ROW) continue;  // an empty table adds nothing
        blad = "tabela " + nazwa + " ma " + std::to_string(kolumny) + " kolumn";
        return nullptr;
      }
    }
    // The file's columns are renamed by position, so none of its own names reach the SQL.
    std::string kolumnyZ, przeliczone;
    for (int k = 0; k < kolumny; ++k) {
      kolumnyZ += (k ? ",k" : "k") + std::to_string(k);
      przeliczone += (k ? ",cp1250(k" : "cp1250(k") + std::to_string(k) + ")";
    }
    // For two columns: WITH z(k0,k1) AS (SELECT * FROM plik.'X') INSERT INTO main.'X' SELECT
    // cp1250(k0),cp1250(k1) FROM z LIMIT ?.
    const std::string kopiuj = "WITH z(" + kolumnyZ + ") AS (" + wszystkie + ") INSERT INTO main.'" + nazwa +
                               "' SELECT " + przeliczone + " FROM z LIMIT ?";
    Instrukcja wstaw;
    if (sqlite3_prepare_v2(db, kopiuj.c_str(), -1, &wstaw.stmt, nullptr) != SQLITE_OK) {
      blad = "tabela " + nazwa + ": " + sqlite3_errmsg(db);
      return nullptr;
    }
    // One row past the limit tells that the file holds more.
    sqlite3_bind_int64(wstaw.stmt, 1, sqlite3_int64(limity.wiersze - wiersze + 1));
    if (sqlite3_step(wstaw.stmt) != SQLITE_DONE) {
      blad = przydzial.bajty > przydzial.limit
                 ? "teksty bazy danych zajęłyby w pamięci więcej niż " + megabajty(limity.bajty)
                 : "tabela " + nazwa + ": " + sqlite3_errmsg(db);
      return nullptr;
    }
    // sqlite3_changes counts the rows of this INSERT only.
    wiersze += std::uint64_t(sqlite3_changes(db));
    if (wiersze > limity.wiersze) {
      blad = "baza danych ma więcej niż " + std::to_string(limity.wiersze) + " wierszy";
      return nullptr;
    }
  }
  // Returning `pamiec` with its rows relies on this COMMIT succeeding before cleanup runs
  // ROLLBACK.
  if (!wykonaj(db, "COMMIT")) {
    blad = sqlite3_errmsg(db);
    return nullptr;
  }
  return pamiec;
}

void ZainstalujAktualizacjeBazy(const fs::path& folder, const std::optional<Ustawienia>& ustawienia,
                                int& wersjaBazy) {
  const fs::path znacznik = folder / "error.err";
  // An error.err holding 1 means an earlier attempt wrote the marker and never reached the removal
  // at the end of this function.
  if (auto stary = platform::znajdzBezWielkosci(folder, "error.err")) {
    std::istringstream in(platform::czytajPlik(*stary).value_or(""));
    int wartosc = 0;
    if (!(in >> wartosc)) wartosc = 0;
    if (wartosc == 1 &&
        platform::pytanie(
            "Podczas ostatniej aktualizacji bazy danych program przestał odpowiadać. Czy chcesz "
            "uruchomić program bez aktualizacji bazy ?")) {
      // Only if the user agrees are the marker and the pending update deleted. Otherwise the
      // update is tried again below.
      platform::usunPlik(*stary);
      if (auto aktualizacja = platform::znajdzBezWielkosci(folder, "vk_database.7z"))
        platform::usunPlik(*aktualizacja);
    }
  }

  if (auto aktualizacja = platform::znajdzBezWielkosci(folder, "vk_database.7z")) {
    try {
      // If the marker cannot be written, the install still goes ahead.
      platform::zapiszAtomowo(znacznik, "1\r\n");
    } catch (const std::exception&) {
    }
    std::string blad;
    // Without settings nothing is unpacked, so the update falls into the last branch and is
    // deleted.
    auto rozpakowana = ustawienia ? RozpakujBaze(*ustawienia, *aktualizacja, blad) : std::nullopt;
    // The version is reported even when the format check below rejects the update.
    if (rozpakowana) wersjaBazy = rozpakowana->opis.wersja;
    std::error_code ec;
    if (rozpakowana && rozpakowana->opis.format > 1) {
      platform::usunPlik(*aktualizacja);
      platform::informacja(
          std::string("Plik aktualizacji bazy danych jest niekompatybilny z zainstalowaną wersją "
                      "programu. Proszę pobrać najnowszą wersję programu ze strony ") +
          kStronaWww + ".");
    } else if (rozpakowana &&
               (long long)fs::file_size(rozpakowana->plikBazy, ec) == rozpakowana->opis.rozmiar) {
      // One rename over the old archive: the program never stands without a knowledge base.
      const fs::path cel =
          platform::znajdzBezWielkosci(folder, "Database.7z").value_or(folder / "Database.7z");
      if (fs::rename(*aktualizacja, cel, ec); !ec) {
        platform::informacja("Baza danych została zaktualizowana.");
      } else {
        platform::informacja(
            "Plik aktualizacji bazy danych jest uszkodzony. Proszę ponownie pobrać plik aktualizacyjny.");
      }
    } else {
      platform::usunPlik(*aktualizacja);
      platform::informacja(
          "Plik aktualizacji bazy danych jest uszkodzony. Proszę ponownie pobrać plik aktualizacyjny.");
    }
  }
  // Reached on every path that returns normally, so the marker only survives an attempt that never
  // finished.
  if (auto stary = platform::znajdzBezWielkosci(folder, "error.err")) platform::usunPlik(*stary);
}

std::string KomunikatBazyNieWczytanej(const fs::path& folder, std::string_view blad) {
  if (!platform::znajdzBezWielkosci(folder, "Database.7z")) return std::string(kBrakPlikuBazy);
  return "Program Velkord nie mógł wczytać bazy danych (" + std::string(blad) +
         "). Aby rozwiązać problem należy z oficjalnej strony www ściągnąć najnowszą wersję bazy danych, lub "
         "programu "
         "Velkord";
}

std::optional<WczytanaBaza> WczytajBazeDanych(const fs::path& folder,
                                              const std::optional<Ustawienia>& ustawienia, std::string& blad,
                                              const LimityBazy& limity, const std::atomic<bool>* przerwij) {
  if (!ustawienia) {
    blad = "brak ustawień programu";
    return std::nullopt;
  }
  const auto archiwum = platform::znajdzBezWielkosci(folder, "Database.7z");
  if (!archiwum) {
    blad = "brak pliku Database.7z";
    return std::nullopt;
  }
  // The empty tables are made while the archiver works.
  std::future<std::unique_ptr<Database>> pamiec;
  try {
    // The thread sets its own C locale, because this may run before the program sets the process
    // locale.
    pamiec = std::async(std::launch::async, [] {
      const LokaleWatku lokale;
      return NowaBazaWPamieci();
    });
  } catch (const std::system_error&) {
    // If no thread can be started, the deferred task runs inside get() on this thread.
    pamiec = std::async(std::launch::deferred, NowaBazaWPamieci);
  }
  auto rozpakowana = RozpakujBaze(*ustawienia, *archiwum, blad, limity, przerwij);
  // Waits for the empty tables even when unpacking failed, so the task is finished before
  // returning.
  auto pusta = pamiec.get();
  if (!rozpakowana) return std::nullopt;
  WczytanaBaza wynik;
  wynik.wersja = rozpakowana->opis.wersja;
  // If the unpacked file cannot be stat'ed, the current time is used.
  wynik.dataPliku = DataPliku(rozpakowana->plikBazy, 2).value_or(std::chrono::system_clock::now());
  wynik.baza = KopiujDoPamieci(std::move(pusta), rozpakowana->plikBazy, blad, limity);
  if (!wynik.baza) return std::nullopt;
  return wynik;
}

bool WczytywanieWTle::Tozsamosc::operator==(const Tozsamosc& o) const {
  // A rename over the file changes the inode, and a rewrite changes the size or the nanosecond
  // timestamp, so either one makes the prefetched result count as stale.
  return sciezka == o.sciezka && urzadzenie == o.urzadzenie && wezel == o.wezel && rozmiar == o.rozmiar &&
         zmiana.tv_sec == o.zmiana.tv_sec && zmiana.tv_nsec == o.zmiana.tv_nsec;
}

std::optional<WczytywanieWTle::Tozsamosc> WczytywanieWTle::archiwum(const fs::path& folder) {
  const auto sciezka = platform::znajdzBezWielkosci(folder, "Database.7z");
  struct stat st {};
  if (!sciezka || ::stat(sciezka->c_str(), &st) != 0) return std::nullopt;
  return Tozsamosc{*sciezka, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

WczytywanieWTle::WczytywanieWTle(const fs::path& folder, const std::optional<Ustawienia>& ustawienia)
    : folder_(folder), ustawienia_(ustawienia), archiwum_(ustawienia ? archiwum(folder) : std::nullopt) {
  if (archiwum_)
    watek_ = std::thread([this] {
      const LokaleWatku lokale;
      // Uses the default limits and the member stop flag. `wynik_` and `blad_` are read only after
      // join().
      wynik_ = WczytajBazeDanych(folder_, ustawienia_, blad_, {}, &przerwij_);
    });
}

WczytywanieWTle::~WczytywanieWTle() {
  // Set before the join so a running archiver is told to stop instead of being awaited to the end.
  przerwij_ = true;
  if (watek_.joinable()) watek_.join();
}

std::optional<WczytanaBaza> WczytywanieWTle::wynik(std::string& blad) {
  if (watek_.joinable()) watek_.join();
  // Read ahead from a file that is still the same: the same outcome as reading it now.
  if (archiwum_ && !przerwij_ && archiwum(folder_) == archiwum_) {
    archiwum_.reset();
    blad = std::move(blad_);
    return std::move(wynik_);
  }
  archiwum_.reset();
  wynik_.reset();
  // Loads synchronously with default limits and no stop flag.
  return WczytajBazeDanych(folder_, ustawienia_, blad);
}
