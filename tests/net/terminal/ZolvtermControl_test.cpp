// The terminal control on an in-memory surface: host data through message 4757, painting,
// blinking and lazy display on the fake clock, keys, capture, the view and the selection.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "net/terminal/TermTestSurface.h"
#include "support/FolderRoboczy.h"

using namespace zolv;
using zolv::test::MemorySurface;
namespace wm = platform::winmsg;

namespace {

// W and H are the pixel size of one cell on the memory surface; tests turn 1-based cell positions
// into pixels with them, so column 70 starts at 69 * W.
constexpr int W = MemorySurface::CellW, H = MemorySurface::CellH;

// Passes each block on to the base TTY emulator after recording it, so the text still reaches the
// buffer. KeyDown only records the key and shift state and never calls the base.
class RecordingTTY : public TZolvTTYEmulator {
 public:
  void ProcessBlock(const void* aData, std::int32_t aLength) override {
    Blocks.emplace_back(static_cast<const char*>(aData), std::size_t(aLength));
    TZolvTTYEmulator::ProcessBlock(aData, aLength);
  }
  using TZolvTTYEmulator::ProcessBlock;
  void KeyDown(std::uint16_t& aKey, TZolvShiftState aShift) override { Keys.emplace_back(aKey, aShift); }
  std::vector<std::string> Blocks;
  std::vector<std::pair<std::uint16_t, TZolvShiftState>> Keys;
};

// Test fixture: a fake clock installed as the global clock, a 120 by 40 memory surface, and a
// terminal sized in pixels to aCols by aRows cells before its window is created.
struct Term {
  wm::FakeClock Clock{1000};
  // Members initialise in declaration order, so Clock exists before SetClock takes its address;
  // Old keeps the previous clock for the destructor.
  wm::Clock* Old = wm::SetClock(&Clock);
  MemorySurface Surface{120, 40};
  TZolvTerminal T;

  explicit Term(int aCols = 80, int aRows = 24, bool aLazy = false) {
    T.SetSurface(&Surface);
    T.SetUseLazyDisplay(aLazy);
    T.WMSize(aCols * W, aRows * H);
    T.CreateWnd();
    Pump();
  }
  ~Term() {
    // The window is destroyed while the fake clock is still installed; only then is the previous
    // clock restored.
    T.DestroyWnd();
    wm::SetClock(Old);
  }
  // Runs ready messages until none are left, then repaints the surface, so checks see the state
  // after all queued work.
  void Pump() {
    while (wm::ProcessReady() > 0) {
    }
    Surface.Update(T);
  }
  void Post(std::string_view aData) {
    // The bytes go in a fresh heap buffer whose pointer travels in WPARAM and whose length travels
    // in LPARAM; the test keeps no pointer to it. ASSERT_TRUE in a void function returns early if
    // posting fails.
    char* Copy = new char[aData.size()];
    std::memcpy(Copy, aData.data(), aData.size());
    ASSERT_TRUE(wm::PostMessage(T.GetHandle(), CM_ZOLV_TERMDATA, wm::WPARAM(Copy), wm::LPARAM(aData.size())));
  }
  void Feed(std::string_view aData) {
    Post(aData);
    Pump();
  }
  // Advances one beat per step and pumps after each step, so timers due on each beat boundary run
  // in turn.
  void Tick(int aCount = 1) {
    for (int I = 0; I < aCount; ++I) {
      Clock.Advance(TZolvCustomTerminal::BeatMs);
      Pump();
    }
  }
};

// ---- Painting --------------------------------------------------------------------------

TEST(NetTermControl, RunsBreakOnColour) {
  Term X;
  X.T.SetColumns(4);
  X.Feed("abcd");
  // Columns 3 and 4 of row 1 turn green, so the row must paint as two runs: "ab" in the default
  // colour and "cd" starting at pixel 2 * W.
  for (int C : {3, 4}) X.T.tmSetForeColor(1, C, 0x00FF00);
  // Cleared so that only the explicit PaintWindow below is counted.
  X.Surface.Texts.clear();
  X.T.PaintWindow({0, 0, 4 * W, H});
  ASSERT_EQ(X.Surface.Texts.size(), 2u);
  EXPECT_EQ(X.Surface.Texts[0].Chars, "ab");
  EXPECT_EQ(X.Surface.Texts[1].Chars, "cd");
  EXPECT_EQ(X.Surface.Texts[1].Font.Color, 0x00FF00u);
  EXPECT_EQ(X.Surface.Texts[1].Rect, (TZolvRect{2 * W, 0, 4 * W, H}));
}

// Default colours are light grey on black. Selected swaps them, reverse plus selected cancel out,
// and reverse screen swaps once more. Invisible makes the foreground equal the background.
TEST(NetTermControl, CellColours) {
  struct Case {
    TZolvTerminalCharAttrs Attrs;
    bool RevScreen;
    TZolvColor Fore, Back;
  } Cases[] = {
      {0, false, 0xC0C0C0, 0x000000},
      {tcaReverse | tcaSelected, false, 0xC0C0C0, 0x000000},
      {tcaSelected, false, 0x000000, 0xC0C0C0},
      {0, true, 0x000000, 0xC0C0C0},
      {tcaReverse, true, 0xC0C0C0, 0x000000},
      {tcaInvisible, false, 0x000000, 0x000000},
      {tcaInvisible | tcaReverse, false, 0xC0C0C0, 0xC0C0C0},
  };
  for (const Case& C : Cases) {
    TZolvColor F, B;
    TZolvTerminalPainter::CellColors(0xC0C0C0, 0x000000, C.Attrs, C.RevScreen, F, B);
    EXPECT_EQ(F, C.Fore) << int(C.Attrs) << C.RevScreen;
    EXPECT_EQ(B, C.Back) << int(C.Attrs) << C.RevScreen;
  }
  TZolvColor F, B;
  // Bold brightens 0x000080 to 0x8080FF. With reverse also set, the brightened colour becomes the
  // background.
  TZolvTerminalPainter::CellColors(0x000080, 0x000000, tcaBold, false, F, B);
  EXPECT_EQ(F, 0x8080FFu);
  TZolvTerminalPainter::CellColors(0x000080, 0x000000, tcaBold | tcaReverse, false, F, B);
  EXPECT_EQ(B, 0x8080FFu);
}

TEST(NetTermControl, PaintedGridFollowsTheHostAndTheDecorations) {
  Term X;
  TZolvVT100Emulator V;
  X.T.SetEmulator(&V);
  X.Feed("\x1b[4munder\x1b[0m \x1b[1;31mred");
  // Character 6 of "under red" is the 'r' of "red".
  EXPECT_EQ(X.Surface.RowText(0).substr(0, 9), "under red");
  EXPECT_EQ(X.Surface.At(6, 0).Fore, 0x8080FFu);  // bold red, brightened
  // The underline appears as a line at y = H - 2 inside row 0.
  EXPECT_NE(std::find(X.Surface.LineYs.begin(), X.Surface.LineYs.end(), H - 2), X.Surface.LineYs.end());
}

TEST(NetTermControl, DoubleWidthRowsShiftWithAnEvenOrigin) {
  Term X(40, 24);
  TZolvVT100Emulator V;
  X.T.SetEmulator(&V);
  // ESC # 6 makes row 1 double width, so each character covers two screen cells and "AB" shows as
  // "AABB".
  X.Feed("\x1b#6AB");
  X.Pump();
  ASSERT_TRUE(X.T.GetHScrollShown());
  EXPECT_EQ(X.Surface.RowText(0).substr(0, 4), "AABB");
  X.T.tmSetOriginCol(2);
  X.Pump();
  EXPECT_EQ(X.T.GetOriginCol(), 2);
  // The doubled row spans 80 screen cells. An origin of 2 hides the first cell, which is half of
  // the doubled 'A'. The bar runs 0..79 with a page of 40.
  EXPECT_EQ(X.Surface.RowText(0).substr(0, 4), "ABB ");
  EXPECT_EQ(X.Surface.Bars[SB_HORZ], (TZolvScrollInfo{0, 79, 40, 1}));
}

TEST(NetTermControl, BlinkScriptHasOneNodePerRow) {
  Term X;
  TZolvVT100Emulator V;
  X.T.SetEmulator(&V);
  // Blinking "xyz" starts at row 3 column 79. 'x' and 'y' fill columns 79 and 80, and 'z' wraps to
  // row 4 column 1, so there is one node per row giving the row, first column and last column.
  X.Feed("\x1b[3;79H\x1b[5mxyz");
  using N = TZolvTerminalPainter::TBlinkNode;
  EXPECT_EQ(X.T.Painter().BlinkScript(), (std::vector<N>{{3, 79, 80}, {4, 1, 1}}));
}

TEST(NetTermControl, BlinkingFollowsTheFakeClock) {
  // With a blink time of 500 the blinking 'X' is hidden after the sixth beat and shows again after
  // six more. A blink time of 0 turns blinking off, so 'X' stays.
  for (const int BlinkTime : {500, 0}) {
    Term X;
    TZolvVT100Emulator V;
    X.T.SetEmulator(&V);
    X.T.SetBlinkTime(BlinkTime);
    X.Feed("\x1b[5mX\x1b[0mY");
    ASSERT_EQ(X.Surface.RowText(0).substr(0, 2), "XY");
    X.Tick(5);
    EXPECT_EQ(X.Surface.RowText(0).substr(0, 2), "XY");
    X.Tick(1);
    EXPECT_EQ(X.Surface.RowText(0).substr(0, 2), BlinkTime ? " Y" : "XY") << BlinkTime;
    X.Tick(6);
    EXPECT_EQ(X.Surface.RowText(0).substr(0, 2), "XY");
  }
}

// ---- Data path -------------------------------------------------------------------------

TEST(NetTermControl, BlocksQueuedBeforeProcessingAreProcessedTogether) {
  Term X;
  RecordingTTY E;
  X.T.SetEmulator(&E);
  // Both posts are queued before any message runs, so the emulator receives them as one block
  // "onetwo". Text written with WriteString comes later as a block of its own.
  X.Post("one");
  X.Post("two");
  X.Pump();
  EXPECT_EQ(E.Blocks, (std::vector<std::string>{"onetwo"}));
  EXPECT_EQ(X.T.tmGetLine(1).substr(0, 6), "onetwo");
  X.T.WriteString("!");
  X.Pump();
  EXPECT_EQ(E.Blocks.back(), "!");
}

TEST(NetTermControl, LazyDisplayWaitsForTheTimer) {
  // With lazy display the fed text stays unpainted for the first two checks and is painted after
  // the second beat. Without it, the text is painted as soon as it is fed.
  for (const bool Lazy : {true, false}) {
    Term X(80, 24, Lazy);
    X.Surface.Texts.clear();
    X.Feed("hi");
    EXPECT_EQ(X.Surface.Texts.empty(), Lazy);
    X.Tick();
    EXPECT_EQ(X.Surface.Texts.empty(), Lazy);  // 100 ms is not over the 100 ms delay
    X.Tick();
    EXPECT_EQ(X.Surface.RowText(0).substr(0, 2), "hi");
  }
}

TEST(NetTermControl, PropertiesKeepTheirRanges) {
  TZolvTerminal T;
  struct Case {
    int Set, Expect;
  } Blink[] = {{100, 250}, {0, 0}, {-3, 0}, {1, 250}, {251, 251}, {800, 800}};
  for (const Case& C : Blink) {
    T.SetBlinkTime(C.Set);
    EXPECT_EQ(T.GetBlinkTime(), C.Expect) << C.Set;
  }
  // A byte delay of 2000 leaves 200, while 1024 is kept. A time delay of 0 leaves 100.
  T.SetLazyByteDelay(2000);
  EXPECT_EQ(T.GetLazyByteDelay(), 200);
  T.SetLazyByteDelay(1024);
  EXPECT_EQ(T.GetLazyByteDelay(), 1024);
  T.SetLazyTimeDelay(0);
  EXPECT_EQ(T.GetLazyTimeDelay(), 100);
  // Two 16-bit big-endian numbers: 0x0050 is 80 columns and 0x0018 is 24 rows. The built-in
  // emulator reports an empty terminal type.
  EXPECT_EQ(T.tmGetTelnetTermSize(), std::string("\x00\x50\x00\x18", 4));
  EXPECT_EQ(T.TelnetTermType(), "");
}

TEST(NetTermControl, EmulatorTakesTheTerminalSize) {
  TZolvTerminal T;
  T.SetColumns(120);
  T.SetRows(40);
  {
    TZolvVT100Emulator V;
    // Attaching the emulator gives its buffer the terminal's 120 by 40 size with 200 scrollback
    // rows.
    T.SetEmulator(&V);
    EXPECT_EQ(V.GetBuffer()->tbGetColCount(), 120);
    EXPECT_EQ(V.GetBuffer()->tbGetRowCount(), 40);
    EXPECT_EQ(V.GetBuffer()->tbGetSVRowCount(), 200);
    EXPECT_EQ(T.TelnetTermType(), "vt100");
    EXPECT_EQ(V.GetTerminal(), &T);
    TZolvTerminal Other;
    // Attaching V to Other detaches it from T, and attaching it back to T detaches it from Other.
    Other.SetEmulator(&V);  // an emulator shows in one terminal at a time
    EXPECT_EQ(T.GetEmulator(), nullptr);
    EXPECT_EQ(V.GetTerminal(), &Other);
    T.SetEmulator(&V);
    EXPECT_EQ(Other.GetEmulator(), nullptr);
  }
  // The emulator went first: the built-in one is back.
  EXPECT_EQ(T.GetEmulator(), nullptr);
  EXPECT_EQ(T.GetColumns(), 120);
  EXPECT_EQ(T.GetRows(), 40);
  T.ClearAll();
  T.WriteString("ok");
  EXPECT_EQ(T.tmGetLine(1).substr(0, 2), "ok");
}

TEST(NetTermControl, CaptureFile) {
  // The capture file lives in a temporary folder, and Read returns its whole contents as bytes.
  const ::test::FolderTymczasowy Folder;
  const std::filesystem::path& Dir = Folder.sciezka();
  const std::string Path = (Dir / "ZOLVTERM.CAP").string();
  auto Read = [&] {
    std::ifstream In(Path, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
  };
  {
    Term X;
    X.T.SetCaptureFile((Dir / "missing.cap").string());
    // Appending to a file that does not exist throws, and capture stays off.
    EXPECT_THROW(X.T.SetCapture(cmAppend), std::exception);
    EXPECT_EQ(X.T.GetCapture(), cmOff);
    X.T.SetCaptureFile(Path);
    // cmOn starts the file afresh. cmAppend while already capturing keeps the same file. Data fed
    // after cmOff ("-") is not written.
    X.T.SetCapture(cmOn);
    X.Feed("abc");
    X.T.SetCapture(cmAppend);  // already capturing: same file
    X.Feed("def");
    X.T.SetCapture(cmOff);
    X.Feed("-");
    EXPECT_EQ(Read(), "abcdef");
    // Appending reopens the existing file and adds "g"; GetCapture then reports cmOn.
    X.T.SetCapture(cmAppend);
    EXPECT_EQ(X.T.GetCapture(), cmOn);
    X.Feed("g");
    X.T.SetCapture(cmOff);
    EXPECT_EQ(Read(), "abcdefg");
    // cmOn again truncates the file, so only "h" remains.
    X.T.SetCapture(cmOn);
    X.Feed("h");
    X.T.SetCapture(cmOff);
    EXPECT_EQ(Read(), "h");
  }
}

// ---- Keys ------------------------------------------------------------------------------

TEST(NetTermControl, KeysReachTheEmulatorAsKeypadOrCursorCodes) {
  struct Case {
    std::uint16_t Key;
    std::uint32_t Data;
    bool NumLock;
    std::uint16_t Expect;
  } Cases[] = {
      {VK_UP, 0, false, VK_NUMPAD0 + 8},
      {VK_UP, ZolvKeyExtended, false, VK_UP},
      {VK_UP, 0, true, VK_UP},
      {VK_DELETE, 0, false, VK_DECIMAL},
      {VK_CLEAR, 0, false, VK_NUMPAD0 + 5},
      {VK_RETURN, ZolvKeyExtended, true, VK_EXECUTE},
      {VK_RETURN, 0, true, VK_RETURN},
      {'A', ZolvKeyWasDown, true, std::uint16_t('A' | ZolvAutoRepeatBit)},
  };
  for (const Case& C : Cases) {
    Term X;
    RecordingTTY E;
    X.T.SetEmulator(&E);
    if (C.NumLock) X.Surface.Toggled.insert(VK_NUMLOCK);
    // CNKeyDown returns false in every case, and each key reaches the emulator exactly once.
    EXPECT_FALSE(X.T.CNKeyDown(C.Key, C.Data));
    ASSERT_EQ(E.Keys.size(), 1u);
    EXPECT_EQ(E.Keys[0].first, C.Expect) << C.Key;
  }
  Term X;
  RecordingTTY E;
  X.T.SetEmulator(&E);
  // Shift and Control come from the surface's key state and Alt comes from the message data, so
  // together they give all three. The Shift key pressed on its own never reaches KeyDown.
  X.Surface.Down = {VK_SHIFT, VK_CONTROL};
  X.T.CNKeyDown('A', ZolvKeyAlt);
  X.T.CNKeyDown(VK_SHIFT, 0);
  ASSERT_EQ(E.Keys.size(), 1u);
  EXPECT_EQ(E.Keys[0].second, ssShift | ssCtrl | ssAlt);
}

// ---- View ------------------------------------------------------------------------------

TEST(NetTermControl, ExtentAndScrollBars) {
  struct Case {
    int Width, Height, ScrollbackRows;
    int VisCols, FullCols, VisRows, FullRows;
    bool HBar, NotFit;
    int StyleChanges;
  } Cases[] = {
      {80 * W + 10, 24 * H, 200, 80, 80, 24, 24, false, false, 0},
      {40 * W + 4, 24 * H, 200, 41, 40, 24, 24, true, false, 1},
      {80 * W, 20 * H, 200, 80, 80, 20, 20, false, true, 0},
      {80 * W, 20 * H, 24, 80, 80, 20, 20, false, true, 1},
  };
  for (const Case& C : Cases) {
    Term X;
    // Before is read after the scrollback setting has been pumped, so StyleChanges counts only
    // what the resize itself changed.
    X.T.SetScrollbackRows(C.ScrollbackRows);
    X.Pump();
    const int Before = X.Surface.StyleChanges;
    X.T.WMSize(C.Width, C.Height);
    X.Pump();
    EXPECT_EQ(X.T.GetVisibleCols(), C.VisCols) << C.Width;
    EXPECT_EQ(X.T.GetFullyVisibleCols(), C.FullCols);
    EXPECT_EQ(X.T.GetVisibleRows(), C.VisRows);
    EXPECT_EQ(X.T.GetFullyVisibleRows(), C.FullRows);
    EXPECT_EQ(X.T.GetHScrollShown(), C.HBar);
    EXPECT_EQ(X.T.GetScreenDoesNotFit(), C.NotFit);
    EXPECT_EQ(X.Surface.StyleChanges - Before, C.StyleChanges) << C.Width << " " << C.ScrollbackRows;
    EXPECT_EQ(X.Surface.HBar, C.HBar);
    EXPECT_TRUE(X.Surface.VBar);
    // The text rectangle is cut to the window width, so for the 41-column case it is 40 * W + 4
    // wide.
    EXPECT_EQ(X.T.GetTextRect(), (TZolvRect{0, 0, std::min(C.VisCols * W, C.Width), C.VisRows * H}));
  }
}

TEST(NetTermControl, ScrollingReachesTheScrollbackAndStopsAtItsTop) {
  Term X;
  std::string Text;
  for (int I = 1; I <= 30; ++I) Text += Format("line %.2d\r\n", {I});
  X.Feed(Text);
  EXPECT_EQ(X.Surface.RowText(0).substr(0, 7), "line 08");
  // One line up moves the origin from 1 to 0 and scrolls the surface by one row height.
  X.T.WMVScroll(SB_LINEUP, 0);
  X.Pump();
  EXPECT_EQ(X.T.GetOriginRow(), 0);
  EXPECT_EQ(X.Surface.RowText(0).substr(0, 7), "line 07");
  EXPECT_EQ(X.Surface.Scrolls.back(), (std::pair<int, int>{0, H}));
  // The scroll position is the origin minus 1: origin 0 gives -1, and the minimum -176 matches the
  // smallest origin, -175.
  EXPECT_EQ(X.Surface.Bars[SB_VERT], (TZolvScrollInfo{-176, 23, 24, -1}));
  X.T.tmSetOriginRow(-1000);
  EXPECT_EQ(X.T.GetOriginRow(), -175);
  X.T.WMVScroll(SB_PAGEUP, 0);
  EXPECT_EQ(X.T.GetOriginRow(), -175);
  // A page down from -175 moves by 24 rows to -151, and a page up at the top stays put.
  X.T.WMVScroll(SB_PAGEDOWN, 0);
  EXPECT_EQ(X.T.GetOriginRow(), -151);
  // Thumb position 0 maps to origin 1, which is the normal view again.
  X.T.WMVScroll(SB_THUMBPOSITION, 0);
  X.Pump();
  EXPECT_EQ(X.T.GetOriginRow(), 1);
  EXPECT_EQ(X.Surface.RowText(0).substr(0, 7), "line 08");
}

TEST(NetTermControl, SelectionAcrossRowsCopiesLinesWithCrLf) {
  Term X;
  X.Feed("\x1b[2;1H");  // the TTY ignores it; the rows are set directly
  const std::string Row2 = std::string(4, '.') + "second row" + std::string(66, ' ');
  const std::string Row3 = "third row" + std::string(71, '-');
  X.T.tmSetLine(2, Row2);
  X.T.tmSetLine(3, Row3);
  // The drag runs backwards, from row 3 column 70 up to row 2 column 5. The selection is stored
  // normalised as {left 5, top 2, right 70, bottom 3}.
  X.T.MouseDown(mbLeft, 69 * W + 3, 2 * H + 5);  // row 3, column 70
  X.T.MouseMove(4 * W, 1 * H);                   // row 2, column 5
  X.T.MouseUp(mbLeft, 4 * W, 1 * H);
  EXPECT_EQ(X.T.GetSelection(), (TZolvRect{5, 2, 70, 3}));
  // Over several rows the selection runs like a stream: row 2 from column 5 to 80, then row 3 from
  // column 1 to 70.
  EXPECT_FALSE(X.T.tmGetAttributes(2, 4) & tcaSelected);
  EXPECT_TRUE(X.T.tmGetAttributes(2, 5) & tcaSelected);
  EXPECT_TRUE(X.T.tmGetAttributes(2, 80) & tcaSelected);
  EXPECT_TRUE(X.T.tmGetAttributes(3, 70) & tcaSelected);
  EXPECT_FALSE(X.T.tmGetAttributes(3, 71) & tcaSelected);
  EXPECT_EQ(wm::SendMessage(X.T.GetHandle(), WM_COPY, 0, 0), 1);
  // Each copied line ends in CR LF, and row 2's trailing spaces are kept.
  EXPECT_EQ(X.Surface.Clipboard, Row2.substr(4) + "\r\n" + Row3.substr(0, 70) + "\r\n");
  X.Pump();
  // Surface cells are 0-based, so (4, 1) is column 5 of row 2.
  EXPECT_EQ(X.Surface.At(4, 1).Back, 0xC0C0C0u);  // drawn reversed
  EXPECT_EQ(X.Surface.At(3, 1).Back, 0u);

  // Shrinking the drag unmarks what left the selection.
  X.T.MouseDown(mbLeft, 0, 0);
  X.T.MouseMove(10 * W, 2 * H);
  X.T.MouseMove(2 * W, 1 * H);
  EXPECT_FALSE(X.T.tmGetAttributes(3, 1) & tcaSelected);
  EXPECT_TRUE(X.T.tmGetAttributes(2, 3) & tcaSelected);
  EXPECT_FALSE(X.T.tmGetAttributes(2, 4) & tcaSelected);
  // With a selection, Escape is handled by the control (it returns true) and clears every mark.
  EXPECT_TRUE(X.T.CNKeyDown(VK_ESCAPE, 0));
  EXPECT_FALSE(X.T.GetHasSelection());
  EXPECT_FALSE(X.T.tmGetAttributes(1, 1) & tcaSelected);
}

TEST(NetTermControl, SelectionWithinARowCopiesItsColumnsByCtrlC) {
  Term X;
  RecordingTTY E;
  X.T.SetEmulator(&E);
  X.T.tmSetLine(1, "abcdefgh");
  // Pixels 2 * W to 5 * W on row 1 select columns 3 to 6, which copy as "cdef" plus CR LF.
  X.T.MouseDown(mbLeft, 2 * W, 0);
  X.T.MouseMove(5 * W, 0);
  X.T.MouseUp(mbLeft, 5 * W, 0);
  X.Surface.Down = {VK_CONTROL};
  // With a selection, Ctrl+C copies and is kept from the emulator. Without one, it returns false
  // and the key goes to the emulator.
  EXPECT_TRUE(X.T.CNKeyDown('C', 0));
  EXPECT_EQ(X.Surface.Clipboard, "cdef\r\n");
  EXPECT_TRUE(E.Keys.empty());
  X.T.HideSelection();
  EXPECT_FALSE(X.T.CNKeyDown('C', 0));  // without a selection the host gets it
  EXPECT_EQ(E.Keys.size(), 1u);
}

TEST(NetTermControl, DragAboveTheScrollbackStopsAtItsFirstRow) {
  Term X;
  X.T.tmSetOriginRow(-1000);
  ASSERT_EQ(X.T.GetOriginRow(), -175);
  X.T.MouseDown(mbLeft, 3 * W, 2 * H);
  // With the mouse above the window, the beat timer cannot scroll past origin -175. The selection
  // top stops at -175, while the bottom -173 is the view row under the press (-175 + 2).
  X.Surface.MouseX = 3 * W, X.Surface.MouseY = -50;
  X.Tick();
  EXPECT_EQ(X.T.GetOriginRow(), -175);
  EXPECT_EQ(X.T.GetSelection().Top, -175);
  EXPECT_EQ(X.T.GetSelection().Bottom, -173);
  // Below the window the view moves down one row per beat, to -174.
  X.Surface.MouseY = 30 * H;  // below the window: the view follows
  X.Tick();
  EXPECT_EQ(X.T.GetOriginRow(), -174);
}

TEST(NetTermControl, CaretFollowsTheCursorWhileFocused) {
  Term X;
  X.T.WMSetFocus();
  X.Feed("abc");
  // After focus and two beats, a full-height caret sits after "abc", at pixel 3 * W.
  X.Tick(2);
  EXPECT_TRUE(X.Surface.CaretMade);
  EXPECT_TRUE(X.Surface.CaretVisible);
  EXPECT_EQ(X.Surface.CaretX, 3 * W);
  EXPECT_EQ(X.Surface.CaretH, H);
  // An underline cursor is 2 pixels high and sits on the bottom of the cell, at H - 2.
  X.T.SetCursorType(ctUnderline);
  EXPECT_EQ(X.Surface.CaretH, 2);
  EXPECT_EQ(X.Surface.CaretY, H - 2);
  X.T.WMKillFocus();
  EXPECT_FALSE(X.Surface.CaretMade);
}

TEST(NetTermControl, ColumnsResetTheOrigin) {
  Term X(40, 24);
  X.T.tmSetOriginCol(30);
  ASSERT_EQ(X.T.GetOriginCol(), 30);
  // Changing the column count resets the origin to 1. The largest origin is then 132 - 40 + 1 =
  // 93.
  X.T.SetColumns(132);
  EXPECT_EQ(X.T.GetOriginCol(), 1);
  EXPECT_EQ(X.T.GetColumns(), 132);
  X.T.tmSetOriginCol(200);
  EXPECT_EQ(X.T.GetOriginCol(), 93);
  // With 100 columns visible, the largest origin becomes 132 - 100 + 1 = 33.
  X.T.WMSize(100 * W, 24 * H);  // wider: the origin moves back to show the right edge
  EXPECT_EQ(X.T.GetOriginCol(), 33);
}

}  // namespace
