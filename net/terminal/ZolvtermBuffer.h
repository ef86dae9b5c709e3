#pragma once
// Unit Zolvterm, the character-cell model: the cell array, tab-stop bits, the invalid
// rectangle pool, the terminal buffer and the per-row line attributes. No window, no drawing:
// emulators drive it, the terminal control reads it (GetLine*Ptr, GetInvalidRect).
//
// Coordinates: internal rows 0 .. SVRowCount - 1 (screen = the last RowCount of them) and
// 0-based columns; external ones are 1-based, absolute external rows of 0 or less are
// scrollback rows.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "net/foundation/Zolvconst.h"
#include "net/foundation/Zolvutils.h"

namespace zolv {

class EZolvTerminalError : public EZolvBaseException {
 public:
  using EZolvBaseException::EZolvBaseException;
};

// The terminal unit's own message texts.
TZolvStringModule& ZolvTermStrings();
inline constexpr TZolvResString STermCountTooSmall{&ZolvTermStrings, 65400};
inline constexpr TZolvResString STermInvalidItemSize{&ZolvTermStrings, 65401};
inline constexpr TZolvResString STermInvalidScrollRegion{&ZolvTermStrings, 65402};
inline constexpr TZolvResString STermResNotFound{&ZolvTermStrings, 65403};
inline constexpr TZolvResString STermResBadMark{&ZolvTermStrings, 65404};
inline constexpr TZolvResString STermResTruncated{&ZolvTermStrings, 65405};
inline constexpr TZolvResString STermResLongString{&ZolvTermStrings, 65406};
inline constexpr TZolvResString STermResTrailing{&ZolvTermStrings, 65407};

using TZolvColor = std::uint32_t;  // 0x00BBGGRR

// ---- Cell array ------------------------------------------------------------------------

// Rows x columns cells of 1, 2 or 4 bytes, each row padded to whole 32-bit words. The rows
// form a ring: row 0 is at a movable first-row offset, so scrolling the whole array moves
// the offset and clears the rows that come in instead of moving every row. Every operation
// checks its row and columns: a cell outside the array is never touched.
class TZolvTerminalArray : public TObject {
 public:
  explicit TZolvTerminalArray(std::int32_t aItemSize);

  void SetDefaultItem(const void* aItem);
  void SetDefaultValue(std::uint32_t aValue) { SetDefaultItem(&aValue); }
  std::uint32_t GetDefaultValue() const { return FDefaultItem; }
  void taSetColCount(std::int32_t aCount);
  void taSetRowCount(std::int32_t aCount);
  void taGrowArray(std::int32_t aRows, std::int32_t aCols, std::int32_t aStride);
  // The stride a column count needs by the rule of whole words.
  std::int32_t StrideFor(std::int32_t aCols) const;

  void Clear();
  void ClearItems(std::int32_t aRow, std::int32_t aFromCol, std::int32_t aToCol);
  void DeleteItems(std::int32_t aCount, std::int32_t aRow, std::int32_t aCol);
  void InsertItems(std::int32_t aCount, std::int32_t aRow, std::int32_t aCol);
  void WriteItems(const void* aItems, std::int32_t aCount, std::int32_t aRow, std::int32_t aCol);
  void WriteDupItems(const void* aItem, std::int32_t aCount, std::int32_t aRow, std::int32_t aCol);
  void ReplaceItems(const void* aOld, const void* aNew);
  void ScrollRows(std::int32_t aCount, std::int32_t aStartRow, std::int32_t aEndRow);
  // Null without data or outside the array.
  void* GetItemPtr(std::int32_t aRow, std::int32_t aCol);
  const void* GetItemPtr(std::int32_t aRow, std::int32_t aCol) const;

  // One cell as a number (0 outside the array) and its counterpart.
  std::uint32_t GetValue(std::int32_t aRow, std::int32_t aCol) const;
  void SetValue(std::int32_t aRow, std::int32_t aCol, std::uint32_t aValue);

  // The first cell of a row without any check: for callers that checked the row once and
  // write several cells (the buffer's character writing).
  std::uint8_t* RowAt(std::int32_t aRow) {
    std::int32_t Phys = aRow + FFirstRow;
    if (Phys >= FRowCount) Phys -= FRowCount;
    return FBase + std::size_t(Phys) * FRowBytes;
  }

  std::int32_t ItemSize() const { return FItemSize; }
  std::int32_t RowCount() const { return FRowCount; }
  std::int32_t ColCount() const { return FColCount; }
  std::int32_t RowStride() const { return FRowStride; }

 private:
  const std::uint8_t* Row(std::int32_t aRow) const {
    return const_cast<TZolvTerminalArray*>(this)->RowAt(aRow);
  }
  std::uint32_t ReadAt(const std::uint8_t* aCell) const;
  void FillCells(std::uint8_t* aFirst, std::size_t aCount, std::uint32_t aValue);
  void ClearRows(std::int32_t aFirst, std::int32_t aCount);
  bool HasData() const { return !FData.empty(); }
  bool InRow(std::int32_t aRow, std::int32_t aCol) const {
    return HasData() && aRow >= 0 && aRow < FRowCount && aCol >= 0 && aCol < FColCount;
  }

  std::int32_t FRowStride = -1;
  std::int32_t FColCount = 0;
  std::uint32_t FDefaultItem = 0;
  std::vector<std::uint32_t> FData;  // whole words, so rows fill 32-bit words
  std::int32_t FItemSize;
  std::int32_t FRowCount = 0;
  std::int32_t FFirstRow = 0;  // the block row that holds row 0
  std::uint8_t* FBase = nullptr;
  std::size_t FRowBytes = 0;
};

// ---- Tab-stop bits ---------------------------------------------------------------------

class TZolvBitSet {
 public:
  void Resize(std::int32_t aBits);  // keeps the first (min(old, new) + 7) div 8 bytes
  void ClearAll();
  void Set(std::int32_t aIndex);
  void Reset(std::int32_t aIndex);
  bool Test(std::int32_t aIndex) const;  // false outside the set
  std::int32_t Size() const { return FBits; }

 private:
  std::vector<std::uint8_t> FBytes;
  std::int32_t FBits = 0;
};

// ---- Invalid rectangles ----------------------------------------------------------------

struct TZolvRect {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TZolvRect&) const = default;
};

struct TZolvInvalidRectNode {
  TZolvInvalidRectNode* Next;
  TZolvRect Rect;
};

// Process-wide pool of nodes carved from blocks of 200; blocks live until the program ends.
// Single-threaded, as every terminal lives on the window thread.
class TZolvInvalidRectPool {
 public:
  static constexpr int BlockNodes = 200;
  static TZolvInvalidRectNode* Take();
  static void Give(TZolvInvalidRectNode* aNode);
  static std::size_t BlockCount();
};

// ---- Buffer ----------------------------------------------------------------------------

enum TZolvTerminalCharAttr : std::uint8_t {
  tcaBold = 1,
  tcaUnderline = 2,
  tcaStrikethrough = 4,
  tcaBlink = 8,
  tcaReverse = 16,
  tcaInvisible = 32,
  tcaSelected = 64,
};
using TZolvTerminalCharAttrs = std::uint8_t;

using TZolvScrollRowsNotifyEvent =
    std::function<void(TObject* aSender, std::int32_t aCount, std::int32_t aTop, std::int32_t aBottom)>;
using TZolvOnCursorMovedEvent = std::function<void(TObject* aSender, std::int32_t aRow, std::int32_t aCol)>;

class TZolvTerminalBuffer : public TObject {
 public:
  // Pending rectangles kept before they are folded into one (bounded when nobody paints).
  static constexpr int MaxPendingRects = 64;

  explicit TZolvTerminalBuffer(bool aUseWideChars);
  ~TZolvTerminalBuffer() override;

  void WriteChar(std::uint32_t aChar);
  void WriteString(std::string_view aText);
  void DoBackspace();
  void DoCarriageReturn();
  void DoLineFeed();
  void DoHorzTab();
  void DoBackHorzTab();
  void DoVertTab();
  void DoBackVertTab();
  void MoveCursorUp(bool aScroll);
  void MoveCursorDown(bool aScroll);
  void MoveCursorLeft(bool aWrap, bool aScroll);
  void MoveCursorRight(bool aWrap, bool aScroll);
  void SetCursorPosition(std::int32_t aRow, std::int32_t aCol);
  void SetScrollRegion(std::int32_t aTop, std::int32_t aBottom);
  void SetHorzTabStop();
  void ClearHorzTabStop();
  void SetVertTabStop();
  void ClearVertTabStop();
  void ClearAllHorzTabStops();
  void ClearAllVertTabStops();
  void EraseAll();
  void EraseScreen();
  void EraseChars(std::int32_t aCount);
  void EraseFromBOL();
  void EraseFromBOW();
  void EraseLine();
  void EraseToEOL();
  void EraseToEOW();
  void InsertChars(std::int32_t aCount);
  void DeleteChars(std::int32_t aCount);
  void InsertLines(std::int32_t aCount);
  void DeleteLines(std::int32_t aCount);
  void Reset();

  TZolvTerminalCharAttrs GetCharAttrs() const { return FCharAttrs; }
  void SetCharAttrs(TZolvTerminalCharAttrs aAttrs);
  TZolvTerminalCharAttrs GetDefCharAttrs() const { return FDefCharAttrs; }
  void SetDefCharAttrs(TZolvTerminalCharAttrs aAttrs) { FDefCharAttrs = aAttrs; }
  TZolvColor tbGetForeColor() const { return FForeColor; }
  TZolvColor tbGetBackColor() const { return FBackColor; }
  std::uint8_t tbGetCharSet() const { return FCharSet; }
  void tbSetForeColor(TZolvColor aColor);
  void tbSetBackColor(TZolvColor aColor);
  void tbSetCharSet(std::uint8_t aCharSet);
  TZolvColor tbGetDefForeColor() const { return FDefForeColor; }
  TZolvColor tbGetDefBackColor() const { return FDefBackColor; }
  void tbSetDefForeColor(TZolvColor aColor);
  void tbSetDefBackColor(TZolvColor aColor);
  char tbGetDefAnsiChar() const { return FDefAnsiChar; }
  void tbSetDefAnsiChar(char aChar);

  std::int32_t tbGetCol() const;
  std::int32_t tbGetRow() const;
  // The cursor in absolute external terms, whatever the addressing mode.
  std::int32_t tbGetAbsRow() const { return tbCvtToExternalRow(FCursorRow, true); }
  std::int32_t tbGetAbsCol() const { return FCursorCol + 1; }
  std::int32_t tbGetOriginCol() const;
  std::int32_t tbGetOriginRow() const;
  void tbSetCol(std::int32_t aCol);
  void tbSetRow(std::int32_t aRow);
  std::int32_t tbCvtToInternalRow(std::int32_t aRow, bool aAbsolute) const;
  std::int32_t tbCvtToExternalRow(std::int32_t aRow, bool aAbsolute) const;
  std::int32_t tbCvtToInternalCol(std::int32_t aCol, bool aAbsolute) const;
  std::int32_t tbCvtToExternalCol(std::int32_t aCol, bool aAbsolute) const;

  std::int32_t tbGetColCount() const { return FColCount; }
  std::int32_t tbGetRowCount() const { return FRowCount; }
  std::int32_t tbGetSVRowCount() const { return FSVRowCount; }
  void tbSetColCount(std::int32_t aCount);
  void tbSetRowCount(std::int32_t aCount);
  void tbSetSVRowCount(std::int32_t aCount);
  bool tbGetUseScrollRegion() const { return FUseScrollRegion; }
  void tbSetUseScrollRegion(bool aOn);
  bool tbAtLastColumn() const;
  bool tbGetPendingWrap() const { return FPendingWrap; }
  // Region rows in absolute external terms (the whole screen while no region is on).
  std::int32_t tbGetRegionTop() const { return tbCvtToExternalRow(RegionTop(), true); }
  std::int32_t tbGetRegionBottom() const { return tbCvtToExternalRow(RegionBottom(), true); }

  // Read access by absolute external row (rows <= 0: scrollback); null outside the array.
  const void* GetLineCharPtr(std::int32_t aRow) const;
  const std::uint8_t* GetLineCharSetPtr(std::int32_t aRow) const;
  const std::uint8_t* GetLineAttrPtr(std::int32_t aRow) const;
  const TZolvColor* GetLineForeColorPtr(std::int32_t aRow) const;
  const TZolvColor* GetLineBackColorPtr(std::int32_t aRow) const;
  // Attribute cells are written by the selection too.
  std::uint8_t* GetLineAttrPtrForWrite(std::int32_t aRow);
  // The terminal control's cell setters write the other arrays.
  void* GetLineCharPtrForWrite(std::int32_t aRow);
  std::uint8_t* GetLineCharSetPtrForWrite(std::int32_t aRow);
  TZolvColor* GetLineForeColorPtrForWrite(std::int32_t aRow);
  TZolvColor* GetLineBackColorPtrForWrite(std::int32_t aRow);
  // The row's characters as text (one-byte characters; the low byte of wide ones).
  std::string GetLineText(std::int32_t aRow) const;

  bool HasCursorMoved();
  bool HasDisplayChanged() const { return FInvalidRects != nullptr; }
  bool GetInvalidRect(TZolvRect& aRect);
  void tbInvalidateRect(std::int32_t aFromRow, std::int32_t aFromCol, std::int32_t aToRow,
                        std::int32_t aToCol);
  void tbScrollRows(std::int32_t aCount, std::int32_t aTop, std::int32_t aBottom);
  void tbFireOnCursorMovedEvent();

  bool UseAbsAddressing = true;
  bool UseAutoWrap = true;
  bool UseAutoWrapDelay = true;
  bool UseInsertMode = false;
  bool UseNewLineMode = false;
  bool GetUseWideChars() const { return FUseWideChars; }

  TZolvScrollRowsNotifyEvent OnScrollRows;
  TZolvOnCursorMovedEvent OnCursorMoved;

 private:
  std::int32_t FirstScreenRow() const { return FSVRowCount - FRowCount; }
  std::int32_t RegionTop() const { return FRegOrgRow; }
  std::int32_t RegionBottom() const { return FRegOrgRow + FRegHeight - 1; }
  std::int32_t LeftMargin() const { return FRegOrgCol; }
  std::int32_t RightMargin() const { return FRegOrgCol + FRegWidth - 1; }
  TZolvTerminalArray* const* Arrays() { return FArrays; }
  void MoveCursorTo(std::int32_t aRow, std::int32_t aCol);
  void tbMoveCursorUpDown(std::int32_t aDirection, bool aScroll);
  void tbMoveCursorLeftRight(std::int32_t aDirection, bool aWrap, bool aScroll);
  void ClearCells(std::int32_t aRow, std::int32_t aFromCol, std::int32_t aToCol);
  void ClearRows(std::int32_t aFromRow, std::int32_t aToRow);
  void InvalidateScreen();
  void SetDefaultTabs();
  void CheckCount(std::int32_t aCount, const char* aWhere) const;
  void DropInvalidRects();

  TZolvTerminalCharAttrs FCharAttrs = 0;
  TZolvColor FBackColor = 0;
  bool FPendingWrap = false;
  std::uint8_t FCharSet = 0;
  std::int32_t FColCount = 0;
  std::int32_t FCursorCol = 0;
  bool FCursorMoved = false;
  std::int32_t FCursorRow = 0;
  char FDefAnsiChar = ' ';
  TZolvTerminalCharAttrs FDefCharAttrs = 0;
  std::uint8_t FDefCharSet = 0;
  TZolvColor FDefBackColor = 0;
  TZolvColor FDefForeColor = 0xC0C0C0;
  std::uint16_t FDefWideChar = 32;
  std::int32_t FRegOrgCol = 0, FRegOrgRow = 0, FRegWidth = 0, FRegHeight = 0;
  TZolvColor FForeColor = 0xC0C0C0;
  TZolvBitSet FHorzTabStops;
  TZolvInvalidRectNode* FInvalidRects = nullptr;
  int FInvalidCount = 0;
  std::int32_t FRowCount = 0;
  std::int32_t FScrollTop = 0, FScrollBottom = 0;
  std::int32_t FSVRowCount = 0;
  bool FUseScrollRegion = false;
  bool FUseWideChars;
  TZolvBitSet FVertTabStops;
  TZolvTerminalArray FChars;
  TZolvTerminalArray FCharSets{1};
  TZolvTerminalArray FAttrs{1};
  TZolvTerminalArray FForeColors{4};
  TZolvTerminalArray FBackColors{4};
  TZolvTerminalArray* FArrays[5];
};

// ---- Line attributes -------------------------------------------------------------------

enum TZolvVT100LineAttr : std::uint8_t {
  ltNormal = 0,
  ltDblHeightTop = 1,
  ltDblHeightBottom = 2,
  ltDblWidth = 3,
};

// One attribute per buffer row, following the buffer's total row count and its scrolling.
class TZolvLineAttrArray : public TObject {
 public:
  explicit TZolvLineAttrArray(const TZolvTerminalBuffer& aBuffer) : FBuffer(aBuffer) {}
  TZolvVT100LineAttr Get(std::int32_t aRow);  // absolute external row
  void Set(std::int32_t aRow, TZolvVT100LineAttr aValue);
  // aTop and aBottom are screen rows as OnScrollRows gives them.
  void ScrollRows(std::int32_t aCount, std::int32_t aTop, std::int32_t aBottom);
  void Clear();  // every row back to ltNormal

 private:
  void Follow();
  std::int32_t IndexOf(std::int32_t aRow) const;

  const TZolvTerminalBuffer& FBuffer;
  std::vector<std::uint8_t> FAttrs;
};

}  // namespace zolv
