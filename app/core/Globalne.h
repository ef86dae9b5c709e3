#pragma once
// The program's state, shared by the main window's pages and the GUI-free units they call: one
// value holding every starting value, so a new main window starts from a fresh one. Code reads
// and writes it under the g_ names below.
#include <memory>
#include <string>

#include "app/core/Database.h"
#include "app/core/Opcje.h"

struct StanProgramu {
  // OS index: 0 XP, 1 2000, 2 Vista, 3 Windows 7, 99 other.
  int WersjaSystemu = 99;

  // Page gates; 1 at start, only ever cleared by the rights step.
  int DostepUslugi = 1;
  int DostepRejestr = 1;
  int DostepHistoria = 1;
  int DostepNarzedzia = 1;

  // The in-memory knowledge base, its version and its age in days.
  std::unique_ptr<Database> BazaDanych;
  int WersjaBazy = 0;
  int WiekBazy = 0;

  // Options (opcje.ini); their defaults are Opcje's.
  Opcje opcje;

  // 1 while a cleaning run deletes files.
  int TrwaCzyszczenie = 0;

  // Report page: 1 once a report text is built; the page that opened it (0 start, 1 tools).
  int RaportGotowy = 0;
  int RaportPowrot = 0;

  // The wizard chosen last (1-4, as narzedzia::RodzajKreatora) and the services page's
  // description source (true: the service's own text).
  int RodzajKreatora = 4;
  bool OryginalnyOpis = false;

  // Hover lighting: the button lit last and the one lit before it; 0 is none.
  int OstatniPrzycisk = 0;
  int PoprzedniPrzycisk = 0;

  // Counts of the last scans, read by the start page's alert signs: suspicious processes found
  // by the process scan, and running processes plus installed services the knowledge base
  // does not describe.
  int PodejrzaneProcesy = 0;
  int NieznaneElementy = 0;
};

inline StanProgramu g_Stan;

inline int& g_WersjaSystemu = g_Stan.WersjaSystemu;
inline int& g_DostepUslugi = g_Stan.DostepUslugi;
inline int& g_DostepRejestr = g_Stan.DostepRejestr;
inline int& g_DostepHistoria = g_Stan.DostepHistoria;
inline int& g_DostepNarzedzia = g_Stan.DostepNarzedzia;
inline std::unique_ptr<Database>& g_BazaDanych = g_Stan.BazaDanych;
inline int& g_WersjaBazy = g_Stan.WersjaBazy;
inline int& g_WiekBazy = g_Stan.WiekBazy;
inline int& g_WpisDoHistorii = g_Stan.opcje.wpisDoHistorii;
inline int& g_ZawszePytaj = g_Stan.opcje.zawszePytaj;
inline int& g_Zaawansowane = g_Stan.opcje.zaawansowane;
inline int& g_Wyszukiwarka = g_Stan.opcje.wyszukiwarka;  // 0 Google ... 5 Netsprint
inline std::string& g_PlikSkorki = g_Stan.opcje.skorka;
inline int& g_CzyscTemp = g_Stan.opcje.czyszczenie[0];
inline int& g_CzyscPrefetch = g_Stan.opcje.czyszczenie[1];
inline int& g_CzyscRecent = g_Stan.opcje.czyszczenie[2];
inline int& g_CzyscCookies = g_Stan.opcje.czyszczenie[3];
inline int& g_CzyscHistorieIE = g_Stan.opcje.czyszczenie[4];
inline int& g_CzyscLogs = g_Stan.opcje.czyszczenie[5];
inline int& g_CzyscKosz = g_Stan.opcje.czyszczenie[6];
inline int& g_TrwaCzyszczenie = g_Stan.TrwaCzyszczenie;
inline int& g_RaportGotowy = g_Stan.RaportGotowy;
inline int& g_RaportPowrot = g_Stan.RaportPowrot;
inline int& g_RodzajKreatora = g_Stan.RodzajKreatora;
inline bool& g_OryginalnyOpis = g_Stan.OryginalnyOpis;
inline int& g_OstatniPrzycisk = g_Stan.OstatniPrzycisk;
inline int& g_PoprzedniPrzycisk = g_Stan.PoprzedniPrzycisk;
inline int& g_PodejrzaneProcesy = g_Stan.PodejrzaneProcesy;
inline int& g_NieznaneElementy = g_Stan.NieznaneElementy;
