/*
 * Tests the system-information pages. These cover product-key decoding from a raw blob, the
 * Windows special folders for each version, the Windows and processor fields, the memory labels,
 * the drive list and drive details, and the disk tool command lines. Machine-based tests build a
 * template machine through test::Srodowisko and change its registry before reading it. A string
 * argument of "0", or a machine without administrator rights, leaves the protected fields empty.
 * The pure functions are checked on hand-made inputs.
 */
#include "app/tools/InfoSystemu.h"

#include "Srodowisko.h"
#include "platform/machine/Foldery.h"

namespace {

using namespace narzedzia;
namespace pm = platform::machine;
namespace ph = platform::host;

// Builds a zero-filled byte string of the given length, 164 by default, with the listed bytes set;
// every index must be below the length.
std::string blob(std::initializer_list<std::pair<std::size_t, unsigned char>> bajty,
                 std::size_t dlugosc = 164) {
  std::string b(dlugosc, '\0');
  for (const auto& [i, v] : bajty) b[i] = char(v);
  return b;
}

TEST(KluczProduktu, DekodowanieBazy24) {
  // Bytes 52-66 little-endian; digits of "BCDFGHJKMPQRTVWXY2346789", worked by hand:
  // 25 = 1*24 + 1, 576 = 0x240 = 1*24^2, 0x18 + 0x1800 = 6168 = 10*576 + 17*24 + 0.
  const struct {
    std::string dane;
    std::optional<std::string> klucz;
  } przypadki[] = {
      {blob({}), "BBBBB-BBBBB-BBBBB-BBBBB-BBBBB"},
      {blob({{52, 1}}), "BBBBB-BBBBB-BBBBB-BBBBB-BBBBC"},
      {blob({{52, 23}}), "BBBBB-BBBBB-BBBBB-BBBBB-BBBB9"},
      {blob({{52, 25}}), "BBBBB-BBBBB-BBBBB-BBBBB-BBBCC"},
      {blob({{52, 0x40}, {53, 0x02}}), "BBBBB-BBBBB-BBBBB-BBBBB-BBCBB"},
      {blob({{52, 0x18}, {53, 0x18}}), "BBBBB-BBBBB-BBBBB-BBBBB-BBQ2B"},
      {blob({{51, 0xFF}, {67, 0xFF}}), "BBBBB-BBBBB-BBBBB-BBBBB-BBBBB"},  // outside the key
      {blob({}, 66), std::nullopt},
      {blob({}, 67), "BBBBB-BBBBB-BBBBB-BBBBB-BBBBB"},
  };
  // A 66-byte blob gives no key while a 67-byte blob does, so the key bytes must reach index 66.
  for (const auto& p : przypadki) EXPECT_EQ(DekodujKluczProduktu(p.dane), p.klucz);
}

class InfoTest : public test::Srodowisko {};

// For each version the Windows folder differs, the Windows Temp path is that folder plus "\Temp\"
// with a trailing backslash, and the system folder lies under the Windows folder.
TEST_F(InfoTest, FolderySpecjalne) {
  const struct {
    std::string wersja, windows, temp;
  } przypadki[] = {
      {"5.1", "C:\\WINDOWS", "C:\\Documents and Settings\\Administrator\\Local Settings\\Temp"},
      {"5.0", "C:\\WINNT", "C:\\Documents and Settings\\Administrator\\Local Settings\\Temp"},
      {"6.1", "C:\\Windows", "C:\\Users\\Administrator\\AppData\\Local\\Temp"},
  };
  for (const auto& p : przypadki) {
    const auto f = PobierzSciezkiSystemowe(maszyna(p.wersja));
    EXPECT_EQ(f.windows, p.windows);
    EXPECT_EQ(f.windowsTemp, p.windows + "\\Temp\\");
    EXPECT_EQ(f.temp, p.temp);
    EXPECT_EQ(f.programFiles, "C:\\Program Files");
    // Only the Windows folder plus one backslash is compared, so the system folder's own name is
    // not pinned here.
    EXPECT_EQ(f.system.substr(0, p.windows.size() + 1), p.windows + "\\");
  }
}

TEST_F(InfoTest, InformacjeOWindows) {
  auto& mm = maszyna();
  const auto f = PobierzSciezkiSystemowe(mm);
  // Returns eight optional fields; their order is fixed by the expectations below, ending with the
  // product key and the boot mode.
  auto pola = WyswietlInfoWindows(mm, f, "17");
  EXPECT_EQ(pola[0], "Microsoft Windows XP");
  EXPECT_EQ(pola[1], "5.1");
  EXPECT_EQ(pola[2], "76487-OEM-0011903-00102");
  EXPECT_EQ(pola[3], "Użytkownik");
  EXPECT_EQ(pola[4], "C:\\WINDOWS");
  EXPECT_EQ(pola[5], "D:\\I386");
  EXPECT_EQ(pola[6], "MKD2P-7QTBY-FR94W-XVGJ6-3HC8Y");  // the key the template was made from
  EXPECT_EQ(pola[7], "Normalny");

  // Without rights only the boot mode; safe mode is read from its key.
  mm.rejestr().ustaw(pm::Korzen::HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\SafeBoot\\Option",
                     pm::WartoscRejestru::liczba("OptionValue", 2));
  pola = WyswietlInfoWindows(mm, f, "0");
  // With "0" the first seven fields are absent. The boot mode follows the SafeBoot OptionValue,
  // and 2 shows safe mode with networking.
  for (int i = 0; i < 7; ++i) EXPECT_FALSE(pola[std::size_t(i)]) << i;
  EXPECT_EQ(pola[7], "Awaryjny z obsługą sieci");

  // A machine without administrator rights cannot open the key with full access.
  auto& bezPraw = maszyna("5.1", false);
  // Even with "3" the name and key stay absent on this machine, and OdczytajKluczWindows returns
  // nothing.
  pola = WyswietlInfoWindows(bezPraw, f, "3");
  EXPECT_FALSE(pola[0]);
  EXPECT_FALSE(pola[6]);
  EXPECT_EQ(pola[7], "Normalny");
  EXPECT_FALSE(OdczytajKluczWindows(bezPraw));

  // A damaged value leaves the field alone.
  auto& krotki = maszyna();
  // A 20-byte DigitalProductId is too short to decode, so the key field stays empty.
  krotki.rejestr().ustaw(
      pm::Korzen::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
      pm::WartoscRejestru{"DigitalProductId", pm::TypWartosci::REG_BINARY, std::string(20, '\0')});
  EXPECT_FALSE(WyswietlInfoWindows(krotki, f, "1")[6]);
}

// Processor fields come from a fake cpuinfo file handed to the machine, plus the name in the
// registry's CentralProcessor\0 key.
TEST_F(InfoTest, ProcesorZKluczySprzetuIZmiennych) {
  folder.zapisz("cpuinfo",
                "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 58\n"
                "model name\t: Intel(R) Core(TM) i5\nstepping\t: 9\ncpu MHz\t\t: 2394.6\n\nprocessor\t: 1\n"
                "model name\t: inny\n");
  m.emplace(pm::Maszyna::utworz(folder / "mc", {}, folder / "cpuinfo"));
  m->rejestr().ustaw(pm::Korzen::HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                     pm::WartoscRejestru::tekst("ProcessorNameString", "   Intel(R) Core(TM) i5  "));
  auto pola = WyswietlInfoProcesora(*m, "4");
  // Traced from the inputs: the name loses only its leading spaces, 2394.6 MHz rounds to 2395, and
  // "3a09" is model 58 (0x3a) and stepping 9 as two hex digits each. The last "2" counts the two
  // processor entries in cpuinfo.
  const std::vector<std::optional<std::string>> oczekiwane = {"Intel(R) Core(TM) i5  ",
                                                              "x86 Family 6 Model 58 Stepping 9",
                                                              "GenuineIntel",
                                                              "2395 MHz",
                                                              "x86",
                                                              "6",
                                                              "3a09",
                                                              "2"};
  EXPECT_EQ(std::vector(pola.begin(), pola.end()), oczekiwane);

  // With "0" the first four fields are absent, while the processor count in field 7 remains.
  pola = WyswietlInfoProcesora(*m, "0");
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(pola[std::size_t(i)]);
  EXPECT_EQ(pola[7], "2");
}

// Each size becomes a KB label and an MB label by integer division. For example, 3 MiB + 1023
// bytes gives 3072 KB and 3 MB, 2047 bytes gives 1 KB and 0 MB, and 6 GiB, past 32 bits, gives
// 6291456 KB.
TEST(Pamiec, OpisEtykiet) {
  ph::StanPamieci p;
  p.obciazenie = 37;
  p.fizyczna = 6ull << 30;  // past 32 bits
  p.wolnaFizyczna = (3ull << 20) + 1023;
  p.plikWymiany = 2047;
  p.wolnyPlikWymiany = 0;
  p.wirtualna = ph::kPrzestrzenAdresowa;
  p.wolnaWirtualna = 1 << 20;
  const std::array<std::string, 13> oczekiwane = {
      "6291456 KB", "(6144 MB)", "3072 KB",         "(3 MB)",         "37 %",    "1 KB",  "(0 MB)",
      "0 KB",       "(0 MB)",    "137438953468 KB", "(134217727 MB)", "1024 KB", "(1 MB)"};
  EXPECT_EQ(OpisPamieci(p), oczekiwane);
  EXPECT_TRUE(TimerRamTimer());
}

TEST(Dyski, WierszeListy) {
  // Seven drives, C to I, one per drive type; F (index 3) is marked unread.
  std::vector<ph::Dysk> dyski(7);
  const int rodzaje[] = {ph::DRIVE_FIXED,   ph::DRIVE_REMOVABLE, ph::DRIVE_REMOTE,     ph::DRIVE_CDROM,
                         ph::DRIVE_RAMDISK, ph::DRIVE_UNKNOWN,   ph::DRIVE_NO_ROOT_DIR};
  for (std::size_t i = 0; i < dyski.size(); ++i) {
    dyski[i].litera = char('C' + i);
    dyski[i].rodzaj = rodzaje[i];
    dyski[i].odczytany = i != 3;
    dyski[i].etykieta = i == 0 ? "SYSTEM" : "";
  }
  const auto w = WyswietlDyski(dyski);
  // Only five rows come back because the unknown and no-root drives (H and I) are left out. The
  // unread optical drive shows an empty label instead of brackets.
  ASSERT_EQ(w.size(), 5u);
  const std::vector<std::vector<std::string>> oczekiwane = {{"C:", "[SYSTEM]", "Dysk twardy"},
                                                            {"D:", "[]", "Dysk wymienny"},
                                                            {"E:", "[]", "Dysk sieciowy"},
                                                            {"F:", "", "Napęd optyczny"},
                                                            {"G:", "[]", "RAM dysk"}};
  for (std::size_t i = 0; i < w.size(); ++i)
    EXPECT_EQ((std::vector<std::string>{w[i].dysk, w[i].etykieta, w[i].rodzaj}), oczekiwane[i]);
}

// C: is the system drive because the machine's Windows path is on C:.
TEST_F(InfoTest, SzczegolyDysku) {
  auto& mm = maszyna();  // PathName "C:\WINDOWS": C: is the system drive
  constexpr std::uint64_t MB = 1 << 20;
  const struct {
    char litera;
    int rodzaj;
    bool odczytany;
    std::uint64_t rozmiar, wolne, zajete;
    std::string uwagi;
  } przypadki[] = {
      {'D', ph::DRIVE_FIXED, true, 1000 * MB, 100 * MB, 900 * MB, "Uwagi:"},  // exactly 90.0 percent
      {'D', ph::DRIVE_FIXED, true, 1000 * MB, 99 * MB, 901 * MB,
       "Uwagi: Na dysku znajduje się mało wolnego miejsca."},
      {'C', ph::DRIVE_FIXED, true, 1000 * MB, 500 * MB, 500 * MB, "Uwagi: Dysk systemowy"},
      {'C', ph::DRIVE_FIXED, true, 1000 * MB, 95 * MB, 905 * MB,
       "Uwagi: Dysk systemowy. Na dysku znajduje się mało wolnego miejsca."},
      {'E', ph::DRIVE_CDROM, false, 0, 0, 0, "Uwagi: Napęd optyczny jest pusty."},
      {'F', ph::DRIVE_REMOTE, true, 100 * MB, 1 * MB, 99 * MB, "Uwagi:"},  // only fixed drives run low
      // Root's reserve is neither used nor free, as df shows it: 100 used of 500 is 20 percent.
      {'D', ph::DRIVE_FIXED, true, 1000 * MB, 400 * MB, 100 * MB, "Uwagi:"},
      {'D', ph::DRIVE_FIXED, true, 1000 * MB, 40 * MB, 460 * MB,
       "Uwagi: Na dysku znajduje się mało wolnego miejsca."},
  };
  // Low space is flagged only for fixed drives, and only when used space is over 90 percent of
  // used plus free. So 900 of 1000 is exactly 90 and not flagged, 901 and 905 are flagged, and
  // with a reserve 460 of 500 is 92 percent and flagged.
  for (const auto& p : przypadki) {
    ph::Dysk d;
    d.litera = p.litera;
    d.rodzaj = p.rodzaj;
    d.odczytany = p.odczytany;
    d.rozmiar = p.rozmiar;
    d.wolne = p.wolne;
    d.zajete = p.zajete;
    d.systemPlikow = "ext4";
    const auto s = StringGrid4Click(mm, d);
    EXPECT_EQ(s.uwagi, p.uwagi) << p.litera << " " << p.wolne;
    EXPECT_EQ(s.pojemnosc, std::to_string(p.rozmiar / MB) + " MB");
    EXPECT_EQ(s.zajete, std::to_string(p.zajete / MB) + " MB");
    EXPECT_EQ(s.wolne, std::to_string(p.wolne / MB) + " MB");
    // The gauge shows the used share of what is used or free.
    if (p.wolne + p.zajete > 0) {
      // Cross-multiplying checks position/max against used/(used+free) without fixing the scale,
      // so 9 of 10 passes as well as 900 of 1000.
      EXPECT_EQ(std::uint64_t(s.skalaPozycja) * ((p.wolne + p.zajete) / MB),
                std::uint64_t(s.skalaMaks) * (p.zajete / MB));
    }
    EXPECT_EQ(s.systemPlikow, p.odczytany ? "ext4" : "");
  }

  // With 6 TiB used of 8, the position must be exactly three quarters of a positive maximum that
  // fits an int.
  ph::Dysk olbrzym;  // 8 TiB: the gauge keeps its share within an int
  olbrzym.rozmiar = 8ull << 40;
  olbrzym.wolne = 2ull << 40;
  olbrzym.zajete = 6ull << 40;
  olbrzym.odczytany = true;
  const auto s = StringGrid4Click(mm, olbrzym);
  EXPECT_EQ(s.rodzaj, "Dysk lokalny");
  EXPECT_EQ(s.etykieta, "[]");
  EXPECT_GT(s.skalaMaks, 0);
  EXPECT_EQ(std::int64_t(s.skalaPozycja) * 4, std::int64_t(s.skalaMaks) * 3);

  ph::Dysk nieznany;
  nieznany.rodzaj = ph::DRIVE_UNKNOWN;
  // An unknown drive type gives no type text.
  EXPECT_FALSE(StringGrid4Click(mm, nieznany).rodzaj);
  // The machine's own drive list starts with C:, and DyskWiersza finds that row.
  EXPECT_EQ(WyswietlDyski(mm).front().dysk, "C:");
  EXPECT_TRUE(DyskWiersza(mm, "C:"));
}

// Defrag takes "/v" for versions 0 and 1 and "-v" for 2 and above, tested up to 99; chkdsk always
// gets /F.
TEST(Dyski, NarzedziaDyskowe) {
  const struct {
    NarzedzieDysku n;
    std::string wiersz;
  } przypadki[] = {
      {DyskDefragmentator('C', 0), "defrag.exe C: /v"}, {DyskDefragmentator('D', 1), "defrag.exe D: /v"},
      {DyskDefragmentator('C', 2), "defrag.exe C: -v"}, {DyskDefragmentator('E', 99), "defrag.exe E: -v"},
      {DyskCheckDisk('C'), "chkdsk.exe C: /F"},         {DyskMenadzerDyskow(), "diskmgmt.msc"},
  };
  for (const auto& p : przypadki) EXPECT_EQ(p.n.wierszPolecenia(), p.wiersz);
  // The confirmation message must quote the full command line.
  EXPECT_NE(KomunikatNarzedziaDysku(DyskCheckDisk('C')).find("\"chkdsk.exe C: /F\""), std::string::npos);
}

}  // namespace
