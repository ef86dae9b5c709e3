// The painter: the emulators' buffers drawn run by run on the terminal's surface.
#include <algorithm>

#include "net/terminal/Zolvterm.h"

namespace zolv {

namespace {

TZolvColor Brighten(TZolvColor aColor) {
  // Out starts at zero and only the low three bytes are set, so any top byte is dropped. Each
  // channel gains 128, capped at 255. For example, 0x0040C0 becomes 0x80C0FF.
  TZolvColor Out = 0;
  for (int Shift = 0; Shift <= 16; Shift += 8)
    Out |= TZolvColor(std::min<std::uint32_t>(((aColor >> Shift) & 0xFF) + 128, 255)) << Shift;
  return Out;
}

std::string_view CharSetName(std::uint8_t aCharSet) {
  constexpr std::size_t Count = std::size(ZolvVT100CharSetNames);
  // A set index beyond the table falls back to the first name.
  return ZolvVT100CharSetNames[aCharSet < Count ? aCharSet : 0];
}

}  // namespace

void TZolvTerminalPainter::CellColors(TZolvColor aFore, TZolvColor aBack, TZolvTerminalCharAttrs aAttrs,
                                      bool aRevScreen, TZolvColor& aDrawFore, TZolvColor& aDrawBack) {
  // Reverse and Selected cancel each other: exactly one of them flips the screen mode, while both
  // together leave it as it is.
  const bool Reversed = bool(aAttrs & tcaReverse) != bool(aAttrs & tcaSelected) ? !aRevScreen : aRevScreen;
  const bool Invisible = aAttrs & tcaInvisible;
  // Bold brightens the foreground only for visible text; invisible text takes the drawn background
  // as its foreground, so it cannot be seen.
  if (!Invisible && (aAttrs & tcaBold)) aFore = Brighten(aFore);
  aDrawFore = Reversed ? aBack : aFore;
  aDrawBack = Reversed ? aFore : aBack;
  if (Invisible) aDrawFore = aDrawBack;
}

TZolvTerminalEmulator* TZolvTerminalPainter::Emu() const { return FTerm.CurrentEmulator(); }
// Null when the current emulator is not a VT100 emulator, which sends drawing down the TTY path.
TZolvVT100Emulator* TZolvTerminalPainter::Vt() const { return dynamic_cast<TZolvVT100Emulator*>(Emu()); }

// ---- Whole paints ----------------------------------------------------------------------

void TZolvTerminalPainter::Paint(const TZolvRect& aClip) {
  if (!Emu() || !FTerm.GetSurface() || FTerm.GetCellWidth() <= 0 || FTerm.GetCellHeight() <= 0) return;
  ttyColorFollowUp();
  const std::int32_t W = FTerm.GetCellWidth(), H = FTerm.GetCellHeight();
  if (aClip.Right <= aClip.Left || aClip.Bottom <= aClip.Top) return;
  // Pixels are mapped to cells offset by the origin. The clip's right and bottom edges are
  // exclusive, hence the - 1. With W = 8, a clip from 0 to 16 and origin column 1, columns 1 to 2
  // are drawn.
  const std::int32_t FromCol = aClip.Left / W + FTerm.GetOriginCol();
  const std::int32_t ToCol = (aClip.Right - 1) / W + FTerm.GetOriginCol();
  const std::int32_t FromRow = aClip.Top / H + FTerm.GetOriginRow();
  const std::int32_t ToRow = (aClip.Bottom - 1) / H + FTerm.GetOriginRow();
  for (std::int32_t Row = FromRow; Row <= ToRow; ++Row) DrawChars(Row, FromCol, ToCol);
}

void TZolvTerminalPainter::LazyPaint() {
  if (!Emu() || !FTerm.GetSurface() || FTerm.GetCellWidth() <= 0 || FTerm.GetCellHeight() <= 0) return;
  ttyColorFollowUp();
  TZolvTerminalBuffer& Buf = *Emu()->GetBuffer();
  TZolvRect R;
  if (Emu()->GetRepaintAll()) {
    Emu()->ClearRepaintAll();
    // A full repaint draws every buffer row and then drains the pending invalid rectangles, so
    // they are not drawn a second time later.
    for (std::int32_t Row = 1; Row <= Buf.tbGetRowCount(); ++Row) DrawChars(Row, 1, Buf.tbGetColCount());
    while (Buf.GetInvalidRect(R)) {
    }
    return;
  }
  while (Buf.GetInvalidRect(R))
    for (std::int32_t Row = R.Top; Row <= R.Bottom; ++Row) DrawChars(Row, R.Left, R.Right);
}

void TZolvTerminalPainter::BlinkPaint(bool aOn) {
  if (!Vt() || FTerm.GetCellWidth() <= 0) return;
  // Redraws only the runs found by vttCalcBlinkScript. On draws the text and off fills the cells
  // with colour. The columns are already buffer columns.
  for (const TBlinkNode& Node : FBlinkScript) vttDrawChars(Node.Row, Node.FirstCol, Node.LastCol, aOn, true);
}

void TZolvTerminalPainter::vttCalcBlinkScript() {
  // The script is rebuilt only when the display has changed; otherwise the previous runs are kept.
  if (!Vt() || !Vt()->GetBuffer()->HasDisplayChanged()) return;
  FBlinkScript.clear();
  const TZolvTerminalBuffer& Buf = *Vt()->GetBuffer();
  const std::int32_t Cols = Buf.tbGetColCount();
  for (std::int32_t Row = FTerm.GetOriginRow(); Row < FTerm.GetOriginRow() + Buf.tbGetRowCount(); ++Row) {
    const std::uint8_t* Attrs = Buf.GetLineAttrPtr(Row);
    if (!Attrs) continue;
    // Start = 0 means no run is open, which works because columns start at 1.
    std::int32_t Start = 0;
    // Col runs one past the last column so that a run reaching the edge is closed; blink
    // attributes on columns 3 to 5 give the node {Row, 3, 5}.
    for (std::int32_t Col = 1; Col <= Cols + 1; ++Col) {
      const bool Blink = Col <= Cols && (Attrs[Col - 1] & tcaBlink);
      if (Blink && !Start) Start = Col;
      if (!Blink && Start) {
        FBlinkScript.push_back({Row, Start, Col - 1});
        Start = 0;
      }
    }
  }
}

// The TTY shows the terminal's colours: a changed Color or font colour becomes the buffer's
// default and every cell that had the old one follows.
void TZolvTerminalPainter::ttyColorFollowUp() {
  // Only the TTY follows the terminal's colours.
  if (Vt()) return;
  TZolvTerminalBuffer& Buf = *Emu()->GetBuffer();
  const TZolvColor Back = FTerm.GetColor(), Fore = FTerm.GetFont().Color;
  if (Back == Buf.tbGetBackColor() && Fore == Buf.tbGetForeColor()) return;
  Buf.tbSetDefBackColor(Back);
  Buf.tbSetDefForeColor(Fore);
  Buf.tbSetBackColor(Back);
  Buf.tbSetForeColor(Fore);
  Emu()->SetRepaintAll();
}

void TZolvTerminalPainter::DrawChars(std::int32_t aRow, std::int32_t aFromCol, std::int32_t aToCol) {
  // The VT100 path gets screen columns in its text phase.
  if (Vt())
    vttDrawChars(aRow, aFromCol, aToCol, true, false);
  else
    ttyDrawChars(aRow, aFromCol, aToCol);
}

// ---- Runs ------------------------------------------------------------------------------

bool TZolvTerminalPainter::BuildRuns(std::int32_t aRow, std::int32_t aFromCol, std::int32_t aToCol,
                                     bool aCharSets) {
  // Adjacent cells with equal foreground, background, attributes and set are merged into one run.
  // Without aCharSets every set counts as 0, so the TTY ignores sets. The result is false for a
  // row without line data or an empty range after clamping.
  FScript.clear();
  const TZolvTerminalBuffer& Buf = *Emu()->GetBuffer();
  const TZolvColor* Fore = Buf.GetLineForeColorPtr(aRow);
  const TZolvColor* Back = Buf.GetLineBackColorPtr(aRow);
  const std::uint8_t* Attrs = Buf.GetLineAttrPtr(aRow);
  const std::uint8_t* Sets = Buf.GetLineCharSetPtr(aRow);
  if (!Fore || !Back || !Attrs || !Sets) return false;
  aFromCol = std::max(aFromCol, 1);
  aToCol = std::min(aToCol, Buf.tbGetColCount());
  for (std::int32_t Col = aFromCol; Col <= aToCol; ++Col) {
    const std::size_t I = std::size_t(Col - 1);
    const std::uint8_t Set = aCharSets ? Sets[I] : 0;
    if (!FScript.empty()) {
      TPaintNode& Last = FScript.back();
      if (Last.Fore == Fore[I] && Last.Back == Back[I] && Last.Attrs == Attrs[I] && Last.CharSet == Set) {
        Last.LastCol = Col;
        continue;
      }
    }
    FScript.push_back({Col, Col, Fore[I], Back[I], Attrs[I], Set});
  }
  return !FScript.empty();
}

// Wide characters keep only their low byte. FText is reused, so the returned view is valid only
// until the next call.
std::string_view TZolvTerminalPainter::RunText(std::int32_t aRow, const TPaintNode& aRun) {
  const TZolvTerminalBuffer& Buf = *Emu()->GetBuffer();
  FText.clear();
  const void* Chars = Buf.GetLineCharPtr(aRow);
  for (std::int32_t Col = aRun.FirstCol; Col <= aRun.LastCol; ++Col) {
    if (Buf.GetUseWideChars())
      FText += char(static_cast<const std::uint16_t*>(Chars)[Col - 1] & 0xFF);
    else
      FText += static_cast<const char*>(Chars)[Col - 1];
  }
  return FText;
}

void TZolvTerminalPainter::DrawLines(const TPaintNode& aRun, std::int32_t aX, std::int32_t aY,
                                     std::int32_t aRight, std::int32_t aBottom, TZolvColor aColor) {
  TZolvTerminalSurface& S = *FTerm.GetSurface();
  // The underline sits two pixels above the cell bottom and the strikethrough at the vertical
  // middle.
  if (aRun.Attrs & tcaUnderline) S.DrawLine(aX, aBottom - 2, aRight, aBottom - 2, aColor);
  if (aRun.Attrs & tcaStrikethrough) {
    const std::int32_t Mid = aY + (aBottom - aY) / 2;
    S.DrawLine(aX, Mid, aRight, Mid, aColor);
  }
}

// ---- TTY -------------------------------------------------------------------------------

void TZolvTerminalPainter::ttyDrawChars(std::int32_t aRow, std::int32_t aFromCol, std::int32_t aToCol) {
  // Rows outside the visible window are skipped, and columns are clamped to the visible columns.
  if (aRow < FTerm.GetOriginRow() || aRow > FTerm.GetOriginRow() + FTerm.GetVisibleRows() - 1) return;
  const std::int32_t First = FTerm.GetOriginCol(), Last = First + FTerm.GetVisibleCols() - 1;
  if (aToCol < First || aFromCol > Last) return;
  if (!BuildRuns(aRow, std::max(aFromCol, First), std::min(aToCol, Last), false)) return;
  ttyExecutePaintScript(aRow);
}

void TZolvTerminalPainter::ttyExecutePaintScript(std::int32_t aRow) {
  TZolvTerminalSurface& S = *FTerm.GetSurface();
  const std::int32_t W = FTerm.GetCellWidth(), H = FTerm.GetCellHeight();
  const std::int32_t Y = (aRow - FTerm.GetOriginRow()) * H, Bottom = Y + H;
  TZolvFont Font = FTerm.GetFont();
  for (const TPaintNode& Run : FScript) {
    TZolvColor Fore, Back;
    CellColors(Run.Fore, Run.Back, Run.Attrs, false, Fore, Back);
    // With origin column 1 and W = 8, a run over columns 3 to 5 spans X = 16 to Right = 40.
    const std::int32_t X = (Run.FirstCol - FTerm.GetOriginCol()) * W;
    const std::int32_t Right = X + (Run.LastCol - Run.FirstCol + 1) * W;
    Font.Color = Fore;
    S.TextOut({X, Y, Right, Bottom}, Font, Back, RunText(aRow, Run), W);
    DrawLines(Run, X, Y, Right, Bottom, Fore);
  }
}

// ---- VT100 -----------------------------------------------------------------------------

void TZolvTerminalPainter::vttDrawChars(std::int32_t aRow, std::int32_t aFromCol, std::int32_t aToCol,
                                        bool aTextPhase, bool aBufferCols) {
  if (aRow < FTerm.GetOriginRow() || aRow > FTerm.GetOriginRow() + FTerm.GetVisibleRows() - 1) return;
  const TZolvVT100LineAttr LineAttr = Vt()->GetLineAttrs().Get(aRow);
  std::int32_t First = FTerm.GetOriginCol(), Last = First + FTerm.GetVisibleCols() - 1;
  // On double-width lines each buffer cell covers two screen columns. Screen column 5 becomes
  // buffer column (5 - 1) / 2 + 1 = 3, and with origin 1 and 80 visible columns the visible buffer
  // columns are 1 to 40.
  if (LineAttr != ltNormal) {
    if (!aBufferCols) {
      aFromCol = (aFromCol - 1) / 2 + 1;
      aToCol = (aToCol - 1) / 2 + 1;
    }
    First = (FTerm.GetOriginCol() - 1) / 2 + 1;
    Last = (FTerm.GetOriginCol() + FTerm.GetVisibleCols() - 1) / 2;
  }
  if (aToCol < First || aFromCol > Last) return;
  aFromCol = std::max(aFromCol, First);
  aToCol = std::min(aToCol, Last);
  // The off phase fills the cells with colour instead of drawing text.
  if (!aTextPhase) return vttDrawBlinkOffCycle(aRow, aFromCol, aToCol, LineAttr);
  // The bottom half of double-height text is the top row drawn twice as high.
  const std::int32_t Source = LineAttr == ltDblHeightBottom ? aRow - 1 : aRow;
  if (!BuildRuns(Source, aFromCol, aToCol, true)) return;
  vttExecutePaintScript(Source, LineAttr);
}

void TZolvTerminalPainter::vttExecutePaintScript(std::int32_t aRow, TZolvVT100LineAttr aLineAttr) {
  TZolvTerminalSurface& S = *FTerm.GetSurface();
  const std::int32_t W = FTerm.GetCellWidth(), H = FTerm.GetCellHeight();
  // For a bottom half the caller passes the row above, so both halves draw twice-high text over
  // the same pair of rows.
  const bool DoubleHeight = aLineAttr == ltDblHeightTop || aLineAttr == ltDblHeightBottom;
  const std::int32_t Y = (aRow - FTerm.GetOriginRow()) * H;
  const std::int32_t Bottom = Y + (DoubleHeight ? 2 * H : H);
  std::int32_t CharWidth = W, FirstCol = FTerm.GetOriginCol(), Offset = 0;
  if (aLineAttr != ltNormal) {
    CharWidth = 2 * W;
    FirstCol = (FTerm.GetOriginCol() - 1) / 2 + 1;
    // With an even origin column, the left screen edge falls in the right half of a double cell,
    // so drawing shifts one cell width left. With origin 2, buffer column 1 starts at X = -W and
    // only its right half shows.
    Offset = FTerm.GetOriginCol() % 2 ? 0 : -W;
  }
  TZolvCharSetMapping* Map = Vt()->GetCharSetMap();
  const bool RevScreen = Vt()->GetRevScreenMode();
  std::string FontName, Text;
  for (const TPaintNode& Run : FScript) {
    TZolvColor Fore, Back;
    CellColors(Run.Fore, Run.Back, Run.Attrs, RevScreen, Fore, Back);
    const std::string_view RunChars = RunText(aRow, Run);
    std::int32_t Column = Run.FirstCol - FirstCol;
    auto Draw = [&](std::string_view aFont, std::string_view aText) {
      // Each command starts where the previous one ended, because Column advances by the length of
      // its text.
      const std::int32_t X = CharWidth * Column + Offset;
      const std::int32_t Right = X + std::int32_t(aText.size()) * CharWidth;
      TZolvFont Font = FTerm.GetFont();
      if (aFont != ZolvDefaultFontName) Font.Name = std::string(aFont);
      Font.Color = Fore;
      if (DoubleHeight) Font.Size *= 2;
      S.TextOut({X, Y, Right, Bottom}, Font, Back, aText, CharWidth);
      DrawLines(Run, X, Y, Right, Bottom, Fore);
      Column += std::int32_t(aText.size());
    };
    // Without a character-set map the whole run is drawn in the default font.
    if (!Map) {
      Draw(ZolvDefaultFontName, RunChars);
      continue;
    }
    Map->GenerateDrawScript(CharSetName(Run.CharSet), RunChars);
    while (Map->GetNextDrawCommand(FontName, Text)) Draw(FontName, Text);
  }
}

void TZolvTerminalPainter::vttDrawBlinkOffCycle(std::int32_t aRow, std::int32_t aFromCol, std::int32_t aToCol,
                                                TZolvVT100LineAttr aLineAttr) {
  const TZolvTerminalBuffer& Buf = *Vt()->GetBuffer();
  // The fill uses the cells' background colour, or their foreground in reverse-screen mode, so the
  // blinking text disappears.
  const TZolvColor* Colors =
      Vt()->GetRevScreenMode() ? Buf.GetLineForeColorPtr(aRow) : Buf.GetLineBackColorPtr(aRow);
  if (!Colors) return;
  aToCol = std::min(aToCol, Buf.tbGetColCount());
  const std::int32_t W = FTerm.GetCellWidth(), H = FTerm.GetCellHeight();
  std::int32_t CharWidth = W, FirstCol = FTerm.GetOriginCol(), Offset = 0;
  if (aLineAttr != ltNormal) {
    CharWidth = 2 * W;
    FirstCol = (FTerm.GetOriginCol() - 1) / 2 + 1;
    Offset = FTerm.GetOriginCol() % 2 ? 0 : -W;
  }
  const std::int32_t Y = (aRow - FTerm.GetOriginRow()) * H;
  for (std::int32_t Start = aFromCol; Start <= aToCol;) {
    std::int32_t End = Start;
    while (End < aToCol && Colors[End] == Colors[Start - 1]) ++End;
    const std::int32_t X = (Start - FirstCol) * CharWidth + Offset;
    FTerm.GetSurface()->FillRect({X, Y, X + (End - Start + 1) * CharWidth, Y + H}, Colors[Start - 1]);
    Start = End + 1;
  }
}

}  // namespace zolv
