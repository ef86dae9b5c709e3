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
