// The VT100 emulator against libvterm: the same byte streams into both, then the screen
// text, the cursor and the attributes of written cells compared.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <vterm.h>

#include "net/terminal/Zolvterm.h"

using namespace zolv;
using namespace std::literals;

namespace {

constexpr int Rows = 24, Cols = 80;

// How the reference shows the line-drawing set and the UK pound sign.
const std::map<char, std::uint32_t> LineDrawing = {
    {'j', 0x2518}, {'k', 0x2510}, {'l', 0x250C}, {'m', 0x2514}, {'n', 0x253C}, {'q', 0x2500},
    {'t', 0x251C}, {'u', 0x2524}, {'v', 0x2534}, {'w', 0x252C}, {'x', 0x2502}};

// libvterm leaves 0 in a cell never written, which is shown as a space. Codes above 127 become a
// token such as "{2500}".
std::string Cell(std::uint32_t aChar) {
  if (aChar == 0) return " ";
  if (aChar < 128) return std::string(1, char(aChar));
  char Token[16];
  std::snprintf(Token, sizeof Token, "{%04X}", unsigned(aChar));
  return Token;
}

struct TScreen {
  std::vector<std::string> Text;   // one string per row, a cell per character or {XXXX}
  std::vector<std::string> Attrs;  // per non-blank cell: "b", "u", "k", "r" or "."
  int Row = 0, Col = 0;            // 1-based

  // Only rows with text are listed, each with its attribute codes, followed by the cursor, so a
  // failure prints a short, readable difference.
  std::string Dump() const {
    std::string S;
    for (int R = 0; R < Rows; ++R)
      if (Text[std::size_t(R)].find_first_not_of(' ') != std::string::npos)
        S += std::to_string(R + 1) + ": " + Text[std::size_t(R)] + " | " + Attrs[std::size_t(R)] + "\n";
    return S + "cursor " + std::to_string(Row) + "," + std::to_string(Col) + "\n";
  }
};

// Bold and reverse together give "br"; no attribute gives ".".
std::string AttrCode(bool aBold, bool aUnder, bool aBlink, bool aReverse) {
  std::string S = std::string(aBold ? "b" : "") + (aUnder ? "u" : "") + (aBlink ? "k" : "") + (aReverse ? "r" : "");
  return S.empty() ? "." : S;
}

TScreen Reference(std::string_view aStream) {
  VTerm* Vt = vterm_new(Rows, Cols);
  // With UTF-8 off each byte is one character, as in the emulator.
  vterm_set_utf8(Vt, 0);
  VTermScreen* Screen = vterm_obtain_screen(Vt);
  // A hard reset gives the power-up state.
  vterm_screen_reset(Screen, 1);
  vterm_input_write(Vt, aStream.data(), aStream.size());
  TScreen S;
  for (int R = 0; R < Rows; ++R) {
    std::string Text, Attrs;
    for (int C = 0; C < Cols; ++C) {
      VTermScreenCell Cell_{};
      vterm_screen_get_cell(Screen, VTermPos{R, C}, &Cell_);
      Text += Cell(Cell_.chars[0]);
      // Attributes are listed only for visible characters, so blanks and spaces, written or
      // erased, are not compared for rendition.
      if (Cell_.chars[0] > 32)
        Attrs += AttrCode(Cell_.attrs.bold, Cell_.attrs.underline, Cell_.attrs.blink, Cell_.attrs.reverse);
    }
    S.Text.push_back(Text);
    S.Attrs.push_back(Attrs);
  }
  VTermPos Pos;
  vterm_state_get_cursorpos(vterm_obtain_state(Vt), &Pos);
  S.Row = Pos.row + 1, S.Col = Pos.col + 1;
  vterm_free(Vt);
  return S;
}

// The emulator's rows and cursor count from 1, matching the 1-based Row and Col that the reference
// is converted to.
TScreen Ours(std::string_view aStream) {
  TZolvVT100Emulator Emu;
  Emu.ProcessBlock(aStream);
  const TZolvTerminalBuffer& B = *Emu.GetBuffer();
  TScreen S;
  for (int R = 1; R <= Rows; ++R) {
    const auto* Chars = static_cast<const std::uint8_t*>(B.GetLineCharPtr(R));
    const std::uint8_t* Sets = B.GetLineCharSetPtr(R);
    const std::uint8_t* Attrs = B.GetLineAttrPtr(R);
    std::string Text, AttrText;
    for (int C = 0; C < Cols; ++C) {
      std::uint32_t Ch = Chars[C];
      // Set 2 is the line-drawing set and set 1 the UK set. Their characters become what the
      // reference shows (LineDrawing, or the pound 0xA3), so only the choice of set is compared.
      // Line-drawing characters outside the table stay as they are.
      if (Sets[C] == 2 && LineDrawing.count(char(Ch))) Ch = LineDrawing.at(char(Ch));
      if (Sets[C] == 1 && Ch == '#') Ch = 0xA3;
      Text += Cell(Ch);
      if (Ch > 32)
        AttrText += AttrCode(Attrs[C] & tcaBold, Attrs[C] & tcaUnderline, Attrs[C] & tcaBlink, Attrs[C] & tcaReverse);
    }
    S.Text.push_back(Text);
    S.Attrs.push_back(AttrText);
  }
  S.Row = B.tbGetAbsRow(), S.Col = B.tbGetAbsCol();
  return S;
}

// Each line is the prefix, its number and CR LF; 40 lines on 24 rows make the screen scroll.
std::string Lines(int aFrom, int aTo, std::string_view aPrefix) {
  std::string S;
  for (int I = aFrom; I <= aTo; ++I) S += std::string(aPrefix) + std::to_string(I) + "\r\n";
  return S;
}

// A full screen of distinct rows, then the cursor home.
std::string Filled() {
  std::string S = "\x1b[H";
  for (int R = 1; R <= Rows; ++R) {
    S += "\x1b[" + std::to_string(R) + ";1H";
    // Row R starts with 'A' + R modulo 26 and runs 30 letters, so row 1 reads "BCD…" and row 2
    // "CDE…".
    for (int C = 0; C < 30; ++C) S += char('A' + (R + C) % 26);
  }
  return S + "\x1b[H";
}

struct Stream {
  const char* Name;
  std::string Bytes;
};

}  // namespace

// Each stream goes into a fresh reference and a fresh emulator, and the two dumps are compared
// whole.
TEST(Vt100AgainstLibvterm, SameScreenAndCursor) {
  const Stream Streams[] = {
      {"cursor movement",
       "\x1b[10;10H*\x1b[5A*\x1b[3B*\x1b[20C*\x1b[100D*\x1b[100B*\x1b[100A*\x1b[200C*"
       "\x1b[;5H1\x1b[5;H2\x1b[0;0H3\x1b[99;99H4\x1b[12;40f5\x1b[0A\x1b[0D6\x1b[2B\x1b[C7"},
      {"box by positioning",
       "\x1b[2J\x1b[3;5H+--------+\x1b[4;5H|\x1b[4;14H|\x1b[5;5H+--------+\x1b[4;7Hbox"},
      {"erase in display below", Filled() + "\x1b[10;15H\x1b[J"},
      {"erase in display above", Filled() + "\x1b[10;15H\x1b[1J"},
      {"erase display", Filled() + "\x1b[10;15H\x1b[2Jx"},
      {"erase in line", Filled() + "\x1b[3;10H\x1b[K\x1b[4;10H\x1b[1K\x1b[5;10H\x1b[2K\x1b[6;10H\x1b[0K"},
      {"erase characters", Filled() + "\x1b[3;10H\x1b[5X\x1b[4;78H\x1b[10X\x1b[5;1H\x1b[0X"},
      {"scroll region, line feeds and reverse index",
       Filled() + "\x1b[5;10r\x1b[10;1H\n\n\nnew\x1b[5;1H\x1bM\x1bMtop\x1b[r\x1b[24;1Hend"},
      {"index and next line in a region", Filled() + "\x1b[3;6r\x1b[6;5H\x1b" "Dx\x1b" "Ey\x1b[1;1H\x1b" "Dz"},
      {"cursor below the region", Filled() + "\x1b[3;6r\x1b[20;1H\n\n\n\n\n\nbottom\x1b[2;1H\x1bM\x1bMabove"},
      {"scrolling the whole screen", Lines(1, 40, "line ") + "last"},
      {"insert and delete lines", Filled() + "\x1b[5;1H\x1b[2L\x1b[10;3H\x1b[3M\x1b[24;1H\x1b[L\x1b[1;1H\x1b[M"},
      {"insert and delete lines in a region",
       Filled() + "\x1b[4;12r\x1b[6;1H\x1b[2L\x1b[8;1H\x1b[M\x1b[20;1H\x1b[5L\x1b[2;1H\x1b[3M\x1b[10;1H\x1b[99L"},
      {"insert and delete characters",
       Filled() + "\x1b[2;5H\x1b[3@\x1b[3;5H\x1b[4P\x1b[4;29H\x1b[99@\x1b[5;2H\x1b[99P\x1b[6;80H\x1b[2@X"},
      {"insert mode", Filled() + "\x1b[4h\x1b[2;5Hins\x1b[4l\x1b[3;5Hover\x1b[4h\x1b[4;78Habcd"},
      {"line drawing", "\x1b(0lqqqqk\r\nx    x\r\ntqqwqu\r\nmqqvqj\x1b(B\r\nplain q"},
      {"shift in and out", "\x1b)0a\x0eqxq\x0f" "b\x1b(0j\x0fk\x1b(B\r\nq"},
      {"uk character set", "\x1b(A#1\x1b(B#2"},
      {"graphic rendition", "\x1b[1mB\x1b[4mU\x1b[5mK\x1b[7mR\x1b[0mN\x1b[1;7mX\x1b[22mY\x1b[27mZ\x1b[mW\x1b[4;5mV\x1b[24;25mT"},
      {"wrap at the margin", std::string(100, 'a') + "\x1b[24;1H" + std::string(80, 'b') + "cd" +
                                 "\x1b[10;75H" + std::string(5, 'e') + "\r\nf"},
      {"pending wrap then control", "\x1b[1;75H" + std::string(6, 'w') + "\x08x\x1b[2;75H" + std::string(6, 'y') + "\rz"},
      {"no auto-wrap", "\x1b[?7l\x1b[5;70H" + std::string(30, 'n') + "\x1b[?7h"},
      {"wrap in a region", "\x1b[3;5r\x1b[5;78Habcdefgh\x1b[r"},
      {"tabs", "\tA\tB\x1b[3g\x1b[2;5H\x1bH\x1b[2;20H\x1bH\r\tC\tD\tE\x1b[3;1H\t\t\t\t\t\t\t\t\t\t\tF"},
      {"save and restore cursor", "\x1b[5;5H\x1b[1m\x1b" "7\x1b[10;10H\x1b[mx\x1b" "8y"},
      {"origin mode", "\x1b[5;15r\x1b[?6h\x1b[1;1HA\x1b[99;1HB\x1b[3;3HC\x1b[?6lD"},
      {"screen alignment", "\x1b#8\x1b[12;40Hmid"},
      {"reset", Filled() + "\x1b[5;10r\x1b[?6h\x1b[1mx\x1b" "cafter"},
      {"backspace and carriage return", "abc\x08\x08X\rY\x08\x08Z\r\n\x08q"},
      {"bell, nul and other controls are not printed", "a\x07" "b\x00" "c\x01\x02\x06" "d"s},
      {"cancelled sequence", "a\x1b[3\x18" "5Cb"},
  };
  for (const Stream& S : Streams) {
    const TScreen Want = Reference(S.Bytes), Got = Ours(S.Bytes);
    EXPECT_EQ(Got.Dump(), Want.Dump()) << S.Name;
  }
}
