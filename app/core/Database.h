#pragma once
// The knowledge-base query class: one SQLite connection, one statement at a time, every
// row returned at once as CP1250 texts.
#include <sqlite3.h>

#include <string>
#include <vector>

// Rows, each a list of column texts; SQL NULL is an empty text.
using WynikZapytania = std::vector<std::vector<std::string>>;

// UTF-8 to code page 1250. Every character that code page 1250 has is converted (an em dash
// becomes "-"), one it lacks becomes "?", and a byte that does not start valid UTF-8 is
// taken as CP1250 already and copied. At most 999 input bytes are consumed; a character
// that starts before that limit is converted whole, so no character is ever split.
void Utf8NaCp1250(std::string& cel, const char* zrodlo);

class Database {
 public:
  // What the stored texts are: a file written by the packer holds UTF-8; the in-memory copy
  // is filled with CP1250 texts and must not be decoded a second time.
  enum class Teksty { Utf8, Cp1250 };

  explicit Database(const char* sciezka, Teksty teksty = Teksty::Utf8);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  bool Open(const char* sciezka);
  WynikZapytania Query(const char* sql);
  // The same with `?` placeholders bound, in order, to CP1250 texts.
  WynikZapytania Query(const char* sql, const std::vector<std::string>& parametry);
  // Runs one prepared INSERT (or other statement) per row, binding the row's texts, in one
  // transaction. Returns the number of rows that went in.
  int WstawWiersze(const char* sql, const WynikZapytania& wiersze);
  // Safe to call twice.
  void Close();

  // Rows and columns of the last query; 0 after a failed one.
  int RowCount() const { return rows_; }
  int ColumnCount() const { return columns_; }
  // False when the last query failed (prepare or step); Blad() then says why.
  bool Udane() const { return blad_.empty(); }
  const std::string& Blad() const { return blad_; }
  bool Otwarta() const { return handle_ != nullptr; }
  // For work done inside SQLite itself (the copy of the unpacked base into memory).
  sqlite3* Uchwyt() const { return handle_; }

 private:
  std::string tekstKolumny(sqlite3_stmt* stmt, int kolumna) const;

  sqlite3* handle_ = nullptr;
  int columns_ = 0;
  int rows_ = 0;
  Teksty teksty_;
  std::string blad_;
};
