#pragma once
// The knowledge-base counts of the program page.
class Database;

// Rows of the three process tables together.
int PoliczProcesy(Database& baza);
// Registry tweaks.
int PoliczRejestr(Database& baza);
// Distinct service key names (column Wartosc) of table Uslugi.
int PoliczUslugi(Database& baza);
