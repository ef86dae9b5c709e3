// The terminal control: window, host data, keys, blinking and lazy painting, caret,
// capture file, socket attachment and the Telnet questions.
#include <algorithm>
#include <cstring>
#include <memory>

#include "net/terminal/Zolvterm.h"

namespace zolv {

// ---- Byte queue ------------------------------------------------------------------------

void TaaByteQueue::SetCapacity(std::size_t aCapacity) {
  // Rounds up to a multiple of 64: a request of 100 gives 128 and a storage of 256 bytes.
  FCapacity = (aCapacity + 63) / 64 * 64;
  FStorage.resize(2 * FCapacity);
}

std::uint8_t* TaaByteQueue::Reserve(std::int32_t aCount) {
  // Negative counts reserve nothing. The pointer returned is valid only until the next call that
  // can move or grow the storage.
  const auto N = std::size_t(std::max(aCount, 0));
  // Storage holds twice the capacity, so writes append in place until the tail is reached. For
  // example, with capacity 128 (storage 256), FRead 200, FWrite 250 and 20 new bytes, the 50
  // unread bytes move to the start and fit without growing. With 250 unread bytes and 100 new
  // ones, 350 exceeds 256, so the capacity doubles to 256 and the storage becomes 512.
  if (FWrite + N > FStorage.size()) {
    // Unread bytes move to the start; the capacity doubles until they fit with the new ones.
    const std::size_t Unread = FWrite - FRead;
    std::memmove(FStorage.data(), FStorage.data() + FRead, Unread);
    FRead = 0, FWrite = Unread;
    std::size_t Capacity = FCapacity;
    while (FWrite + N > 2 * Capacity) Capacity *= 2;
    if (Capacity != FCapacity) SetCapacity(Capacity);
  }
  return FStorage.data() + FWrite;
}

void TaaByteQueue::Advance(std::int32_t aCount) {
  // Clamped to the storage end, so committing more than was reserved cannot move FWrite past the
  // buffer.
  FWrite = std::min(FWrite + std::size_t(std::max(aCount, 0)), FStorage.size());
}

void TaaByteQueue::Put(const void* aData, std::int32_t aCount) {
  if (aCount <= 0) return;
  std::memcpy(Reserve(aCount), aData, std::size_t(aCount));
  Advance(aCount);
}

void TaaByteQueue::CheckCount(std::int32_t aCount) const {
  // Any read larger than the unread bytes, or negative, throws instead of returning a short block.
  if (aCount < 0 || aCount > Count())
    throw EZolvTerminalError(Format("Not enough data in queue (%s bytes) to satisfy read request (%s bytes)",
                                    {std::to_string(Count()), std::to_string(aCount)}));
}

const std::uint8_t* TaaByteQueue::Peek(std::int32_t aCount) const {
  CheckCount(aCount);
  return FStorage.data() + FRead;
}

// Removing always compacts the rest to the start, so FRead is back at 0 after each call.
void TaaByteQueue::Remove(std::int32_t aCount) {
  CheckCount(aCount);
  const std::size_t Rest = FWrite - FRead - std::size_t(aCount);
  std::memmove(FStorage.data(), FStorage.data() + FRead + std::size_t(aCount), Rest);
  FRead = 0, FWrite = Rest;
}

// ---- Terminal-emulator links -----------------------------------------------------------

namespace {

// One pair per terminal that shows a foreign emulator; terminals that use their built-in emulator
// have no entry.
struct TLink {
  TZolvCustomTerminal* Terminal;
  TZolvTerminalEmulator* Emulator;
};
// Process-wide, as all terminals live on the window thread.
std::vector<TLink>& Links() {
  static std::vector<TLink> List;
  return List;
}

}  // namespace

// Only controls still alive are in the list, so a site destroyed before its emulator is
// never reached.
void ZolvTermEmulatorGone(TZolvTerminalEmulator* aEmulator) {
  // Stops at the first link: SetEmulator first tells any holder to drop an emulator before linking
  // it elsewhere, so an emulator is in at most one link.
  for (const TLink& K : Links())
    if (K.Emulator == aEmulator) return K.Terminal->tsEmulatorDestroyed(aEmulator);
}

// ---- Construction ----------------------------------------------------------------------

TZolvCustomTerminal::TZolvCustomTerminal(TComponent* AOwner)
    : TZolvBaseWinControl(AOwner), FBuiltIn(std::make_unique<TZolvTTYEmulator>()) {
  // The built-in emulator serves whenever no emulator is attached, so FCurrent is never left
  // without a target.
  FBuiltIn->SetBuiltIn(true);
  FBuiltIn->teSetTerminal(this);
  FCurrent = FBuiltIn.get();
}

TZolvCustomTerminal::~TZolvCustomTerminal() {
  // Detaching from the socket and freeing queued data blocks need the window, so this runs before
  // the emulators are dropped.
  DestroyWnd();
  SetEmulator(nullptr);
  FCurrent = nullptr;
  FBuiltIn.reset();
  auto& L = Links();
  // A link left by a path that did not clear FEmulator is removed here, so the process-wide list
  // never points at a destroyed terminal.
  L.erase(std::remove_if(L.begin(), L.end(), [this](const TLink& K) { return K.Terminal == this; }), L.end());
}

void TZolvCustomTerminal::CreateWnd() {
  // Called again while a window exists, it does nothing.
  if (FHandle) return;
  tmFreeCaret();
  FHandle =
      wm::CreateWindow([this](wm::HWND, wm::UINT M, wm::WPARAM W, wm::LPARAM L) { return WndProc(M, W, L); });
  // Without an explicit socket control, the first one among the owner's components is adopted.
  if (!FSockControl && GetOwner())
    for (std::size_t I = 0; I < GetOwner()->GetComponentCount(); ++I)
      if (auto* C = dynamic_cast<TZolvSockControl*>(GetOwner()->GetComponent(I))) {
        FSockControl = C;
        break;
      }
  if (FSockControl) {
    FSockControl->RegisterTerminal(FHandle);
    // Attaches only when a socket is already known and the terminal is active; otherwise SetActive
    // or SetSocket attaches later.
    if (SocketValid() && FActive) tmAttachToSocket();
  }
  if (FSurface) FSurface->SetScrollBars(FHScrollShown, GetVScrollShown());
  tmGetFontInfo();
  tmCalcExtent();
  wm::SetTimer(FHandle, BeatTimerId, BeatMs);
}

void TZolvCustomTerminal::DestroyWnd() {
  if (!FHandle) return;
  if (FSockControl) {
    if (SocketValid()) tmDetachFromSocket();
    FSockControl->DeRegisterTerminal(FHandle);
  }
  wm::KillTimer(FHandle, BeatTimerId);
  tmFreeCaret();
  // Blocks still queued for this window are ours to free.
  wm::MSG Msg;
  // Data blocks posted but not yet handled are owned by the message; draining them here frees each
  // one, which CMZolvTermData would otherwise do.
  while (wm::PeekMessage(Msg, FHandle, wm::PM_REMOVE))
    if (Msg.message == CM_ZOLV_TERMDATA) delete[] reinterpret_cast<char*>(Msg.wParam);
  // FHandle is zeroed before the window goes, so later calls to DestroyWnd, InvalidateAll or
  // tmLazyPaintNow see no window.
  wm::DestroyWindow(std::exchange(FHandle, 0));
}

wm::LRESULT TZolvCustomTerminal::WndProc(wm::UINT aMsg, wm::WPARAM aWParam, wm::LPARAM aLParam) {
  switch (aMsg) {
    case CM_ZOLV_SOCKSTATUS: CMZolvSocketStatus(aWParam, aLParam); return 0;
    case CM_ZOLV_TERMDATA: CMZolvTermData(aWParam, aLParam); return 0;
    case CM_ZOLV_TERMFORCESIZE: CMZolvTermForceSize(); return 0;
    case CM_ZOLV_TERMSTUFF: CMZolvTermStuff(); return 0;
    case wm::WM_TIMER:
      if (aWParam == BeatTimerId) tmBeat();
      return 0;
    case WM_SIZE: WMSize(wm::LOWORD(aLParam), wm::HIWORD(aLParam)); return 0;
    case WM_SETFOCUS: WMSetFocus(); return 0;
    case WM_KILLFOCUS: WMKillFocus(); return 0;
    // The scroll code sits in the low word of wParam and the thumb position in its high word.
    case WM_HSCROLL: WMHScroll(wm::LOWORD(wm::LPARAM(aWParam)), wm::HIWORD(wm::LPARAM(aWParam))); return 0;
    case WM_VSCROLL: WMVScroll(wm::LOWORD(wm::LPARAM(aWParam)), wm::HIWORD(wm::LPARAM(aWParam))); return 0;
    case WM_CANCELMODE: WMCancelMode(); return 0;
    case WM_COPY: CopyToClipboard(); return 1;
    // Returning 1 leaves the background alone; PaintWindow fills the margins and the painter
    // covers the text area.
    case WM_ERASEBKGND: return 1;
    case WM_GETDLGCODE: return FWantAllKeys ? ZolvTermDlgCode : 0;
    default: return 0;
  }
}

void TZolvCustomTerminal::ComponentInserted(TComponent* aComponent) {
  // Only the first emulator and the first socket control inserted are adopted; later ones are
  // ignored while one is set.
  if (auto* E = dynamic_cast<TZolvTerminalEmulator*>(aComponent); E && !FEmulator) SetEmulator(E);
  if (auto* C = dynamic_cast<TZolvSockControl*>(aComponent); C && !FSockControl) SetSockControl(C);
}

void TZolvCustomTerminal::ComponentRemoved(TComponent* aComponent) {
  if (aComponent && aComponent == FEmulator) SetEmulator(nullptr);
  if (aComponent && aComponent == FSockControl) {
    // Deactivation runs while FSockControl is still set, so the socket detach can reach it before
    // the control is dropped.
    SetActive(false);
    SetSockControl(nullptr);
    FSocket = ws::INVALID_SOCKET;
  }
}

// ---- Emulator --------------------------------------------------------------------------

void TZolvCustomTerminal::SetEmulator(TZolvTerminalEmulator* aEmulator) {
  if (aEmulator == FEmulator) return;
  // The beat timer is stopped during the switch so blinking and lazy painting never run against a
  // half-switched emulator.
  if (FHandle) wm::KillTimer(FHandle, BeatTimerId);
  // The size of the outgoing buffer is kept so the incoming one can take it over; zero when there
  // was no buffer, which skips the copy.
  std::int32_t Total = 0, Rows = 0, Cols = 0;
  if (Buffer())
    Total = Buffer()->tbGetSVRowCount(), Rows = Buffer()->tbGetRowCount(), Cols = Buffer()->tbGetColCount();
  auto& L = Links();
  if (FEmulator) {
    L.erase(std::remove_if(L.begin(), L.end(), [this](const TLink& K) { return K.Terminal == this; }),
            L.end());
    // The old emulator's terminal is cleared only if it still points here.
    if (FEmulator->GetTerminal() == this) FEmulator->teSetTerminal(nullptr);
    FEmulator = nullptr;
  }
  FPainter.vttClearBlinkScript();
  if (aEmulator) {
    // An emulator shows in one terminal at a time, so any other terminal that holds it drops it
    // first.
    ZolvTermEmulatorGone(aEmulator);  // one emulator shows in one terminal
    L.insert(L.begin(), {this, aEmulator});
    FEmulator = aEmulator;
    aEmulator->teSetTerminal(this);
    FCurrent = aEmulator;
  } else {
    FCurrent = FBuiltIn.get();
  }
  // Restored in the order scrollback total, screen rows, then columns, the same order
  // tsEmulatorDestroyed uses.
  if (Total > 0) {
    Buffer()->tbSetSVRowCount(Total);
    Buffer()->tbSetRowCount(Rows);
    Buffer()->tbSetColCount(Cols);
  }
  if (FHandle) {
    tmGetFontInfo();
    tmCalcExtent();
    InvalidateAll();
    wm::SetTimer(FHandle, BeatTimerId, BeatMs);
  }
}

void TZolvCustomTerminal::tsEmulatorDestroyed(TZolvTerminalEmulator* aEmulator) {
  if (aEmulator != FEmulator) return;
  auto& L = Links();
  L.erase(std::remove_if(L.begin(), L.end(), [this](const TLink& K) { return K.Terminal == this; }), L.end());
  FEmulator = nullptr;
  FCurrent = FBuiltIn.get();
  FPainter.vttClearBlinkScript();
  // The terminal keeps its size.
  if (const TZolvTerminalBuffer* Old = aEmulator->GetBuffer(); Old && Old->tbGetSVRowCount() > 0) {
    Buffer()->tbSetSVRowCount(Old->tbGetSVRowCount());
    Buffer()->tbSetRowCount(Old->tbGetRowCount());
    Buffer()->tbSetColCount(Old->tbGetColCount());
  }
  if (FHandle) {
    tmCalcExtent();
    InvalidateAll();
  }
}

std::int32_t TZolvCustomTerminal::GetColumns() const { return Buffer() ? Buffer()->tbGetColCount() : 0; }
std::int32_t TZolvCustomTerminal::GetRows() const { return Buffer() ? Buffer()->tbGetRowCount() : 0; }
std::int32_t TZolvCustomTerminal::GetScrollbackRows() const {
  return Buffer() ? Buffer()->tbGetSVRowCount() : 0;
}

void TZolvCustomTerminal::SetColumns(std::int32_t aValue) {
  // Zero, negative and unchanged counts are ignored.
  if (aValue <= 0 || aValue == GetColumns() || !Buffer()) return;
  HideSelection();
  Buffer()->tbSetColCount(aValue);
  // The view is scrolled back to the top-left cell whenever the width changes.
  FOriginCol = FOriginRow = 1;
  tmCalcExtent();
  // Posts the new size to the socket control while a socket is attached.
  tmTermResize();
  InvalidateAll();
}

void TZolvCustomTerminal::SetRows(std::int32_t aValue) {
  if (aValue < 1 || aValue == GetRows() || !Buffer()) return;
  HideSelection();
  Buffer()->tbSetRowCount(aValue);
  tmCalcExtent();
  tmTermResize();
  InvalidateAll();
}

void TZolvCustomTerminal::SetScrollbackRows(std::int32_t aValue) {
  if (aValue <= 0 || !Buffer()) return;
  HideSelection();
  Buffer()->tbSetSVRowCount(aValue);
  // A shorter scrollback can leave the view origin above the lowest row still held, so it is
  // raised to LowestRow().
  FOriginRow = std::max(FOriginRow, LowestRow());
  tmCalcExtent();
}

// ---- Properties ------------------------------------------------------------------------

void TZolvCustomTerminal::SetBlinkTime(std::int32_t aValue) {
  // Values below 1 turn blinking off; any other value is raised to at least 250, so 100 gives 250
  // and 600 stays 600.
  FBlinkTime = aValue < 1 ? 0 : std::max(aValue, 250);
}

void TZolvCustomTerminal::SetLazyByteDelay(std::int32_t aValue) {
  // Values outside 1..1024 are ignored and the old delay stays.
  if (aValue >= 1 && aValue <= 1024) FLazyByteDelay = aValue;
}

void TZolvCustomTerminal::SetLazyTimeDelay(std::int32_t aValue) {
  if (aValue >= 1 && aValue <= 1000) FLazyTimeDelay = aValue;
}

void TZolvCustomTerminal::SetBorderStyle(TZolvBorderStyle aValue) {
  if (aValue == FBorderStyle) return;
  FBorderStyle = aValue;
  // Resizing is posted rather than done here, so it runs from the message loop.
  if (FHandle) wm::PostMessage(FHandle, CM_ZOLV_TERMFORCESIZE, 0, 0);
}

void TZolvCustomTerminal::SetCursorType(TZolvCursorType aValue) {
  // The caret's shape depends on the type, so the old caret is destroyed and a new one is made
  // only while focused.
  tmFreeCaret();
  FCursorType = aValue;
  if (FFocused) {
    tmMakeCaret();
    tmShowCaret();
  }
}

void TZolvCustomTerminal::SetFont(const TZolvFont& aFont) {
  if (aFont == FFont) return;
  FFont = aFont;
  tmGetFontInfo();
  InvalidateAll();
}

void TZolvCustomTerminal::SetColor(TZolvColor aColor) {
  if (aColor == FColor) return;
  FColor = aColor;
  InvalidateAll();
}

void TZolvCustomTerminal::SetScrollback(bool aValue) {
  if (aValue == FScrollback) return;
  FScrollback = aValue;
  if (FHandle) tmInitVScrollBar();
}

// ---- Capture ---------------------------------------------------------------------------

void TZolvCustomTerminal::SetCapture(TZolvCaptureMode aMode) {
  if (aMode == FCaptureMode) return;
  // Asking to append while a capture is already running keeps the current file.
  if (aMode == cmAppend && FCaptureMode == cmOn) return;
  if (FCaptureMode == cmOn) FCaptureStream.reset();
  // The mode reads off until a stream has been opened, so if opening the stream throws, capture
  // stays off.
  FCaptureMode = cmOff;
  if (aMode == cmOff) return;
  if (FCaptureFile.empty()) FCaptureFile = DefaultCaptureFile;
  if (aMode == cmOn) {
    FCaptureStream = std::make_unique<TFileStream>(FCaptureFile, fmCreate);
  } else {
    // Append opens the existing file and seeks to its end; afterwards the mode reads cmOn, the
    // same as a fresh capture.
    FCaptureStream = std::make_unique<TFileStream>(FCaptureFile, fmOpenReadWrite);
    FCaptureStream->Seek(0, soFromEnd);
  }
  FCaptureMode = cmOn;
}

void TZolvCustomTerminal::SetCaptureFile(const std::string& aName) {
  if (aName == FCaptureFile) return;
  // A new name during capture closes the old file and starts the new one with cmOn, which creates
  // it afresh rather than appending.
  if (FCaptureMode == cmOn) {
    SetCapture(cmOff);
    FCaptureFile = aName;
    SetCapture(cmOn);
  } else {
    FCaptureFile = aName;
  }
}

// ---- Host data -------------------------------------------------------------------------

void TZolvCustomTerminal::CMZolvTermData(wm::WPARAM aWParam, wm::LPARAM aLParam) {
  // The block belongs to this message; the unique pointer frees it on every return, including when
  // the length is zero.
  const std::unique_ptr<char[]> Block(reinterpret_cast<char*>(aWParam));
  if (Block && aLParam > 0) {
    FQueue.Put(Block.get(), std::int32_t(aLParam));
    // The bytes are processed later by CMZolvTermStuff, so several data blocks can be merged into
    // one pass.
    wm::PostMessage(FHandle, CM_ZOLV_TERMSTUFF, 0, 0);
  }
}

void TZolvCustomTerminal::WriteChar(char aChar) { WriteString(std::string_view(&aChar, 1)); }

void TZolvCustomTerminal::WriteString(std::string_view aText) {
  if (aText.empty()) return;
  FQueue.Put(aText.data(), std::int32_t(aText.size()));
  if (FHandle)
    wm::PostMessage(FHandle, CM_ZOLV_TERMSTUFF, 0, 0);
  else
    CMZolvTermStuff();  // without a window nothing would ever process it
}

void TZolvCustomTerminal::CMZolvTermStuff() {
  const std::int32_t N = FQueue.Count();
  if (N <= 0 || !FCurrent) return;
  const auto* Bytes = FQueue.Peek(N);
  // All queued bytes are copied out and the queue is emptied before processing, so bytes queued
  // while this block is processed wait for a later pass.
  FStuff.assign(reinterpret_cast<const char*>(Bytes), std::size_t(N));
  if (FQueue.Count() == N)
    FQueue.Reset();
  else
    FQueue.Remove(N);
  // Capture gets the raw host bytes before the emulator interprets them.
  if (FCaptureMode == cmOn && FCaptureStream) {
    try {
      FCaptureStream->WriteBuffer(FStuff.data(), N);
    } catch (const std::exception&) {
      // A full disk ends the capture, not the session.
      FCaptureStream.reset();
      FCaptureMode = cmOff;
    }
  }
  FCurrent->ProcessBlock(FStuff.data(), N);
  FPainter.vttCalcBlinkScript();
  // Without lazy display the screen is painted after every block; otherwise the byte count feeds
  // the lazy threshold checked in tmBeat.
  if (!FUseLazyDisplay && FCurrent->teGetNeedsUpdate()) tmLazyPaintNow();
  FBytesSincePaint += N;
}

void TZolvCustomTerminal::tmLazyPaintNow() {
  if (!FSurface) return;
  tmHideCaret();
  // The clip covers only whole visible cells, so partial cells at the edges are not drawn by the
  // lazy paint.
  FSurface->SetClip({0, 0, FVisCols * FCellWidth, FVisRows * FCellHeight});
  FPainter.LazyPaint();
  FSurface->ResetClip();
  tmShowCaret();
}

void TZolvCustomTerminal::tmBeat() {
  // While a mouse selection runs with the pointer outside the client area, each beat scrolls one
  // line toward it and extends the selection.
  if (FMouseSelecting && FSurface) {
    std::int32_t X = 0, Y = 0;
    FSurface->GetMousePos(X, Y);
    if (X < 0 && FHScrollShown) WMHScroll(SB_LINEUP, 0);
    if (X >= FWidth && FHScrollShown) WMHScroll(SB_LINEDOWN, 0);
    if (Y < 0) WMVScroll(SB_LINEUP, 0);
    if (Y >= FHeight) WMVScroll(SB_LINEDOWN, 0);
    MouseMove(X, Y);
  }
  if (FBlinkTime > 0) {
    // The toggle comes on the first beat where the accumulated time exceeds the blink time: with
    // 500 and a beat of 100 ms, the sixth beat reaches 600. Resetting to zero then starts the next
    // period.
    FBlinkTimer += std::int32_t(BeatMs);
    if (FBlinkTimer > FBlinkTime) {
      FBlinkOn = !FBlinkOn;
      if (FPainter.HasBlinkingText() && FSurface) {
        tmHideCaret();
        FSurface->SetClip(FTextRect);
        FPainter.BlinkPaint(FBlinkOn);
        FSurface->ResetClip();
        tmShowCaret();
      }
      FBlinkTimer = 0;
    }
  }
  if (FUseLazyDisplay) {
    FTimeSincePaint += std::int32_t(BeatMs);
    if (FCurrent && FCurrent->teGetNeedsUpdate() &&
        (FTimeSincePaint > FLazyTimeDelay || FBytesSincePaint > FLazyByteDelay)) {
      tmLazyPaintNow();
      FTimeSincePaint = FBytesSincePaint = 0;
    }
  }
}

// ---- Painting, font and caret ----------------------------------------------------------

void TZolvCustomTerminal::PaintWindow(const TZolvRect& aClip) {
  if (!FSurface) return;
  // Meet intersects two rectangles, and Empty rejects results with no width or height.
  auto Meet = [](const TZolvRect& A, const TZolvRect& B) {
    return TZolvRect{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
                     std::min(A.Bottom, B.Bottom)};
  };
  auto Empty = [](const TZolvRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; };
  tmHideCaret();
  // The margins outside the cell grid are filled with the control colour, and only the part inside
  // the clip is touched.
  for (const TZolvRect& Margin : {FRightMargin, FBottomMargin})
    if (const TZolvRect R = Meet(Margin, aClip); !Empty(R)) FSurface->FillRect(R, FColor);
  if (const TZolvRect R = Meet(FTextRect, aClip); !Empty(R)) {
    FSurface->SetClip(R);
    FPainter.Paint(R);
    FSurface->ResetClip();
  }
  tmShowCaret();
}

void TZolvCustomTerminal::InvalidateAll() {
  if (FSurface && FHandle) FSurface->Invalidate({0, 0, FWidth, FHeight});
}

void TZolvCustomTerminal::tmGetFontInfo() {
  if (!FSurface) return;
  const std::int32_t OldW = FCellWidth, OldH = FCellHeight;
  FCellWidth = FCellHeight = 0;
  auto Measure = [this](const TZolvFont& aFont) {
    const TZolvFontMetrics M = FSurface->MeasureFont(aFont);
    // The cell is sized to the largest font in use, so every character set's glyphs fit the same
    // grid.
    FCellHeight = std::max(FCellHeight, M.Height + M.ExternalLeading);
    // With the low bit of PitchAndFamily set, the width is the average; otherwise it is the
    // average plus half the gap to the widest. For example, average 7 and maximum 11 give 9.
    const std::int32_t W =
        (M.PitchAndFamily & 1) ? M.AveCharWidth : M.AveCharWidth + (M.MaxCharWidth - M.AveCharWidth) / 2;
    FCellWidth = std::max(FCellWidth, W);
  };
  std::vector<std::string> Names;
  if (FCurrent && FCurrent->GetCharSetMap()) FCurrent->GetCharSetMap()->GetFontNames(Names);
  if (Names.empty()) Measure(FFont);
  for (const std::string& Name : Names) {
    TZolvFont Font = FFont;
    // The default font name keeps the control's own font name; other names replace it on a copy.
    if (Name != ZolvDefaultFontName) Font.Name = Name;
    Measure(Font);
  }
  // Extent and repaint are redone only when the cell size changed and a window exists.
  if ((OldW != FCellWidth || OldH != FCellHeight) && FHandle) {
    tmCalcExtent();
    InvalidateAll();
  }
}

void TZolvCustomTerminal::WMSetFocus() {
  FFocused = true;
  tmMakeCaret();
  tmShowCaret();
}

void TZolvCustomTerminal::WMKillFocus() {
  tmFreeCaret();
  FFocused = false;
}

void TZolvCustomTerminal::tmMakeCaret() {
  if (!FSurface || FCaretCreated || FCursorType == ctNone || FCellWidth <= 0) return;
  // The underline caret is 2 pixels high; the others fill the cell.
  FSurface->CreateCaret(FCellWidth, FCursorType == ctUnderline ? 2 : FCellHeight);
  FCaretCreated = true;
}

void TZolvCustomTerminal::tmFreeCaret() {
  tmHideCaret();
  if (FCaretCreated && FSurface) FSurface->DestroyCaret();
  FCaretCreated = false;
}

void TZolvCustomTerminal::tmHideCaret() {
  if (FCaretShown && FSurface) FSurface->HideCaret();
  FCaretShown = false;
}

void TZolvCustomTerminal::tmShowCaret() {
  if (!FCaretCreated || !FFocused || FCaretShown || !Buffer()) return;
  // Position relative to the view origin: absolute column 10 with origin column 1 and cells 8 wide
  // gives X = 72.
  const std::int32_t X = (Buffer()->tbGetAbsCol() - FOriginCol) * FCellWidth;
  std::int32_t Y = (Buffer()->tbGetAbsRow() - FOriginRow) * FCellHeight;
  // A cursor scrolled out of view gets no caret, and FCaretShown stays false.
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return;
  if (FCursorType == ctUnderline) Y += FCellHeight - 2;
  FSurface->SetCaretPos(X, Y);
  FSurface->ShowCaret();
  FCaretShown = true;
}

void TZolvCustomTerminal::tsCursorMoved(TObject* aSender, std::int32_t aRow, std::int32_t aCol) {
  if (OnCursorMoved) OnCursorMoved(aSender, aRow, aCol);
}

void TZolvCustomTerminal::tsBeep() {
  if (FSurface) FSurface->Beep();
}

void TZolvCustomTerminal::tsToggleNumLock() {
  if (FSurface) FSurface->ToggleKey(VK_NUMLOCK);
}

// ---- Keys ------------------------------------------------------------------------------

bool TZolvCustomTerminal::CNKeyDown(std::uint16_t aKey, std::uint32_t aKeyData) {
  // Escape during a mouse selection cancels the selection and is not sent to the host.
  if (FMouseSelecting && aKey == VK_ESCAPE) {
    WMCancelMode();
    return true;
  }
  if (tmProcessClipboardCopy(aKey)) return true;
  // Shift, Ctrl and Alt pressed alone are not sent to the emulator.
  if (aKey == VK_SHIFT || aKey == VK_CONTROL || aKey == VK_MENU || !FCurrent) return false;
  TZolvShiftState Shift = 0;
  if (FSurface && FSurface->IsKeyDown(VK_SHIFT)) Shift |= ssShift;
  if (FSurface && FSurface->IsKeyDown(VK_CONTROL)) Shift |= ssCtrl;
  if (aKeyData & ZolvKeyAlt) Shift |= ssAlt;
  const bool Extended = aKeyData & ZolvKeyExtended;
  // With NumLock off, the non-extended keys of the numeric keypad are turned back into their
  // digits, so VK_HOME becomes numeric keypad 7.
  if (!Extended && FSurface && !FSurface->IsKeyToggled(VK_NUMLOCK)) {
    switch (aKey) {
      case VK_CLEAR: aKey = VK_NUMPAD0 + 5; break;
      case VK_PRIOR: aKey = VK_NUMPAD0 + 9; break;
      case VK_NEXT: aKey = VK_NUMPAD0 + 3; break;
      case VK_END: aKey = VK_NUMPAD0 + 1; break;
      case VK_HOME: aKey = VK_NUMPAD0 + 7; break;
      case VK_LEFT: aKey = VK_NUMPAD0 + 4; break;
      case VK_UP: aKey = VK_NUMPAD0 + 8; break;
      case VK_RIGHT: aKey = VK_NUMPAD0 + 6; break;
      case VK_DOWN: aKey = VK_NUMPAD0 + 2; break;
      case VK_INSERT: aKey = VK_NUMPAD0; break;
      case VK_DELETE: aKey = VK_DECIMAL; break;
      default: break;
    }
  }
  // The extended Enter is told apart from the main Enter as VK_EXECUTE.
  if (Extended && aKey == VK_RETURN) aKey = VK_EXECUTE;
  // Auto-repeat is flagged in a high bit of the key code so the emulator can tell a held key from
  // a new press.
  if (aKeyData & ZolvKeyWasDown) aKey |= ZolvAutoRepeatBit;
  FCurrent->KeyDown(aKey, Shift);
  // The key reads as handled only when aKey is zero after the emulator's KeyDown.
  return aKey == 0;
}

void TZolvCustomTerminal::KeyDown(std::uint16_t& aKey, TZolvShiftState aShift) {
  if (OnKeyDown) OnKeyDown(this, aKey, aShift);
  // An OnKeyDown handler can zero aKey to stop it; keys reach the emulator here only while
  // FWantAllKeys is off.
  if (!FWantAllKeys && aKey != 0 && FCurrent) FCurrent->KeyDown(aKey, aShift);
}

void TZolvCustomTerminal::KeyPress(char& aKey) {
  if (OnKeyPress) OnKeyPress(this, aKey);
  if (aKey != 0 && FCurrent) FCurrent->KeyPress(aKey);
}

// ---- Socket ----------------------------------------------------------------------------

void TZolvCustomTerminal::tsSend(std::string_view aBytes) {
  // Bytes are sent only when a socket control is set, the socket is valid and scGetSocket
  // succeeds; otherwise they are dropped.
  if (aBytes.empty() || !FSockControl || !SocketValid() || !FSockControl->scGetSocket(FSocket, false)) return;
  FSockControl->scPutBlock(FSocket, aBytes.data(), std::int32_t(aBytes.size()), false);
}

void TZolvCustomTerminal::SetSockControl(TZolvSockControl* aControl) {
  if (aControl == FSockControl) return;
  // The old socket is detached and the window deregistered from the old control before the switch,
  // then the window is registered with the new one.
  if (SocketValid()) tmDetachFromSocket();
  if (FSockControl && FHandle) FSockControl->DeRegisterTerminal(FHandle);
  FSockControl = aControl;
  if (FSockControl && FHandle) FSockControl->RegisterTerminal(FHandle);
}

void TZolvCustomTerminal::SetSocket(ws::SOCKET aSocket) {
  if (aSocket == FSocket) return;
  // The old socket is always detached first; the new one is attached only while active.
  tmDetachFromSocket();
  FSocket = aSocket;
  if (FActive) tmAttachToSocket();
}

void TZolvCustomTerminal::SetActive(bool aValue) {
  if (aValue == FActive) return;
  FActive = aValue;
  if (!FSockControl || !SocketValid()) return;
  if (FActive)
    tmAttachToSocket();
  else
    tmDetachFromSocket();
}

void TZolvCustomTerminal::tmAttachToSocket() {
  if (!FSockControl || !SocketValid() || !FHandle) return;
  // If the socket control refuses, the socket is forgotten so later calls treat it as invalid.
  if (!FSockControl->scAttachTerminal(FSocket, FHandle)) {
    FSocket = ws::INVALID_SOCKET;
    return;
  }
  // The first terminal attached to a socket without a master becomes its master.
  if (!FSockControl->GetMasterTerminal(FSocket)) FSockControl->SetMasterTerminal(FSocket, this);
}

void TZolvCustomTerminal::tmDetachFromSocket() {
  if (!FSockControl || !SocketValid()) return;
  // The master role is given up only by the terminal that holds it.
  if (FSockControl->GetMasterTerminal(FSocket) == this) FSockControl->SetMasterTerminal(FSocket, nullptr);
  if (FHandle) FSockControl->scDetachTerminal(FSocket, FHandle);
}

bool TZolvCustomTerminal::tmGetIsMasterTerminal() const {
  return FSockControl && SocketValid() && FSockControl->GetMasterTerminal(FSocket) == this;
}

void TZolvCustomTerminal::CMZolvSocketStatus(wm::WPARAM aWParam, wm::LPARAM aLParam) {
  if (!FSockControl) return;
  const auto Socket = ws::SOCKET(aWParam);
  // A status with both words 1 is adopted only while this terminal has no socket; a status with
  // low word 2 for the current socket drops it.
  if (wm::LOWORD(aLParam) == 1 && wm::HIWORD(aLParam) == 1 && !SocketValid()) SetSocket(Socket);
  if (wm::LOWORD(aLParam) == 2 && Socket == FSocket) SetSocket(ws::INVALID_SOCKET);
}

void TZolvCustomTerminal::tmTermResize() {
  if (FSockControl && SocketValid())
    wm::PostMessage(FSockControl->GetHandle(), CM_ZOLV_TERMRESIZE, FSocket, 0);
}

std::string TZolvCustomTerminal::tmGetTelnetTermSize() const {
  const auto Size = TelnetTermSize();
  return std::string(reinterpret_cast<const char*>(Size.data()), Size.size());
}

std::array<std::uint8_t, 4> TZolvCustomTerminal::TelnetTermSize() const {
  const auto Cols = std::uint32_t(std::clamp(GetColumns(), 0, 0xFFFF));
  const auto Rows = std::uint32_t(std::clamp(GetRows(), 0, 0xFFFF));
  // Four bytes, big-endian, columns then rows, each clamped to 0..65535: 80 by 24 gives 0, 80, 0,
  // 24, and 300 columns gives 1, 44.
  return {std::uint8_t(Cols >> 8), std::uint8_t(Cols), std::uint8_t(Rows >> 8), std::uint8_t(Rows)};
}

std::string TZolvCustomTerminal::TelnetTermType() const {
  return FEmulator ? FEmulator->GetTelnetTermType() : std::string();
}

// ---- Cells -----------------------------------------------------------------------------

namespace {

// The row pointer is null outside the buffer, and columns here are 1-based, 1..ColCount.
template <class T>
bool InRow(T* aRow, std::int32_t aCol, const TZolvTerminalBuffer* aBuffer) {
  return aRow && aCol >= 1 && aCol <= aBuffer->tbGetColCount();
}

}  // namespace

TZolvTerminalCharAttrs TZolvCustomTerminal::tmGetAttributes(std::int32_t aRow, std::int32_t aCol) const {
  const auto* P = Buffer() ? Buffer()->GetLineAttrPtr(aRow) : nullptr;
  // Cells outside the buffer read as no attributes.
  return InRow(P, aCol, Buffer()) ? P[aCol - 1] : 0;
}
void TZolvCustomTerminal::tmSetAttributes(std::int32_t aRow, std::int32_t aCol,
                                          TZolvTerminalCharAttrs aValue) {
  auto* P = Buffer() ? Buffer()->GetLineAttrPtrForWrite(aRow) : nullptr;
  // A successful write repaints the whole row.
  if (InRow(P, aCol, Buffer())) P[aCol - 1] = aValue, tmInvalidateRow(aRow);
}
std::uint8_t TZolvCustomTerminal::tmGetCharSet(std::int32_t aRow, std::int32_t aCol) const {
  const auto* P = Buffer() ? Buffer()->GetLineCharSetPtr(aRow) : nullptr;
  return InRow(P, aCol, Buffer()) ? P[aCol - 1] : 0;
}
void TZolvCustomTerminal::tmSetCharSet(std::int32_t aRow, std::int32_t aCol, std::uint8_t aValue) {
  auto* P = Buffer() ? Buffer()->GetLineCharSetPtrForWrite(aRow) : nullptr;
  if (InRow(P, aCol, Buffer())) P[aCol - 1] = aValue, tmInvalidateRow(aRow);
}
TZolvColor TZolvCustomTerminal::tmGetForeColor(std::int32_t aRow, std::int32_t aCol) const {
  // With no buffer the fore colour reads as white, but a cell outside an existing buffer reads as
  // 0.
  if (!Buffer()) return 0xFFFFFF;
  const auto* P = Buffer()->GetLineForeColorPtr(aRow);
  return InRow(P, aCol, Buffer()) ? P[aCol - 1] : 0;
}
void TZolvCustomTerminal::tmSetForeColor(std::int32_t aRow, std::int32_t aCol, TZolvColor aValue) {
  auto* P = Buffer() ? Buffer()->GetLineForeColorPtrForWrite(aRow) : nullptr;
  if (InRow(P, aCol, Buffer())) P[aCol - 1] = aValue, tmInvalidateRow(aRow);
}
TZolvColor TZolvCustomTerminal::tmGetBackColor(std::int32_t aRow, std::int32_t aCol) const {
  const auto* P = Buffer() ? Buffer()->GetLineBackColorPtr(aRow) : nullptr;
  return InRow(P, aCol, Buffer()) ? P[aCol - 1] : 0;
}
void TZolvCustomTerminal::tmSetBackColor(std::int32_t aRow, std::int32_t aCol, TZolvColor aValue) {
  auto* P = Buffer() ? Buffer()->GetLineBackColorPtrForWrite(aRow) : nullptr;
  if (InRow(P, aCol, Buffer())) P[aCol - 1] = aValue, tmInvalidateRow(aRow);
}

std::string TZolvCustomTerminal::tmGetLine(std::int32_t aRow) const {
  return Buffer() ? Buffer()->GetLineText(aRow) : std::string();
}

void TZolvCustomTerminal::tmSetLine(std::int32_t aRow, std::string_view aText) {
  void* P = Buffer() ? Buffer()->GetLineCharPtrForWrite(aRow) : nullptr;
  if (!P) return;
  const std::int32_t Cols = GetColumns();
  for (std::int32_t C = 0; C < Cols; ++C) {
    // The row is always filled to the full width: short text is padded with spaces and long text
    // is cut off at the last column.
    const auto Ch = std::uint8_t(std::size_t(C) < aText.size() ? aText[std::size_t(C)] : ' ');
    // Each byte becomes one cell, stored in the low byte of a wide character when the buffer uses
    // wide characters.
    if (Buffer()->GetUseWideChars())
      static_cast<std::uint16_t*>(P)[C] = Ch;
    else
      static_cast<std::uint8_t*>(P)[C] = Ch;
  }
  tmInvalidateRow(aRow);
}

void TZolvCustomTerminal::Clear() {
  // Clearing goes through the current emulator, the built-in one when no emulator is attached.
  if (FCurrent) FCurrent->teClear();
}

void TZolvCustomTerminal::ClearAll() {
  if (FCurrent) FCurrent->teClearAll();
}

}  // namespace zolv
