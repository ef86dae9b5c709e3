#pragma once
// Application state shared by the main window's pages.
#include <memory>

#include "app/shell/Database.h"

class TForm1;
extern TForm1* Form1;

// OS index: 0 XP, 1 2000, 2 Vista, 3 Windows 7, 99 other.
inline int g_WersjaSystemu = 99;

// Page gates; 1 at start, only ever cleared by the rights step.
inline int g_DostepUslugi = 1;
inline int g_DostepRejestr = 1;
inline int g_DostepHistoria = 1;
inline int g_DostepNarzedzia = 1;

// The in-memory knowledge base, its version and its age in days.
inline std::unique_ptr<Database> g_BazaDanych;
inline int g_WersjaBazy = 0;
inline int g_WiekBazy = 0;

// Options (opcje.ini); the defaults are these initial values.
#include <string>
inline int g_WpisDoHistorii = 1;
inline int g_ZawszePytaj = 1;
inline int g_Zaawansowane = 0;
inline int g_Wyszukiwarka = 0;  // 0 Google ... 5 Netsprint
inline std::string g_PlikSkorki = "Standart.ini";
inline int g_CzyscTemp = 1;
inline int g_CzyscPrefetch = 1;
inline int g_CzyscRecent = 1;
inline int g_CzyscCookies = 1;
inline int g_CzyscHistorieIE = 1;
inline int g_CzyscLogs = 1;
inline int g_CzyscKosz = 1;

// 1 while a cleaning run deletes files.
inline int g_TrwaCzyszczenie = 0;

// Report page: 1 once a report text is built; the page that opened it (0 start, 1 tools).
inline int g_RaportGotowy = 0;
inline int g_RaportPowrot = 0;
