// The cell array, the tab-stop bits, the invalid-rectangle pool and the unit's texts.
#include <algorithm>
#include <cstring>

#include "net/terminal/ZolvtermBuffer.h"

namespace zolv {

TZolvStringModule& ZolvTermStrings() {
  static TZolvStringModule Module({
      {65400, "STermCountTooSmall", "%s: new count too small"},
      {65401, "STermInvalidItemSize", "TZolvTerminalArray.GetItemPtr: invalid item size"},
      {65402, "STermInvalidScrollRegion", "TZolvTerminalBuffer.SetScrollRegion: invalid row number(s)"},
      {65403, "STermResNotFound", "Terminal map resource %s not found"},
      {65404, "STermResBadMark", "Terminal map resource %s: no AHT3 mark at offset %d"},
      {65405, "STermResTruncated", "Terminal map resource %s: entry %d cut short"},
      {65406, "STermResLongString", "Terminal map resource %s: entry %d has a text longer than 63 characters"},
      {65407, "STermResTrailing", "Terminal map resource %s: %d bytes after the end mark"},
  });
  return Module;
}

// ---- TZolvTerminalArray ----------------------------------------------------------------

TZolvTerminalArray::TZolvTerminalArray(std::int32_t aItemSize)
    : FItemSize(aItemSize == 2 || aItemSize == 4 ? aItemSize : 1) {}

void TZolvTerminalArray::SetDefaultItem(const void* aItem) {
  std::uint32_t Value = 0;
  std::memcpy(&Value, aItem, std::size_t(FItemSize));  // little-endian: the low bytes
  FDefaultItem = Value;
}

void TZolvTerminalArray::taSetColCount(std::int32_t aCount) {
  if (aCount != FColCount) taGrowArray(FRowCount, aCount, -1);
}

void TZolvTerminalArray::taSetRowCount(std::int32_t aCount) {
  if (aCount != FRowCount) taGrowArray(aCount, FColCount, -1);
}

void TZolvTerminalArray::taGrowArray(std::int32_t aRows, std::int32_t aCols, std::int32_t aStride) {
  if (aRows < 0 || aCols < 0) return;
  if (aStride < 0) {
    const std::int32_t PerWord = 4 / FItemSize;
    aStride = (aCols + PerWord - 1) / PerWord * PerWord;
  }
  if (aStride < aCols) return;
  if (aRows == 0 || aStride == 0) {
    // Counts are kept so that a later growth of the other dimension allocates.
    FRowCount = aRows, FColCount = aCols;
    return;
  }
  if (aRows == FRowCount && aStride == FRowStride && aCols == FColCount) return;
  TZolvTerminalArray Old(FItemSize);
  Old.FData.swap(FData);
  Old.FRowCount = FRowCount, Old.FColCount = FColCount, Old.FRowStride = FRowStride;
  FRowCount = aRows, FColCount = aCols, FRowStride = aStride;
  FData.assign(std::size_t(aRows) * std::size_t(aStride) * std::size_t(FItemSize) / 4, 0);
  Clear();
  if (Old.FData.empty()) return;
  const std::int32_t Rows = std::min(Old.FRowCount, aRows);
  const std::int32_t Cols = std::min(Old.FColCount, aCols);
  for (std::int32_t R = 0; R < Rows; ++R) {  // bottom-aligned: the newest rows survive
    const std::int32_t From = Old.FRowCount - Rows + R, To = aRows - Rows + R;
    std::memcpy(GetItemPtr(To, 0), Old.GetItemPtr(From, 0), std::size_t(Cols * FItemSize));
  }
}

std::uint32_t TZolvTerminalArray::ReadAt(std::size_t aIndex) const {
  std::uint32_t Value = 0;
  std::memcpy(&Value, reinterpret_cast<const std::uint8_t*>(FData.data()) + aIndex * FItemSize,
              std::size_t(FItemSize));
  return Value;
}

void TZolvTerminalArray::WriteAt(std::size_t aIndex, std::uint32_t aValue) {
  std::memcpy(reinterpret_cast<std::uint8_t*>(FData.data()) + aIndex * FItemSize, &aValue,
              std::size_t(FItemSize));
}

void TZolvTerminalArray::FillCells(std::size_t aFirst, std::size_t aCount, std::uint32_t aValue) {
  for (std::size_t I = 0; I < aCount; ++I) WriteAt(aFirst + I, aValue);
}

void TZolvTerminalArray::Clear() {
  std::uint32_t Word = FDefaultItem;
  if (FItemSize == 1) Word = (Word & 0xFF) * 0x01010101u;
  if (FItemSize == 2) Word = (Word & 0xFFFF) * 0x00010001u;
  std::fill(FData.begin(), FData.end(), Word);
}

void TZolvTerminalArray::ClearItems(std::int32_t aRow, std::int32_t aFromCol, std::int32_t aToCol) {
  if (!HasData() || aRow < 0 || aRow >= FRowCount) return;
  aFromCol = std::max(aFromCol, 0);
  aToCol = std::min(aToCol, FColCount - 1);
  if (aFromCol > aToCol) return;
  FillCells(Index(aRow, aFromCol), std::size_t(aToCol - aFromCol + 1), FDefaultItem);
}

void TZolvTerminalArray::DeleteItems(std::int32_t aCount, std::int32_t aRow, std::int32_t aCol) {
  if (!HasData() || aRow < 0 || aRow >= FRowCount || aCol < 0 || aCol >= FColCount || aCount <= 0)
    return;
  const std::int32_t N = std::min(aCount, FColCount - aCol);
  auto* Row = static_cast<std::uint8_t*>(GetItemPtr(aRow, 0));
  std::memmove(Row + aCol * FItemSize, Row + (aCol + N) * FItemSize,
               std::size_t((FColCount - aCol - N) * FItemSize));
  FillCells(Index(aRow, FColCount - N), std::size_t(N), FDefaultItem);
}

void TZolvTerminalArray::InsertItems(std::int32_t aCount, std::int32_t aRow, std::int32_t aCol) {
  if (!HasData() || aRow < 0 || aRow >= FRowCount || aCol < 0 || aCol >= FColCount || aCount <= 0)
    return;
  const std::int32_t N = std::min(aCount, FColCount - aCol);
  auto* Row = static_cast<std::uint8_t*>(GetItemPtr(aRow, 0));
  std::memmove(Row + (aCol + N) * FItemSize, Row + aCol * FItemSize,
               std::size_t((FColCount - aCol - N) * FItemSize));
  FillCells(Index(aRow, aCol), std::size_t(N), FDefaultItem);
}

void TZolvTerminalArray::WriteItems(const void* aItems, std::int32_t aCount, std::int32_t aRow,
                                    std::int32_t aCol) {
  if (!HasData() || aRow < 0 || aRow >= FRowCount || aCol < 0 || aCol >= FColCount || aCount <= 0)
    return;
  const std::int32_t N = std::min(aCount, FColCount - aCol);
  std::memcpy(GetItemPtr(aRow, aCol), aItems, std::size_t(N * FItemSize));
}

void TZolvTerminalArray::WriteDupItems(const void* aItem, std::int32_t aCount, std::int32_t aRow,
                                       std::int32_t aCol) {
  if (!HasData() || aRow < 0 || aRow >= FRowCount || aCol < 0 || aCol >= FColCount || aCount <= 0)
    return;
  std::uint32_t Value = 0;
  std::memcpy(&Value, aItem, std::size_t(FItemSize));
  FillCells(Index(aRow, aCol), std::size_t(std::min(aCount, FColCount - aCol)), Value);
}

void TZolvTerminalArray::ReplaceItems(const void* aOld, const void* aNew) {
  std::uint32_t Old = 0, New = 0;
  std::memcpy(&Old, aOld, std::size_t(FItemSize));
  std::memcpy(&New, aNew, std::size_t(FItemSize));
  for (std::int32_t R = 0; R < FRowCount && HasData(); ++R)
    for (std::int32_t C = 0; C < FColCount; ++C)
      if (ReadAt(Index(R, C)) == Old) WriteAt(Index(R, C), New);
}

void TZolvTerminalArray::ScrollRows(std::int32_t aCount, std::int32_t aStartRow, std::int32_t aEndRow) {
  if (!HasData() || aCount == 0) return;
  if (aStartRow > aEndRow) std::swap(aStartRow, aEndRow);
  aStartRow = std::max(aStartRow, 0);
  aEndRow = std::min(aEndRow, FRowCount - 1);
  if (aStartRow > aEndRow) return;
  const std::int64_t Height = std::int64_t(aEndRow) - aStartRow + 1;
  const std::int64_t Count = aCount > 0 ? std::int64_t(aCount) : -std::int64_t(aCount);
  const std::size_t RowBytes = std::size_t(FRowStride) * std::size_t(FItemSize);
  auto* Base = reinterpret_cast<std::uint8_t*>(FData.data());
  std::int32_t ClearFrom = aStartRow, ClearTo = aEndRow;
  if (Count < Height) {
    const auto Moved = std::size_t(Height - Count) * RowBytes;
    if (aCount > 0) {
      std::memmove(Base + std::size_t(aStartRow) * RowBytes,
                   Base + std::size_t(aStartRow + Count) * RowBytes, Moved);
      ClearFrom = aEndRow - std::int32_t(Count) + 1;
    } else {
      std::memmove(Base + std::size_t(aStartRow + Count) * RowBytes,
                   Base + std::size_t(aStartRow) * RowBytes, Moved);
      ClearTo = aStartRow + std::int32_t(Count) - 1;
    }
  }
  FillCells(Index(ClearFrom, 0), std::size_t(ClearTo - ClearFrom + 1) * std::size_t(FRowStride),
            FDefaultItem);
}

void* TZolvTerminalArray::GetItemPtr(std::int32_t aRow, std::int32_t aCol) {
  return const_cast<void*>(std::as_const(*this).GetItemPtr(aRow, aCol));
}

const void* TZolvTerminalArray::GetItemPtr(std::int32_t aRow, std::int32_t aCol) const {
  if (FItemSize != 1 && FItemSize != 2 && FItemSize != 4)
    throw EZolvTerminalError(LoadResString(STermInvalidItemSize));
  if (!HasData() || aRow < 0 || aRow >= FRowCount || aCol < 0 || aCol >= FRowStride) return nullptr;
  return reinterpret_cast<const std::uint8_t*>(FData.data()) + Index(aRow, aCol) * FItemSize;
}

std::uint32_t TZolvTerminalArray::GetValue(std::int32_t aRow, std::int32_t aCol) const {
  if (!HasData() || aRow < 0 || aRow >= FRowCount || aCol < 0 || aCol >= FColCount) return 0;
  return ReadAt(Index(aRow, aCol));
}

void TZolvTerminalArray::SetValue(std::int32_t aRow, std::int32_t aCol, std::uint32_t aValue) {
  WriteDupItems(&aValue, 1, aRow, aCol);
}

// ---- TZolvBitSet -----------------------------------------------------------------------

void TZolvBitSet::Resize(std::int32_t aBits) {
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

void TZolvBitSet::ClearAll() { std::fill(FBytes.begin(), FBytes.end(), 0); }

void TZolvBitSet::Set(std::int32_t aIndex) {
  if (aIndex >= 0 && aIndex < FBits) FBytes[std::size_t(aIndex / 8)] |= std::uint8_t(1u << (aIndex % 8));
}

void TZolvBitSet::Reset(std::int32_t aIndex) {
  if (aIndex >= 0 && aIndex < FBits)
    FBytes[std::size_t(aIndex / 8)] &= std::uint8_t(~(1u << (aIndex % 8)));
}

bool TZolvBitSet::Test(std::int32_t aIndex) const {
  return aIndex >= 0 && aIndex < FBits && (FBytes[std::size_t(aIndex / 8)] >> (aIndex % 8)) & 1;
}

// ---- TZolvInvalidRectPool --------------------------------------------------------------

namespace {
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
TRectPoolState& Pool() {
  static TRectPoolState State;
  return State;
}
}  // namespace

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

void TZolvInvalidRectPool::Give(TZolvInvalidRectNode* aNode) {
  aNode->Next = Pool().Free;
  Pool().Free = aNode;
}

std::size_t TZolvInvalidRectPool::BlockCount() { return Pool().BlockCount; }

}  // namespace zolv
