/*
 * Tests the debug log's ring buffer, time stamps, text forms and file dump, and the event log's
 * dated lines. For each test LogTest installs a fake clock at 5000 ms and restores the previous
 * clock afterwards, so stamps count from that value. Drain pops every entry, giving text entries
 * as their text and any other entry as '#' followed by its tag. Files go to a temporary folder
 * owned by the fixture.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "net/foundation/Zolvsock.h"
#include "platform/winmsg/Komunikaty.h"
#include "support/FolderRoboczy.h"

namespace {

using namespace zolv;
namespace fs = std::filesystem;
namespace m = platform::winmsg;

// A fake clock and a private folder for the files.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override { Previous = m::SetClock(&Clock); }
  void TearDown() override { m::SetClock(Previous); }
  std::string Read(const std::string& Name) const {
    std::ifstream In(Dir / Name, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
  }
  // The texts of the entries, popped.
  static std::vector<std::string> Drain(TZolvDebugLog& Log) {
    std::vector<std::string> Out;
    TZolvDebugRec Rec;
    std::string_view Data;
    while (Log.PopDebugEntry(Rec, Data))
      Out.push_back(Rec.Tag == ZolvLogTextTag ? std::string(Data) : "#" + std::to_string(Rec.Tag));
    return Out;
  }

  m::FakeClock Clock{5000};
  m::Clock* Previous = nullptr;
  const ::test::FolderTymczasowy Folder;
  const fs::path& Dir = Folder.sciezka();
};

TEST_F(LogTest, EnablingAndDisablingAreRecordedAndADisabledLogRecordsNothing) {
  TZolvDebugLog Log(nullptr);
  EXPECT_EQ(Log.GetFileName(), "debug.log");
  Log.WriteDebugString("before");
  Log.SetEnabled(true);
  Log.WriteDebugString("during");
  Log.SetEnabled(false);
  Log.WriteDebugString("after");
  // Enabling and disabling each leave a tagged entry (#1, #2), and writes outside that window are
  // dropped.
  EXPECT_EQ(Drain(Log), (std::vector<std::string>{"#1", "during", "#2"}));
}

TEST_F(LogTest, TheRingDropsWhatCannotFitAndEvictsTheOldest) {
  TZolvDebugLog Log(nullptr);
  Log.SetBufferSize(100);
  Log.SetEnabled(true);                        // 24 bytes
  Log.WriteDebugString(std::string(10, 'a'));  // 34 bytes
  Log.WriteDebugString(std::string(80, 'x'));  // 104 bytes: never fits
  // After the 24-byte enabling entry and the 34-byte one, 99 - 58 = 41 bytes are expected to be
  // free; the 104-byte entry was dropped without evicting either.
  EXPECT_EQ(Log.BufferFree(), 99u - 58u);
  Log.WriteDebugString(std::string(60, 'b'));  // 84 bytes: both older entries go
  EXPECT_EQ(Drain(Log), (std::vector<std::string>{std::string(60, 'b')}));
}

TEST_F(LogTest, EntriesThatEndAtOrWrapRoundTheRingsEndReadBackWhole) {
  TZolvDebugLog Log(nullptr);
  Log.SetBufferSize(60);
  Log.SetEnabled(true);
  // Draining empties the ring, but the next entry starts at 24, where the popped enabling entry
  // ended.
  Drain(Log);
  Log.WriteDebugString(std::string(12, 'c'));  // 24 + 36 = 60: ends exactly at the end
  EXPECT_EQ(Drain(Log).size(), 1u);
  EXPECT_TRUE(Log.BufferEmpty());
  Log.WriteDebugString("e");  // 25 bytes from offset 0
  EXPECT_EQ(Drain(Log), (std::vector<std::string>{"e"}));
  Log.WriteDebugString(std::string(30, 'd'));  // 54 bytes from offset 25: the data wraps
  EXPECT_EQ(Drain(Log), (std::vector<std::string>{std::string(30, 'd')}));
  // The 'd' entry ended at 25 + 54 - 60 = 19. This 44-byte entry runs to 63 and wraps to end at 3,
  // so the 25-byte 'g' entry finds only 16 free bytes before 19.
  Log.WriteDebugString(std::string(20, 'f'));  // from offset 19: wraps again
  Log.WriteDebugString("g");                   // no room beside it: the older one goes
  EXPECT_EQ(Drain(Log), (std::vector<std::string>{"g"}));
}

TEST_F(LogTest, ATinyRingHoldsNothingAndDoesNotBreak) {
  // Rings of 0, 1 and 24 bytes keep nothing, not even the enabling entry.
  for (std::uint32_t Size : {0u, 1u, 24u}) {
    TZolvDebugLog Log(nullptr);
    Log.SetBufferSize(Size);
    Log.SetEnabled(true);
    Log.WriteDebugString("x");
    EXPECT_TRUE(Log.BufferEmpty()) << Size;
  }
}

TEST_F(LogTest, TimeStampsCountFromTheLogsStart) {
  TZolvDebugLog Log(nullptr);
  struct Case {
    std::uint32_t Ms;
    const char* Text;
  };
  // Each stamp is the clock minus the 5000 the log started at, in seconds with three decimals and
  // four padded integer digits: 50 ms gives 0000.050.
  for (const Case& C : {Case{1234567, "1234.567 : "}, Case{50, "0000.050 : "}, Case{12345678, "1234.5678 : "},
                        Case{0, "0000.000 : "}})
    EXPECT_EQ(Log.TimeStamp(5000 + C.Ms), C.Text);
}

TEST_F(LogTest, TelnetAndUnknownEntriesReadAsText) {
  // The parameter packs the command in its high byte and the option in its low byte, so 253 << 8 |
  // 24 reads as DO terminal type; 1 means received and 2 sent.
  EXPECT_EQ(TZolvDebugLog::TelnetString(312, 1, (253u << 8) | 24), "[312] Telnet DO terminal type received.");
  EXPECT_EQ(TZolvDebugLog::TelnetString(7, 2, (252u << 8) | 99), "[7] Telnet WON'T [99] sent.");
  EXPECT_EQ(TZolvDebugLog::TelnetString(7, 5, (250u << 8) | 1), "[7] Telnet [250] echo [00000005]");
}

// Formatter for a registered log class. Tag 0x80000001 shows as its low byte, 1, with P2 and the
// data after it.
std::string FormatByClass(std::uint32_t Socket, std::uint32_t Tag, std::uint32_t, std::uint32_t P2,
                          std::string_view Data) {
  return "class " + std::to_string(Socket) + " " + std::to_string(Tag & 0xFF) + " " + std::to_string(P2) +
         " " + std::string(Data);
}

TEST_F(LogTest, DumpWritesHeaderOnceAndEveryEntry) {
  TZolvDebugLog Log(nullptr);
  Log.SetFileName((Dir / "debug.log").string());
  Log.SetWriteMode(wmAppend);
  const std::uint32_t Class = ZolvRegisterLogClass(&FormatByClass);
  EXPECT_EQ(ZolvRegisterLogClass(&FormatByClass), Class);

  Log.SetEnabled(true);
  Clock.Advance(1500);
  Log.AddDebugEntry(0, 312, ZolvLogTelnetTag, 1, (253u << 8) | 24);
  Log.AddDebugEntry(Class, 9, 0x80000001u, 0, 3, "abc");
  // Tag 77 has no class, so it is written as an unknown entry: socket, tag in hex (0000004D) and
  // both parameters.
  Log.AddDebugEntry(0, 4, 77, 1, 2);
  Log.DumpLog();
  // In append mode the second dump adds to the file without a second header, as the expected text
  // shows.
  EXPECT_TRUE(Log.BufferEmpty());
  Log.WriteDebugString("second");
  Log.DumpLog();

  const std::string Text = Read("debug.log");
  const std::string Header = TZolvDebugLog::FileHeader();
  EXPECT_EQ(Text.rfind("Quedrin Zolvnet ", 0), 0u);
  EXPECT_NE(Header.find("Negotiated Version : $0202\r\n"), std::string::npos);
  EXPECT_NE(Header.find("\r\n" + std::string(77, '=') + "\r\n\r\n"), std::string::npos);
  EXPECT_EQ(Text, Header +
                      "0000.000 : **** Logging Enabled\r\n\r\n"
                      "0001.500 : [312] Telnet DO terminal type received.\r\n"
                      "0001.500 : class 9 1 3 abc\r\n"
                      "0001.500 : !!!! Unknown log entry : [4][0000004D][00000001][00000002]\r\n\r\n"
                      "0001.500 : second\r\n");

  // Overwrite mode replaces the file. The clock has not moved, so the stamp is still 0001.500.
  Log.SetWriteMode(wmOverwrite);
  Log.WriteDebugString("fresh");
  Log.DumpLog();
  EXPECT_EQ(Read("debug.log"), Header + "0001.500 : fresh\r\n");
}

// An event log whose clock stands still.
class FixedEventLog : public TZolvEventLog {
 public:
  using TZolvEventLog::TZolvEventLog;

 protected:
  TDateTime CurrentTime() const override { return EncodeDate(2024, 1, 31) + EncodeTime(13, 5, 9, 0); }
};

TEST_F(LogTest, EventLinesAreAppendedWhenEnabled) {
  FixedEventLog Log(nullptr);
  Log.SetFileName((Dir / "event.log").string());
  Log.SetDateTimeFormat("yyyy.mm.dd hh:nn:ss");
  // Written while disabled, so no file is created.
  Log.WriteEventString("ignored");
  EXPECT_FALSE(fs::exists(Dir / "event.log"));
  Log.SetEnabled(true);
  Log.WriteEventString("x");
  Log.WriteEventString("Connect: Loc: 127.0.0.1:1 Rem: 127.0.0.1:2");
  EXPECT_EQ(Read("event.log"),
            "2024.01.31 13:05:09 x\r\n2024.01.31 13:05:09 Connect: Loc: 127.0.0.1:1 Rem: 127.0.0.1:2\r\n");
}

TEST(ZolvFormatDateTime, Pictures) {
  const TDateTime T = EncodeDate(2009, 3, 1) + EncodeTime(4, 7, 5, 42);
  struct Case {
    const char* Picture;
    const char* Text;
  };
  for (const Case& C :
       {Case{"yyyy.mm.dd hh:nn:ss", "2009.03.01 04:07:05"}, Case{"yy-m-d h:n:s", "09-3-1 4:7:5"},
        Case{"hh:mm", "04:07"}, Case{"zzz", "042"}, Case{"'mm' dd", "mm 01"}})
    EXPECT_EQ(ZolvFormatDateTime(C.Picture, T), C.Text) << C.Picture;
}

}  // namespace
