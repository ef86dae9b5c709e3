// The VT100 emulator against libvterm: the same byte streams into both, then every cell
// (character, attributes, colours), every line attribute and the cursor compared. Hand-made
// streams first, then seeded random streams of valid VT100 sequences.
#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/terminal/Zolvterm.h"

using namespace zolv;
using namespace std::literals;

namespace {

// The screen is 24 by 80 on both sides; the reference is created with the same size.
constexpr int Rows = 24, Cols = 80;

// Indexed by the SGR colour number, so ESC[31m compares as Palette[1], 0x000080, and ESC[47m as
// Palette[7], 0xC0C0C0, the default text colour.
constexpr TZolvColor Palette[8] = {0x000000, 0x000080, 0x008000, 0x008080,
                                   0x800000, 0x800080, 0x808000, 0xC0C0C0};

// One cell in a form that both screens can be turned into.
struct TCell {
  std::uint32_t Char = ' ';
  std::uint8_t Attrs = 0;  // tcaBold, tcaUnderline, tcaBlink, tcaReverse
  TZolvColor Fore = 0, Back = 0;
  bool Erased = false;  // the reference's own blank (never written since the last erase)
};

// Cells are stored row by row from row 0.
struct TScreen {
  std::vector<TCell> Cells = std::vector<TCell>(Rows * Cols);
  std::vector<int> LineAttrs = std::vector<int>(Rows);  // TZolvVT100LineAttr
  int Row = 0, Col = 0;                                 // 1-based
  // Row and column count from 0 here: At(1, 0) is Cells[80].
  TCell& At(int aRow, int aCol) { return Cells[std::size_t(aRow * Cols + aCol)]; }
  const TCell& At(int aRow, int aCol) const { return Cells[std::size_t(aRow * Cols + aCol)]; }
};

// Only these four attribute bits are compared; any other bit in our buffer's attribute byte is
// masked off.
constexpr std::uint8_t ComparedAttrs = tcaBold | tcaUnderline | tcaBlink | tcaReverse;

// Wraps one libvterm instance, which the unique_ptr frees with vterm_free. Every TReference starts
// as a fresh 24 by 80 terminal in its power-up state.
class TReference {
 public:
  TReference() : FVt(vterm_new(Rows, Cols), vterm_free) {
    // With UTF-8 off each byte is one character, as in our emulator.
    vterm_set_utf8(FVt.get(), 0);
    FScreen = vterm_obtain_screen(FVt.get());
    vterm_screen_reset(FScreen, 1);
  }
  void Write(std::string_view aBytes) { vterm_input_write(FVt.get(), aBytes.data(), aBytes.size()); }

  TScreen Screen() const {
    TScreen S;
    for (int R = 0; R < Rows; ++R) {
      for (int C = 0; C < Cols; ++C) {
        VTermScreenCell V{};
        vterm_screen_get_cell(FScreen, VTermPos{R, C}, &V);
        TCell& Cell = S.At(R, C);
        // A zero character marks a cell never written since the last erase. It is shown as a space
        // so the characters compare, and it is flagged so Differences can skip its attributes.
        Cell.Erased = V.chars[0] == 0;
        Cell.Char = Cell.Erased ? ' ' : V.chars[0];
        Cell.Attrs = std::uint8_t((V.attrs.bold ? tcaBold : 0) | (V.attrs.underline ? tcaUnderline : 0) |
                                  (V.attrs.blink ? tcaBlink : 0) | (V.attrs.reverse ? tcaReverse : 0));
        Cell.Fore = Colour(V.fg, true);
        Cell.Back = Colour(V.bg, false);
      }
      const VTermLineInfo* Info = vterm_state_get_lineinfo(vterm_obtain_state(FVt.get()), R);
      // libvterm's doubleheight values 1 and 2 are the top and bottom halves of a double-height
      // row; doublewidth alone marks a wide row.
      S.LineAttrs[std::size_t(R)] = Info->doubleheight == 1   ? ltDblHeightTop
                                    : Info->doubleheight == 2 ? ltDblHeightBottom
                                    : Info->doublewidth       ? ltDblWidth
                                                              : ltNormal;
    }
    VTermPos Pos;
    vterm_state_get_cursorpos(vterm_obtain_state(FVt.get()), &Pos);
    // The reference counts the cursor from 0; adding 1 matches our 1-based row and column.
    S.Row = Pos.row + 1, S.Col = Pos.col + 1;
    return S;
  }

 private:
  static TZolvColor Colour(const VTermColor& aColour, bool aFore) {
    // Default colours become the values our buffer starts with: light grey text on black.
    if (aFore && VTERM_COLOR_IS_DEFAULT_FG(&aColour)) return 0xC0C0C0;
    if (!aFore && VTERM_COLOR_IS_DEFAULT_BG(&aColour)) return 0;
    if (VTERM_COLOR_IS_INDEXED(&aColour) && aColour.indexed.idx < 8) return Palette[aColour.indexed.idx];
    return 0xFFFFFFFF;  // nothing our streams select
  }

  std::unique_ptr<VTerm, void (*)(VTerm*)> FVt;
  VTermScreen* FScreen;
};

// How the reference shows a character of the UK set (1) and the line-drawing set (2): learnt
// from the reference itself, so only the choice of set and character is compared.
std::uint32_t Shown(std::uint8_t aSet, std::uint8_t aChar) {
  // Built on first use only. Set 0 maps each code to itself, and sets 1 and 2 are learnt by
  // writing 0x20 to 0x7E after designating the set on a throwaway reference.
  static const auto Table = [] {
    std::vector<std::array<std::uint32_t, 256>> T(3);
    for (auto& Set : T)
      for (int C = 0; C < 256; ++C) Set[std::size_t(C)] = std::uint32_t(C);
    for (const auto& [Set, Designation] : {std::pair{1, "\x1b(A"}, std::pair{2, "\x1b(0"}}) {
      TReference Ref;
      std::string Line = Designation;
      for (int C = 0x20; C < 0x7F; ++C) Line += char(C);
      Ref.Write(Line);
      const TScreen S = Ref.Screen();
      for (int C = 0x20; C < 0x7F; ++C)
        T[std::size_t(Set)][std::size_t(C)] = S.At((C - 0x20) / Cols, (C - 0x20) % Cols).Char;
    }
    return T;
  }();
  // Any other set number passes the character through unchanged.
  return aSet < Table.size() ? Table[aSet][aChar] : aChar;
}

TScreen Ours(TZolvVT100Emulator& aEmu) {
  TZolvTerminalBuffer& B = *aEmu.GetBuffer();
  TScreen S;
  for (int R = 0; R < Rows; ++R) {
    const auto* Chars = static_cast<const std::uint8_t*>(B.GetLineCharPtr(R + 1));
    const std::uint8_t* Sets = B.GetLineCharSetPtr(R + 1);
    const std::uint8_t* Attrs = B.GetLineAttrPtr(R + 1);
    const TZolvColor* Fore = B.GetLineForeColorPtr(R + 1);
    const TZolvColor* Back = B.GetLineBackColorPtr(R + 1);
    for (int C = 0; C < Cols; ++C) {
      TCell& Cell = S.At(R, C);
      // Our cell keeps the character and its set apart; Shown turns the pair into what the
      // reference would display.
      Cell.Char = Shown(Sets[C], Chars[C]);
      Cell.Attrs = Attrs[C] & ComparedAttrs;
      Cell.Fore = Fore[C], Cell.Back = Back[C];
    }
    // The line attribute comes from the emulator, not from the buffer.
    S.LineAttrs[std::size_t(R)] = aEmu.GetLineAttrs().Get(R + 1);
  }
  S.Row = B.tbGetAbsRow(), S.Col = B.tbGetAbsCol();
  return S;
}

// Makes a byte stream fit to print in a failure message: ESC becomes "\e", and other controls and
// bytes past 126 become "\x" with two hex digits, so CR prints as "\x0D".
std::string Printable(std::string_view aBytes) {
  std::string S;
  for (unsigned char C : aBytes) {
    if (C == 27)
      S += "\\e";
    else if (C < 32 || C > 126) {
      char Hex[8];
      std::snprintf(Hex, sizeof Hex, "\\x%02X", C);
      S += Hex;
    } else
      S += char(C);
  }
  return S;
}

// The differences between two screens, empty when they agree. Attributes of the reference's
// erased cells are not compared: there erasing keeps only the colours of the rendition,
// while our erased cells take the whole current rendition.
std::string Differences(const TScreen& aOurs, const TScreen& aRef) {
  std::string S;
  // At most six differing cells are listed, so a screen that parted early does not flood the
  // output; line attribute and cursor differences are listed regardless.
  int Shown_ = 0;
  for (int R = 0; R < Rows; ++R) {
    if (aOurs.LineAttrs[std::size_t(R)] != aRef.LineAttrs[std::size_t(R)])
      S += "row " + std::to_string(R + 1) + " line attribute " +
           std::to_string(aOurs.LineAttrs[std::size_t(R)]) + ", reference " +
           std::to_string(aRef.LineAttrs[std::size_t(R)]) + "\n";
    for (int C = 0; C < Cols && Shown_ < 6; ++C) {
      const TCell &O = aOurs.At(R, C), &V = aRef.At(R, C);
      // A cell agrees when its character and both colours match, and also its compared attributes
      // unless the reference cell is erased.
      if (O.Char == V.Char && O.Fore == V.Fore && O.Back == V.Back && (V.Erased || O.Attrs == V.Attrs))
        continue;
      char Line[160];
      // snprintf cuts any line longer than the 160-byte buffer.
      std::snprintf(
          Line, sizeof Line,
          "cell %d,%d: U+%04X attrs %02X fg %06X bg %06X, reference U+%04X%s attrs %02X fg %06X bg %06X\n",
          R + 1, C + 1, unsigned(O.Char), O.Attrs, O.Fore, O.Back, unsigned(V.Char),
          V.Erased ? " (erased)" : "", V.Attrs, V.Fore, V.Back);
      S += Line;
      ++Shown_;
    }
  }
  if (aOurs.Row != aRef.Row || aOurs.Col != aRef.Col)
    S += "cursor " + std::to_string(aOurs.Row) + "," + std::to_string(aOurs.Col) + ", reference " +
         std::to_string(aRef.Row) + "," + std::to_string(aRef.Col) + "\n";
  return S;
}

std::string Lines(int aFrom, int aTo, std::string_view aPrefix) {
  std::string S;
  // Each line is the prefix, its number and CR LF, so 40 lines scroll a 24-row screen.
  for (int I = aFrom; I <= aTo; ++I) S += std::string(aPrefix) + std::to_string(I) + "\r\n";
  return S;
}

// A full screen of distinct rows, then the cursor home.
std::string Filled() {
  std::string S = "\x1b[H";
  for (int R = 1; R <= Rows; ++R) {
    S += "\x1b[" + std::to_string(R) + ";1H";
    // Row R starts with 'A' + R modulo 26 and runs 30 letters, so neighbouring rows never match.
    for (int C = 0; C < 30; ++C) S += char('A' + (R + C) % 26);
  }
  return S + "\x1b[H";
}

struct Stream {
  const char* Name;
  std::string Bytes;
};

}  // namespace

TEST(Vt100AgainstLibvterm, SameScreenAndCursor) {
  // The hand-made streams, each run on its own fresh pair below.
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
      {"index and next line in a region", Filled() + "\x1b[3;6r\x1b[6;5H\x1b"
                                                     "Dx\x1b"
                                                     "Ey\x1b[1;1H\x1b"
                                                     "Dz"},
      {"cursor below the region", Filled() + "\x1b[3;6r\x1b[20;1H\n\n\n\n\n\nbottom\x1b[2;1H\x1bM\x1bMabove"},
      {"scrolling the whole screen", Lines(1, 40, "line ") + "last"},
      {"insert and delete lines",
       Filled() + "\x1b[5;1H\x1b[2L\x1b[10;3H\x1b[3M\x1b[24;1H\x1b[L\x1b[1;1H\x1b[M"},
      {"insert and delete lines in a region",
       Filled() +
           "\x1b[4;12r\x1b[6;1H\x1b[2L\x1b[8;1H\x1b[M\x1b[20;1H\x1b[5L\x1b[2;1H\x1b[3M\x1b[10;1H\x1b[99L"},
      {"insert and delete characters",
       Filled() + "\x1b[2;5H\x1b[3@\x1b[3;5H\x1b[4P\x1b[4;29H\x1b[99@\x1b[5;2H\x1b[99P\x1b[6;80H\x1b[2@X"},
      {"insert mode", Filled() + "\x1b[4h\x1b[2;5Hins\x1b[4l\x1b[3;5Hover\x1b[4h\x1b[4;78Habcd"},
      {"line drawing", "\x1b(0lqqqqk\r\nx    x\r\ntqqwqu\r\nmqqvqj\x1b(B\r\nplain q"},
      {"shift in and out",
       "\x1b)0a\x0eqxq\x0f"
       "b\x1b(0j\x0fk\x1b(B\r\nq"},
      {"uk character set", "\x1b(A#1\x1b(B#2"},
      {"graphic rendition",
       "\x1b[1mB\x1b[4mU\x1b[5mK\x1b[7mR\x1b[0mN\x1b[1;7mX\x1b[22mY\x1b[27mZ\x1b[mW\x1b[4;5mV\x1b[24;25mT"},
      {"colours and erasing in colour",
       "\x1b[31;42mab\x1b[34m\x1b[K\x1b[2;1H\x1b[45mc\x1b[0md\x1b[33;40m\x1b[3;5H\x1b[1K"},
      {"wrap at the margin", std::string(100, 'a') + "\x1b[24;1H" + std::string(80, 'b') + "cd" +
                                 "\x1b[10;75H" + std::string(5, 'e') + "\r\nf"},
      {"pending wrap then control",
       "\x1b[1;75H" + std::string(6, 'w') + "\x08x\x1b[2;75H" + std::string(6, 'y') + "\rz"},
      {"no auto-wrap", "\x1b[?7l\x1b[5;70H" + std::string(30, 'n') + "\x1b[?7h"},
      {"no pending wrap without auto-wrap", "\x1b[?7l\x1b[6;75Habcdefgh\x1b[?7hX"},
      {"wrap in a region", "\x1b[3;5r\x1b[5;78Habcdefgh\x1b[r"},
      {"wrap below the region", "\x1b[6;20r\x1b[24;75Habcdefgh\x1b[22;78Hijklm"},
      {"tabs", "\tA\tB\x1b[3g\x1b[2;5H\x1bH\x1b[2;20H\x1bH\r\tC\tD\tE\x1b[3;1H\t\t\t\t\t\t\t\t\t\t\tF"},
      {"save and restore cursor",
       "\x1b[5;5H\x1b[1m\x1b"
       "7\x1b[10;10H\x1b[mx\x1b"
       "8y"},
      {"origin mode", "\x1b[5;15r\x1b[?6h\x1b[1;1HA\x1b[99;1HB\x1b[3;3HC\x1b[?6lD"},
      {"screen alignment", "\x1b#8\x1b[12;40Hmid"},
      {"line attributes", "\x1b[3;1H\x1b#3top\n\r\x1b#4bottom\n\r\x1b#6wide\n\r\x1b#5narrow\x1b[24;1H\n\n"},
      {"reset", Filled() + "\x1b[5;10r\x1b[?6h\x1b[1mx\x1b"
                           "cafter"},
      {"backspace and carriage return", "abc\x08\x08X\rY\x08\x08Z\r\n\x08q"},
      {"bell, nul and other controls are not printed",
       "a\x07"
       "b\x00"
       "c\x01\x02\x06"
       "d"s},
      {"cancelled sequence",
       "a\x1b[3\x18"
       "5Cb"},
  };
  for (const Stream& S : Streams) {
    // Each stream gets its own reference and emulator, so nothing carries over between streams.
    TReference Ref;
    Ref.Write(S.Bytes);
    TZolvVT100Emulator Emu;
    Emu.ProcessBlock(S.Bytes);
    // Differences is empty on agreement, so the stream's name is printed only next to a listing of
    // what differs.
    EXPECT_EQ(Differences(Ours(Emu), Ref.Screen()), "") << S.Name;
  }
}

// ---- Random streams --------------------------------------------------------------------

namespace {

// The state a known difference looks at before an item goes in (and after it, for the
// reference's translation).
struct TState {
  int Row, Col;     // absolute, 1-based
  int Top, Bottom;  // the region in screen rows (the whole screen without one)
  bool PendingWrap;
  bool Saved, SetsChangedSinceSave;  // ESC 7 seen; designations, SO or SI since
};

// Reads the cursor, the region and the pending wrap from our buffer; Saved and SetsChanged come
// from the bookkeeping in RandomStreams.
TState StateOf(TZolvVT100Emulator& aEmu, bool aSaved, bool aSetsChanged) {
  const TZolvTerminalBuffer& B = *aEmu.GetBuffer();
  return {B.tbGetAbsRow(),      B.tbGetAbsCol(), B.tbGetRegionTop(), B.tbGetRegionBottom(),
          B.tbGetPendingWrap(), aSaved,          aSetsChanged};
}

// An item's kind lets a known difference match on what the item is without parsing its bytes.
enum TKind {
  kText,
  kControl,
  kCursorMove,
  kPosition,
  kRegion,
  kRendition,
  kEscape,
  kDesignate,
  kMode,
  kTabClear,
  kErase,
  kLineAttr
};

struct TItem {
  TKind Kind;
  std::string Bytes;
  char Final = 0;         // of a CSI or ESC sequence; the character of a control
  std::vector<int> Args;  // the numbers written (-1: left out)
};

// Where libvterm and ours part on purpose, each with its reason (a choice of ours, or
// libvterm straying from the VT100 manual). An item that meets one is either left out of
// the stream, or still given to ours while the reference gets what has the same effect on
// its side (so the rest of the stream is still compared).
struct TKnownDifference {
  const char* Name;
  const char* Why;
  bool (*Meets)(const TState& aBefore, const TItem& aItem);
  std::string (*ForReference)(const TState& aAfter, const TItem& aItem);  // null: left out
};

// The generator never turns on origin mode (its modes are ?7, 4 and 20), so this absolute CUP puts
// the reference's cursor where ours ended: row 7, column 80 gives "\x1b[7;80H".
std::string CursorTo(const TState& aState) {
  return "\x1b[" + std::to_string(aState.Row) + ";" + std::to_string(aState.Col) + "H";
}

// The repeat count of a sequence: ESC[A and ESC[0A both count 1, and ESC[5A counts 5. The DECSTBM
// check also uses it as the top row.
int Count(const TItem& aItem) { return aItem.Args.empty() || aItem.Args[0] <= 0 ? 1 : aItem.Args[0]; }

// Order matters: the loop in RandomStreams keeps the last entry that matches, so a later entry
// decides what the reference receives.
const TKnownDifference KnownDifferences[] = {
    {"CUU/CUD across a margin",
     "libvterm moves on to the screen's edge; the VT100 manual stops the cursor at "
     "the region margin it would cross",
     [](const TState& S, const TItem& I) {
       // With a region of 5 to 10 and the cursor on row 6, ESC[3A meets this entry (6 ≥ 5 and 6 −
       // 3 < 5). The reference then gets a CUP to where ours stopped instead of the move.
       return I.Kind == kCursorMove && ((I.Final == 'A' && S.Row >= S.Top && S.Row - Count(I) < S.Top) ||
                                        (I.Final == 'B' && S.Row <= S.Bottom && S.Row + Count(I) > S.Bottom));
     },
     [](const TState& S, const TItem&) { return CursorTo(S); }},
    {"VT",
     "our parser makes VT a vertical tab (to the next vertical stop, the region's bottom without one); "
     "the VT100 and libvterm take it as a line feed",
     [](const TState&, const TItem& I) { return I.Kind == kControl && I.Final == 11; },
     [](const TState& S, const TItem&) { return CursorTo(S); }},
    {"FF",
     "our parser makes FF erase the screen (into the scrollback); the VT100 and libvterm take it as a "
     "line feed",
     [](const TState&, const TItem& I) { return I.Kind == kControl && I.Final == 12; },
     [](const TState& S, const TItem&) { return "\x1b[2J" + CursorTo(S); }},
    {"HT at a pending wrap",
     "our tab, like every cursor move, drops a pending wrap; libvterm keeps it, so the "
     "next character wraps",
     [](const TState& S, const TItem& I) { return I.Kind == kControl && I.Final == 9 && S.PendingWrap; },
     nullptr},
    {"double width and height",
     "libvterm halves a double-size row (the cells past column 40 erased, the "
     "cursor kept in the left half); our line attribute only tells the painter to "
     "draw the row large and leaves its cells and the cursor alone",
     [](const TState&, const TItem& I) { return I.Kind == kLineAttr; }, nullptr},
    {"erase or index at a pending wrap",
     "we drop a pending wrap on every erase and cursor operation, a "
     "scrolling index too; libvterm keeps it while the cursor stays, so "
     "the next character wraps",
     [](const TState& S, const TItem& I) {
       // The reference gets the same erase or index, followed by a CUP to where ours ended.
       return S.PendingWrap &&
              (I.Kind == kErase || (I.Kind == kEscape && (I.Final == 'D' || I.Final == 'M')));
     },
     [](const TState& S, const TItem& I) { return I.Bytes + CursorTo(S); }},
    {"DECAWM reset at a pending wrap",
     "libvterm still wraps the next character; ours (and xterm) write it over "
     "the last column, as auto-wrap is off when it comes",
     [](const TState& S, const TItem& I) {
       // Args[0] is read only after the kind is known to be a mode, and mode items always carry
       // one number; the generator writes 7 only as ?7.
       return I.Kind == kMode && I.Final == 'l' && I.Args[0] == 7 && S.PendingWrap;
     },
     [](const TState& S, const TItem& I) { return I.Bytes + CursorTo(S); }},
    {"ESC 8 after a change of character sets",
     "we save and restore the character set in use at ESC 7; "
     "libvterm restores the shift state but keeps the designations "
     "made since",
     [](const TState& S, const TItem& I) {
       // Met only when ESC 7 came earlier and a designation, SO or SI followed it; ESC 8 with
       // nothing saved falls to the last entry.
       return I.Kind == kEscape && I.Final == '8' && S.SetsChangedSinceSave;
     },
     nullptr},
    {"DECSTBM of one row",
     "we bring the rows to the screen's edges and take any region, one row too; libvterm "
     "(like the VT100, which needs two rows) does not take such a region",
     [](const TState&, const TItem& I) {
       // The region is worked out with the clamping the Why describes: ESC[5;5r gives 5 and 5, and
       // ESC[26r gives 24 and 24, so both meet it; ESC[r gives 1 and 24 and does not.
       const int Top = std::clamp(Count(I), 1, Rows);
       const int Bottom = I.Args.size() < 2 || I.Args[1] <= 0 ? Rows : std::clamp(I.Args[1], 1, Rows);
       return I.Kind == kRegion && Top >= Bottom;
     },
     nullptr},
    {"ESC 8 with nothing saved",
     "libvterm restores explicit black colours; the VT100 (and ours) restore the "
     "power-up rendition and home the cursor",
     [](const TState& S, const TItem& I) { return I.Kind == kEscape && I.Final == '8' && !S.Saved; },
     nullptr},
};

// Produces a stream of items that depends only on the seed, so a failing seed can be replayed as
// it stands.
class TGenerator {
 public:
  explicit TGenerator(std::uint64_t aSeed) : FState(aSeed * 0x9E3779B97F4A7C15ull + 1) {}

  // Pick(20) weights the kinds: text 6 in 20; controls, cursor moves and erases 2 each; every
  // other kind 1. The current state lets a text run be sized to end in the last column.
  TItem Next(const TState& aNow) {
    switch (Pick(20)) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
      case 5: {
        TItem I{kText, {}, 0, {}};
        // Now and then a run long enough to wrap, or one that ends in the last column.
        const int Kind = Pick(6);
        // Kind 1 writes exactly up to the last column: from column 75, 80 + 1 − 75 = 6 characters
        // fill columns 75 to 80 and leave a pending wrap. Kind 0 writes 20 to 119 characters,
        // enough to wrap; otherwise a run is 1 to 12 characters.
        const int Length = Kind == 0 ? 20 + Pick(100) : Kind == 1 ? Cols + 1 - aNow.Col : 1 + Pick(12);
        // Only printable ASCII, 0x20 to 0x7E.
        for (int N = Length; N > 0; --N) I.Bytes += char(0x20 + Pick(0x5F));
        return I;
      }
      case 6:
      case 7: {
        // BS, LF, CR, SO, SI, HT, VT and FF.
        static constexpr char Controls[] = {8, 10, 13, 14, 15, 9, 11, 12};
        const char C = Controls[Pick(8)];
        return {kControl, std::string(1, C), C, {}};
      }
      case 8:
      // Any of the four cursor moves, with no number or one from 0 to 30.
      case 9: return Csi(kCursorMove, "ABCD"[Pick(4)], Pick(2) ? 0 : 1, 30);
      case 10: return Csi(kPosition, Pick(2) ? 'H' : 'f', Pick(3), 30);
      case 11: {
        // A quarter of the time the numbers are raw (none or one, up to 26), which can give a
        // one-row region. Otherwise Top is 1 to 23, and Bottom lies between Top + 1 and 24.
        if (Pick(4) == 0) return Csi(kRegion, 'r', Pick(2), 26);
        const int Top = 1 + Pick(Rows - 1), Bottom = Top + 1 + Pick(Rows - Top);
        return Make(kRegion, 'r', {Top, Bottom});
      }
      case 12: {
        static constexpr int Codes[] = {0,  1,  4,  5,  7,  22, 24, 25, 27, 30, 31, 32, 33,
                                        34, 35, 36, 37, 40, 41, 42, 43, 44, 45, 46, 47};
        std::vector<int> Args;
        // Zero to three SGR codes from the list; with none the item is ESC[m.
        for (int N = Pick(4); N > 0; --N) Args.push_back(Codes[Pick(std::size(Codes))]);
        return Make(kRendition, 'm', Args);
      }
      case 13: {
        const char E = "78DEMH"[Pick(6)];
        return {kEscape, "\x1b"s + E, E, {}};
      }
      // Designates G0 or G1 as ASCII, UK or line drawing; these items need no Final.
      case 14: return {kDesignate, "\x1b"s + "()"[Pick(2)] + "BA0" [Pick(3)], 0, {}};
      case 15: {
        static constexpr const char* Modes[] = {"?7", "4", "20"};
        const std::string Mode = Modes[Pick(3)];
        const char Final = Pick(2) ? 'h' : 'l';
        // The number is taken from the mode text, so "?7" is recorded as 7 and "20" as 20.
        return {kMode, "\x1b[" + Mode + Final, Final, {std::stoi(Mode[0] == '?' ? Mode.substr(1) : Mode)}};
      }
      // Either no number or 0 (the current stop), or 3 (every stop).
      case 16: return Pick(2) ? Csi(kTabClear, 'g', Pick(2), 0) : Make(kTabClear, 'g', {3});
      case 17:
      case 18:
        // ED or EL, with no number a quarter of the time and otherwise 0, 1 or 2.
        return Make(kErase, Pick(2) ? 'J' : 'K',
                    Pick(4) == 0 ? std::vector<int>{} : std::vector<int>{Pick(3)});
      default: {
        // ESC # 3, 4, 5 or 6, the line attributes.
        const char E = "3456"[Pick(4)];
        return {kLineAttr, "\x1b#"s + E, E, {}};
      }
    }
  }

 private:
  int Pick(std::size_t aCount) {
    // One xorshift step; the new state modulo aCount is the pick.
    FState ^= FState << 13, FState ^= FState >> 7, FState ^= FState << 17;
    return int(FState % aCount);
  }
  TItem Make(TKind aKind, char aFinal, std::vector<int> aArgs) {
    std::string S = "\x1b[";
    for (std::size_t I = 0; I < aArgs.size(); ++I)
      S += (I ? ";" : "") + (aArgs[I] < 0 ? std::string() : std::to_string(aArgs[I]));
    return {aKind, S + aFinal, aFinal, aArgs};
  }
  // A sequence with up to aCount numbers, each left out, 0 or up to aMax.
  TItem Csi(TKind aKind, char aFinal, int aCount, int aMax) {
    std::vector<int> Args;
    // One time in five a number is left out.
    for (int N = 0; N < aCount; ++N) Args.push_back(Pick(5) == 0 ? -1 : Pick(std::size_t(aMax) + 1));
    return Make(aKind, aFinal, Args);
  }

  std::uint64_t FState;
};

}  // namespace

TEST(Vt100AgainstLibvterm, RandomStreams) {
  // A thousand seeds, each giving 80 kept items.
  constexpr int StreamCount = 1000, ItemCount = 80;
  std::map<std::string, int> Met;
  int Failures = 0;
  for (int Seed = 1; Seed <= StreamCount; ++Seed) {
    TGenerator Gen{std::uint64_t(Seed)};
    TZolvVT100Emulator Emu;
    TReference Ref;
    // Each item is kept with what the reference got, for the replay below.
    std::vector<std::pair<std::string, std::string>> Items;  // ours, the reference's
    bool Saved = false, SetsChanged = false;
    // Only kept items count, so skipped items do not shorten a stream.
    while (Items.size() < std::size_t(ItemCount)) {
      TItem Item = Gen.Next(StateOf(Emu, Saved, SetsChanged));
      const TKnownDifference* Known = nullptr;
      for (const TKnownDifference& K : KnownDifferences)
        if (K.Meets(StateOf(Emu, Saved, SetsChanged), Item)) Known = &K;
      if (Known) ++Met[Known->Name];
      // An entry with no reference form drops the item from both sides.
      if (Known && !Known->ForReference) continue;
      Emu.ProcessBlock(Item.Bytes);
      // What the reference gets is built from our state after the item, so a CUP lands where ours
      // ended.
      std::string ForRef = Known ? Known->ForReference(StateOf(Emu, Saved, SetsChanged), Item) : Item.Bytes;
      Ref.Write(ForRef);
      // ESC 7 starts a fresh save, so set changes made before it no longer matter.
      if (Item.Kind == kEscape && Item.Final == '7') Saved = true, SetsChanged = false;
      if (Item.Kind == kDesignate || (Item.Kind == kControl && (Item.Final == 14 || Item.Final == 15)))
        SetsChanged = true;
      Items.emplace_back(std::move(Item.Bytes), std::move(ForRef));
    }
    // A stream whose final screens agree is done; a difference that appears midway and later
    // vanishes is not reported.
    if (Differences(Ours(Emu), Ref.Screen()).empty()) continue;
    // Every differing stream is counted, but only the first five are replayed and reported.
    if (++Failures > 5) continue;
    // Replayed item by item to name the first one after which the screens part.
    TZolvVT100Emulator Again;
    TReference RefAgain;
    std::string Before;
    // The replay runs on fresh instances and compares after each item, so the report names the
    // first item after which the screens differ, along with the bytes before it.
    for (const auto& [Bytes, ForRef] : Items) {
      Again.ProcessBlock(Bytes);
      RefAgain.Write(ForRef);
      const std::string D = Differences(Ours(Again), RefAgain.Screen());
      if (!D.empty()) {
        // When the reference got different bytes from ours, both are shown.
        ADD_FAILURE() << "seed " << Seed << ": after " << Printable(Before) << "\nthe item "
                      << Printable(Bytes)
                      << (Bytes == ForRef ? "" : " (the reference given " + Printable(ForRef) + ")")
                      << " gives\n"
                      << D;
        break;
      }
      Before += Bytes;
    }
  }
  EXPECT_EQ(Failures, 0) << "streams that differ";
  // The counts show how often each known difference was taken, so an entry that never fires is
  // visible.
  for (const auto& [Name, Count] : Met)
    std::printf("known difference met %d times: %s\n", Count, Name.c_str());
}
