// The terminal buffer and the line attributes.
#include "net/terminal/ZolvtermBuffer.h"

#include <algorithm>
#include <cstring>

namespace zolv {

namespace {
// Clamps a 64-bit value into [aLow, aHigh]. An empty range (aHigh below aLow) yields aLow, and the
// 64-bit input lets callers add offsets without overflow. It serves both rows and columns.
std::int32_t ClampRow(std::int64_t aValue, std::int32_t aLow, std::int32_t aHigh) {
  return std::int32_t(std::clamp<std::int64_t>(aValue, aLow, std::max(aLow, aHigh)));
}
}  // namespace

// The default items must be set before the arrays grow, because taGrowArray clears each new block
// to its default. Every array gets FSVRowCount rows of 80 columns. The scroll bounds start at the
// first screen row and the buffer's last row, with no region in use.
TZolvTerminalBuffer::TZolvTerminalBuffer(bool aUseWideChars)
    : FUseWideChars(aUseWideChars), FChars(aUseWideChars ? 2 : 1) {
  FArrays[0] = &FChars, FArrays[1] = &FCharSets, FArrays[2] = &FAttrs;
  FArrays[3] = &FForeColors, FArrays[4] = &FBackColors;
  FColCount = 80, FRowCount = 24, FSVRowCount = 200;
  FChars.SetDefaultValue(aUseWideChars ? FDefWideChar : std::uint8_t(FDefAnsiChar));
  FCharSets.SetDefaultValue(FDefCharSet);
  FAttrs.SetDefaultValue(FDefCharAttrs);
  FForeColors.SetDefaultValue(FDefForeColor);
  FBackColors.SetDefaultValue(FDefBackColor);
  for (auto* Array : FArrays) Array->taGrowArray(FSVRowCount, FColCount, -1);
  FHorzTabStops.Resize(FColCount);
  FVertTabStops.Resize(FRowCount);
  SetDefaultTabs();
  FScrollTop = FirstScreenRow(), FScrollBottom = FSVRowCount - 1;
  FRegOrgRow = FirstScreenRow(), FRegWidth = FColCount, FRegHeight = FRowCount;
  FCursorRow = FirstScreenRow();
  InvalidateScreen();
}

// Gives the pending rectangle nodes back to the shared pool.
TZolvTerminalBuffer::~TZolvTerminalBuffer() { DropInvalidRects(); }

// Sets stops at columns 0, 8, 16 and so on; stops that are already set stay set.
void TZolvTerminalBuffer::SetDefaultTabs() {
  for (std::int32_t C = 0; C < FColCount; C += 8) FHorzTabStops.Set(C);
}

// ---- Cursor ----------------------------------------------------------------------------

void TZolvTerminalBuffer::MoveCursorTo(std::int32_t aRow, std::int32_t aCol) {
  // FCursorMoved stays set until HasCursorMoved reads it, so the event fires on every call while
  // it is set, even when this call did not move the cursor.
  if (aRow != FCursorRow || aCol != FCursorCol) FCursorMoved = true;
  FCursorRow = aRow, FCursorCol = aCol;
  tbFireOnCursorMovedEvent();
}

// Listeners get the external 1-based position, not the array indices.
void TZolvTerminalBuffer::tbFireOnCursorMovedEvent() {
  if (OnCursorMoved && FCursorMoved) OnCursorMoved(this, tbGetRow(), tbGetCol());
}

// Reports whether the cursor moved since the last call, and resets the flag.
bool TZolvTerminalBuffer::HasCursorMoved() { return std::exchange(FCursorMoved, false); }

// Internal rows are array indices. External rows count from 1, either at the screen's first row
// (absolute) or at the region's origin. With the region origin at internal row 180, external row 3
// maps to 182.
std::int32_t TZolvTerminalBuffer::tbCvtToInternalRow(std::int32_t aRow, bool aAbsolute) const {
  return aRow - 1 + (aAbsolute ? FirstScreenRow() : FRegOrgRow);
}
std::int32_t TZolvTerminalBuffer::tbCvtToExternalRow(std::int32_t aRow, bool aAbsolute) const {
  return aRow + 1 - (aAbsolute ? FirstScreenRow() : FRegOrgRow);
}
std::int32_t TZolvTerminalBuffer::tbCvtToInternalCol(std::int32_t aCol, bool aAbsolute) const {
  return aCol - 1 + (aAbsolute ? 0 : FRegOrgCol);
}
std::int32_t TZolvTerminalBuffer::tbCvtToExternalCol(std::int32_t aCol, bool aAbsolute) const {
  return aCol + 1 - (aAbsolute ? 0 : FRegOrgCol);
}

// Whether the origin is the screen or the region depends on UseAbsAddressing.
std::int32_t TZolvTerminalBuffer::tbGetCol() const {
  return tbCvtToExternalCol(FCursorCol, UseAbsAddressing);
}
std::int32_t TZolvTerminalBuffer::tbGetRow() const {
  return tbCvtToExternalRow(FCursorRow, UseAbsAddressing);
}
std::int32_t TZolvTerminalBuffer::tbGetOriginCol() const { return tbCvtToExternalCol(FRegOrgCol, true); }
std::int32_t TZolvTerminalBuffer::tbGetOriginRow() const { return tbCvtToExternalRow(FRegOrgRow, true); }

// The column is clamped to the whole row, not to the region. For example, external column 200 on
// 80 columns becomes internal 79. The flag is set first, so the event still fires when the clamped
// column equals the current one.
void TZolvTerminalBuffer::tbSetCol(std::int32_t aCol) {
  if (aCol == tbGetCol()) return;
  const std::int64_t Col = std::int64_t(aCol) - 1 + (UseAbsAddressing ? 0 : FRegOrgCol);
  FCursorMoved = true;
  MoveCursorTo(FCursorRow, ClampRow(Col, 0, FColCount - 1));
}

// The row is clamped to the whole buffer, scrollback included, not to the screen or the region.
void TZolvTerminalBuffer::tbSetRow(std::int32_t aRow) {
  if (aRow == tbGetRow()) return;
  const std::int64_t Row = std::int64_t(aRow) - 1 + (UseAbsAddressing ? FirstScreenRow() : FRegOrgRow);
  FCursorMoved = true;
  MoveCursorTo(ClampRow(Row, 0, FSVRowCount - 1), FCursorCol);
}

// The row is set before the column, so the column is read after any row change.
void TZolvTerminalBuffer::SetCursorPosition(std::int32_t aRow, std::int32_t aCol) {
  FPendingWrap = false;
  tbSetRow(aRow);
  tbSetCol(aCol);
}

bool TZolvTerminalBuffer::tbAtLastColumn() const { return FCursorCol == RightMargin(); }

// Edges are the region's while the cursor is inside it and the screen's outside it; only a
// cursor standing on the region's edge scrolls.
void TZolvTerminalBuffer::tbMoveCursorUpDown(std::int32_t aDirection, bool aScroll) {
  FPendingWrap = false;
  if (aDirection > 0) {
    if (FCursorRow == RegionBottom()) {
      if (!aScroll) return;
      tbScrollRows(1, FUseScrollRegion ? RegionTop() : 0, RegionBottom());
      tbInvalidateRect(RegionTop(), 0, RegionBottom(), FColCount - 1);
    } else if (FCursorRow < FSVRowCount - 1) {
      MoveCursorTo(FCursorRow + 1, FCursorCol);
    }
  } else {
    if (FCursorRow == RegionTop()) {
      if (!aScroll) return;
      tbScrollRows(-1, RegionTop(), RegionBottom());
      tbInvalidateRect(RegionTop(), 0, RegionBottom(), FColCount - 1);
    } else if (FCursorRow > FirstScreenRow()) {
      MoveCursorTo(FCursorRow - 1, FCursorCol);
    }
  }
}

// Moving right within the margin is a plain step. At the right margin this acts as a carriage
// return plus an index when aWrap is set, and does nothing without it. At the region's bottom the
// index scrolls only if aScroll allows.
void TZolvTerminalBuffer::tbMoveCursorLeftRight(std::int32_t aDirection, bool aWrap, bool aScroll) {
  FPendingWrap = false;
  if (aDirection > 0) {
    if (FCursorCol < RightMargin()) return MoveCursorTo(FCursorRow, FCursorCol + 1);
    if (!aWrap) return;
    if (FCursorRow == RegionBottom()) {
      if (!aScroll) return;
      tbScrollRows(1, FUseScrollRegion ? RegionTop() : 0, RegionBottom());
      tbInvalidateRect(RegionTop(), 0, RegionBottom(), FColCount - 1);
      MoveCursorTo(FCursorRow, LeftMargin());
    } else {
      // Below the region on the screen's last row the index has nowhere to go, but the
      // carriage return still happens.
      MoveCursorTo(FCursorRow < FSVRowCount - 1 ? FCursorRow + 1 : FCursorRow, LeftMargin());
    }
  } else {
    if (FCursorCol > LeftMargin()) return MoveCursorTo(FCursorRow, FCursorCol - 1);
    if (!aWrap) return;
    // Moving left past the left margin wraps to the right margin of the row above, reverse
    // scrolling at the region's top.
    if (FCursorRow == RegionTop()) {
      if (!aScroll) return;
      tbScrollRows(-1, RegionTop(), RegionBottom());
      tbInvalidateRect(RegionTop(), 0, RegionBottom(), FColCount - 1);
      MoveCursorTo(FCursorRow, RightMargin());
    } else {
      MoveCursorTo(FCursorRow > FirstScreenRow() ? FCursorRow - 1 : FCursorRow, RightMargin());
    }
  }
}

void TZolvTerminalBuffer::MoveCursorUp(bool aScroll) { tbMoveCursorUpDown(-1, aScroll); }
void TZolvTerminalBuffer::MoveCursorDown(bool aScroll) { tbMoveCursorUpDown(1, aScroll); }
void TZolvTerminalBuffer::MoveCursorLeft(bool aWrap, bool aScroll) {
  tbMoveCursorLeftRight(-1, aWrap, aScroll);
}
void TZolvTerminalBuffer::MoveCursorRight(bool aWrap, bool aScroll) {
  tbMoveCursorLeftRight(1, aWrap, aScroll);
}

// Stops at the left margin; a backspace never wraps to the row above.
void TZolvTerminalBuffer::DoBackspace() {
  FPendingWrap = false;
  if (FCursorCol > LeftMargin()) MoveCursorTo(FCursorRow, FCursorCol - 1);
}

void TZolvTerminalBuffer::DoCarriageReturn() {
  FPendingWrap = false;
  MoveCursorTo(FCursorRow, LeftMargin());
}

// MoveCursorDown scrolls at the region's bottom and also clears any pending wrap.
void TZolvTerminalBuffer::DoLineFeed() {
  if (UseNewLineMode) DoCarriageReturn();
  MoveCursorDown(true);
}

// ---- Tabs ------------------------------------------------------------------------------

void TZolvTerminalBuffer::DoHorzTab() {
  FPendingWrap = false;
  if (FColCount < 1) return;
  std::int32_t Col = FCursorCol + 1;
  while (Col < RightMargin() && !FHorzTabStops.Test(Col)) ++Col;
  MoveCursorTo(FCursorRow, std::min(Col, RightMargin()));
}

// The mirror of DoHorzTab, stopping at the left margin. The pending wrap flag is left as it is
// here.
void TZolvTerminalBuffer::DoBackHorzTab() {
  if (FColCount < 1) return;
  std::int32_t Col = FCursorCol - 1;
  while (Col > LeftMargin() && !FHorzTabStops.Test(Col)) --Col;
  MoveCursorTo(FCursorRow, std::max(Col, LeftMargin()));
}

// Vertical stops are indexed from the screen's first row. The search ends at the region's bottom.
void TZolvTerminalBuffer::DoVertTab() {
  FPendingWrap = false;
  if (FRowCount < 1) return;
  std::int32_t Row = FCursorRow + 1;
  while (Row < RegionBottom() && !FVertTabStops.Test(Row - FirstScreenRow())) ++Row;
  MoveCursorTo(std::min(Row, RegionBottom()), FCursorCol);
}

void TZolvTerminalBuffer::DoBackVertTab() {
  FPendingWrap = false;
  if (FRowCount < 1) return;
  std::int32_t Row = FCursorRow - 1;
  while (Row > RegionTop() && !FVertTabStops.Test(Row - FirstScreenRow())) --Row;
  MoveCursorTo(std::max(Row, RegionTop()), FCursorCol);
}

// Stops are set at the cursor's internal column, and at its row counted from the screen's top.
void TZolvTerminalBuffer::SetHorzTabStop() { FHorzTabStops.Set(FCursorCol); }
void TZolvTerminalBuffer::ClearHorzTabStop() { FHorzTabStops.Reset(FCursorCol); }
void TZolvTerminalBuffer::SetVertTabStop() { FVertTabStops.Set(FCursorRow - FirstScreenRow()); }
void TZolvTerminalBuffer::ClearVertTabStop() { FVertTabStops.Reset(FCursorRow - FirstScreenRow()); }
void TZolvTerminalBuffer::ClearAllHorzTabStops() { FHorzTabStops.ClearAll(); }
void TZolvTerminalBuffer::ClearAllVertTabStops() { FVertTabStops.ClearAll(); }

// ---- Writing ---------------------------------------------------------------------------

void TZolvTerminalBuffer::WriteChar(std::uint32_t aChar) {
  if (FPendingWrap) {
    // The delayed wrap is a carriage return and an index: at the region's bottom it scrolls.
    MoveCursorRight(UseAutoWrap, true);
    FPendingWrap = false;
  }
  // Each array shifts the row right at the cursor, so the last cell in use is lost.
  if (UseInsertMode)
    for (auto* Array : FArrays) Array->InsertItems(1, FCursorRow, FCursorCol);
  const std::int32_t Row = FCursorRow, Col = FCursorCol;
  // The five arrays always share their rows and columns: one check serves them all.
  if (Row >= 0 && Row < FChars.RowCount() && Col >= 0 && Col < FChars.ColCount()) {
    if (FUseWideChars) {
      const auto Wide = std::uint16_t(aChar);
      std::memcpy(FChars.RowAt(Row) + 2 * Col, &Wide, 2);
    } else {
      FChars.RowAt(Row)[Col] = std::uint8_t(aChar);
    }
    FCharSets.RowAt(Row)[Col] = FCharSet;
    FAttrs.RowAt(Row)[Col] = FCharAttrs;
    std::memcpy(FForeColors.RowAt(Row) + 4 * Col, &FForeColor, 4);
    std::memcpy(FBackColors.RowAt(Row) + 4 * Col, &FBackColor, 4);
  }
  // In insert mode the shifted cells up to the right margin need repainting too.
  tbInvalidateRect(FCursorRow, FCursorCol, FCursorRow, UseInsertMode ? RightMargin() : FCursorCol);
  if (UseAutoWrapDelay && FCursorCol == RightMargin()) {
    FPendingWrap = UseAutoWrap;  // without auto-wrap there is nothing to wait for
    return;
  }
  // Without delayed wrap the cursor advances at once but never scrolls. At the right margin of the
  // region's bottom it stays put, and the next character overwrites this one.
  MoveCursorRight(UseAutoWrap, false);
}

// As WriteChar character by character, with the same cursor moves and events; only the
// row is looked up once for the characters that fit before the right margin.
void TZolvTerminalBuffer::WriteString(std::string_view aText) {
  // For example, with the cursor at column 70, a right margin of 79 and 20 bytes, the fast path
  // writes 10 bytes. The wrap then pends, so the next pass takes the WriteChar path. Each byte is
  // zero-extended into wide cells.
  const auto* Text = reinterpret_cast<const unsigned char*>(aText.data());
  std::size_t I = 0;
  while (I < aText.size()) {
    const std::int32_t Row = FCursorRow, Col = FCursorCol;
    // The fast path needs delayed wrap, no insert mode and no pending wrap. It also needs the
    // cursor left of the margin, and both the row and the margin inside the arrays; any other case
    // takes one character through WriteChar.
    if (FPendingWrap || UseInsertMode || !UseAutoWrapDelay || Col >= RightMargin() || Row < 0 ||
        Row >= FChars.RowCount() || RightMargin() >= FChars.ColCount()) {
      WriteChar(Text[I++]);
      continue;
    }
    const auto Span =
        std::int32_t(std::min<std::size_t>(aText.size() - I, std::size_t(RightMargin() - Col + 1)));
    std::uint8_t* Chars = FChars.RowAt(Row);
    std::uint8_t* Sets = FCharSets.RowAt(Row);
    std::uint8_t* Attrs = FAttrs.RowAt(Row);
    std::uint8_t* Fore = FForeColors.RowAt(Row);
    std::uint8_t* Back = FBackColors.RowAt(Row);
    // One rectangle covers the whole span before its cells are written.
    tbInvalidateRect(Row, Col, Row, Col + Span - 1);
    for (std::int32_t C = Col; C < Col + Span; ++C, ++I) {
      if (FUseWideChars) {
        const std::uint16_t Wide = Text[I];
        std::memcpy(Chars + 2 * C, &Wide, 2);
      } else {
        Chars[C] = Text[I];
      }
      Sets[C] = FCharSet, Attrs[C] = FCharAttrs;
      std::memcpy(Fore + 4 * C, &FForeColor, 4);
      std::memcpy(Back + 4 * C, &FBackColor, 4);
      // MoveCursorTo runs for each character so the cursor event fires as it would through
      // WriteChar.
      if (C == RightMargin())
        FPendingWrap = UseAutoWrap;
      else
        MoveCursorTo(Row, C + 1);
    }
  }
}

// ---- Erasing, inserting, deleting ------------------------------------------------------

void TZolvTerminalBuffer::ClearCells(std::int32_t aRow, std::int32_t aFromCol, std::int32_t aToCol) {
  for (auto* Array : FArrays) Array->ClearItems(aRow, aFromCol, aToCol);
  tbInvalidateRect(aRow, aFromCol, aRow, aToCol);
}

// Rows are cleared by scrolling them by their own height, so OnScrollRows follows.
void TZolvTerminalBuffer::ClearRows(std::int32_t aFromRow, std::int32_t aToRow) {
  if (aFromRow > aToRow) return;
  tbScrollRows(aToRow - aFromRow + 1, aFromRow, aToRow);
  tbInvalidateRect(aFromRow, 0, aToRow, FColCount - 1);
}

// Every row is cleared, scrollback included, and the cursor goes home.
void TZolvTerminalBuffer::EraseAll() {
  FPendingWrap = false;
  for (auto* Array : FArrays) Array->Clear();
  SetCursorPosition(1, 1);
  InvalidateScreen();
}

// Scrolling the whole buffer up by a screen's height moves the screen's content into the
// scrollback and brings in cleared rows. The cursor stays where it is.
void TZolvTerminalBuffer::EraseScreen() {
  FPendingWrap = false;
  tbScrollRows(FRowCount, 0, FSVRowCount - 1);
  InvalidateScreen();
}

// The cursor's row is cleared to the full width, not to the margin, and then every row below it to
// the buffer's end.
void TZolvTerminalBuffer::EraseToEOW() {
  FPendingWrap = false;
  ClearCells(FCursorRow, FCursorCol, FColCount - 1);
  ClearRows(FCursorRow + 1, FSVRowCount - 1);
}

// Clears from the screen's first row down to the cursor, cursor cell included.
void TZolvTerminalBuffer::EraseFromBOW() {
  FPendingWrap = false;
  ClearCells(FCursorRow, 0, FCursorCol);
  ClearRows(FirstScreenRow(), FCursorRow - 1);
}

// Erasing within a line is bounded by the margins rather than the full row.
void TZolvTerminalBuffer::EraseToEOL() {
  FPendingWrap = false;
  ClearCells(FCursorRow, FCursorCol, RightMargin());
}

void TZolvTerminalBuffer::EraseFromBOL() {
  FPendingWrap = false;
  ClearCells(FCursorRow, LeftMargin(), FCursorCol);
}

void TZolvTerminalBuffer::EraseLine() {
  FPendingWrap = false;
  ClearCells(FCursorRow, LeftMargin(), RightMargin());
}

// Erasing characters stays on the cursor's row, as on the terminals it imitates.
void TZolvTerminalBuffer::EraseChars(std::int32_t aCount) {
  FPendingWrap = false;
  if (aCount <= 0) return;
  ClearCells(FCursorRow, FCursorCol,
             std::int32_t(std::min<std::int64_t>(std::int64_t(FCursorCol) + aCount - 1, RightMargin())));
}

// The count is cut to the cells from the cursor to the right margin; zero or negative counts do
// nothing. The cursor does not move.
void TZolvTerminalBuffer::InsertChars(std::int32_t aCount) {
  FPendingWrap = false;
  const std::int32_t N = std::min(aCount, RightMargin() + 1 - FCursorCol);
  if (N <= 0) return;
  for (auto* Array : FArrays) Array->InsertItems(N, FCursorRow, FCursorCol);
  tbInvalidateRect(FCursorRow, FCursorCol, FCursorRow, RightMargin());  // the shifted cells too
}

void TZolvTerminalBuffer::DeleteChars(std::int32_t aCount) {
  FPendingWrap = false;
  const std::int32_t N = std::min(aCount, RightMargin() + 1 - FCursorCol);
  if (N <= 0) return;
  for (auto* Array : FArrays) Array->DeleteItems(N, FCursorRow, FCursorCol);
  tbInvalidateRect(FCursorRow, FCursorCol, FCursorRow, RightMargin());
}

// Lines are inserted and deleted only inside the scroll region.
void TZolvTerminalBuffer::InsertLines(std::int32_t aCount) {
  FPendingWrap = false;
  if (aCount <= 0 || FCursorRow < RegionTop() || FCursorRow > RegionBottom()) return;
  tbScrollRows(-aCount, FCursorRow, RegionBottom());
  tbInvalidateRect(FCursorRow, 0, RegionBottom(), FColCount - 1);
}

// Lines below move up over the cursor's row, and cleared lines come in at the region's bottom.
void TZolvTerminalBuffer::DeleteLines(std::int32_t aCount) {
  FPendingWrap = false;
  if (aCount <= 0 || FCursorRow < RegionTop() || FCursorRow > RegionBottom()) return;
  tbScrollRows(aCount, FCursorRow, RegionBottom());
  tbInvalidateRect(FCursorRow, 0, RegionBottom(), FColCount - 1);
}

// The defaults go back into the current rendition and into each array before Clear, so every cell
// takes them. Tab stops are rebuilt from scratch. Dropping the region homes the cursor if one was
// in use, and SetCursorPosition then homes it in any case.
void TZolvTerminalBuffer::Reset() {
  FPendingWrap = false;
  FCharAttrs = FDefCharAttrs, FForeColor = FDefForeColor, FBackColor = FDefBackColor;
  FCharSet = FDefCharSet;
  FChars.SetDefaultValue(FUseWideChars ? FDefWideChar : std::uint8_t(FDefAnsiChar));
  FCharSets.SetDefaultValue(FDefCharSet);
  FAttrs.SetDefaultValue(FDefCharAttrs);
  FForeColors.SetDefaultValue(FDefForeColor);
  FBackColors.SetDefaultValue(FDefBackColor);
  for (auto* Array : FArrays) Array->Clear();
  FHorzTabStops.ClearAll();
  FVertTabStops.ClearAll();
  SetDefaultTabs();
  UseAbsAddressing = UseAutoWrap = UseAutoWrapDelay = true;
  UseInsertMode = UseNewLineMode = false;
  tbSetUseScrollRegion(false);
  SetCursorPosition(1, 1);
  InvalidateScreen();
}

// ---- Rendition -------------------------------------------------------------------------

void TZolvTerminalBuffer::SetCharAttrs(TZolvTerminalCharAttrs aAttrs) {
  FCharAttrs = aAttrs;
  FAttrs.SetDefaultValue(aAttrs);
}

void TZolvTerminalBuffer::tbSetForeColor(TZolvColor aColor) {
  if (aColor == FForeColor) return;
  FForeColor = aColor;
  FForeColors.SetDefaultValue(aColor);
}

void TZolvTerminalBuffer::tbSetBackColor(TZolvColor aColor) {
  if (aColor == FBackColor) return;
  FBackColor = aColor;
  FBackColors.SetDefaultValue(aColor);
}

void TZolvTerminalBuffer::tbSetCharSet(std::uint8_t aCharSet) {
  if (aCharSet == FCharSet) return;
  FCharSet = aCharSet;
  FCharSets.SetDefaultValue(aCharSet);
}

// Every cell that still holds the old default is recolored before the new one is recorded. The
// current color and the array's default item are left unchanged.
void TZolvTerminalBuffer::tbSetDefForeColor(TZolvColor aColor) {
  if (aColor == FDefForeColor) return;
  FForeColors.ReplaceItems(&FDefForeColor, &aColor);
  FDefForeColor = aColor;
}

void TZolvTerminalBuffer::tbSetDefBackColor(TZolvColor aColor) {
  if (aColor == FDefBackColor) return;
  FBackColors.ReplaceItems(&FDefBackColor, &aColor);
  FDefBackColor = aColor;
}

// Unlike the color defaults, cells already on the buffer are not rewritten; only cells cleared
// later take the new character.
void TZolvTerminalBuffer::tbSetDefAnsiChar(char aChar) {
  FDefAnsiChar = aChar;
  FChars.SetDefaultValue(static_cast<unsigned char>(aChar));
}

// ---- Sizes and region ------------------------------------------------------------------

void TZolvTerminalBuffer::CheckCount(std::int32_t aCount, const char* aWhere) const {
  if (aCount < 2) throw EZolvTerminalError(ZolvResFormat(STermCountTooSmall, {aWhere}));
}

// New columns get no tab stops, because Resize clears the added bits. The stride never shrinks: at
// 1 byte per cell, going from 80 to 132 reallocates, while returning to 80 keeps a stride of 132
// and takes taGrowArray's in-place path. The cursor always ends at the screen's top left: dropping
// the region homes it, and otherwise it is moved there explicitly.
void TZolvTerminalBuffer::tbSetColCount(std::int32_t aCount) {
  if (aCount == FColCount) return;
  CheckCount(aCount, "TZolvTerminalBuffer.tbSetColCount");
  FPendingWrap = false;
  FHorzTabStops.Resize(aCount);
  FColCount = aCount;
  if (FSVRowCount > 0) {
    // The rows keep the widest stride they had, so going back and forth between 80 and
    // 132 columns reuses the block instead of reallocating it.
    for (auto* Array : FArrays)
      Array->taGrowArray(FSVRowCount, aCount, std::max(Array->StrideFor(aCount), Array->RowStride()));
    InvalidateScreen();
    if (FUseScrollRegion) {
      FRegWidth = aCount;
      tbSetUseScrollRegion(false);
      return;
    }
    FRegWidth = aCount;
    FCursorMoved = true;
    MoveCursorTo(FirstScreenRow(), 0);
    return;
  }
  // With no rows allocated, only the counts are recorded.
  FRegWidth = aCount;
}

// A screen taller than the buffer is ignored without an error. The arrays are not touched, because
// the screen is a view of rows the buffer already holds. The cursor moves only if it would sit
// above the new screen's top.
void TZolvTerminalBuffer::tbSetRowCount(std::int32_t aCount) {
  if (aCount == FRowCount || aCount > FSVRowCount) return;
  CheckCount(aCount, "TZolvTerminalBuffer.tbSetRowCount");
  FPendingWrap = false;
  tbSetUseScrollRegion(false);
  FVertTabStops.Resize(aCount);
  FRowCount = aCount, FRegHeight = aCount;
  FRegOrgRow = FirstScreenRow();
  FScrollTop = FirstScreenRow(), FScrollBottom = FSVRowCount - 1;
  if (FCursorRow < FRegOrgRow) MoveCursorTo(FRegOrgRow, FCursorCol);
  InvalidateScreen();
}

// Growth and shrinking keep the newest rows at the bottom, as in taGrowArray, so the cursor is
// shifted by the same amount to stay on its content. From 200 to 300 rows, row 190 becomes 290. A
// buffer smaller than the screen shrinks the screen with it.
void TZolvTerminalBuffer::tbSetSVRowCount(std::int32_t aCount) {
  if (aCount == FSVRowCount) return;
  CheckCount(aCount, "TZolvTerminalBuffer.tbSetSVRowCount");
  FPendingWrap = false;
  tbSetUseScrollRegion(false);
  if (aCount < FRowCount) {
    FRowCount = aCount, FRegHeight = aCount;
    FVertTabStops.Resize(aCount);  // the stop set follows the screen
  }
  const std::int32_t Shift = aCount - FSVRowCount;
  FSVRowCount = aCount;
  FRegOrgRow = FirstScreenRow();
  FScrollTop = FirstScreenRow(), FScrollBottom = FSVRowCount - 1;
  FCursorRow = std::clamp(FCursorRow + Shift, 0, aCount - 1);
  if (FColCount > 0) {
    for (auto* Array : FArrays) Array->taSetRowCount(aCount);
    InvalidateScreen();
  }
}

// Takes 1-based screen rows. The region is turned off first, because tbSetUseScrollRegion ignores
// a call that does not change its state. Only a region smaller than the screen turns it back on,
// so the origin is recomputed and the cursor homes to it.
void TZolvTerminalBuffer::SetScrollRegion(std::int32_t aTop, std::int32_t aBottom) {
  // Rows outside the screen are brought to its edge rather than trusted.
  aTop = std::clamp(aTop, 1, FRowCount);
  aBottom = std::clamp(aBottom, 1, FRowCount);
  if (aTop > aBottom) std::swap(aTop, aBottom);
  FScrollTop = tbCvtToInternalRow(aTop, true);
  FScrollBottom = tbCvtToInternalRow(aBottom, true);
  if (FUseScrollRegion) tbSetUseScrollRegion(false);
  if (!(aTop == 1 && aBottom == FRowCount)) tbSetUseScrollRegion(true);
}

// The region's origin and size are set before MoveCursorTo, because the event reports the position
// relative to the new origin.
void TZolvTerminalBuffer::tbSetUseScrollRegion(bool aOn) {
  if (aOn == FUseScrollRegion) return;
  FRegOrgCol = 0;
  FRegOrgRow = aOn ? FScrollTop : FirstScreenRow();
  FRegWidth = FColCount;
  FRegHeight = aOn ? FScrollBottom - FScrollTop + 1 : FRowCount;
  FPendingWrap = false;
  FCursorMoved = true;
  MoveCursorTo(FRegOrgRow, FRegOrgCol);
  FUseScrollRegion = aOn;
}

// ---- Read access -----------------------------------------------------------------------

const void* TZolvTerminalBuffer::GetLineCharPtr(std::int32_t aRow) const {
  return FChars.GetItemPtr(tbCvtToInternalRow(aRow, true), 0);
}
const std::uint8_t* TZolvTerminalBuffer::GetLineCharSetPtr(std::int32_t aRow) const {
  return static_cast<const std::uint8_t*>(FCharSets.GetItemPtr(tbCvtToInternalRow(aRow, true), 0));
}
const std::uint8_t* TZolvTerminalBuffer::GetLineAttrPtr(std::int32_t aRow) const {
  return static_cast<const std::uint8_t*>(FAttrs.GetItemPtr(tbCvtToInternalRow(aRow, true), 0));
}
std::uint8_t* TZolvTerminalBuffer::GetLineAttrPtrForWrite(std::int32_t aRow) {
  return static_cast<std::uint8_t*>(FAttrs.GetItemPtr(tbCvtToInternalRow(aRow, true), 0));
}
void* TZolvTerminalBuffer::GetLineCharPtrForWrite(std::int32_t aRow) {
  return FChars.GetItemPtr(tbCvtToInternalRow(aRow, true), 0);
}
std::uint8_t* TZolvTerminalBuffer::GetLineCharSetPtrForWrite(std::int32_t aRow) {
  return static_cast<std::uint8_t*>(FCharSets.GetItemPtr(tbCvtToInternalRow(aRow, true), 0));
}
TZolvColor* TZolvTerminalBuffer::GetLineForeColorPtrForWrite(std::int32_t aRow) {
  return static_cast<TZolvColor*>(FForeColors.GetItemPtr(tbCvtToInternalRow(aRow, true), 0));
}
TZolvColor* TZolvTerminalBuffer::GetLineBackColorPtrForWrite(std::int32_t aRow) {
  return static_cast<TZolvColor*>(FBackColors.GetItemPtr(tbCvtToInternalRow(aRow, true), 0));
}
const TZolvColor* TZolvTerminalBuffer::GetLineForeColorPtr(std::int32_t aRow) const {
  return static_cast<const TZolvColor*>(FForeColors.GetItemPtr(tbCvtToInternalRow(aRow, true), 0));
}
const TZolvColor* TZolvTerminalBuffer::GetLineBackColorPtr(std::int32_t aRow) const {
  return static_cast<const TZolvColor*>(FBackColors.GetItemPtr(tbCvtToInternalRow(aRow, true), 0));
}

// One character per column in use, with only the low byte of wide cells kept. A row outside the
// buffer gives an empty string.
std::string TZolvTerminalBuffer::GetLineText(std::int32_t aRow) const {
  std::string Text;
  const std::int32_t Row = tbCvtToInternalRow(aRow, true);
  if (Row < 0 || Row >= FSVRowCount) return Text;
  for (std::int32_t C = 0; C < FColCount; ++C) Text += char(FChars.GetValue(Row, C) & 0xFF);
  return Text;
}

// ---- Invalid rectangles ----------------------------------------------------------------

void TZolvTerminalBuffer::tbInvalidateRect(std::int32_t aFromRow, std::int32_t aFromCol, std::int32_t aToRow,
                                           std::int32_t aToCol) {
  const TZolvRect Rect{aFromCol + 1, aFromRow - FirstScreenRow() + 1, aToCol + 1,
                       aToRow - FirstScreenRow() + 1};
  if (FInvalidRects) {
    // The painter asks only for the union: a rectangle that the newest one holds, or that
    // continues it along the same rows, joins it instead of taking a node.
    TZolvRect& Last = FInvalidRects->Rect;
    if (Rect.Top >= Last.Top && Rect.Bottom <= Last.Bottom && Rect.Left >= Last.Left &&
        Rect.Right <= Last.Right)
      return;
    // For example, a newest rectangle spanning columns 1..5 and a new one spanning 6..9 on the
    // same rows join into 1..9.
    if (Rect.Top == Last.Top && Rect.Bottom == Last.Bottom && Rect.Left <= Last.Right + 1 &&
        Rect.Right + 1 >= Last.Left) {
      Last.Left = std::min(Last.Left, Rect.Left), Last.Right = std::max(Last.Right, Rect.Right);
      return;
    }
  }
  // GetInvalidRect takes the union and returns every node to the pool. A single node then holds
  // the union and the new node goes on top, which leaves a count of 2.
  if (FInvalidCount >= MaxPendingRects) {
    // Nobody has painted for a while: fold the list into its first node.
    TZolvRect Merged;
    GetInvalidRect(Merged);
    FInvalidRects = TZolvInvalidRectPool::Take();
    FInvalidRects->Rect = Merged;
    FInvalidCount = 1;
  }
  auto* Node = TZolvInvalidRectPool::Take();
  Node->Rect = Rect;
  Node->Next = FInvalidRects;
  FInvalidRects = Node;
  ++FInvalidCount;
}

// Covers from the screen's first row to the buffer's last row and every column.
void TZolvTerminalBuffer::InvalidateScreen() {
  tbInvalidateRect(FirstScreenRow(), 0, FSVRowCount - 1, FColCount - 1);
}

// Returns the bounding box of all pending rectangles and empties the list. It returns false when
// nothing is pending.
bool TZolvTerminalBuffer::GetInvalidRect(TZolvRect& aRect) {
  if (!FInvalidRects) return false;
  aRect = FInvalidRects->Rect;
  for (auto* Node = FInvalidRects->Next; Node; Node = Node->Next) {
    aRect.Left = std::min(aRect.Left, Node->Rect.Left);
    aRect.Top = std::min(aRect.Top, Node->Rect.Top);
    aRect.Right = std::max(aRect.Right, Node->Rect.Right);
    aRect.Bottom = std::max(aRect.Bottom, Node->Rect.Bottom);
  }
  DropInvalidRects();
  return true;
}

// Every node goes back to the shared pool, newest first.
void TZolvTerminalBuffer::DropInvalidRects() {
  while (FInvalidRects) TZolvInvalidRectPool::Give(std::exchange(FInvalidRects, FInvalidRects->Next));
  FInvalidCount = 0;
}

// The event gets the same count and sign as the arrays, with rows made 1-based from the screen's
// top.
void TZolvTerminalBuffer::tbScrollRows(std::int32_t aCount, std::int32_t aTop, std::int32_t aBottom) {
  for (auto* Array : FArrays) Array->ScrollRows(aCount, aTop, aBottom);
  if (OnScrollRows) OnScrollRows(this, aCount, aTop - FirstScreenRow() + 1, aBottom - FirstScreenRow() + 1);
}

// ---- TZolvLineAttrArray ----------------------------------------------------------------

void TZolvLineAttrArray::Follow() {
  const auto Count = std::size_t(std::max(FBuffer.tbGetSVRowCount(), 0));
  if (Count == FAttrs.size()) return;
  std::vector<std::uint8_t> Attrs(Count, ltNormal);
  const std::size_t Keep = std::min(Count, FAttrs.size());
  std::copy(FAttrs.end() - std::ptrdiff_t(Keep), FAttrs.end(), Attrs.end() - std::ptrdiff_t(Keep));
  FAttrs.swap(Attrs);
}

// The screen's last row maps to the last entry. With 200 entries and 24 screen rows, row 1 is
// index 176 and row 24 is index 199.
std::int32_t TZolvLineAttrArray::IndexOf(std::int32_t aRow) const {
  return aRow + std::int32_t(FAttrs.size()) - FBuffer.tbGetRowCount() - 1;
}

// Rows outside the array read as ltNormal.
TZolvVT100LineAttr TZolvLineAttrArray::Get(std::int32_t aRow) {
  Follow();
  const std::int32_t I = IndexOf(aRow);
  return I < 0 || I >= std::int32_t(FAttrs.size()) ? ltNormal : TZolvVT100LineAttr(FAttrs[std::size_t(I)]);
}

void TZolvLineAttrArray::Set(std::int32_t aRow, TZolvVT100LineAttr aValue) {
  Follow();
  const std::int32_t I = IndexOf(aRow);
  if (I >= 0 && I < std::int32_t(FAttrs.size())) FAttrs[std::size_t(I)] = aValue;
}

void TZolvLineAttrArray::Clear() {
  Follow();
  std::fill(FAttrs.begin(), FAttrs.end(), std::uint8_t(ltNormal));
}

// Takes external rows and follows the same direction rule as TZolvTerminalArray::ScrollRows: a
// positive count moves entries up, and the rows that come in reset to ltNormal. The bounds are
// clamped to the array, and a count of at least the height resets them all.
void TZolvLineAttrArray::ScrollRows(std::int32_t aCount, std::int32_t aTop, std::int32_t aBottom) {
  Follow();
  if (aCount == 0 || FAttrs.empty()) return;
  if (aTop > aBottom) std::swap(aTop, aBottom);
  const std::int32_t Size = std::int32_t(FAttrs.size());
  const std::int32_t First = std::max(IndexOf(aTop), 0), Last = std::min(IndexOf(aBottom), Size - 1);
  if (First > Last) return;
  const std::int64_t Height = std::int64_t(Last) - First + 1;
  const std::int64_t Count = aCount > 0 ? std::int64_t(aCount) : -std::int64_t(aCount);
  auto Begin = FAttrs.begin() + First, End = FAttrs.begin() + Last + 1;
  if (Count >= Height) {
    std::fill(Begin, End, std::uint8_t(ltNormal));
  } else if (aCount > 0) {
    std::move(Begin + Count, End, Begin);
    std::fill(End - Count, End, std::uint8_t(ltNormal));
  } else {
    std::move_backward(Begin, End - Count, End);
    std::fill(Begin, Begin + Count, std::uint8_t(ltNormal));
  }
}

}  // namespace zolv
