// The cell array, tab stops, scroll regions, scrollback and invalid rectangles.
#include "net/terminal/ZolvtermBuffer.h"

#include <gtest/gtest.h>

#include <string>

using namespace zolv;

namespace {

// Each value from GetValue is cut to a char, so this reads text back from any item size as long as
// the cells hold ASCII.
std::string Row(const TZolvTerminalArray& A, int aRow) {
  std::string S;
  for (int C = 0; C < A.ColCount(); ++C) S += char(A.GetValue(aRow, C));
  return S;
}

// The text is written from column 0, and going through uint8_t keeps characters above 127 from
// being sign-extended.
void Fill(TZolvTerminalArray& A, int aRow, std::string_view aText) {
  for (int C = 0; C < int(aText.size()); ++C) A.SetValue(aRow, C, std::uint8_t(aText[std::size_t(C)]));
}

// Trailing spaces are dropped. For an all-blank row, find_last_not_of gives npos, and npos + 1
// wraps to 0, so the result is empty.
std::string Trimmed(const TZolvTerminalBuffer& B, int aRow) {
  std::string S = B.GetLineText(aRow);
  return S.substr(0, S.find_last_not_of(' ') + 1);
}

}  // namespace

// ---- Array -----------------------------------------------------------------------------

TEST(TerminalArray, ItemSizeStrideAndValues) {
  // Item sizes 1, 2 and 4 are kept, while 3 falls back to 1. The strides fit rows padded to a
  // multiple of 4 bytes: five 2-byte items make 10 bytes, padded to 12, which is 6 items, and five
  // 1-byte items pad to 8. A stored value keeps only its low bytes, up to the item size.
  struct Case {
    int Given, Size, Stride;
    std::uint32_t Stored;
  } Cases[] = {{1, 1, 8, 0x44}, {2, 2, 6, 0x3344}, {4, 4, 5, 0x11223344}, {3, 1, 8, 0x44}};
  for (const Case& C : Cases) {
    TZolvTerminalArray A(C.Given);
    A.SetDefaultValue(0x2E);
    A.taGrowArray(3, 5, -1);
    EXPECT_EQ(A.ItemSize(), C.Size);
    EXPECT_EQ(A.RowStride(), C.Stride);
    A.SetValue(1, 4, 0x11223344);
    EXPECT_EQ(A.GetValue(1, 4), C.Stored);
    EXPECT_EQ(A.GetValue(1, 3), 0x2Eu);
    EXPECT_EQ(A.GetValue(3, 0), 0u) << "outside the array";
    EXPECT_EQ(A.GetItemPtr(3, 0), nullptr);
  }
}

TEST(TerminalArray, CellShifting) {
  for (int Size : {1, 2, 4}) {
    TZolvTerminalArray A(Size);
    A.SetDefaultValue('.');
    A.taGrowArray(2, 6, -1);
    Fill(A, 0, "abcdef");
    // These calls take count, row, then column. Two default cells open at column 1 and push "ef"
    // off the row.
    A.InsertItems(2, 0, 1);
    EXPECT_EQ(Row(A, 0), "a..bcd") << Size;
    // Deleting three cells at column 2 of "a..bcd" removes ".bc" and fills the row's end with
    // defaults.
    A.DeleteItems(3, 0, 2);
    EXPECT_EQ(Row(A, 0), "a.d...") << Size;
    A.InsertItems(100, 0, 4);  // at most to the row's end
    // A negative count changes nothing.
    A.DeleteItems(-1, 0, 0);
    const std::uint32_t X = 'x', Y = 'y';  // an item is read at its full size
    A.WriteDupItems(&X, 100, 0, 3);
    EXPECT_EQ(Row(A, 0), "a.dxxx") << Size;
    // ClearItems takes a row and a range of columns; columns -5 to 1 clamp to 0 to 1, which clears
    // "a.".
    A.ClearItems(0, -5, 1);
    EXPECT_EQ(Row(A, 0), "..dxxx") << Size;
    // Row 7 and row -1 lie outside the two rows, and column 6 lies past the row's end. Row 1
    // staying blank shows the last write did not run on into the next row.
    A.InsertItems(1, 7, 0), A.ClearItems(-1, 0, 5), A.WriteDupItems(&Y, 1, 0, 6);
    EXPECT_EQ(Row(A, 1), "......") << "cells outside the array are never written";
  }
}

TEST(TerminalArray, RowScrolling) {
  // ScrollRows moves rows Start to End, inclusive, up for a positive count or down for a negative
  // one, and fills the freed rows with the default: {1, 1, 3} turns b c d into c d and a blank. A
  // reversed range is swapped and an out-of-range one is clamped. A count at least the region's
  // height clears the region.
  struct Case {
    int Count, Start, End;
    const char* Rows;  // the five rows after scrolling "abcde"
  } Cases[] = {
      {1, 1, 3, "acd.e"}, {-1, 1, 3, "a.bce"}, {2, 0, 4, "cde.."},    {-2, 0, 4, "..abc"},
      {3, 3, 1, "a...e"}, {5, 0, 4, "....."},  {1, -10, 10, "bcde."}, {0, 0, 4, "abcde"},
  };
  for (const Case& C : Cases) {
    TZolvTerminalArray A(1);
    A.SetDefaultValue('.');
    A.taGrowArray(5, 3, -1);
    // Three copies of the row's letter go in from column 0, with the string's buffer serving as a
    // one-byte source.
    for (int R = 0; R < 5; ++R) A.WriteDupItems(std::string(1, char('a' + R)).data(), 3, R, 0);
    A.ScrollRows(C.Count, C.Start, C.End);
    std::string Got;
    for (int R = 0; R < 5; ++R) Got += char(A.GetValue(R, 0));
    EXPECT_EQ(Got, C.Rows) << C.Count << " " << C.Start << ".." << C.End;
  }
}

TEST(TerminalArray, GrowingKeepsTheNewestRows) {
  TZolvTerminalArray A(2);
  A.SetDefaultValue('.');
  A.taGrowArray(3, 4, -1);
  Fill(A, 0, "abcd"), Fill(A, 1, "efgh"), Fill(A, 2, "ijkl");
  // Fewer rows keep the bottom ones, and the wider rows are padded with the default.
  A.taGrowArray(2, 6, -1);
  EXPECT_EQ(Row(A, 0), "efgh..");
  EXPECT_EQ(Row(A, 1), "ijkl..");
  // Growing back to three rows adds the new row on top and cuts each row to two columns.
  A.taGrowArray(3, 2, -1);
  EXPECT_EQ(Row(A, 0), "..");
  EXPECT_EQ(Row(A, 2), "ij");
  const std::uint16_t Old = 'i', New = 'z';
  // Every cell holding 'i' becomes 'z'; the two-byte sources match the item size.
  A.ReplaceItems(&Old, &New);
  EXPECT_EQ(Row(A, 2), "zj");
}

TEST(TerminalArray, ScrollingTheWholeArrayThenPartsOfIt) {
  // Whole-array scrolls turn the ring; later partial scrolls, cell access and growth must
  // still see the rows in their order.
  TZolvTerminalArray A(1);
  A.SetDefaultValue('.');
  A.taGrowArray(5, 3, -1);
  for (int R = 0; R < 5; ++R) A.WriteDupItems(std::string(1, char('a' + R)).data(), 3, R, 0);
  const auto Rows = [&] {
    std::string S;
    for (int R = 0; R < A.RowCount(); ++R) S += char(A.GetValue(R, 0));
    return S;
  };
  A.ScrollRows(2, 0, 4);
  EXPECT_EQ(Rows(), "cde..");
  A.ScrollRows(-3, 0, 4);
  EXPECT_EQ(Rows(), "...cd");
  // The 'x' row is scrolled out by the next call. The partial scroll then turns rows 1 to 3, ". c
  // d", into "c d .", and the down scroll of rows 0 to 2 gives "..c..".
  A.WriteDupItems("x", 3, 0, 0);
  A.ScrollRows(1, 0, 4);
  A.ScrollRows(1, 1, 3);
  EXPECT_EQ(Rows(), ".cd..");
  A.ScrollRows(-1, 0, 2);
  EXPECT_EQ(Rows(), "..c..");
  // Row 2's raw pointer still reads that row's own cells, with 'c' as its third item, after the
  // ring has turned.
  EXPECT_EQ(static_cast<const char*>(A.GetItemPtr(2, 0))[2], 'c');
  // One new row appears on top, and the old row 2, written as "ccc", gains a default fourth cell.
  A.taGrowArray(6, 4, -1);
  EXPECT_EQ(Rows(), "...c..") << "bottom-aligned";
  EXPECT_EQ(Row(A, 3), "ccc.");
}

TEST(TerminalArray, ColumnsComingBackIntoUseAreCleared) {
  TZolvTerminalArray A(4);
  A.SetDefaultValue('.');
  // The third argument keeps a six-item block per row, so later shrinking to two columns leaves
  // the stride alone.
  A.taGrowArray(2, 6, 6);
  Fill(A, 1, "abcdef");
  A.taGrowArray(2, 2, 6);
  EXPECT_EQ(A.RowStride(), 6) << "the block is kept";
  A.SetDefaultValue('-');
  // Columns 2 to 4 get the current default '-' instead of the "cde" that was there.
  A.taGrowArray(2, 5, 6);
  EXPECT_EQ(Row(A, 1), "ab---");
}

// ---- Tab stops -------------------------------------------------------------------------

TEST(TerminalBuffer, TabStops) {
  TZolvTerminalBuffer B(false);
  std::vector<int> Stops;
  // Default stops sit every 8 columns from column 9; past 73 a tab goes to the last column and
  // stays there.
  for (int I = 0; I < 11; ++I) B.DoHorzTab(), Stops.push_back(B.tbGetCol());
  EXPECT_EQ(Stops, (std::vector<int>{9, 17, 25, 33, 41, 49, 57, 65, 73, 80, 80}));
  B.SetCursorPosition(1, 5);
  B.SetHorzTabStop();
  B.SetCursorPosition(1, 17);
  B.ClearHorzTabStop();
  B.SetCursorPosition(1, 1);
  // With a stop added at 5 and the one at 17 cleared, tabbing from column 1 gives 5, then 9, then
  // 25.
  B.DoHorzTab(), Stops = {B.tbGetCol()}, B.DoHorzTab(), Stops.push_back(B.tbGetCol());
  B.DoHorzTab(), Stops.push_back(B.tbGetCol());
  EXPECT_EQ(Stops, (std::vector<int>{5, 9, 25}));
  B.DoBackHorzTab(), Stops = {B.tbGetCol()}, B.DoBackHorzTab(), Stops.push_back(B.tbGetCol());
  EXPECT_EQ(Stops, (std::vector<int>{9, 5}));
  B.ClearAllHorzTabStops();
  B.DoHorzTab();
  EXPECT_EQ(B.tbGetCol(), 80);
  // Vertical stops by screen row; without one the tab ends at the bottom.
  B.SetCursorPosition(6, 1), B.SetVertTabStop(), B.SetCursorPosition(1, 1);
  // A vertical tab from row 1 stops at 6, the next goes to the bottom row 24, and a back tab
  // returns to 6.
  B.DoVertTab(), Stops = {B.tbGetRow()}, B.DoVertTab(), Stops.push_back(B.tbGetRow());
  B.DoBackVertTab(), Stops.push_back(B.tbGetRow());
  EXPECT_EQ(Stops, (std::vector<int>{6, 24, 6}));
}

TEST(TerminalBuffer, TabStopBitsSurviveResizing) {
  TZolvBitSet Bits;
  Bits.Resize(20);
  Bits.Set(3), Bits.Set(12), Bits.Set(19), Bits.Set(25);
  // Shrinking to 13 drops bits 13 and up, and growing back adds cleared bits, so bit 19 reads
  // false. Tests outside the current size also answer false.
  Bits.Resize(13);
  Bits.Resize(30);
  EXPECT_TRUE(Bits.Test(3));
  EXPECT_TRUE(Bits.Test(12));
  EXPECT_FALSE(Bits.Test(19)) << "cut off by the shrink";
  EXPECT_FALSE(Bits.Test(25));
  EXPECT_FALSE(Bits.Test(-1));
  EXPECT_FALSE(Bits.Test(30));
}

// ---- Coordinates, writing, scrolling ---------------------------------------------------

TEST(TerminalBuffer, ConstructionDefaults) {
  TZolvTerminalBuffer B(false);
  EXPECT_EQ(B.tbGetColCount(), 80);
  EXPECT_EQ(B.tbGetRowCount(), 24);
  EXPECT_EQ(B.tbGetSVRowCount(), 200);
  // Of the 200 rows, the last 24 are the screen, so screen row 1 is internal row 176 and
  // scrollback rows run from 0 down to -175.
  EXPECT_EQ(B.tbCvtToInternalRow(1, true), 176);
  EXPECT_EQ(B.tbGetRow(), 1);
  EXPECT_EQ(B.tbGetCol(), 1);
  TZolvRect R;
  // A new buffer starts with the whole screen, columns 1 to 80 and rows 1 to 24, waiting to be
  // repainted.
  ASSERT_TRUE(B.GetInvalidRect(R));
  EXPECT_EQ(R, (TZolvRect{1, 1, 80, 24}));
  EXPECT_EQ(B.GetLineForeColorPtr(1)[0], 0xC0C0C0u);
  EXPECT_EQ(B.GetLineBackColorPtr(-175)[79], 0u);
  EXPECT_EQ(B.GetLineCharPtr(-176), nullptr);
  EXPECT_EQ(B.GetLineCharPtr(25), nullptr);
}

TEST(TerminalBuffer, WideCharacters) {
  // With true the cells hold 16-bit characters, so a code above 255 is kept whole.
  TZolvTerminalBuffer B(true);
  B.WriteChar(0x0141);
  EXPECT_EQ(static_cast<const std::uint16_t*>(B.GetLineCharPtr(1))[0], 0x0141);
  EXPECT_EQ(static_cast<const std::uint16_t*>(B.GetLineCharPtr(1))[1], 32);
}

TEST(TerminalBuffer, DelayedWrapAtTheBottomScrolls) {
  TZolvTerminalBuffer B(false);
  B.WriteString("top");
  B.SetCursorPosition(24, 1);
  // Filling the last column leaves the cursor there with a wrap pending. Only the next character
  // wraps, and since the cursor is on the bottom row, that wrap scrolls the screen.
  B.WriteString(std::string(80, 'a'));
  EXPECT_TRUE(B.tbGetPendingWrap());
  EXPECT_EQ(B.tbGetCol(), 80);
  EXPECT_EQ(Trimmed(B, 1), "top");
  B.WriteChar('b');
  EXPECT_EQ(Trimmed(B, 0), "top") << "the top row went into the scrollback";
  EXPECT_EQ(Trimmed(B, 23), std::string(80, 'a'));
  EXPECT_EQ(Trimmed(B, 24), "b");
  EXPECT_EQ(B.tbGetCol(), 2);
  // Without auto-wrap the last column is overwritten.
  B.UseAutoWrap = false;
  // From column 79, 'x' lands in 79, 'y' in 80, and 'z' then replaces 'y' in 80.
  B.SetCursorPosition(10, 79);
  B.WriteString("xyz");
  EXPECT_EQ(B.GetLineText(10).substr(78), "xz");
  EXPECT_EQ(B.tbGetCol(), 80);
  EXPECT_FALSE(B.tbGetPendingWrap()) << "no wrap is waiting without auto-wrap";
  B.UseAutoWrap = true;
  B.WriteChar('!');
  EXPECT_EQ(B.GetLineText(10).substr(78), "x!") << "so turning it back on does not wrap";
}

TEST(TerminalBuffer, LineFeedScrollsIntoScrollbackOnlyWithoutRegion) {
  TZolvTerminalBuffer B(false);
  // Each screen row holds "rN", so after the line feed at the bottom every row shows its lower
  // neighbour's text.
  for (int R = 1; R <= 24; ++R) B.SetCursorPosition(R, 1), B.WriteString("r" + std::to_string(R));
  B.DoLineFeed();
  EXPECT_EQ(Trimmed(B, 0), "r1");
  EXPECT_EQ(Trimmed(B, 1), "r2");
  EXPECT_EQ(Trimmed(B, 24), "");
  B.SetScrollRegion(5, 10);
  EXPECT_EQ(B.tbGetRow(), 5) << "a region homes the cursor to its top";
  B.SetCursorPosition(10, 1);
  // A line feed at the region's bottom scrolls only rows 5 to 10: "r6" is lost, "r7" moves up to
  // row 5, and row 10 is left blank.
  B.DoLineFeed();
  EXPECT_EQ(Trimmed(B, 0), "r1") << "the scrollback is untouched";
  EXPECT_EQ(Trimmed(B, 4), "r5");
  EXPECT_EQ(Trimmed(B, 5), "r7");
  EXPECT_EQ(Trimmed(B, 10), "");
  EXPECT_EQ(Trimmed(B, 11), "r12");
  B.SetCursorPosition(5, 1);
  // Moving up from the region's top scrolls the region down: row 5 becomes blank, "r7" returns to
  // row 6, and row 11 is untouched.
  B.MoveCursorUp(true);
  EXPECT_EQ(Trimmed(B, 5), "");
  EXPECT_EQ(Trimmed(B, 6), "r7");
  EXPECT_EQ(Trimmed(B, 11), "r12");
  // Below the region the cursor moves down to the screen's last row and stays.
  B.SetCursorPosition(23, 1);
  B.DoLineFeed(), B.DoLineFeed();
  EXPECT_EQ(B.tbGetRow(), 24);
  EXPECT_EQ(Trimmed(B, 24), "");
}

TEST(TerminalBuffer, WrapOutsideTheRegionAtTheScreenEdge) {
  // The wrap is a carriage return and a line move; at the screen's edge outside the region
  // only the line move has nowhere to go.
  struct Case {
    int Row, Col, Direction;
    std::pair<int, int> Cursor;
  } Cases[] = {{24, 80, 1, {24, 1}}, {23, 80, 1, {24, 1}}, {1, 1, -1, {1, 80}}, {2, 1, -1, {1, 80}}};
  // Each case sits on the screen's top or bottom edge, outside the 5 to 10 region, and the wrap
  // lands at the other end of the same or the adjacent row.
  for (const Case& C : Cases) {
    TZolvTerminalBuffer B(false);
    B.SetScrollRegion(5, 10);
    B.SetCursorPosition(C.Row, C.Col);
    C.Direction > 0 ? B.MoveCursorRight(true, true) : B.MoveCursorLeft(true, true);
    EXPECT_EQ(std::make_pair(B.tbGetRow(), B.tbGetCol()), C.Cursor) << C.Row << "," << C.Col;
    EXPECT_EQ(Trimmed(B, 0), "") << "nothing scrolled";
  }
}

TEST(TerminalBuffer, ScrollRegionSwitching) {
  TZolvTerminalBuffer B(false);
  B.SetCursorPosition(7, 7);
  // A region equal to the full screen turns the region off and leaves the cursor where it was.
  B.SetScrollRegion(1, 24);
  EXPECT_FALSE(B.tbGetUseScrollRegion());
  EXPECT_EQ(B.tbGetRow(), 7);
  B.SetScrollRegion(20, 4);  // reversed
  EXPECT_TRUE(B.tbGetUseScrollRegion());
  EXPECT_EQ(B.tbGetRegionTop(), 4);
  EXPECT_EQ(B.tbGetRegionBottom(), 20);
  B.SetScrollRegion(-3, 99);  // rows off the screen come to its edges
  EXPECT_FALSE(B.tbGetUseScrollRegion());
  EXPECT_EQ(B.tbGetRegionBottom(), 24);
  // Origin mode: rows count from the region.
  B.SetScrollRegion(3, 8);
  B.UseAbsAddressing = false;
  B.SetCursorPosition(2, 4);
  EXPECT_EQ(B.tbGetAbsRow(), 4);
  EXPECT_EQ(B.tbGetRow(), 2);
  EXPECT_EQ(B.tbGetOriginRow(), 3);
}

TEST(TerminalBuffer, EraseScreenKeepsScrollbackEraseAllClearsIt) {
  TZolvTerminalBuffer B(false);
  B.WriteString("one");
  B.SetCursorPosition(24, 1), B.WriteString("last");
  B.SetCursorPosition(3, 3);
  // EraseScreen moves all 24 rows into the scrollback, so row 1's "one" becomes row -23 and "last"
  // becomes row 0, while the cursor stays put.
  B.EraseScreen();
  EXPECT_EQ(Trimmed(B, -23), "one");
  EXPECT_EQ(Trimmed(B, 0), "last");
  EXPECT_EQ(Trimmed(B, 1), "");
  EXPECT_EQ(B.tbGetRow(), 3);
  // EraseAll also blanks the scrollback and homes the cursor.
  B.EraseAll();
  EXPECT_EQ(Trimmed(B, -23), "");
  EXPECT_EQ(B.tbGetRow(), 1);
}

TEST(TerminalBuffer, EraseInLineAndDisplay) {
  // With the cursor at row 3, column 3, the line erases include the cursor cell (leaving "ab" and
  // "   def"). EraseToEOW clears from the cursor to the end of the screen, and EraseFromBOW clears
  // from the top of the screen to the cursor.
  struct Case {
    void (TZolvTerminalBuffer::*Erase)();
    const char* Row2;
    const char* Row3;
    const char* Row4;
  } Cases[] = {
      {&TZolvTerminalBuffer::EraseToEOL, "abcdef", "ab", "abcdef"},
      {&TZolvTerminalBuffer::EraseFromBOL, "abcdef", "   def", "abcdef"},
      {&TZolvTerminalBuffer::EraseLine, "abcdef", "", "abcdef"},
      {&TZolvTerminalBuffer::EraseToEOW, "abcdef", "ab", ""},
      {&TZolvTerminalBuffer::EraseFromBOW, "", "   def", "abcdef"},
  };
  for (const Case& C : Cases) {
    TZolvTerminalBuffer B(false);
    for (int R = 2; R <= 4; ++R) B.SetCursorPosition(R, 1), B.WriteString("abcdef");
    B.SetCursorPosition(3, 3);
    (B.*C.Erase)();
    EXPECT_EQ(Trimmed(B, 2), C.Row2);
    EXPECT_EQ(Trimmed(B, 3), C.Row3);
    EXPECT_EQ(Trimmed(B, 4), C.Row4);
  }
}

TEST(TerminalBuffer, InsertDeleteAndEraseCharacters) {
  TZolvTerminalBuffer B(false);
  B.SetCursorPosition(1, 75);
  B.WriteString("uvwxyz");
  B.SetCursorPosition(1, 78);
  // Only columns 78 to 80 remain, so inserting five blanks shifts "xyz" off the row and leaves
  // those three cells blank.
  B.InsertChars(5);
  EXPECT_EQ(B.GetLineText(1).substr(74), "uvw   ") << "three cells fit";
  B.SetCursorPosition(1, 75);
  B.DeleteChars(1);
  EXPECT_EQ(B.GetLineText(1).substr(74), "vw    ");
  B.SetCursorPosition(2, 1), B.WriteString("abcdef"), B.SetCursorPosition(1, 76);
  // A count of 1000 is cut at column 80.
  B.EraseChars(1000);
  EXPECT_EQ(B.GetLineText(1).substr(74), "v     ");
  EXPECT_EQ(Trimmed(B, 2), "abcdef") << "erasing stays on the cursor row";
}

TEST(TerminalBuffer, InsertAndDeleteLinesStayInTheRegion) {
  TZolvTerminalBuffer B(false);
  for (int R = 1; R <= 6; ++R) B.SetCursorPosition(R, 1), B.WriteChar('0' + R);
  B.SetScrollRegion(2, 5);
  B.SetCursorPosition(3, 1);
  // Inserting at row 3 pushes rows 3 to 5 down inside the 2 to 5 region, so "5" falls out and row
  // 6 is untouched.
  B.InsertLines(1);
  std::string Got;
  for (int R = 1; R <= 6; ++R) Got += B.GetLineText(R)[0];
  EXPECT_EQ(Got, "12 346");
  // Deleting two lines at row 3 pulls "4" up to row 3 and blanks rows 4 and 5.
  B.DeleteLines(2);
  Got.clear();
  for (int R = 1; R <= 6; ++R) Got += B.GetLineText(R)[0];
  EXPECT_EQ(Got, "124  6");
  B.SetCursorPosition(6, 1);
  B.DeleteLines(1);
  EXPECT_EQ(B.GetLineText(6)[0], '6') << "outside the region nothing moves";
}

TEST(TerminalBuffer, CursorAddressing) {
  TZolvTerminalBuffer B(false);
  // Column 0 clamps to 1, while rows below 1 are allowed as far as the scrollback reaches.
  B.SetCursorPosition(0, 0);
  EXPECT_EQ(B.tbGetRow(), 0) << "row 0 is the last scrollback row";
  EXPECT_EQ(B.tbGetCol(), 1);
  B.SetCursorPosition(1000000, -1000000);
  EXPECT_EQ(B.tbGetRow(), 24);
  // INT32_MIN clamps to the oldest scrollback row, -175, and INT32_MAX clamps to column 80.
  B.SetCursorPosition(INT32_MIN, INT32_MAX);
  EXPECT_EQ(B.tbGetRow(), -175);
  EXPECT_EQ(B.tbGetCol(), 80);
  std::vector<std::pair<int, int>> Moves;
  B.OnCursorMoved = [&](TObject*, int R, int C) { Moves.emplace_back(R, C); };
  B.SetCursorPosition(2, 3);
  EXPECT_EQ(Moves.back(), std::make_pair(2, 3));
  // HasCursorMoved reports a move once and then clears its flag.
  EXPECT_TRUE(B.HasCursorMoved());
  EXPECT_FALSE(B.HasCursorMoved());
}

TEST(TerminalBuffer, Resizing) {
  TZolvTerminalBuffer B(false);
  B.WriteString("keep me");
  B.SetCursorPosition(5, 5);
  // Four columns cut the text to "keep", and the cursor ends on row 1.
  B.tbSetColCount(4);
  EXPECT_EQ(B.GetLineText(1), "keep");
  EXPECT_EQ(B.tbGetRow(), 1);
  // A count of 500 exceeds the 200-row buffer, so the row count stays 24 and no exception is
  // thrown.
  B.tbSetRowCount(500);
  EXPECT_EQ(B.tbGetRowCount(), 24) << "more rows than the buffer holds";
  // The six extra screen rows come from the scrollback, so the old row 1 is now row 7.
  B.tbSetRowCount(30);
  EXPECT_EQ(B.GetLineText(7), "keep") << "the screen grew into the scrollback";
  // A 10-row buffer cannot hold 30 screen rows, so the screen shrinks to 10.
  B.tbSetSVRowCount(10);
  EXPECT_EQ(B.tbGetRowCount(), 10);
  B.SetCursorPosition(10, 1);
  B.SetVertTabStop(), B.DoBackVertTab(), B.DoVertTab();  // the stop set follows the screen
  EXPECT_EQ(B.tbGetRow(), 10);
  struct Case {
    void (TZolvTerminalBuffer::*Set)(std::int32_t);
    const char* Name;
  } Cases[] = {{&TZolvTerminalBuffer::tbSetColCount, "TZolvTerminalBuffer.tbSetColCount"},
               {&TZolvTerminalBuffer::tbSetRowCount, "TZolvTerminalBuffer.tbSetRowCount"},
               {&TZolvTerminalBuffer::tbSetSVRowCount, "TZolvTerminalBuffer.tbSetSVRowCount"}};
  // Each setter rejects a count of 1 with its own name in the message, and the column count is
  // still 4 after all three.
  for (const Case& C : Cases) {
    try {
      (B.*C.Set)(1);
      ADD_FAILURE() << C.Name;
    } catch (const EZolvTerminalError& E) {
      EXPECT_EQ(E.Message(), std::string(C.Name) + ": new count too small");
    }
  }
  EXPECT_EQ(B.tbGetColCount(), 4);
}

TEST(TerminalBuffer, ColumnsBackAndForth) {
  TZolvTerminalBuffer B(false);
  B.tbSetColCount(132);
  B.SetCursorPosition(24, 1);
  B.WriteString(std::string(132, 'w'));
  B.tbSetColCount(80);
  // Going to 80 columns drops the last 52 cells, and returning to 132 brings back blanks, not the
  // old 'w's.
  EXPECT_EQ(B.GetLineText(24), std::string(80, 'w'));
  B.tbSetColCount(132);
  EXPECT_EQ(B.GetLineText(24), std::string(80, 'w') + std::string(52, ' ')) << "no old cells come back";
  B.SetCursorPosition(24, 1);
  // The shortened line scrolls up to row 23 with its 80 cells.
  B.DoLineFeed();
  EXPECT_EQ(Trimmed(B, 23), std::string(80, 'w'));
}

TEST(TerminalBuffer, RenditionAndDefaultColours) {
  TZolvTerminalBuffer B(false);
  B.tbSetForeColor(0x0000FF);
  // 'x' keeps the blue foreground and the bold it was written with, even after both are reset.
  B.SetCharAttrs(tcaBold);
  B.WriteChar('x');
  B.tbSetForeColor(0xC0C0C0);
  B.SetCharAttrs(0);
  B.tbSetBackColor(0x00FF00);
  B.EraseToEOL();  // erased cells take the current rendition
  EXPECT_EQ(B.GetLineForeColorPtr(1)[0], 0x0000FFu);
  EXPECT_EQ(B.GetLineAttrPtr(1)[0], tcaBold);
  EXPECT_EQ(B.GetLineBackColorPtr(1)[5], 0x00FF00u);
  // Changing the default recolours cells holding the old default 0xC0C0C0, whether it was set
  // explicitly or not, both on screen and in the scrollback. The blue cell keeps its colour.
  B.tbSetDefForeColor(0xFFFFFF);
  EXPECT_EQ(B.GetLineForeColorPtr(1)[5], 0xFFFFFFu);
  EXPECT_EQ(B.GetLineForeColorPtr(-150)[0], 0xFFFFFFu) << "the scrollback too";
  EXPECT_EQ(B.GetLineForeColorPtr(1)[0], 0x0000FFu);
}

TEST(TerminalBuffer, ResetRestoresTheDefaults) {
  TZolvTerminalBuffer B(false);
  B.SetScrollRegion(3, 9);
  B.UseInsertMode = true, B.UseAbsAddressing = false;
  B.ClearAllHorzTabStops();
  B.tbSetCharSet(2);
  B.WriteString("x");
  // Reset undoes the region, the modes, the character set and the cleared tab stops, blanks the
  // screen and homes the cursor.
  B.Reset();
  EXPECT_FALSE(B.tbGetUseScrollRegion());
  EXPECT_FALSE(B.UseInsertMode);
  EXPECT_TRUE(B.UseAbsAddressing);
  EXPECT_EQ(B.tbGetCharSet(), 0);
  EXPECT_EQ(Trimmed(B, 3), "");
  EXPECT_EQ(B.tbGetAbsRow(), 1);
  B.DoHorzTab();
  EXPECT_EQ(B.tbGetCol(), 9);
}

// ---- Invalid rectangles ----------------------------------------------------------------

TEST(TerminalBuffer, InvalidRectanglesMerge) {
  TZolvTerminalBuffer B(false);
  TZolvRect R;
  // This drains the whole-screen rectangle that a new buffer starts with.
  B.GetInvalidRect(R);
  EXPECT_FALSE(B.HasDisplayChanged());
  B.SetCursorPosition(3, 10), B.WriteChar('a');
  B.SetCursorPosition(7, 2), B.WriteChar('b');
  B.SetCursorPosition(5, 40), B.WriteChar('c');
  // Rectangles are {left column, top row, right column, bottom row}. The three writes merge into
  // their bounding box, columns 2 to 40 and rows 3 to 7, and reading it clears it.
  ASSERT_TRUE(B.GetInvalidRect(R));
  EXPECT_EQ(R, (TZolvRect{2, 3, 40, 7}));
  EXPECT_FALSE(B.GetInvalidRect(R));
  B.SetCursorPosition(2, 5);
  B.InsertChars(1);
  ASSERT_TRUE(B.GetInvalidRect(R));
  EXPECT_EQ(R, (TZolvRect{5, 2, 80, 2})) << "the shifted cells are repainted too";
}

TEST(TerminalBuffer, PendingRectanglesStayBoundedWithoutAPainter) {
  TZolvTerminalBuffer B(false);
  const std::size_t Blocks = TZolvInvalidRectPool::BlockCount();
  // This writes 100000 characters with nothing reading the rectangles. The pool may grow by one
  // block at most, and the pending area merges into the whole screen.
  for (int I = 0; I < 100000; ++I) B.WriteChar('a' + I % 26);
  EXPECT_LE(TZolvInvalidRectPool::BlockCount(), Blocks + 1);
  TZolvRect R;
  ASSERT_TRUE(B.GetInvalidRect(R));
  EXPECT_EQ(R, (TZolvRect{1, 1, 80, 24}));
}

// ---- Line attributes -------------------------------------------------------------------

TEST(TerminalBuffer, LineAttributesFollowScrolling) {
  TZolvTerminalBuffer B(false);
  TZolvLineAttrArray Attrs(B);
  // The line attributes scroll only through this callback, so the buffer's own scrolls drive them.
  B.OnScrollRows = [&](TObject*, int aCount, int aTop, int aBottom) {
    Attrs.ScrollRows(aCount, aTop, aBottom);
  };
  Attrs.Set(24, ltDblWidth);
  Attrs.Set(1, ltDblHeightTop);
  Attrs.Set(99, ltDblWidth);  // ignored
  B.SetCursorPosition(24, 1);
  // A line feed on the bottom row moves row 24's attribute to 23 and row 1's into scrollback row
  // 0, and the new bottom row is normal.
  B.DoLineFeed();
  EXPECT_EQ(Attrs.Get(23), ltDblWidth);
  EXPECT_EQ(Attrs.Get(0), ltDblHeightTop);
  EXPECT_EQ(Attrs.Get(24), ltNormal);
  // A 30-row buffer keeps the rows nearest the screen, so row 23 keeps its attribute, while a row
  // far outside reads as normal.
  B.tbSetSVRowCount(30);
  EXPECT_EQ(Attrs.Get(23), ltDblWidth) << "bottom-aligned when the buffer shrinks";
  EXPECT_EQ(Attrs.Get(-1000), ltNormal);
}
