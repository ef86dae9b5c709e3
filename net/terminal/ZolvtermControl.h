#pragma once
// Unit Zolvterm, the window side: the terminal control (TZolvCustomTerminal), the painter
// that draws an emulator's buffer, and the surface the two draw on. Included by Zolvterm.h.
//
// The window system's text output, caret, scroll bars, keyboard state and clipboard are
// reached only through TZolvTerminalSurface, so that the control runs against an in-memory
// surface in tests and against the program's widget later. Messages and the 100 ms timer
// come from platform/winmsg: the control owns one message window. The program forwards
// paint requests (PaintWindow), size, focus, scroll-bar, key and mouse input.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/foundation/Zolvsock.h"
#include "platform/winmsg/Komunikaty.h"

namespace zolv {

class TZolvCustomTerminal;

// ---- Messages and window-system constants ----------------------------------------------

inline constexpr wm::UINT CM_ZOLV_TERMFORCESIZE = 4768;
inline constexpr wm::UINT CM_ZOLV_TERMSTUFF = 4769;

inline constexpr wm::UINT WM_SIZE = 0x0005;
inline constexpr wm::UINT WM_SETFOCUS = 0x0007;
inline constexpr wm::UINT WM_KILLFOCUS = 0x0008;
inline constexpr wm::UINT WM_ERASEBKGND = 0x0014;
inline constexpr wm::UINT WM_CANCELMODE = 0x001F;
inline constexpr wm::UINT WM_GETDLGCODE = 0x0087;
inline constexpr wm::UINT WM_HSCROLL = 0x0114;
inline constexpr wm::UINT WM_VSCROLL = 0x0115;
inline constexpr wm::UINT WM_COPY = 0x0301;

inline constexpr int SB_HORZ = 0, SB_VERT = 1;
inline constexpr int SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3;
inline constexpr int SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5;
inline constexpr wm::LRESULT ZolvTermDlgCode = 139;  // arrows, tab, has-set-sel, chars

inline constexpr std::uint16_t VK_CLEAR = 0x0C, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
                               VK_MENU = 0x12, VK_ESCAPE = 0x1B, VK_PRIOR = 0x21, VK_NEXT = 0x22,
                               VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27,
                               VK_DOWN = 0x28, VK_EXECUTE = 0x2B, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
                               VK_NUMPAD0 = 0x60, VK_DECIMAL = 0x6E;
// Bits of a key message's key data.
inline constexpr std::uint32_t ZolvKeyExtended = 1u << 24, ZolvKeyAlt = 1u << 29, ZolvKeyWasDown = 1u << 30;

// ---- Surface ---------------------------------------------------------------------------

struct TZolvFont {
  std::string Name = "Terminal";
  std::int32_t Size = 9;  // points
  TZolvColor Color = 0xC0C0C0;
  bool operator==(const TZolvFont&) const = default;
};

struct TZolvFontMetrics {
  std::int32_t Height = 0, ExternalLeading = 0, AveCharWidth = 0, MaxCharWidth = 0;
  std::uint8_t PitchAndFamily = 0;  // bit 0 set: every character is AveCharWidth wide
};

struct TZolvScrollInfo {
  std::int32_t Min = 0, Max = 0, Page = 0, Pos = 0;
  bool operator==(const TZolvScrollInfo&) const = default;
};

enum TZolvMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };
enum TZolvCaptureMode : std::uint8_t { cmOff, cmOn, cmAppend };
enum TZolvCursorType : std::uint8_t { ctNone, ctUnderline, ctBlock };
enum TZolvBorderStyle : std::uint8_t { bsNone, bsSingle };

// What the terminal window gives the control. Coordinates are client pixels.
class TZolvTerminalSurface {
 public:
  virtual ~TZolvTerminalSurface() = default;

  virtual TZolvFontMetrics MeasureFont(const TZolvFont& aFont) = 0;
  // Drawing is cut to the clip rectangle while one is set.
  virtual void SetClip(const TZolvRect& aRect) = 0;
  virtual void ResetClip() = 0;
  // Opaque text: the rectangle is filled with aBack, each character takes aCharWidth pixels
  // whatever the font, drawn in aFont.Color.
  virtual void TextOut(const TZolvRect& aRect, const TZolvFont& aFont, TZolvColor aBack,
                       std::string_view aText, std::int32_t aCharWidth) = 0;
  virtual void FillRect(const TZolvRect& aRect, TZolvColor aColor) = 0;
  virtual void DrawLine(std::int32_t aX1, std::int32_t aY1, std::int32_t aX2, std::int32_t aY2,
                        TZolvColor aColor) = 0;

  // Moves the window contents; the uncovered band is invalidated.
  virtual void ScrollWindow(std::int32_t aDx, std::int32_t aDy) = 0;
  // Asks for a PaintWindow of the rectangle later (not erased).
  virtual void Invalidate(const TZolvRect& aRect) = 0;
  // The window's style: which scroll bars it has.
  virtual void SetScrollBars(bool aHorz, bool aVert) = 0;
  virtual void SetScrollInfo(int aBar, const TZolvScrollInfo& aInfo) = 0;

  virtual void CreateCaret(std::int32_t aWidth, std::int32_t aHeight) = 0;
  virtual void DestroyCaret() = 0;
  virtual void ShowCaret() = 0;
  virtual void HideCaret() = 0;
  virtual void SetCaretPos(std::int32_t aX, std::int32_t aY) = 0;

  virtual bool IsKeyDown(std::uint16_t aKey) const = 0;
  virtual bool IsKeyToggled(std::uint16_t aKey) const = 0;
  virtual void ToggleKey(std::uint16_t aKey) = 0;
  virtual void GetMousePos(std::int32_t& aX, std::int32_t& aY) const = 0;
  virtual bool CanFocus() const { return true; }
  virtual void SetFocus() = 0;
  virtual void SetClipboardText(std::string_view aText) = 0;
  virtual void Beep() {}
};

// ---- Byte queue ------------------------------------------------------------------------

class TaaByteQueue : public TObject {
 public:
  TaaByteQueue() { SetCapacity(64); }
  void Put(const void* aData, std::int32_t aCount);
  // Room for aCount bytes at the write position; Advance makes them unread bytes.
  std::uint8_t* Reserve(std::int32_t aCount);
  void Advance(std::int32_t aCount);
  std::int32_t Count() const { return std::int32_t(FWrite - FRead); }
  std::int32_t Capacity() const { return std::int32_t(FCapacity); }
  // Raises EZolvTerminalError when fewer bytes are there.
  const std::uint8_t* Peek(std::int32_t aCount) const;
  void Remove(std::int32_t aCount);
  void Reset() { FRead = FWrite = 0; }

 private:
  void SetCapacity(std::size_t aCapacity);
  void CheckCount(std::int32_t aCount) const;
  std::size_t FRead = 0, FWrite = 0, FCapacity = 0;
  std::vector<std::uint8_t> FStorage;
};

// ---- Painter ---------------------------------------------------------------------------

// Draws the current emulator's buffer on the terminal's surface, run by run: a full Paint
// of a clip rectangle, a LazyPaint of what the buffer reports as changed, and the VT100's
// blinking (character-set fonts, double-size lines).
class TZolvTerminalPainter {
 public:
  struct TBlinkNode {
    std::int32_t Row, FirstCol, LastCol;
    bool operator==(const TBlinkNode&) const = default;
  };

  explicit TZolvTerminalPainter(TZolvCustomTerminal& aTerminal) : FTerm(aTerminal) {}

  void Paint(const TZolvRect& aClip);
  void LazyPaint();
  void BlinkPaint(bool aOn);
  void vttCalcBlinkScript();
  void vttClearBlinkScript() { FBlinkScript.clear(); }
  bool HasBlinkingText() const { return !FBlinkScript.empty(); }
  const std::vector<TBlinkNode>& BlinkScript() const { return FBlinkScript; }

  // The colours a cell is drawn with.
  static void CellColors(TZolvColor aFore, TZolvColor aBack, TZolvTerminalCharAttrs aAttrs, bool aRevScreen,
                         TZolvColor& aDrawFore, TZolvColor& aDrawBack);

 private:
  struct TPaintNode {
    std::int32_t FirstCol, LastCol;
    TZolvColor Fore, Back;
    TZolvTerminalCharAttrs Attrs;
    std::uint8_t CharSet;
  };
  TZolvTerminalEmulator* Emu() const;
  TZolvVT100Emulator* Vt() const;
  void DrawChars(std::int32_t aRow, std::int32_t aFromCol, std::int32_t aToCol);
  void ttyColorFollowUp();
  void ttyDrawChars(std::int32_t aRow, std::int32_t aFromCol, std::int32_t aToCol);
  void vttDrawChars(std::int32_t aRow, std::int32_t aFromCol, std::int32_t aToCol, bool aTextPhase,
                    bool aBufferCols);
  bool BuildRuns(std::int32_t aRow, std::int32_t aFromCol, std::int32_t aToCol, bool aCharSets);
  std::string_view RunText(std::int32_t aRow, const TPaintNode& aRun);
  void ttyExecutePaintScript(std::int32_t aRow);
  void vttExecutePaintScript(std::int32_t aRow, TZolvVT100LineAttr aLineAttr);
  void vttDrawBlinkOffCycle(std::int32_t aRow, std::int32_t aFromCol, std::int32_t aToCol,
                            TZolvVT100LineAttr aLineAttr);
  void DrawLines(const TPaintNode& aRun, std::int32_t aX, std::int32_t aY, std::int32_t aRight,
                 std::int32_t aBottom, TZolvColor aColor);

  TZolvCustomTerminal& FTerm;
  std::vector<TPaintNode> FScript;  // reused: no heap calls after warm-up
  std::string FText;
  std::vector<TBlinkNode> FBlinkScript;
};

// ---- Terminal control ------------------------------------------------------------------

using TZolvTerminalCursorMovedEvent =
    std::function<void(TObject* aSender, std::int32_t aRow, std::int32_t aCol)>;
using TZolvKeyEvent = std::function<void(TObject* aSender, std::uint16_t& aKey, TZolvShiftState aShift)>;
using TZolvKeyPressEvent = std::function<void(TObject* aSender, char& aKey)>;

class TZolvCustomTerminal : public TZolvBaseWinControl, public TZolvTerminalSite, public TZolvTelnetTerminal {
 public:
  static constexpr const char* DefaultCaptureFile = "ZOLVTERM.CAP";
  static constexpr std::uintptr_t BeatTimerId = 1;
  static constexpr std::uint32_t BeatMs = 100;

  explicit TZolvCustomTerminal(TComponent* AOwner = nullptr);
  ~TZolvCustomTerminal() override;

  // The window: the surface must be set before CreateWnd and outlive the window.
  void SetSurface(TZolvTerminalSurface* aSurface) { FSurface = aSurface; }
  TZolvTerminalSurface* GetSurface() const { return FSurface; }
  void CreateWnd();
  void DestroyWnd();
  wm::HWND GetHandle() const { return FHandle; }
  bool HandleAllocated() const { return FHandle != 0; }
  wm::LRESULT WndProc(wm::UINT aMsg, wm::WPARAM aWParam, wm::LPARAM aLParam);
  // What the owner does when a linked component goes (the framework's Notification).
  void ComponentRemoved(TComponent* aComponent);
  void ComponentInserted(TComponent* aComponent);

  // Program input.
  void PaintWindow(const TZolvRect& aClip);
  void WMSize(std::int32_t aClientWidth, std::int32_t aClientHeight);
  void WMSetFocus();
  void WMKillFocus();
  void WMHScroll(int aCode, std::int32_t aPos);
  void WMVScroll(int aCode, std::int32_t aPos);
  void WMCancelMode();
  // True when the key was consumed; else KeyDown follows, and KeyPress for a character.
  bool CNKeyDown(std::uint16_t aKey, std::uint32_t aKeyData);
  void KeyDown(std::uint16_t& aKey, TZolvShiftState aShift);
  void KeyPress(char& aKey);
  void MouseDown(TZolvMouseButton aButton, std::int32_t aX, std::int32_t aY);
  void MouseMove(std::int32_t aX, std::int32_t aY);
  void MouseUp(TZolvMouseButton aButton, std::int32_t aX, std::int32_t aY);

  // Emulator.
  TZolvTerminalEmulator* GetEmulator() const { return FEmulator; }
  void SetEmulator(TZolvTerminalEmulator* aEmulator);
  TZolvTerminalEmulator* CurrentEmulator() const { return FCurrent; }
  TZolvTerminalBuffer* Buffer() const { return FCurrent ? FCurrent->GetBuffer() : nullptr; }
  TZolvTerminalPainter& Painter() { return FPainter; }

  std::int32_t GetColumns() const;
  void SetColumns(std::int32_t aValue);
  std::int32_t GetRows() const;
  void SetRows(std::int32_t aValue);
  std::int32_t GetScrollbackRows() const;
  void SetScrollbackRows(std::int32_t aValue);

  // Properties.
  bool GetActive() const { return FActive; }
  void SetActive(bool aValue);
  std::int32_t GetBlinkTime() const { return FBlinkTime; }
  void SetBlinkTime(std::int32_t aValue);
  bool GetBlinkPhase() const { return FBlinkOn; }
  TZolvBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TZolvBorderStyle aValue);
  TZolvCaptureMode GetCapture() const { return FCaptureMode; }
  void SetCapture(TZolvCaptureMode aMode);
  const std::string& GetCaptureFile() const { return FCaptureFile; }
  void SetCaptureFile(const std::string& aName);
  TZolvCursorType GetCursorType() const { return FCursorType; }
  void SetCursorType(TZolvCursorType aValue);
  bool GetHalfDuplex() const { return FHalfDuplex; }
  void SetHalfDuplex(bool aValue) { FHalfDuplex = aValue; }
  std::int32_t GetLazyByteDelay() const { return FLazyByteDelay; }
  void SetLazyByteDelay(std::int32_t aValue);
  std::int32_t GetLazyTimeDelay() const { return FLazyTimeDelay; }
  void SetLazyTimeDelay(std::int32_t aValue);
  bool GetScrollback() const { return FScrollback; }
  void SetScrollback(bool aValue);
  bool GetFreezeScrollBack() const { return FFreezeScrollBack; }
  void SetFreezeScrollBack(bool aValue) { FFreezeScrollBack = aValue; }
  bool GetUseLazyDisplay() const { return FUseLazyDisplay; }
  void SetUseLazyDisplay(bool aValue) { FUseLazyDisplay = aValue; }
  bool GetWantAllKeys() const { return FWantAllKeys; }
  void SetWantAllKeys(bool aValue) { FWantAllKeys = aValue; }
  const TZolvFont& GetFont() const { return FFont; }
  void SetFont(const TZolvFont& aFont);
  TZolvColor GetColor() const { return FColor; }
  void SetColor(TZolvColor aColor);
  std::int32_t GetWidth() const { return FWidth; }
  std::int32_t GetHeight() const { return FHeight; }

  // Socket.
  TZolvSockControl* GetSockControl() const { return FSockControl; }
  void SetSockControl(TZolvSockControl* aControl);
  ws::SOCKET GetSocket() const { return FSocket; }
  void SetSocket(ws::SOCKET aSocket);
  bool GetIsMasterTerminal() const { return tmGetIsMasterTerminal(); }
  bool tmGetIsMasterTerminal() const;
  void tmTermResize();
  std::string tmGetTelnetTermSize() const;

  // Cells by absolute row (<= 0: scrollback) and 1-based column.
  TZolvTerminalCharAttrs tmGetAttributes(std::int32_t aRow, std::int32_t aCol) const;
  void tmSetAttributes(std::int32_t aRow, std::int32_t aCol, TZolvTerminalCharAttrs aValue);
  std::uint8_t tmGetCharSet(std::int32_t aRow, std::int32_t aCol) const;
  void tmSetCharSet(std::int32_t aRow, std::int32_t aCol, std::uint8_t aValue);
  TZolvColor tmGetForeColor(std::int32_t aRow, std::int32_t aCol) const;
  void tmSetForeColor(std::int32_t aRow, std::int32_t aCol, TZolvColor aValue);
  TZolvColor tmGetBackColor(std::int32_t aRow, std::int32_t aCol) const;
  void tmSetBackColor(std::int32_t aRow, std::int32_t aCol, TZolvColor aValue);
  std::string tmGetLine(std::int32_t aRow) const;
  void tmSetLine(std::int32_t aRow, std::string_view aText);

  void Clear();
  void ClearAll();
  // Local text takes the host data's road: queued, then processed on message 4769.
  void WriteChar(char aChar);
  void WriteString(std::string_view aText);

  // View (extent, scrolling, selection).
  void tmCalcExtent();
  void tmSetOriginCol(std::int32_t aCol);
  void tmSetOriginRow(std::int32_t aRow);
  void tmInvalidateRow(std::int32_t aRow);
  void HideSelection();
  void CopyToClipboard();
  std::int32_t GetOriginCol() const { return FOriginCol; }
  std::int32_t GetOriginRow() const { return FOriginRow; }
  std::int32_t GetCellWidth() const { return FCellWidth; }
  std::int32_t GetCellHeight() const { return FCellHeight; }
  std::int32_t GetVisibleCols() const { return FVisCols; }
  std::int32_t GetFullyVisibleCols() const { return FFullVisCols; }
  std::int32_t GetVisibleRows() const { return FVisRows; }
  std::int32_t GetFullyVisibleRows() const { return FFullVisRows; }
  bool GetHScrollShown() const { return FHScrollShown; }
  bool GetVScrollShown() const;
  bool GetScreenDoesNotFit() const { return FScreenNotFit; }
  const TZolvRect& GetTextRect() const { return FTextRect; }
  const TZolvRect& GetRightMargin() const { return FRightMargin; }
  const TZolvRect& GetBottomMargin() const { return FBottomMargin; }
  bool GetHasSelection() const { return FHasSelection; }
  // Start column, start row, end column, end row.
  const TZolvRect& GetSelection() const { return FSelection; }
  std::string GetSelectedText() const;

  TZolvTerminalCursorMovedEvent OnCursorMoved;
  TZolvKeyEvent OnKeyDown;
  TZolvKeyPressEvent OnKeyPress;

  // TZolvTerminalSite.
  bool tsGetHalfDuplex() const override { return FHalfDuplex; }
  bool tsGetIsMasterTerminal() const override { return tmGetIsMasterTerminal(); }
  void tsSend(std::string_view aBytes) override;
  void tsCursorMoved(TObject* aSender, std::int32_t aRow, std::int32_t aCol) override;
  void tsSetColumns(std::int32_t aColumns) override { SetColumns(aColumns); }
  void tsInvalidateRow(std::int32_t aRow) override { tmInvalidateRow(aRow); }
  void tsBeep() override;
  void tsToggleNumLock() override;
  // The linked emulator is going: the built-in one takes over.
  void tsEmulatorDestroyed(TZolvTerminalEmulator* aEmulator);

  // TZolvTelnetTerminal.
  std::string TelnetTermType() const override;
  std::array<std::uint8_t, 4> TelnetTermSize() const override;

 protected:
  void CMZolvSocketStatus(wm::WPARAM aWParam, wm::LPARAM aLParam);
  void CMZolvTermData(wm::WPARAM aWParam, wm::LPARAM aLParam);
  void CMZolvTermForceSize();
  void CMZolvTermStuff();
  void tmBeat();
  void tmGetFontInfo();
  void tmAttachToSocket();
  void tmDetachFromSocket();
  bool SocketValid() const { return FSocket != ws::INVALID_SOCKET; }
  void tmHideCaret();
  void tmShowCaret();
  void tmMakeCaret();
  void tmFreeCaret();
  void tmLazyPaintNow();
  void InvalidateAll();
  void tmInitHScrollBar();
  void tmInitVScrollBar();
  void tmScrollHorz(std::int32_t aDx);
  void tmScrollVert(std::int32_t aDy);
  void tmStartSelect(std::int32_t aX, std::int32_t aY);
  void tmGrowSelect(std::int32_t aX, std::int32_t aY);
  void tmMarkSelected(std::int32_t aRow, std::int32_t aFromCol, std::int32_t aToCol);
  void tmMarkDeselected(std::int32_t aRow, std::int32_t aFromCol, std::int32_t aToCol);
  bool tmProcessClipboardCopy(std::uint16_t aKey);
  std::int32_t LowestRow() const;
  void ClampToText(std::int32_t& aX, std::int32_t& aY) const;

 private:
  TZolvTerminalSurface* FSurface = nullptr;
  wm::HWND FHandle = 0;
  bool FActive = true;
  std::int32_t FBlinkTime = 500, FBlinkTimer = 0;
  bool FBlinkOn = true;
  TZolvBorderStyle FBorderStyle = bsSingle;
  TZolvCaptureMode FCaptureMode = cmOff;
  std::string FCaptureFile = DefaultCaptureFile;
  std::unique_ptr<TFileStream> FCaptureStream;
  std::int32_t FCellHeight = 0, FCellWidth = 0;
  std::int32_t FVisCols = 0, FFullVisCols = 0, FVisRows = 0, FFullVisRows = 0;
  bool FCaretCreated = false, FCaretShown = false, FFocused = false;
  TZolvCursorType FCursorType = ctBlock;
  std::unique_ptr<TZolvTTYEmulator> FBuiltIn;
  TZolvTerminalEmulator* FCurrent = nullptr;
  TZolvTerminalEmulator* FEmulator = nullptr;
  bool FHalfDuplex = false, FHasSelection = false;
  TaaByteQueue FQueue;
  std::string FStuff;  // the block being processed, apart from the queue
  std::int32_t FBytesSincePaint = 0, FTimeSincePaint = 0;
  std::int32_t FLazyByteDelay = 200, FLazyTimeDelay = 100;
  std::int32_t FAnchorCol = 0, FAnchorRow = 0;
  bool FMouseSelecting = false;
  TZolvRect FSelection;
  std::int32_t FOriginCol = 1, FOriginRow = 1;
  bool FScrollback = false, FFreezeScrollBack = true;
  TZolvSockControl* FSockControl = nullptr;
  ws::SOCKET FSocket = ws::INVALID_SOCKET;
  TZolvRect FTextRect, FRightMargin, FBottomMargin;
  bool FUseLazyDisplay = true, FHScrollShown = false, FScreenNotFit = false, FWantAllKeys = true;
  TZolvFont FFont;
  TZolvColor FColor = 0;
  std::int32_t FWidth = 300, FHeight = 200;
  TZolvTerminalPainter FPainter{*this};
};

class TZolvTerminal : public TZolvCustomTerminal {
 public:
  using TZolvCustomTerminal::TZolvCustomTerminal;
};

}  // namespace zolv
