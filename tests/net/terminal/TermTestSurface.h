/*
 * Implements the terminal's drawing surface in memory, so tests can read back what was painted.
 * TextOut and FillRect write into Grid, a row-major array of 8 x 16 pixel cells, through Put,
 * which honours any clip set by SetClip. Every other call only records its arguments in public
 * fields, and tests fill Down, Toggled and the mouse position to feed input back. Invalidate
 * merges requests into one bounding rectangle and ScrollWindow invalidates the whole surface;
 * Update then hands that rectangle to the terminal's PaintWindow, so tests call Update after
 * driving the terminal to see its output in Grid.
 */
#pragma once
// An in-memory terminal surface: a grid of 8 x 16 pixel cells that text and fills land in,
// plus a record of every text output, the caret, the scroll bars, the keys and the clipboard.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "net/terminal/Zolvterm.h"

namespace zolv::test {

class MemorySurface : public TZolvTerminalSurface {
 public:
  static constexpr int CellW = 8, CellH = 16;
  struct Cell {
    char Ch = ' ';
    TZolvColor Fore = 0, Back = 0;
  };
  struct Text {
    TZolvRect Rect;
    TZolvFont Font;
    TZolvColor Back;
    std::string Chars;
    std::int32_t CharWidth;
  };

  MemorySurface(int aCols, int aRows) : Cols(aCols), Rows(aRows), Grid(std::size_t(aCols * aRows)) {}

  // The metrics are built from CellH and CellW, so the terminal's text positions fall on whole
  // grid cells.
  TZolvFontMetrics MeasureFont(const TZolvFont&) override { return {CellH, 0, CellW, CellW, 0}; }
  void SetClip(const TZolvRect& aRect) override { Clip = aRect, Clipped = true; }
  void ResetClip() override { Clipped = false; }
  void TextOut(const TZolvRect& aRect, const TZolvFont& aFont, TZolvColor aBack, std::string_view aText,
               std::int32_t aCharWidth) override {
    Texts.push_back({aRect, aFont, aBack, std::string(aText), aCharWidth});
    // Each character gets its own rectangle, aCharWidth wide. With Left 16 and a width of 8, the
    // third character (I = 2) covers x 32 to 40, which is grid column 4.
    for (std::size_t I = 0; I < aText.size(); ++I) {
      const int X = aRect.Left + int(I) * aCharWidth;
      Put({X, aRect.Top, X + aCharWidth, aRect.Bottom}, aText[I], aFont.Color, aBack);
    }
  }
  void FillRect(const TZolvRect& aRect, TZolvColor aColor) override {
    ++Fills;
    Put(aRect, ' ', aColor, aColor);
  }
  void DrawLine(std::int32_t, std::int32_t aY1, std::int32_t, std::int32_t, TZolvColor) override {
    LineYs.push_back(aY1);
  }
  // The grid is not shifted. The whole surface is invalidated instead, so the next Update repaints
  // every cell from the terminal.
  void ScrollWindow(std::int32_t aDx, std::int32_t aDy) override {
    Scrolls.emplace_back(aDx, aDy);
    Invalidate({0, 0, Cols * CellW, Rows * CellH});
  }
  void Invalidate(const TZolvRect& aRect) override {
    if (!HasInvalid) {
      Invalid = aRect, HasInvalid = true;
      return;
    }
    // Pending areas merge into their bounding box: {0,0,8,16} and {16,32,24,48} become
    // {0,0,24,48}.
    Invalid = {std::min(Invalid.Left, aRect.Left), std::min(Invalid.Top, aRect.Top),
               std::max(Invalid.Right, aRect.Right), std::max(Invalid.Bottom, aRect.Bottom)};
  }
  void SetScrollBars(bool aHorz, bool aVert) override {
    ++StyleChanges;
    HBar = aHorz, VBar = aVert;
  }
  void SetScrollInfo(int aBar, const TZolvScrollInfo& aInfo) override { Bars[aBar] = aInfo; }
  void CreateCaret(std::int32_t aW, std::int32_t aH) override { CaretW = aW, CaretH = aH, CaretMade = true; }
  void DestroyCaret() override { CaretMade = false; }
  void ShowCaret() override { CaretVisible = true; }
  void HideCaret() override { CaretVisible = false; }
  void SetCaretPos(std::int32_t aX, std::int32_t aY) override { CaretX = aX, CaretY = aY; }
  bool IsKeyDown(std::uint16_t aKey) const override { return Down.count(aKey) > 0; }
  bool IsKeyToggled(std::uint16_t aKey) const override { return Toggled.count(aKey) > 0; }
  void ToggleKey(std::uint16_t aKey) override {
    // erase returns 0 when the key was not toggled, so a missing key is inserted and a present one
    // is removed.
    if (!Toggled.erase(aKey)) Toggled.insert(aKey);
  }
  void GetMousePos(std::int32_t& aX, std::int32_t& aY) const override { aX = MouseX, aY = MouseY; }
  void SetFocus() override { ++FocusRequests; }
  void SetClipboardText(std::string_view aText) override { Clipboard = aText; }

  // Paints what was invalidated, as the window system's paint message would.
  void Update(TZolvCustomTerminal& aTerm) {
    if (!HasInvalid) return;
    // The flag is cleared before PaintWindow runs, so anything invalidated during painting starts
    // a fresh rectangle for the next Update.
    HasInvalid = false;
    aTerm.PaintWindow(Invalid);
  }
  // The characters of a grid row (0-based) as text.
  std::string RowText(int aRow) const {
    std::string S;
    for (int C = 0; C < Cols; ++C) S += At(C, aRow).Ch;
    return S;
  }
  // There is no bounds check here: aCol and aRow must lie inside the grid.
  const Cell& At(int aCol, int aRow) const { return Grid[std::size_t(aRow * Cols + aCol)]; }

  int Cols, Rows;
  std::vector<Cell> Grid;
  std::vector<Text> Texts;
  std::vector<std::int32_t> LineYs;
  std::vector<std::pair<int, int>> Scrolls;
  int Fills = 0, StyleChanges = 0, FocusRequests = 0;
  bool HBar = false, VBar = false;
  TZolvScrollInfo Bars[2];
  TZolvRect Clip, Invalid;
  bool Clipped = false, HasInvalid = false;
  bool CaretMade = false, CaretVisible = false;
  int CaretW = 0, CaretH = 0, CaretX = 0, CaretY = 0;
  std::set<std::uint16_t> Down, Toggled;
  int MouseX = 0, MouseY = 0;
  std::string Clipboard;

 private:
  // The rectangle is first cut to the clip, then each cell it overlaps is written. With Left 8 and
  // Right 17, the cells starting at x 8 and x 16 are both covered, so a partly covered cell
  // counts. Negative edges start at cell 0, and the loops stop at Cols and Rows.
  void Put(TZolvRect R, char aCh, TZolvColor aFore, TZolvColor aBack) {
    if (Clipped)
      R = {std::max(R.Left, Clip.Left), std::max(R.Top, Clip.Top), std::min(R.Right, Clip.Right),
           std::min(R.Bottom, Clip.Bottom)};
    for (int Y = std::max(R.Top, 0) / CellH; Y < Rows && Y * CellH < R.Bottom; ++Y)
      for (int X = std::max(R.Left, 0) / CellW; X < Cols && X * CellW < R.Right; ++X)
        Grid[std::size_t(Y * Cols + X)] = {aCh, aFore, aBack};
  }
};

}  // namespace zolv::test
