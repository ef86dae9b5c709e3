#pragma once
// The nine knowledge-base tables: how the in-memory copy creates them, how many columns
// they carry, and which source file the packer builds each one from. Compiled in the
// includer's execution character set: CP1250 in the program, UTF-8 in the packer.
#include <array>
#include <string_view>

struct TabelaBazy {
  std::string_view nazwa;       // as in "SELECT * FROM '<nazwa>';"
  std::string_view plikZrodla;  // data/kb/<plikZrodla>
  int kolumny;
  std::string_view utworz;  // the CREATE statement
};

inline constexpr std::array<TabelaBazy, 9> kTabeleBazy = {{
    {"Rejestr", "rejestr.tsv", 14,
     "CREATE TABLE Rejestr ('Nazwa' char(50), 'Kategoria' char(50), 'Bezpieczenstwo' char(50), 'HKCU' "
     "char(50), "
     "'HKLM' char(50), 'Klucz' char(100), 'Wartosc' char(50), 'Rodzaj wartości' char(50), 'Rodzaj pola' "
     "char(50), "
     "'Opis' char(1000) , 'Domyslne XP' char(1000), 'Domyslne 2000' char(1000), 'Domyslne Vista' char(1000), "
     " "
     "'Domyslne 7' char(1000));"},
    {"Uslugi", "uslugi.tsv", 9,
     "CREATE TABLE Uslugi ('Nazwa' char(50), 'Kategoria' char(50), 'Bezpieczenstwo' char(50), 'Wartosc' "
     "char(50), "
     "'Opis' char(1000) , 'Domyslne XP' char(1000) , 'Domyslne 2000' char(1000), 'Domyslne Vista' "
     "char(1000), "
     "'Domyslne 7' char(1000));"},
    {"Kreator Zalecane", "kreator_zalecane.tsv", 7,
     "CREATE TABLE 'Kreator Zalecane' ('Nazwa' char(50), 'Kategoria' char[50], 'Wartosc' char(50), 'Domyslne "
     "XP' "
     "char(1000) , 'Domyslne 2000' char(1000), 'Domyslne Vista' char(1000),  'Domyslne 7' char(1000));"},
    {"Kreator z siecia", "kreator_z_siecia.tsv", 7,
     "CREATE TABLE 'Kreator z siecia' ('Nazwa' char(50), 'Kategoria' char[50], 'Wartosc' char(50), 'Domyslne "
     "XP' "
     "char(1000) , 'Domyslne 2000' char(1000), 'Domyslne Vista' char(1000),  'Domyslne 7' char(1000));"},
    {"Kreator bez sieci", "kreator_bez_sieci.tsv", 7,
     "CREATE TABLE 'Kreator bez sieci' ('Nazwa' char(50), 'Kategoria' char[50], 'Wartosc' char(50), "
     "'Domyslne XP' "
     "char(1000) , 'Domyslne 2000' char(1000), 'Domyslne Vista' char(1000),  'Domyslne 7' char(1000));"},
    {"Procesy", "procesy.tsv", 5,
     "CREATE TABLE 'Procesy' ('Nazwa' char(50), 'Sciezka' char(50), 'Bezpieczenstwo' char(50), 'Rozmiar' "
     "char(50), "
     "'Opis' char(1000));"},
    {"Procesy Temp", "procesy_temp.tsv", 1, "CREATE TABLE 'Procesy Temp' ('Nazwa' char(50));"},
    {"Procesy System32", "procesy_system32.tsv", 1, "CREATE TABLE 'Procesy System32' ('Nazwa' char(50));"},
    {"Teksty", "teksty.tsv", 2, "CREATE TABLE 'Teksty' ('Nazwa' char(50), 'Wartosc' char(1000));"},
}};
