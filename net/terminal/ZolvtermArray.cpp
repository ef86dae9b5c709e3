// The cell array, the tab-stop bits, the invalid-rectangle pool and the unit's texts.
#include <algorithm>
#include <cstring>

#include "net/terminal/ZolvtermBuffer.h"

namespace zolv {

// Built once, on the first call, as a function-local static. Each entry pairs a resource number
// with the name callers use and its text; the %s and %d parts are filled in by the callers, such
// as CheckCount and LoadResString users.
TZolvStringModule& ZolvTermStrings() {
  static TZolvStringModule Module({
      {65400, "STermCountTooSmall", "%s: new count too small"},
      {65401, "STermInvalidItemSize", "TZolvTerminalArray.GetItemPtr: invalid item size"},
      {65402, "STermInvalidScrollRegion", "TZolvTerminalBuffer.SetScrollRegion: invalid row number(s)"},
      {65403, "STermResNotFound", "Terminal map resource %s not found"},
      {65404, "STermResBadMark", "Terminal map resource %s: no AHT3 mark at offset %d"},
      {65405, "STermResTruncated", "Terminal map resource %s: entry %d cut short"},
      {65406, "STermResLongString",
       "Terminal map resource %s: entry %d has a text longer than 63 characters"},
      {65407, "STermResTrailing", "Terminal map resource %s: %d bytes after the end mark"},
  });
  return Module;
}

// ---- TZolvTerminalArray ----------------------------------------------------------------

TZolvTerminalArray::TZolvTerminalArray(std::int32_t aItemSize)
    : FItemSize(aItemSize == 2 || aItemSize == 4 ? aItemSize : 1) {}

// Only the first FItemSize bytes are read, so a 2-byte item {0x20, 0x00} becomes 0x0020. The
// stored value is what FillCells, Clear and the growth paths write into cells.
void TZolvTerminalArray::SetDefaultItem(const void* aItem) {
  std::uint32_t Value = 0;
  std::memcpy(&Value, aItem, std::size_t(FItemSize));  // little-endian: the low bytes
  FDefaultItem = Value;
}

// Regrows only on a real change; the stride of -1 lets taGrowArray pick one with StrideFor.
void TZolvTerminalArray::taSetColCount(std::int32_t aCount) {
  if (aCount != FColCount) taGrowArray(FRowCount, aCount, -1);
}

void TZolvTerminalArray::taSetRowCount(std::int32_t aCount) {
  if (aCount != FRowCount) taGrowArray(aCount, FColCount, -1);
}

// Rounds the column count up to a whole number of 32-bit words. For 1-byte items PerWord is 4, so
// 81 columns give (81 + 3) / 4 * 4 = 84. For 2-byte items 81 gives 82. For 4-byte items the stride
// equals the column count.
std::int32_t TZolvTerminalArray::StrideFor(std::int32_t aCols) const {
  const std::int32_t PerWord = 4 / FItemSize;
  return (aCols + PerWord - 1) / PerWord * PerWord;
}

// Grows the block in one of four ways. Negative counts and a stride too small for a row are
// ignored. A zero dimension records the counts without allocating. Keeping the same rows and
// stride changes only the columns in use, in place. Anything else reallocates, clears the block to
// the default item and copies the overlap.
void TZolvTerminalArray::taGrowArray(std::int32_t aRows, std::int32_t aCols, std::int32_t aStride) {
  if (aRows < 0 || aCols < 0) return;
  if (aStride < 0) aStride = StrideFor(aCols);
  if (aStride < aCols) return;
  if (aRows == 0 || aStride == 0) {
    // Counts are kept so that a later growth of the other dimension allocates.
    FRowCount = aRows, FColCount = aCols;
    return;
  }
  // Same shape: nothing to do.
  if (aRows == FRowCount && aStride == FRowStride && aCols == FColCount) return;
  // Shrinking the columns only lowers FColCount and leaves the cells past it as they are. Because
  // of the fill below, a later growth still shows them cleared.
  if (HasData() && aRows == FRowCount && aStride == FRowStride) {
    // Only the columns in use change: the block stays, and the cells that come into use
    // are cleared as a new block's would be.
    const std::int32_t From = FColCount;
    FColCount = aCols;
    for (std::int32_t R = 0; R < FRowCount && From < aCols; ++R)
      FillCells(RowAt(R) + std::size_t(From) * std::size_t(FItemSize), std::size_t(aCols - From),
                FDefaultItem);
    return;
  }
  // The temporary takes the old block, so Old.RowAt can still read it while copying, and it frees
  // the block when the method returns.
  TZolvTerminalArray Old(FItemSize);
  Old.FData.swap(FData);
  Old.FRowCount = FRowCount, Old.FColCount = FColCount, Old.FRowStride = FRowStride;
  Old.FFirstRow = FFirstRow, Old.FBase = FBase, Old.FRowBytes = FRowBytes;
  FRowCount = aRows, FColCount = aCols, FRowStride = aStride, FFirstRow = 0;
  // The size is in 32-bit words. It divides exactly when the stride is a whole number of words, as
  // StrideFor makes it.
  FData.assign(std::size_t(aRows) * std::size_t(aStride) * std::size_t(FItemSize) / 4, 0);
  FBase = reinterpret_cast<std::uint8_t*>(FData.data());
  FRowBytes = std::size_t(aStride) * std::size_t(FItemSize);
  Clear();
  if (Old.FData.empty()) return;
  // Going from 200 rows to 100 copies old rows 100..199 into rows 0..99. Going from 200 to 300
  // puts old rows 0..199 in rows 100..299 and leaves rows 0..99 at the default. Columns keep the
  // leftmost min(old, new) cells.
  const std::int32_t Rows = std::min(Old.FRowCount, aRows);
  const std::int32_t Cols = std::min(Old.FColCount, aCols);
  for (std::int32_t R = 0; R < Rows; ++R)  // bottom-aligned: the newest rows survive
    std::memcpy(RowAt(aRows - Rows + R), Old.RowAt(Old.FRowCount - Rows + R), std::size_t(Cols * FItemSize));
}

// Zero-extends one item to 32 bits; the comparisons in ReplaceItems rely on this.
std::uint32_t TZolvTerminalArray::ReadAt(const std::uint8_t* aCell) const {
  std::uint32_t Value = 0;
  std::memcpy(&Value, aCell, std::size_t(FItemSize));
  return Value;
}

// Writes aCount items of aValue starting at aFirst. For 1- and 2-byte items only the low bits of
// aValue are used.
void TZolvTerminalArray::FillCells(std::uint8_t* aFirst, std::size_t aCount, std::uint32_t aValue) {
  switch (FItemSize) {
    case 1: std::memset(aFirst, int(aValue & 0xFF), aCount); break;
    case 2: {
      const auto Item = std::uint16_t(aValue);
      for (std::size_t I = 0; I < aCount; ++I) std::memcpy(aFirst + 2 * I, &Item, 2);
      break;
    }
    default:  // 4-byte cells are the block's own words
      std::fill_n(reinterpret_cast<std::uint32_t*>(aFirst), aCount, aValue);
      break;
  }
}

// Whole rows, padding included, so a row is all words of the default item.
void TZolvTerminalArray::ClearRows(std::int32_t aFirst, std::int32_t aCount) {
  // Rows are logical indices, given to RowAt one at a time.
  for (std::int32_t R = aFirst; R < aFirst + aCount; ++R)
    FillCells(RowAt(R), std::size_t(FRowStride), FDefaultItem);
}

// Repeats the item across a word so the whole block can be filled word by word. A 1-byte default
// of 0x20 becomes 0x20202020; a 2-byte default of 0x0020 becomes 0x00200020.
void TZolvTerminalArray::Clear() {
  std::uint32_t Word = FDefaultItem;
  if (FItemSize == 1) Word = (Word & 0xFF) * 0x01010101u;
  if (FItemSize == 2) Word = (Word & 0xFFFF) * 0x00010001u;
  std::fill(FData.begin(), FData.end(), Word);
}

// The column range is inclusive and is clamped to the columns in use. An empty or reversed range,
// or a row outside the array, does nothing.
void TZolvTerminalArray::ClearItems(std::int32_t aRow, std::int32_t aFromCol, std::int32_t aToCol) {
  if (!HasData() || aRow < 0 || aRow >= FRowCount) return;
  aFromCol = std::max(aFromCol, 0);
  aToCol = std::min(aToCol, FColCount - 1);
  if (aFromCol > aToCol) return;
  FillCells(RowAt(aRow) + std::size_t(aFromCol) * std::size_t(FItemSize), std::size_t(aToCol - aFromCol + 1),
            FDefaultItem);
}

// Shifts the rest of the row left over the deleted cells and fills the freed cells at the end with
// the default. With 10 columns, deleting 3 at column 2 moves cells 5..9 to 2..6 and clears 7..9. A
// count past the row's end is cut to the cells that remain, which then simply clears them. Padding
// cells are never touched.
void TZolvTerminalArray::DeleteItems(std::int32_t aCount, std::int32_t aRow, std::int32_t aCol) {
  if (!InRow(aRow, aCol) || aCount <= 0) return;
  const std::int32_t N = std::min(aCount, FColCount - aCol);
  std::uint8_t* Cells = RowAt(aRow);
  std::memmove(Cells + aCol * FItemSize, Cells + (aCol + N) * FItemSize,
               std::size_t((FColCount - aCol - N) * FItemSize));
  FillCells(Cells + (FColCount - N) * FItemSize, std::size_t(N), FDefaultItem);
}

// The mirror of DeleteItems. memmove handles the overlap, cells pushed past the last column in use
// are lost, and the opened gap is filled with the default.
void TZolvTerminalArray::InsertItems(std::int32_t aCount, std::int32_t aRow, std::int32_t aCol) {
  if (!InRow(aRow, aCol) || aCount <= 0) return;
  const std::int32_t N = std::min(aCount, FColCount - aCol);
  std::uint8_t* Cells = RowAt(aRow);
  std::memmove(Cells + (aCol + N) * FItemSize, Cells + aCol * FItemSize,
               std::size_t((FColCount - aCol - N) * FItemSize));
  FillCells(Cells + aCol * FItemSize, std::size_t(N), FDefaultItem);
}

// Stops at the last column in use; nothing wraps to the next row.
void TZolvTerminalArray::WriteItems(const void* aItems, std::int32_t aCount, std::int32_t aRow,
                                    std::int32_t aCol) {
  if (!InRow(aRow, aCol) || aCount <= 0) return;
  const std::int32_t N = std::min(aCount, FColCount - aCol);
  std::memcpy(RowAt(aRow) + aCol * FItemSize, aItems, std::size_t(N * FItemSize));
}

// Every copy holds the same FItemSize bytes of aItem, cut off at the row's end like WriteItems.
void TZolvTerminalArray::WriteDupItems(const void* aItem, std::int32_t aCount, std::int32_t aRow,
                                       std::int32_t aCol) {
  if (!InRow(aRow, aCol) || aCount <= 0) return;
  std::uint32_t Value = 0;
  std::memcpy(&Value, aItem, std::size_t(FItemSize));
  FillCells(RowAt(aRow) + aCol * FItemSize, std::size_t(std::min(aCount, FColCount - aCol)), Value);
}

// Matches the whole zero-extended value of each cell in use; padding cells are skipped. HasData is
// in the loop condition so an unallocated array does nothing.
void TZolvTerminalArray::ReplaceItems(const void* aOld, const void* aNew) {
  std::uint32_t Old = 0, New = 0;
  std::memcpy(&Old, aOld, std::size_t(FItemSize));
  std::memcpy(&New, aNew, std::size_t(FItemSize));
  for (std::int32_t R = 0; R < FRowCount && HasData(); ++R) {
    std::uint8_t* Cells = RowAt(R);
    for (std::int32_t C = 0; C < FColCount; ++C)
      if (ReadAt(Cells + C * FItemSize) == Old)
        std::memcpy(Cells + C * FItemSize, &New, std::size_t(FItemSize));
  }
}

// A positive count moves content up, so row R receives row R + aCount; a negative count moves it
// down. The bounds are swapped if reversed and clamped to the array. Cells that come in take the
// default item.
void TZolvTerminalArray::ScrollRows(std::int32_t aCount, std::int32_t aStartRow, std::int32_t aEndRow) {
  if (!HasData() || aCount == 0) return;
  if (aStartRow > aEndRow) std::swap(aStartRow, aEndRow);
  aStartRow = std::max(aStartRow, 0);
  aEndRow = std::min(aEndRow, FRowCount - 1);
  if (aStartRow > aEndRow) return;
  const std::int32_t Height = aEndRow - aStartRow + 1;
  // Taking the magnitude in 64 bits keeps the negation of the most negative 32-bit count from
  // overflowing.
  const std::int64_t Count64 = aCount > 0 ? std::int64_t(aCount) : -std::int64_t(aCount);
  // Moving by the region's height or more leaves nothing to keep, so the region is simply cleared.
  if (Count64 >= Height) return ClearRows(aStartRow, Height);
  const auto Count = std::int32_t(Count64);
  if (Height == FRowCount) {
    // The whole ring: the offset moves and only the rows that come in are cleared.
    FFirstRow = aCount > 0 ? (FFirstRow + Count) % FRowCount : (FFirstRow + FRowCount - Count) % FRowCount;
    return aCount > 0 ? ClearRows(FRowCount - Count, Count) : ClearRows(0, Count);
  }
  if (aCount > 0) {
    // For rows 5..10 and a count of 2, rows 5..8 receive rows 7..10 and rows 9 and 10 are cleared.
    for (std::int32_t R = aStartRow; R <= aEndRow - Count; ++R)
      std::memcpy(RowAt(R), RowAt(R + Count), FRowBytes);
    ClearRows(aEndRow - Count + 1, Count);
  } else {
    for (std::int32_t R = aEndRow; R >= aStartRow + Count; --R)
      std::memcpy(RowAt(R), RowAt(R - Count), FRowBytes);
    ClearRows(aStartRow, Count);
  }
}

// The writable form shares the const form's checks and result.
void* TZolvTerminalArray::GetItemPtr(std::int32_t aRow, std::int32_t aCol) {
  return const_cast<void*>(std::as_const(*this).GetItemPtr(aRow, aCol));
}

// The column bound is the stride, not the column count, so padding cells can be addressed. Any
// position outside, or an array with no block, gives nullptr.
const void* TZolvTerminalArray::GetItemPtr(std::int32_t aRow, std::int32_t aCol) const {
  if (FItemSize != 1 && FItemSize != 2 && FItemSize != 4)
    throw EZolvTerminalError(LoadResString(STermInvalidItemSize));
  if (!HasData() || aRow < 0 || aRow >= FRowCount || aCol < 0 || aCol >= FRowStride) return nullptr;
  return Row(aRow) + std::size_t(aCol) * std::size_t(FItemSize);
}

// Cells outside the columns in use read as 0, the same as a stored 0.
std::uint32_t TZolvTerminalArray::GetValue(std::int32_t aRow, std::int32_t aCol) const {
  if (!InRow(aRow, aCol)) return 0;
  return ReadAt(Row(aRow) + aCol * FItemSize);
}

// Only the low FItemSize bytes of aValue are stored.
void TZolvTerminalArray::SetValue(std::int32_t aRow, std::int32_t aCol, std::uint32_t aValue) {
  WriteDupItems(&aValue, 1, aRow, aCol);
}

// ---- TZolvBitSet -----------------------------------------------------------------------

void TZolvBitSet::Resize(std::int32_t aBits) {
  // Keeps whole bytes for the smaller of the old and new sizes, then clears the bits past the new
  // size. Shrinking from 16 to 10 keeps 2 bytes and clears bits 10..15. Bits gained on growth
  // start cleared.
  aBits = std::max(aBits, 0);
  std::vector<std::uint8_t> Bytes(std::size_t(aBits + 7) / 8, 0);
  const std::size_t Keep = std::size_t(std::min(FBits, aBits) + 7) / 8;
  std::copy_n(FBytes.begin(), Keep, Bytes.begin());
  // Bits past the new size in the last kept byte would reappear on a later growth.
  for (std::int32_t I = aBits; I < std::int32_t(Bytes.size() * 8); ++I)
    Bytes[std::size_t(I / 8)] &= std::uint8_t(~(1u << (I % 8)));
  FBytes.swap(Bytes);
  FBits = aBits;
}

// The size stays; only the bits are cleared.
void TZolvBitSet::ClearAll() { std::fill(FBytes.begin(), FBytes.end(), 0); }

// Bit aIndex lives in byte aIndex / 8 at position aIndex % 8. Indices outside the set are ignored
// here and in Reset, and Test reports them as not set.
void TZolvBitSet::Set(std::int32_t aIndex) {
  if (aIndex >= 0 && aIndex < FBits) FBytes[std::size_t(aIndex / 8)] |= std::uint8_t(1u << (aIndex % 8));
}

void TZolvBitSet::Reset(std::int32_t aIndex) {
  if (aIndex >= 0 && aIndex < FBits) FBytes[std::size_t(aIndex / 8)] &= std::uint8_t(~(1u << (aIndex % 8)));
}

bool TZolvBitSet::Test(std::int32_t aIndex) const {
  return aIndex >= 0 && aIndex < FBits && (FBytes[std::size_t(aIndex / 8)] >> (aIndex % 8)) & 1;
}

// ---- TZolvInvalidRectPool --------------------------------------------------------------

namespace {
// One pool for all buffers. Nodes come in blocks of BlockNodes, the blocks are chained through
// Link, and the free list is threaded through the nodes' own Next fields. Blocks go back to the
// heap only when this static state is destroyed.
struct TRectPoolState {
  struct TBlock {
    TBlock* Link;
    TZolvInvalidRectNode Nodes[TZolvInvalidRectPool::BlockNodes];
  };
  TBlock* Blocks = nullptr;
  TZolvInvalidRectNode* Free = nullptr;
  std::size_t BlockCount = 0;
  ~TRectPoolState() {
    while (Blocks) delete std::exchange(Blocks, Blocks->Link);
    Free = nullptr;
  }
};
// A function-local static, so the pool exists from its first use.
TRectPoolState& Pool() {
  static TRectPoolState State;
  return State;
}
}  // namespace

// When the free list is empty, a new block is allocated and all of its nodes are pushed onto the
// list. The head is then handed out with Next cleared, so it is never linked to a free node.
TZolvInvalidRectNode* TZolvInvalidRectPool::Take() {
  auto& P = Pool();
  if (!P.Free) {
    auto* Block = new TRectPoolState::TBlock{P.Blocks, {}};
    P.Blocks = Block;
    ++P.BlockCount;
    for (auto& Node : Block->Nodes) Give(&Node);
  }
  TZolvInvalidRectNode* Node = P.Free;
  P.Free = Node->Next;
  Node->Next = nullptr;
  return Node;
}

// Pushes the node onto the free list. Each node taken must be given back exactly once, or it would
// appear on the list twice.
void TZolvInvalidRectPool::Give(TZolvInvalidRectNode* aNode) {
  aNode->Next = Pool().Free;
  Pool().Free = aNode;
}

// Counts blocks allocated so far; since none are freed before exit, it also gives the pool's size.
std::size_t TZolvInvalidRectPool::BlockCount() { return Pool().BlockCount; }

}  // namespace zolv
