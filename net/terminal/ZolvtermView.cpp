// The terminal control's view: the extent in cells, the scroll bars (the vertical one reaches
// into the scrollback), scrolling by origin, resizing, and the mouse selection with its copy.
#include <algorithm>

#include "net/terminal/Zolvterm.h"

namespace zolv {

namespace {

// Ceiling division for a positive divisor and a dividend of 0 or more.
std::int32_t CeilDiv(std::int32_t A, std::int32_t B) { return (A + B - 1) / B; }

}  // namespace

// The vertical bar is shown when the screen rows do not all fit, or when the scrollback holds more
// rows than the screen.
bool TZolvCustomTerminal::GetVScrollShown() const { return FScreenNotFit || GetScrollbackRows() > GetRows(); }

// ---- Extent ----------------------------------------------------------------------------

void TZolvCustomTerminal::tmCalcExtent() {
  // With no current buffer or a zero cell size, all counts are zero, so later loops and divisions
  // have nothing to do.
  if (!FCurrent || FCellWidth <= 0 || FCellHeight <= 0) {
    FVisCols = FFullVisCols = FVisRows = FFullVisRows = 0;
    return;
  }
  const std::int32_t W = std::max(FWidth, 0), H = std::max(FHeight, 0);
  // The ceiling counts a partly shown cell, while plain division counts only whole ones. Both are
  // capped at the cells from the origin to the last column. With width 85, cell 10 and 80 columns,
  // this gives 9 and 8; at origin 75 both are capped to 6.
  FVisCols = std::max(std::min(CeilDiv(W, FCellWidth), GetColumns() - FOriginCol + 1), 0);
  FFullVisCols = std::max(std::min(W / FCellWidth, GetColumns() - FOriginCol + 1), 0);
  FVisRows = std::max(std::min(CeilDiv(H, FCellHeight), GetRows() - FOriginRow + 1), 0);
  FFullVisRows = std::max(std::min(H / FCellHeight, GetRows() - FOriginRow + 1), 0);
  // When a bar's need changes, the message is posted and the method stops. CMZolvTermForceSize
  // then updates the bars and runs this again.
  if (FHandle) {
    const bool HNeeded = GetColumns() > FFullVisCols;
    if (HNeeded != FHScrollShown) {
      FHScrollShown = HNeeded;
      wm::PostMessage(FHandle, CM_ZOLV_TERMFORCESIZE, 0, 0);
      return;
    }
    const bool NotFit = GetRows() > FFullVisRows;
    if (!NotFit && FScreenNotFit) {
      FScreenNotFit = false;
      wm::PostMessage(FHandle, CM_ZOLV_TERMFORCESIZE, 0, 0);
      return;
    }
    if (NotFit && !FScreenNotFit) {
      FScreenNotFit = true;
      // If the scrollback already shows the vertical bar, no resize is needed and the computation
      // goes on.
      if (GetScrollbackRows() <= GetRows()) {
        wm::PostMessage(FHandle, CM_ZOLV_TERMFORCESIZE, 0, 0);
        return;
      }
    }
  }
  // The text rectangle covers only the drawn cells; the strips to its right and below it are the
  // margins.
  const std::int32_t TextRight = std::min(FVisCols * FCellWidth, W);
  const std::int32_t TextBottom = std::min(FVisRows * FCellHeight, H);
  FTextRect = {0, 0, TextRight, TextBottom};
  FRightMargin = {TextRight, 0, W, TextBottom};
  FBottomMargin = {0, TextBottom, W, H};
  if (FHandle && FHScrollShown) tmInitHScrollBar();
  if (FHandle && GetVScrollShown()) tmInitVScrollBar();
}

// The window is not remade (its handle is what the socket control knows): its style follows.
void TZolvCustomTerminal::CMZolvTermForceSize() {
  if (FSurface) FSurface->SetScrollBars(FHScrollShown, GetVScrollShown());
  // Recomputing after the bars change may post again if the new size flips a decision.
  tmCalcExtent();
  InvalidateAll();
}

void TZolvCustomTerminal::tmInitHScrollBar() {
  // Origins are one-based and the bar gets the origin minus one, so column 1 maps to 0 and the
  // range ends at GetColumns() - 1.
  if (FSurface) FSurface->SetScrollInfo(SB_HORZ, {0, GetColumns() - 1, FFullVisCols, FOriginCol - 1});
}

void TZolvCustomTerminal::tmInitVScrollBar() {
  if (!FSurface) return;
  // Without scrollback mode, an unfitting screen scrolls only over its own rows. Otherwise the
  // range starts at GetRows() - GetScrollbackRows(); for example, 24 and 124 give -100.
  if (FScreenNotFit && !FScrollback)
    FSurface->SetScrollInfo(SB_VERT, {0, GetRows() - 1, FFullVisRows, FOriginRow - 1});
  else
    FSurface->SetScrollInfo(SB_VERT,
                            {GetRows() - GetScrollbackRows(), GetRows() - 1, FFullVisRows, FOriginRow - 1});
}

void TZolvCustomTerminal::WMSize(std::int32_t aClientWidth, std::int32_t aClientHeight) {
  FWidth = std::max(aClientWidth, 0), FHeight = std::max(aClientHeight, 0);
  // Without a cell size, only the client size is stored.
  if (FCellWidth <= 0 || FCellHeight <= 0) return;
  tmCalcExtent();
  bool Moved = false;
  // A grown window that leaves blank space past the last cell pulls an origin above 1 back. With
  // 80 columns, cell 10, origin 75 and width 300, the origin becomes max(80 - 30 + 1, 1) = 51.
  // Origins at 1 or in the scrollback are left alone.
  if (FOriginCol > 1 && FWidth > FVisCols * FCellWidth) {
    FOriginCol = std::max(GetColumns() - FWidth / FCellWidth + 1, 1);
    Moved = true;
  }
  if (FOriginRow > 1 && FHeight > FVisRows * FCellHeight) {
    FOriginRow = std::max(GetRows() - FHeight / FCellHeight + 1, 1);
    Moved = true;
  }
  if (Moved) tmCalcExtent();
  InvalidateAll();
}

// ---- Scrolling -------------------------------------------------------------------------

void TZolvCustomTerminal::tmScrollHorz(std::int32_t aDx) {
  // Only pixels move here; callers recompute the extent and the bar afterwards.
  if (FSurface && aDx) FSurface->ScrollWindow(aDx, 0);
}

void TZolvCustomTerminal::tmScrollVert(std::int32_t aDy) {
  if (FSurface && aDy) FSurface->ScrollWindow(0, aDy);
}

std::int32_t TZolvCustomTerminal::LowestRow() const {
  // Rows at or below 0 are scrollback rows. With 24 screen rows and 124 scrollback rows the lowest
  // origin is -99, and it is 1 when the screen does not fit and scrollback mode is off.
  return (!FScreenNotFit || FScrollback) ? GetRows() - GetScrollbackRows() + 1 : 1;
}

void TZolvCustomTerminal::tmSetOriginCol(std::int32_t aCol) {
  if (aCol == FOriginCol) return;
  // The upper bound keeps the last column within the fully visible ones, and is at least 1. The
  // second test catches a request that clamps back to the current origin.
  aCol = std::clamp(aCol, 1, std::max(GetColumns() - FFullVisCols + 1, 1));
  if (aCol == FOriginCol) return;
  const std::int32_t Old = std::exchange(FOriginCol, aCol);
  tmHideCaret();
  // The distance comes from the old origin: moving from column 10 to 7 gives (10 - 7) * FCellWidth
  // pixels.
  tmScrollHorz((Old - aCol) * FCellWidth);
  tmCalcExtent();
  if (FHandle && FHScrollShown) tmInitHScrollBar();
  tmShowCaret();
}

void TZolvCustomTerminal::tmSetOriginRow(std::int32_t aRow) {
  if (aRow == FOriginRow) return;
  // The lower bound is LowestRow, so the origin may move into the scrollback rows.
  aRow = std::clamp(aRow, LowestRow(), std::max(GetRows() - FFullVisRows + 1, 1));
  if (aRow == FOriginRow) return;
  const std::int32_t Old = std::exchange(FOriginRow, aRow);
  tmHideCaret();
  tmScrollVert((Old - aRow) * FCellHeight);
  tmCalcExtent();
  if (FHandle && GetVScrollShown()) tmInitVScrollBar();
  tmShowCaret();
}

void TZolvCustomTerminal::WMHScroll(int aCode, std::int32_t aPos) {
  std::int32_t Col = FOriginCol;
  switch (aCode) {
    case SB_LINEUP: --Col; break;
    case SB_LINEDOWN: ++Col; break;
    case SB_PAGEUP: Col -= FFullVisCols; break;
    case SB_PAGEDOWN: Col += FFullVisCols; break;
    case SB_THUMBPOSITION:
    // Line and page steps may overshoot, because tmSetOriginCol clamps them. The thumb position is
    // zero-based, hence the +1.
    case SB_THUMBTRACK: Col = aPos + 1; break;
    default: return;
  }
  tmSetOriginCol(Col);
}

void TZolvCustomTerminal::WMVScroll(int aCode, std::int32_t aPos) {
  if (FScreenNotFit) {
    // The mode is switched before the step is applied, so the step is clamped against LowestRow as
    // it stands after SetScrollback.
    if (FScrollback && FOriginRow > 1)
      SetScrollback(false);
    else if (!FScrollback && aCode == SB_LINEUP && FOriginRow == 1)
      SetScrollback(true);
  }
  std::int32_t Row = FOriginRow;
  switch (aCode) {
    case SB_LINEUP: --Row; break;
    case SB_LINEDOWN: ++Row; break;
    case SB_PAGEUP: Row -= FFullVisRows; break;
    case SB_PAGEDOWN: Row += FFullVisRows; break;
    case SB_THUMBPOSITION:
    // The position is truncated to 16 bits and sign-extended, so 65436 becomes -100, giving row
    // -99.
    case SB_THUMBTRACK: Row = std::int16_t(aPos) + 1; break;  // the position may be negative
    default: return;
  }
  tmSetOriginRow(Row);
}

void TZolvCustomTerminal::tmInvalidateRow(std::int32_t aRow) {
  if (!FSurface || !FHandle || FCellHeight <= 0) return;
  // Only rows currently on screen are repainted. With origin 3 and cell height 16, row 5 covers y
  // from 32 to 48 across the full width.
  if (aRow < FOriginRow || aRow > FOriginRow + FVisRows - 1) return;
  const std::int32_t Y = (aRow - FOriginRow) * FCellHeight;
  FSurface->Invalidate({0, Y, FWidth, Y + FCellHeight});
}

// ---- Selection -------------------------------------------------------------------------

void TZolvCustomTerminal::ClampToText(std::int32_t& aX, std::int32_t& aY) const {
  // Clamping maps a drag outside the window to the nearest drawn cell; an empty extent gives 0.
  aX = std::clamp(aX, 0, std::max(FVisCols * FCellWidth - 1, 0));
  aY = std::clamp(aY, 0, std::max(FVisRows * FCellHeight - 1, 0));
}

void TZolvCustomTerminal::MouseDown(TZolvMouseButton aButton, std::int32_t aX, std::int32_t aY) {
  if (aButton != mbLeft || FCellWidth <= 0 || FCellHeight <= 0) return;
  if (!FFocused && FSurface && FSurface->CanFocus()) FSurface->SetFocus();
  FMouseSelecting = true;
  ClampToText(aX, aY);
  tmStartSelect(aX, aY);
}

void TZolvCustomTerminal::MouseMove(std::int32_t aX, std::int32_t aY) {
  if (!FMouseSelecting) return;
  ClampToText(aX, aY);
  tmGrowSelect(aX, aY);
}

// Releasing stops tracking but keeps the marks.
void TZolvCustomTerminal::MouseUp(TZolvMouseButton aButton, std::int32_t, std::int32_t) {
  if (aButton == mbLeft) FMouseSelecting = false;
}

void TZolvCustomTerminal::WMCancelMode() {
  HideSelection();
  FMouseSelecting = false;
}

void TZolvCustomTerminal::tmStartSelect(std::int32_t aX, std::int32_t aY) {
  if (FHasSelection) HideSelection();
  // Pixels map to buffer cells as pixel / cell + origin, so x 37 with cell 10 and origin 1 gives
  // column 4. FHasSelection stays false until tmGrowSelect, so this one-cell span is neither shown
  // nor copied.
  FAnchorCol = aX / FCellWidth + FOriginCol;
  FAnchorRow = aY / FCellHeight + FOriginRow;
  FSelection = {FAnchorCol, FAnchorRow, FAnchorCol, FAnchorRow};
}

void TZolvCustomTerminal::tmMarkSelected(std::int32_t aRow, std::int32_t aFromCol, std::int32_t aToCol) {
  std::uint8_t* Attrs = Buffer() ? Buffer()->GetLineAttrPtrForWrite(aRow) : nullptr;
  if (!Attrs) return;
  // Attribute bytes are zero-based, so column C is Attrs[C - 1]. The range is cut to the buffer's
  // columns, and a null attribute row is skipped.
  aFromCol = std::max(aFromCol, 1), aToCol = std::min(aToCol, GetColumns());
  for (std::int32_t C = aFromCol; C <= aToCol; ++C) Attrs[C - 1] |= tcaSelected;
  tmInvalidateRow(aRow);
}

void TZolvCustomTerminal::tmMarkDeselected(std::int32_t aRow, std::int32_t aFromCol, std::int32_t aToCol) {
  std::uint8_t* Attrs = Buffer() ? Buffer()->GetLineAttrPtrForWrite(aRow) : nullptr;
  if (!Attrs) return;
  aFromCol = std::max(aFromCol, 1), aToCol = std::min(aToCol, GetColumns());
  for (std::int32_t C = aFromCol; C <= aToCol; ++C) Attrs[C - 1] &= std::uint8_t(~tcaSelected);
  tmInvalidateRow(aRow);
}

void TZolvCustomTerminal::tmGrowSelect(std::int32_t aX, std::int32_t aY) {
  if (!Buffer()) return;
  const bool Had = std::exchange(FHasSelection, true);
  const std::int32_t Col = std::clamp(aX / FCellWidth + FOriginCol, 1, GetColumns());
  // The row clamp reaches the oldest scrollback row, independent of the current scrollback mode.
  const std::int32_t Row =
      std::clamp(aY / FCellHeight + FOriginRow, GetRows() - GetScrollbackRows() + 1, GetRows());
  // Reading order: row first, then column.
  const bool PointFirst = Row < FAnchorRow || (Row == FAnchorRow && Col < FAnchorCol);
  const TZolvRect New =
      PointFirst ? TZolvRect{Col, Row, FAnchorCol, FAnchorRow} : TZolvRect{FAnchorCol, FAnchorRow, Col, Row};
  const TZolvRect Old = FSelection;
  const std::int32_t Cols = GetColumns();
  // This gives the columns a span covers on row R. For a span from (5,2) to (10,4) on 80 columns:
  // row 2 is 5 to 80, row 3 is 1 to 80, and row 4 is 1 to 10.
  auto Inside = [Cols](const TZolvRect& S, std::int32_t R, std::int32_t& From, std::int32_t& To) {
    if (R < S.Top || R > S.Bottom) return false;
    From = R == S.Top ? S.Left : 1;
    To = R == S.Bottom ? S.Right : Cols;
    return From <= To;
  };
  // Rows of both the old and the new span are visited, so rows that leave the selection are
  // cleared too.
  const std::int32_t Top = Had ? std::min(Old.Top, New.Top) : New.Top;
  const std::int32_t Bottom = Had ? std::max(Old.Bottom, New.Bottom) : New.Bottom;
  for (std::int32_t R = Top; R <= Bottom; ++R) {
    std::int32_t NF = 0, NT = -1, OF = 0, OT = -1;
    const bool InNew = Inside(New, R, NF, NT);
    const bool InOld = Had && Inside(Old, R, OF, OT);
    // Unchanged rows are skipped. Deselecting before selecting keeps the overlapping cells marked.
    if (InNew == InOld && NF == OF && NT == OT) continue;
    if (InOld) tmMarkDeselected(R, OF, OT);
    if (InNew) tmMarkSelected(R, NF, NT);
  }
  FSelection = New;
}

void TZolvCustomTerminal::HideSelection() {
  // With no selection, only the fields are reset.
  if (FHasSelection) {
    const std::int32_t Cols = GetColumns();
    for (std::int32_t R = FSelection.Top; R <= FSelection.Bottom; ++R)
      tmMarkDeselected(R, R == FSelection.Top ? FSelection.Left : 1,
                       R == FSelection.Bottom ? FSelection.Right : Cols);
  }
  FSelection = {};
  FAnchorCol = FAnchorRow = 0;
  FHasSelection = false;
}

std::string TZolvCustomTerminal::GetSelectedText() const {
  std::string Text;
  if (!FHasSelection) return Text;
  const std::int32_t Cols = GetColumns();
  // Each row adds its selected columns, cut to the line length, and then CR LF, the last row
  // included. A line shorter than the start column adds only the line break.
  for (std::int32_t R = FSelection.Top; R <= FSelection.Bottom; ++R) {
    const std::string Line = tmGetLine(R);
    const std::int32_t From = R == FSelection.Top ? FSelection.Left : 1;
    const std::int32_t To =
        std::min(R == FSelection.Bottom ? FSelection.Right : Cols, std::int32_t(Line.size()));
    if (From <= To) Text.append(Line, std::size_t(From - 1), std::size_t(To - From + 1));
    Text += "\r\n";
  }
  return Text;
}

void TZolvCustomTerminal::CopyToClipboard() {
  if (FHasSelection && FSurface) FSurface->SetClipboardText(GetSelectedText());
}

bool TZolvCustomTerminal::tmProcessClipboardCopy(std::uint16_t aKey) {
  // Ctrl+C or Ctrl+Insert with a selection copies it and returns true. With Shift or Alt also
  // held, or with no selection, it returns false.
  if (!FHasSelection || !FSurface || (aKey != 'C' && aKey != VK_INSERT)) return false;
  if (!FSurface->IsKeyDown(VK_CONTROL) || FSurface->IsKeyDown(VK_SHIFT) || FSurface->IsKeyDown(VK_MENU))
    return false;
  CopyToClipboard();
  return true;
}

}  // namespace zolv
