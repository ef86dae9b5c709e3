/*
 * Counts rows of the knowledge-base tables for the program page, each by running a query and then
 * reading the row count that query left behind.
 */
#include "app/core/Statystyki.h"

#include "app/core/Database.h"

int PoliczProcesy(Database& baza) {
  int suma = 0;
  for (const char* sql :
       {"SELECT * FROM 'Procesy'", "SELECT * FROM 'Procesy System32'", "SELECT * FROM 'Procesy Temp'"}) {
    baza.Query(sql);
    suma += baza.RowCount();
  }
  return suma;
}

int PoliczRejestr(Database& baza) {
  baza.Query("SELECT * FROM 'Rejestr'");
  return baza.RowCount();
}

int PoliczUslugi(Database& baza) {
  const auto wiersze = baza.Query("SELECT * FROM 'Uslugi' ORDER BY Wartosc;");
  int n = baza.RowCount();
  // Sorted by Wartosc, equal names sit next to each other, so each row whose fourth column matches
  // the row before it takes one off the count: A, A, B gives 3 - 1 = 2.
  for (std::size_t i = 1; i < wiersze.size(); ++i)
    if (wiersze[i].size() > 3 && wiersze[i - 1].size() > 3 && wiersze[i][3] == wiersze[i - 1][3]) --n;
  return n;
}
