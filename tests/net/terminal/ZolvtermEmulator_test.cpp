// The TTY and VT100 emulators: commands, character sets, modes, VT52, keys and host replies.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "net/terminal/Zolvterm.h"

using namespace zolv;
using namespace std::literals;

namespace {

// Stands in for the terminal side: it records the bytes sent, the column count requested, beeps,
// NumLock toggles and the last cursor position. HalfDuplex and Master decide how the emulator
// behaves.
class TRecordingSite : public TZolvTerminalSite {
 public:
  bool tsGetHalfDuplex() const override { return HalfDuplex; }
  bool tsGetIsMasterTerminal() const override { return Master; }
  void tsSend(std::string_view aBytes) override { Sent += aBytes; }
  void tsSetColumns(std::int32_t aColumns) override { Columns = aColumns; }
  void tsBeep() override { ++Beeps; }
  void tsToggleNumLock() override { ++NumLockToggles; }
  void tsCursorMoved(TObject*, std::int32_t aRow, std::int32_t aCol) override { Cursor = {aRow, aCol}; }

  bool HalfDuplex = false, Master = true;
  std::string Sent;
  int Columns = 0, Beeps = 0, NumLockToggles = 0;
  std::pair<int, int> Cursor;
};

std::string Trimmed(const TZolvTerminalBuffer& B, int aRow) {
  std::string S = B.GetLineText(aRow);
  // When the line is all spaces, find_last_not_of returns npos and npos + 1 wraps to 0, so the
  // result is empty.
  return S.substr(0, S.find_last_not_of(' ') + 1);
}

struct Vt100 : testing::Test {
  // Feed and Key clear Sent first, so each returns only the bytes caused by that call.
  Vt100() { Emu.teSetTerminal(&Site); }
  TZolvTerminalBuffer& B() { return *Emu.GetBuffer(); }
  std::string Feed(std::string_view aBytes) {
    Site.Sent.clear();
    Emu.ProcessBlock(aBytes);
    return Site.Sent;
  }
  std::string Key(std::uint16_t aKey, TZolvShiftState aShift = 0) {
    Site.Sent.clear();
    // KeyDown takes the key by reference. LastKey keeps what it left there, which is 0 when the
    // emulator used the key.
    Emu.KeyDown(aKey, aShift);
    LastKey = aKey;
    return Site.Sent;
  }
  std::pair<int, int> Cursor() { return {B().tbGetAbsRow(), B().tbGetAbsCol()}; }

  TRecordingSite Site;
  TZolvVT100Emulator Emu;
  std::uint16_t LastKey = 0;
};

}  // namespace

TEST_F(Vt100, HostReplies) {
  struct Case {
    std::string_view Setup, Input, Reply;
  } Cases[] = {
      {"\x1b[5;10H", "\x1b[6n", "\x1b[5;10R"},
      {"", "\x1b[5n", "\x1b[0n"},
      {"", "\x1b[c\x1bZ", "\x1b[?1;0c\x1b[?1;0c"},
      {"\x1b[?2l", "\x1bZ", "\x1b/Z"},
      {"", "\x05", "Zolvterm"},
      {"", "\x1b[x\x1b[0x\x1b[7x", "\x1b[2;1;1;120;120;1;0x\x1b[2;1;1;120;120;1;0x\x1b[3;1;1;120;120;1;0x"},
      {"", "\x1b[1;2x\x1b[7n", ""},
  };
  for (const Case& C : Cases) {
    // ESC < leaves VT52 mode and ESC c resets, so each case starts from the same state.
    Feed(
        "\x1b<\x1b"
        "c");
    Feed(C.Setup);
    EXPECT_EQ(Feed(C.Input), C.Reply) << testing::PrintToString(std::string(C.Input));
  }
  // When the site is not the master terminal, status reports, device attributes and ENQ all go
  // unanswered.
  Site.Master = false;
  Feed("\x1b<");
  EXPECT_EQ(Feed("\x1b[6n\x1b[c\x05"), "") << "only the master terminal replies";
}

TEST_F(Vt100, CursorCommands) {
  // A count of 0 counts as 1, so the cursor moves from row 5 to row 4.
  Feed("\x1b[5;5H\x1b[0A");
  EXPECT_EQ(Cursor(), std::make_pair(4, 5)) << "a count of 0 moves one row";
  Feed("\x1b[0;0H");
  EXPECT_EQ(Cursor(), std::make_pair(1, 1));
  Feed("\x1b[99;999H");
  EXPECT_EQ(Cursor(), std::make_pair(24, 80));
  // Counts at the int32 maximum still stop at row 1 and column 1.
  Feed("\x1b[2147483647A\x1b[2147483647D");
  EXPECT_EQ(Cursor(), std::make_pair(1, 1)) << "huge counts end at the edge";
  Feed("\x1b[3r");
  EXPECT_EQ(B().tbGetRegionTop(), 3);
  EXPECT_EQ(B().tbGetRegionBottom(), 24);
  EXPECT_EQ(Cursor(), std::make_pair(1, 1)) << "the region homes the cursor";
  // In origin mode, rows are counted from the region top (3). Row 2 is therefore absolute row 4,
  // and row 99 stops at 24.
  Feed("\x1b[?6h");
  EXPECT_EQ(Cursor(), std::make_pair(3, 1)) << "origin mode homes to the region";
  Feed("\x1b[2;4H\x1b[6n");
  EXPECT_EQ(Site.Sent, "\x1b[2;4R") << "reported in region terms";
  Feed("\x1b[99;1H");
  EXPECT_EQ(Cursor(), std::make_pair(24, 1));
  // The unfinished ESC [1 is dropped when the next ESC arrives. ESC [3A from row 1 stays on row 1,
  // and the next two feeds join into one sequence across blocks.
  Feed("\x1b[?6l\x1b[r\x1b[1;1H\x1b[1\x1b[3A");  // an interrupted sequence is dropped
  Feed("\x1b[1");
  Feed("0;5H");
  EXPECT_EQ(Cursor(), std::make_pair(10, 5)) << "a sequence split across blocks";
  Feed(
      "\x1b"
      "7\x1b[1;1H\x1b"
      "8");
  EXPECT_EQ(Cursor(), std::make_pair(10, 5));
  Feed("\x1b[7;8H\x1b[s\x1b[1;1H\x1b[u");
  EXPECT_EQ(Cursor(), std::make_pair(7, 8)) << "CSI s and u save and restore too";
  // Tab goes to the default stop at column 9, where X is written. ESC [3g clears all stops, and
  // ESC H sets one at 10, where Z goes. ESC [0g clears it again, so the last tab runs to column 80
  // for Y.
  Feed("\x1b[4;1H\tX\x1b[3g\x1bH\r\tZ\r\t\x1b[0g\r\tY");
  EXPECT_EQ(B().GetLineText(4), std::string(8, ' ') + "XZ" + std::string(69, ' ') + "Y")
      << "all stops cleared, one set, then cleared";
}

TEST_F(Vt100, CharacterSets) {
  // G0 is switched to graphics and back, G1 is set to graphics, and SO/SI shift between them. The
  // last character uses the UK set 1, so the per-cell sets read 2,0,0,2,0,1.
  Feed(
      "\x1b(0q\x1b(Bq\x1b)0a\x0e"
      "b\x0f"
      "c\x1b(A#");
  const std::uint8_t* Sets = B().GetLineCharSetPtr(1);
  EXPECT_EQ(Trimmed(B(), 1), "qqabc#");
  EXPECT_EQ(std::string(Sets, Sets + 6), "\x02\x00\x00\x02\x00\x01"s);
  Feed("\r\n\xc4\xe0\xb3");
  EXPECT_EQ(Trimmed(B(), 2), "qx") << "0xE0 is dropped";
  EXPECT_EQ(B().GetLineCharSetPtr(2)[0], 2);
  EXPECT_EQ(B().tbGetCharSet(), 1) << "the current set is restored";
  // With upper ASCII displayed, 0xC4 is stored as it is instead of being mapped.
  Emu.SetDisplayUpperASCII(true);
  Feed("\xc4");
  EXPECT_EQ(B().GetLineText(2)[2], '\xc4');
}

TEST_F(Vt100, RenditionAndModes) {
  Feed("\x1b[1;4;5;7;8;31;42mA\x1b[22;24;25;27mB\x1b[mC\x1b[99mD");
  const std::uint8_t* Attrs = B().GetLineAttrPtr(1);
  // SGR 22, 24, 25 and 27 clear bold, underline, blink and reverse, leaving only invisible. A bare
  // m clears everything, and 99 changes nothing.
  EXPECT_EQ(Attrs[0], tcaBold | tcaUnderline | tcaBlink | tcaReverse | tcaInvisible);
  EXPECT_EQ(Attrs[1], tcaInvisible);
  EXPECT_EQ(Attrs[2], 0);
  EXPECT_EQ(B().GetLineForeColorPtr(1)[1], 0x000080u);
  EXPECT_EQ(B().GetLineBackColorPtr(1)[1], 0x008000u);
  EXPECT_EQ(B().GetLineForeColorPtr(1)[2], 0xC0C0C0u);
  EXPECT_EQ(B().GetLineBackColorPtr(1)[3], 0u);

  Feed("\x1b[?1h\x1b[?5h\x1b[?7l\x1b[?8l\x1b[4h\x1b[20h\x1b=\x1b[1;4q");
  EXPECT_TRUE(Emu.GetAppCursorKeys());
  EXPECT_TRUE(Emu.GetRevScreenMode());
  EXPECT_TRUE(Emu.GetRepaintAll());
  EXPECT_FALSE(B().UseAutoWrap);
  EXPECT_FALSE(Emu.GetAutoRepeat());
  EXPECT_TRUE(B().UseInsertMode);
  EXPECT_TRUE(B().UseNewLineMode);
  EXPECT_TRUE(Emu.GetAppKeypad());
  // DECLL 1;4 lights LEDs 1 and 4, which are bits 1 and 8, giving 9.
  EXPECT_EQ(Emu.GetLEDs(), 9);
  Feed("\x1b[?3h");
  // ?3h asks the site for 132 columns. The later ESC c asks for 80 again and clears the line
  // attributes.
  EXPECT_EQ(Site.Columns, 132);
  Feed("\x1b#6");
  EXPECT_EQ(Emu.GetLineAttrs().Get(B().tbGetAbsRow()), ltDblWidth);
  Feed(
      "\x1b"
      "c");
  EXPECT_FALSE(Emu.GetAppCursorKeys() || Emu.GetRevScreenMode() || Emu.GetAppKeypad());
  EXPECT_TRUE(B().UseAutoWrap && Emu.GetAutoRepeat());
  EXPECT_FALSE(B().UseInsertMode || B().UseNewLineMode);
  EXPECT_EQ(Site.Columns, 80);
  EXPECT_EQ(Emu.GetLineAttrs().Get(1), ltNormal);
}

TEST_F(Vt100, AutoWrap) {
  struct Case {
    std::string_view Name, Input;
    int Row;
    std::string Text;
    std::pair<int, int> Cursor;
  } Cases[] = {
      {"below the region on the last row: to column 1 of the same row",
       "\x1b[6;20r\x1b[24;75Habcdefgh",
       24,
       "gh" + std::string(72, ' ') + "abcdef",
       {24, 3}},
      {"below the region above the last row: to the next row", "\x1b[6;20r\x1b[22;79Habc", 23, "c", {23, 2}},
      {"at the region's bottom: the region scrolls", "\x1b[6;20r\x1b[20;80Hyz", 20, "z", {20, 2}},
      {"off and on again: the last column is overwritten, nothing waits",
       "\x1b[?7l\x1b[1;75Habcdefgh\x1b[?7hX",
       1,
       std::string(74, ' ') + "abcdeX",
       {1, 80}},
  };
  for (const Case& C : Cases) {
    Feed(
        "\x1b"
        "c");
    Feed(C.Input);
    EXPECT_EQ(Trimmed(B(), C.Row), C.Text) << C.Name;
    EXPECT_EQ(Cursor(), C.Cursor) << C.Name;
  }
}

TEST_F(Vt100, ScreenAlignmentKeepsTheBlankCharacter) {
  // DECALN fills the screen with 'E' in the current red foreground. EL 2 then clears row 1.
  Feed("\x1b[31m\x1b#8");
  EXPECT_EQ(Trimmed(B(), 1), std::string(80, 'E'));
  EXPECT_EQ(Trimmed(B(), 24), std::string(80, 'E'));
  EXPECT_EQ(B().GetLineForeColorPtr(24)[79], 0x000080u);
  Feed("\x1b[2K");
  EXPECT_EQ(Trimmed(B(), 1), "");
}

TEST_F(Vt100, Vt52Mode) {
  Feed("\x1b[?2l");
  EXPECT_FALSE(Emu.GetAnsiMode());
  Feed(
      "\x1bY%*ab\x1b"
      "A\x1b"
      "D\x1b"
      "D\x1b"
      "B\x1b"
      "C");
  EXPECT_EQ(Cursor(), std::make_pair(6, 12));
  EXPECT_EQ(Trimmed(B(), 6), std::string(10, ' ') + "ab");
  // ESC F selects graphics for the 'q' at column 12, and ESC G returns to the normal set for the
  // 'q' at column 13.
  Feed(
      "\x1b"
      "F"
      "q\x1bG"
      "q");
  EXPECT_EQ(B().GetLineCharSetPtr(6)[11], 2);
  EXPECT_EQ(B().GetLineCharSetPtr(6)[12], 0);
  // This moves to row 6 column 12 and erases to the end of the line, leaving "a" at column 11.
  Feed("\x1bY%+\x1bK");
  EXPECT_EQ(Trimmed(B(), 6), std::string(10, ' ') + "a");
  Feed("\x1bH");
  EXPECT_EQ(Cursor(), std::make_pair(1, 1));
  // After "top" on row 1, reverse index at the top scrolls the screen down, so "top" moves to row
  // 2. ESC J then erases from the cursor down.
  Feed("top\x1bI");
  EXPECT_EQ(Trimmed(B(), 2), "top") << "reverse index at the top scrolls down";
  Feed("\x1bJ");
  EXPECT_EQ(Trimmed(B(), 2), "");
  // The left arrow sends VT52 ESC D, or CSI D once ANSI mode is back.
  EXPECT_EQ(Key(0x25),
            "\x1b"
            "D");
  Feed("\x1b<");
  EXPECT_TRUE(Emu.GetAnsiMode());
  EXPECT_EQ(Key(0x25), "\x1b[D");
}

TEST_F(Vt100, Keys) {
  struct Case {
    std::string_view Setup;
    std::uint16_t Key;
    TZolvShiftState Shift;
    std::string_view Sent;
  } Cases[] = {
      {"", 0x25, 0, "\x1b[D"},
      {"\x1b[?1h", 0x25, 0, "\x1bOD"},
      {"\x1b[?2l", 0x26, 0,
       "\x1b"
       "A"},
      {"", 0x65, 0, "5"},
      {"\x1b=", 0x65, 0, "\x1bOu"},
      {"\x1b[?2l\x1b=", 0x65, 0, "\x1b?u"},
      {"", 0x08, ssShift, "\x08"},
      {"", 0x08, 0, "\x7f"},
      {"", 0x20, ssCtrl, "\x00"sv},
      {"", 0x6E, ssCtrl, ","},
      {"", 0x70, 0, "\x1bOP"},
      {"", 0x2B, 0, "\r"},
      {"\x1b[20h", 0x2B, 0, "\r\n"},
      {"", 0x0D, ssShift, "\n"},
      {"", 0x25 | ZolvAutoRepeatBit, 0, "\x1b[D"},
  };
  for (const Case& C : Cases) {
    Feed(
        "\x1b<\x1b"
        "c");
    Feed(C.Setup);
    EXPECT_EQ(Key(C.Key, C.Shift), C.Sent)
        << testing::PrintToString(std::string(C.Setup)) << " key " << C.Key;
    EXPECT_EQ(LastKey, 0) << "consumed";
  }
  EXPECT_EQ(Key(0x41), "");
  EXPECT_EQ(LastKey, 0x41) << "a key without an entry is left to the caller";
  // With auto-repeat off (?8l), a repeated key is used up but sends nothing.
  Feed("\x1b[?8l");
  EXPECT_EQ(Key(0x25 | ZolvAutoRepeatBit), "");
  EXPECT_EQ(LastKey, 0) << "an auto-repeat is swallowed";
  // NumLock sends PF1 and also asks the site to toggle NumLock.
  EXPECT_EQ(Key(VK_NUMLOCK), "\x1bOP");
  EXPECT_EQ(Site.NumLockToggles, 1);
  char Ch = '\r';
  Feed("\x1b[20h");
  Site.Sent.clear();
  Emu.KeyPress(Ch);
  EXPECT_EQ(Site.Sent, "\r\n");
}

TEST_F(Vt100, HalfDuplexEchoesButNotEscapes) {
  // Each Key call clears Sent, so only the keypad "5" remains in it. Half duplex echoes 'a' and
  // '5' into the buffer, but not the arrow's escape text.
  Site.HalfDuplex = true;
  char Ch = 'a';
  Emu.KeyPress(Ch);
  Key(0x25);
  Key(0x65);
  EXPECT_EQ(Site.Sent, "5");
  EXPECT_EQ(Trimmed(B(), 1), "a5") << "the arrow's escape text is not echoed";
}

TEST_F(Vt100, KeyTextEscapes) {
  TZolvResourceModule Maps;
  TZolvKeyboardMapping Keys;
  // The three entries are stored as a key map resource next to a default character set, and the
  // emulator is built from them. Key 0x41 sends the last entry's text with its escapes applied:
  // \x4Z becomes '?', \q stays as it is, and \x1B and \x41 become ESC and A.
  Keys.Add("\\x41", "VK_A");
  Keys.Add("VK_A", "T");
  Keys.Add("T", "a\\x4Z\\qb\\x1Bc\\x41");
  Maps.AddRCData("ZolvVT100KeyMap", Keys.StoreToBin());
  Maps.AddRCData("ZolvVT100CharSet", TZolvCharSetMapping().StoreToBin());
  TZolvVT100Emulator Own(nullptr, Maps);
  Own.teSetTerminal(&Site);
  Site.HalfDuplex = true;
  Site.Sent.clear();
  std::uint16_t K = 0x41;
  Own.KeyDown(K, 0);
  EXPECT_EQ(Site.Sent,
            "a?\\qb\x1b"
            "cA");
  EXPECT_EQ(Trimmed(*Own.GetBuffer(), 1), "a?\\qb") << "nothing after ESC is echoed";
}

TEST_F(Vt100, HostileStreamsKeepTheCursorOnTheScreen) {
  // The fixed seed makes the stream repeatable: 200 blocks of 1000 bytes drawn from sequence
  // characters. After each block the cursor must stay inside the buffer's rows and columns.
  std::mt19937 Random(7);
  const std::string Alphabet =
      "\x1b[;?0123456789#()HfABCDJKLMPXrhlmnq\r\n\t\x0e\x0f\x08\x0b\x0c"
      "EDMc78=> x\xc4";
  for (int Block = 0; Block < 200; ++Block) {
    std::string Data;
    for (int I = 0; I < 1000; ++I) Data += Alphabet[Random() % Alphabet.size()];
    Feed(Data);
    ASSERT_GE(B().tbGetAbsRow(), 1);
    ASSERT_LE(B().tbGetAbsRow(), B().tbGetRowCount());
    ASSERT_GE(B().tbGetAbsCol(), 1);
    ASSERT_LE(B().tbGetAbsCol(), B().tbGetColCount());
  }
}

// ---- TTY -------------------------------------------------------------------------------

TEST(TtyEmulator, FiveControlsAndTheRestWritten) {
  TRecordingSite Site;
  TZolvTTYEmulator Tty;
  Tty.teSetTerminal(&Site);
  EXPECT_EQ(Tty.GetTelnetTermType(), "dumb");
  // The TTY acts on CR, LF, tab, backspace and BEL. ESC is dropped, leaving "[2J" as text, and FF
  // and NUL are ignored. X at column 9 is overwritten by Y after the backspace, so the cursor ends
  // at column 14.
  Tty.ProcessBlock("ab\r\ncd\tX\x08Y\x07\x1b[2J\x0c\x00z"sv);
  EXPECT_EQ(Trimmed(*Tty.GetBuffer(), 1), "ab");
  EXPECT_EQ(Trimmed(*Tty.GetBuffer(), 2), "cd      Y[2Jz");
  EXPECT_EQ(Site.Beeps, 1);
  EXPECT_EQ(Site.Cursor, std::make_pair(2, 14));
  char Ch = 8;
  // A Backspace key press is sent as DEL.
  Tty.KeyPress(Ch);
  EXPECT_EQ(Site.Sent, "\x7f");
  EXPECT_TRUE(Tty.teGetNeedsUpdate());
  Tty.teClear();
  // teClear pushes all 24 rows into the scrollback, so row 2 becomes row 2 - 24 = -22. teClearAll
  // also wipes the scrollback.
  EXPECT_EQ(Trimmed(*Tty.GetBuffer(), -22), "cd      Y[2Jz") << "cleared into the scrollback";
  Tty.teClearAll();
  EXPECT_EQ(Trimmed(*Tty.GetBuffer(), -22), "");
}

TEST(TtyEmulator, SendingNeedsATerminal) {
  TZolvTTYEmulator Tty;
  char Ch = 'x';
  // Without a site the first press neither sends nor echoes anything. With a half-duplex site, 'x'
  // is both sent and echoed once.
  Tty.KeyPress(Ch);  // no terminal: nothing happens
  TRecordingSite Site;
  Site.HalfDuplex = true;
  Tty.teSetTerminal(&Site);
  Tty.KeyPress(Ch);
  EXPECT_EQ(Site.Sent, "x");
  EXPECT_EQ(Trimmed(*Tty.GetBuffer(), 1), "x");
}
