/*
 * Wraps one SQLite connection and returns every column value as a std::string in CP1250. For a
 * base opened with Teksty::Cp1250 the stored bytes are returned as they are; otherwise the UTF-8
 * text is converted by Utf8NaCp1250. Query prepares, binds, steps and finalizes a single
 * statement, recording its error, column count and row count. WstawWiersze runs one prepared
 * statement for many rows inside a single transaction.
 */
#include "app/core/Database.h"

#include <cstring>

#include "platform/text/Cp1250.h"

namespace {

// Only the first 999 input bytes can start a character. A multibyte sequence that begins before
// that point is still read whole.
constexpr std::size_t kLimitWejscia = 999;

// Length and code point of the UTF-8 sequence at `p`, or 0 when it is not valid UTF-8.
std::size_t sekwencjaUtf8(const unsigned char* p, std::size_t dostepne, char32_t& znak) {
  const unsigned char b = p[0];
  std::size_t dlugosc;
  char32_t minimum;
  // C0 and C1 never start a valid sequence, and F5 and above exceed U+10FFFF. Both fall through
  // and return 0.
  if (b >= 0xC2 && b <= 0xDF) {
    dlugosc = 2, znak = b & 0x1F, minimum = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    dlugosc = 3, znak = b & 0x0F, minimum = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    dlugosc = 4, znak = b & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (dostepne < dlugosc) return 0;
  for (std::size_t i = 1; i < dlugosc; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    znak = (znak << 6) | (p[i] & 0x3F);
  }
  // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), code points above U+10FFFF (F4 90
  // 80 80 gives 0x110000) and UTF-16 surrogates.
  if (znak < minimum || znak > 0x10FFFF || (znak >= 0xD800 && znak <= 0xDFFF)) return 0;
  return dlugosc;
}

}  // namespace

void Utf8NaCp1250(std::string& cel, const char* zrodlo) {
  cel.clear();
  if (!zrodlo) return;
  const auto* p = reinterpret_cast<const unsigned char*>(zrodlo);
  const std::size_t n = std::strlen(zrodlo);
  std::size_t i = 0;
  while (i < n && i < kLimitWejscia) {
    char32_t znak = 0;
    const std::size_t dlugosc = p[i] < 0x80 ? 0 : sekwencjaUtf8(p + i, n - i, znak);
    if (dlugosc == 0) {
      // An ASCII byte or any byte that is not valid UTF-8 is copied unchanged, one byte at a time.
      cel.push_back(char(p[i]));
      ++i;
      continue;
    }
    // The em dash is turned into a plain hyphen before the table lookup.
    if (znak == 0x2014) {
      cel.push_back('-');
    } else {
      const int bajt = platform::unicodeNaCp1250(znak);
      // A negative lookup result means the character has no CP1250 byte, so it becomes '?'.
      cel.push_back(bajt < 0 ? '?' : char(bajt));
    }
    i += dlugosc;
  }
}

Database::Database(const char* sciezka, Teksty teksty) : teksty_(teksty) { Open(sciezka); }

Database::~Database() { Close(); }

bool Database::Open(const char* sciezka) {
  // Closing first means that reopening does not leak the previous handle.
  Close();
  if (sqlite3_open(sciezka, &handle_) == SQLITE_OK) return true;
  // sqlite3_open may return a handle even on failure, so its message is taken before the handle is
  // closed.
  blad_ = handle_ ? sqlite3_errmsg(handle_) : "sqlite3_open";
  sqlite3_close(handle_);
  handle_ = nullptr;
  return false;
}

void Database::Close() {
  // close_v2 defers the close while statements are still open, so it does not fail.
  if (handle_) sqlite3_close_v2(handle_);
  handle_ = nullptr;
}

std::string Database::tekstKolumny(sqlite3_stmt* stmt, int kolumna) const {
  const auto* tekst = reinterpret_cast<const char*>(sqlite3_column_text(stmt, kolumna));
  if (!tekst) return {};
  // Uses the byte count instead of a terminator, so embedded NUL bytes are kept. The converting
  // path below stops at the first NUL.
  if (teksty_ == Teksty::Cp1250) return std::string(tekst, std::size_t(sqlite3_column_bytes(stmt, kolumna)));
  std::string wynik;
  Utf8NaCp1250(wynik, tekst);
  return wynik;
}

WynikZapytania Database::Query(const char* sql) { return Query(sql, {}); }

WynikZapytania Database::Query(const char* sql, const std::vector<std::string>& parametry) {
  WynikZapytania wynik;
  columns_ = 0;
  rows_ = 0;
  blad_.clear();
  if (!handle_) {
    blad_ = "baza danych nie jest otwarta";
    return wynik;
  }
  sqlite3_stmt* stmt = nullptr;
  // Only the first statement in `sql` is prepared. An empty or comment-only string yields a null
  // statement and is treated as an error.
  if (sqlite3_prepare_v2(handle_, sql, -1, &stmt, nullptr) != SQLITE_OK || !stmt) {
    blad_ = sqlite3_errmsg(handle_);
    sqlite3_finalize(stmt);
    if (blad_.empty()) blad_ = "pusta instrukcja";
    return wynik;
  }
  // Parameters are bound as text, starting at index 1.
  for (std::size_t i = 0; i < parametry.size(); ++i)
    sqlite3_bind_text(stmt, int(i + 1), parametry[i].data(), int(parametry[i].size()), SQLITE_TRANSIENT);

  const int kolumny = sqlite3_column_count(stmt);
  int krok;
  while ((krok = sqlite3_step(stmt)) == SQLITE_ROW) {
    std::vector<std::string> wiersz;
    wiersz.reserve(std::size_t(kolumny));
    for (int k = 0; k < kolumny; ++k) wiersz.push_back(tekstKolumny(stmt, k));
    wynik.push_back(std::move(wiersz));
  }
  // On an error during stepping, rows already read are dropped, and columns_ and rows_ stay at 0.
  if (krok != SQLITE_DONE) {
    blad_ = sqlite3_errmsg(handle_);
    if (blad_.empty()) blad_ = "błąd odczytu";
    wynik.clear();
  } else {
    columns_ = kolumny;
    rows_ = int(wynik.size());
  }
  sqlite3_finalize(stmt);
  return wynik;
}

int Database::WstawWiersze(const char* sql, const WynikZapytania& wiersze) {
  blad_.clear();
  if (!handle_) {
    blad_ = "baza danych nie jest otwarta";
    return 0;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(handle_, sql, -1, &stmt, nullptr) != SQLITE_OK || !stmt) {
    blad_ = sqlite3_errmsg(handle_);
    sqlite3_finalize(stmt);
    return 0;
  }
  sqlite3_exec(handle_, "BEGIN", nullptr, nullptr, nullptr);
  int wstawione = 0;
  for (const auto& wiersz : wiersze) {
    // The statement is reset and unbound before each row, so a shorter row leaves no values from
    // the previous one.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    for (std::size_t i = 0; i < wiersz.size(); ++i)
      sqlite3_bind_text(stmt, int(i + 1), wiersz[i].data(), int(wiersz[i].size()), SQLITE_TRANSIENT);
    // A failing row does not stop the others. Only the first error is kept, and the return value
    // counts the rows that were inserted.
    if (sqlite3_step(stmt) == SQLITE_DONE)
      ++wstawione;
    else if (blad_.empty())
      blad_ = sqlite3_errmsg(handle_);
  }
  sqlite3_exec(handle_, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(stmt);
  return wstawione;
}
