/*
 * Tests how a machine is built and booted. On every opening, cpuinfo fills the processor keys and
 * environment variables, which are never written to the hive on disk. utworz lays out the
 * registry, folders and variables for the requested version. A machine.ini with nothing else
 * beside it gets its missing registry, state file and user folders filled in, and an existing
 * machine is never overwritten.
 */
#include "Pomoc.h"
#include "platform/machine/Foldery.h"
#include "platform/machine/Rejestr.h"

using namespace platform::machine;

namespace {

class RozruchTest : public MaszynaTest {};

const char* const kProcesor = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
const char* const kWersja = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

TEST_F(RozruchTest, ProcessorKeysAndVariablesComeFromCpuinfo) {
  Maszyna m = otworz();
  ObiektRejestru r(m);
  r.ustawKorzen(Korzen::HKEY_LOCAL_MACHINE);
  r.otworzKlucz(kProcesor, false);
  EXPECT_EQ(r.czytajTekst("ProcessorNameString"), "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
  // Built from "cpu family", "model" and "stepping" of the first block.
  EXPECT_EQ(r.czytajTekst("Identifier"), "x86 Family 6 Model 158 Stepping 10");
  EXPECT_EQ(r.czytajTekst("VendorIdentifier"), "GenuineIntel");
  // 3191.998 from the first block, rounded to 3192.
  EXPECT_EQ(r.czytajLiczbe("~MHz"), 3192u);

  // PROCESSOR_REVISION is model 158 and stepping 10 written as two hex bytes, 9e and 0a. The
  // lowercase name shows that variable lookup ignores case.
  const std::pair<const char*, const char*> zmienne[] = {
      {"PROCESSOR_ARCHITECTURE", "x86"},
      {"processor_identifier", "x86 Family 6 Model 158 Stepping 10, GenuineIntel"},
      {"PROCESSOR_LEVEL", "6"},
      {"PROCESSOR_REVISION", "9e0a"},
      {"NUMBER_OF_PROCESSORS", "2"},
  };
  for (const auto& [nazwa, wartosc] : zmienne)
    EXPECT_EQ(m.zmienna(nazwa).value_or("<brak>"), wartosc) << nazwa;

  // Volatile: never written to the hive on disk.
  EXPECT_EQ(czytaj(folder() / "registry.reg").find("HARDWARE"), std::string::npos);
}

TEST_F(RozruchTest, MissingCpuinfoStillBoots) {
  // A path that does not exist: the machine still boots with one processor and the processor key.
  cpuinfo_ = katalog_ / "brak";
  Maszyna m = otworz();
  EXPECT_EQ(m.zmienna("NUMBER_OF_PROCESSORS"), "1");
  EXPECT_TRUE(m.rejestr().istnieje(Korzen::HKEY_LOCAL_MACHINE, kProcesor));
}

TEST_F(RozruchTest, TemplateGivesAnXpImageAndVersionsGetTheirOwnNames) {
  struct Przypadek {
    const char* wersja;
    const char* produkt;
    const char* windows;
    const char* temp;
  } przypadki[] = {
      {"5.1", "Microsoft Windows XP", "C:\\WINDOWS",
       "C:\\Documents and Settings\\Administrator\\Local Settings\\Temp"},
      {"5.0", "Microsoft Windows 2000", "C:\\WINNT",
       "C:\\Documents and Settings\\Administrator\\Local Settings\\Temp"},
      {"6.0", "Windows Vista (TM) Ultimate", "C:\\Windows", "C:\\Users\\Administrator\\AppData\\Local\\Temp"},
      {"6.1", "Windows 7 Ultimate", "C:\\Windows", "C:\\Users\\Administrator\\AppData\\Local\\Temp"},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.wersja);
    fs::remove_all(folder());
    Maszyna m = utworz(p.wersja);
    ObiektRejestru r(m);
    r.ustawKorzen(Korzen::HKEY_LOCAL_MACHINE);
    r.otworzKlucz(kWersja, false);
    EXPECT_EQ(r.czytajTekst("ProductName"), p.produkt);
    EXPECT_EQ(r.czytajTekst("CurrentVersion"), p.wersja);
    EXPECT_EQ(r.czytajTekst("PathName"), p.windows);
    EXPECT_EQ(r.czytajTekst("RegisteredOwner"), "Użytkownik");
    EXPECT_EQ(r.czytajBinarne("DigitalProductId").size(), 164u);
    EXPECT_EQ(sciezkaFolderu(m, FolderSpecjalny::Temp), p.temp);
    EXPECT_EQ(m.zmienna("TEMP"), p.temp);
    // Known variables are expanded, and an unknown %NIEZNANA% is left as written.
    EXPECT_EQ(m.rozwinZmienne("%SystemRoot%\\System32\\svchost.exe -k %NIEZNANA%"),
              std::string(p.windows) + "\\System32\\svchost.exe -k %NIEZNANA%");
  }
}

TEST_F(RozruchTest, MachineOfTheOldSkeletonGetsItsMissingParts) {
  // Only machine.ini exists, with a non-administrator user named Jan. The rest is created on
  // opening, including his profile folder.
  zapisz(folder() / "machine.ini", "[Machine]\r\nVersion=5.1\r\nAdministrator=no\r\nUser=Jan\r\n");
  Maszyna m = otworz();
  EXPECT_FALSE(m.administrator());
  EXPECT_EQ(m.uzytkownik(), "Jan");
  EXPECT_TRUE(fs::exists(folder() / "registry.reg"));
  EXPECT_TRUE(fs::exists(folder() / "services.state"));
  EXPECT_TRUE(fs::is_directory(naSciezkeHosta(m, "C:\\Documents and Settings\\Jan\\Cookies")));
  // utworz refuses a folder that already holds a machine.
  EXPECT_THROW(utworz("5.1"), BladMaszyny) << "an existing machine is never overwritten";
}

}  // namespace
