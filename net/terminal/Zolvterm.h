#pragma once
// Unit Zolvterm: the terminal emulator's core. The buffer (ZolvtermBuffer.h), the maps
// (ZolvtermMaps.h), the parser (ZolvtermParser.h) and here the emulators: a dumb TTY and a
// VT100 with VT52 mode. The window side (terminal control, painting, view) reaches an
// emulator through TZolvTerminalSite and reads its buffer.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "net/foundation/Zolvutils.h"
#include "net/terminal/ZolvtermBuffer.h"
#include "net/terminal/ZolvtermMaps.h"
#include "net/terminal/ZolvtermParser.h"

namespace zolv {

class TZolvTerminalEmulator;

// What an emulator needs from the terminal window that shows it. The terminal control
// implements it; tests use a recording one.
class TZolvTerminalSite {
 public:
  virtual ~TZolvTerminalSite() = default;
  virtual bool tsGetHalfDuplex() const { return false; }
  // Host replies go out only from the socket's master terminal.
  virtual bool tsGetIsMasterTerminal() const { return false; }
  // Queues bytes on the terminal's socket; nothing without a valid socket.
  virtual void tsSend(std::string_view aBytes) = 0;
  virtual void tsCursorMoved(TObject* /*aSender*/, std::int32_t /*aRow*/, std::int32_t /*aCol*/) {}
  virtual void tsSetColumns(std::int32_t /*aColumns*/) {}
  virtual void tsInvalidateRow(std::int32_t /*aRow*/) {}
  virtual void tsBeep() {}
  virtual void tsToggleNumLock() {}
};

// Tells a terminal control that shows the emulator that it is going (ZolvtermControl.cpp).
void ZolvTermEmulatorGone(TZolvTerminalEmulator* aEmulator);

// Key modifiers of KeyDown.
enum TZolvShiftFlag : std::uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TZolvShiftState = std::uint8_t;

inline constexpr std::uint16_t ZolvAutoRepeatBit = 0x8000;
inline constexpr std::uint16_t VK_NUMLOCK = 0x90;

class TZolvTerminalEmulator : public TZolvBaseComponent {
 public:
  explicit TZolvTerminalEmulator(TComponent* AOwner = nullptr);
  ~TZolvTerminalEmulator() override;

  virtual bool teGetNeedsUpdate();
  virtual void teSetTerminal(TZolvTerminalSite* aTerminal);
  virtual void teClear() {}
  virtual void teClearAll() {}
  virtual void teSendChar(char aChar, bool aEcho);
  virtual bool HasBlinkingText() const { return false; }
  virtual void KeyDown(std::uint16_t& /*aKey*/, TZolvShiftState /*aShift*/) {}
  virtual void KeyPress(char& /*aKey*/) {}
  virtual void ProcessBlock(const void* /*aData*/, std::int32_t /*aLength*/) {}
  void ProcessBlock(std::string_view aData) { ProcessBlock(aData.data(), std::int32_t(aData.size())); }

  TZolvTerminalBuffer* GetBuffer() const { return FBuffer.get(); }
  TZolvCharSetMapping* GetCharSetMap() const { return FCharSetMap.get(); }
  TZolvKeyboardMapping* GetKeyMap() const { return FKeyMap.get(); }
  TZolvVT100Parser* GetParser() const { return FParser.get(); }
  TZolvTerminalSite* GetTerminal() const { return FTerminal; }
  const std::string& GetTelnetTermType() const { return FTelnetTermType; }
  void SetTelnetTermType(std::string aType) { FTelnetTermType = std::move(aType); }
  bool GetBuiltIn() const { return FBuiltIn; }
  void SetBuiltIn(bool aBuiltIn) { FBuiltIn = aBuiltIn; }
  // The painter clears it after a full repaint.
  bool GetRepaintAll() const { return FRepaintAll; }
  void ClearRepaintAll() { FRepaintAll = false; }
  void SetRepaintAll() { FRepaintAll = true; }

 protected:
  void teHandleCursorMovement(TObject* aSender, std::int32_t aRow, std::int32_t aCol);
  void InstallCursorHandler();

  std::unique_ptr<TZolvTerminalBuffer> FBuffer;
  std::unique_ptr<TZolvCharSetMapping> FCharSetMap;
  bool FBuiltIn = false;
  std::unique_ptr<TZolvKeyboardMapping> FKeyMap;
  std::unique_ptr<TZolvVT100Parser> FParser;
  std::string FTelnetTermType;
  TZolvTerminalSite* FTerminal = nullptr;
  bool FRepaintAll = false;
};

class TZolvTTYEmulator : public TZolvTerminalEmulator {
 public:
  explicit TZolvTTYEmulator(TComponent* AOwner = nullptr);

  void ProcessBlock(const void* aData, std::int32_t aLength) override;
  using TZolvTerminalEmulator::ProcessBlock;
  void KeyPress(char& aKey) override;
  void teClear() override { FBuffer->EraseScreen(); }
  void teClearAll() override { FBuffer->EraseAll(); }

 private:
  void ttyProcessCommand(char aChar);
};

// VT100 character sets, as the buffer stores them per cell.
inline constexpr const char* ZolvVT100CharSetNames[] = {"VT100-USASCII", "VT100-UK", "VT100-linedraw",
                                                        "VT100-ROM1", "VT100-ROM2"};

class TZolvVT100Emulator : public TZolvTerminalEmulator {
 public:
  // The maps come from the program's module unless another is given (tests).
  explicit TZolvVT100Emulator(TComponent* AOwner = nullptr);
  TZolvVT100Emulator(TComponent* AOwner, const TZolvResourceModule& aMaps);

  void ProcessBlock(const void* aData, std::int32_t aLength) override;
  using TZolvTerminalEmulator::ProcessBlock;
  void KeyDown(std::uint16_t& aKey, TZolvShiftState aShift) override;
  void KeyPress(char& aKey) override;
  void teClear() override { FBuffer->EraseScreen(); }
  void teClearAll() override { FBuffer->EraseAll(); }

  const std::string& GetAnswerback() const { return FAnswerback; }
  void SetAnswerback(std::string aText) { FAnswerback = std::move(aText); }
  bool GetDisplayUpperASCII() const { return FDisplayUpperASCII; }
  void SetDisplayUpperASCII(bool aOn) { FDisplayUpperASCII = aOn; }
  std::uint8_t GetLEDs() const { return FLEDs; }
  TZolvLineAttrArray& GetLineAttrs() { return FLineAttrs; }

  bool GetAnsiMode() const { return FAnsiMode; }
  bool GetAppCursorKeys() const { return FAppCursorKeys; }
  bool GetAppKeypad() const { return FAppKeypad; }
  bool GetAutoRepeat() const { return FAutoRepeat; }
  bool GetCol132Mode() const { return FCol132; }
  bool GetOriginMode() const { return FOriginMode; }
  bool GetRevScreenMode() const { return FRevScreen; }
  bool GetShiftedOut() const { return FShiftedOut; }

  void vttSetCol132Mode(bool aOn);
  void vttSetRelOriginMode(bool aOn);
  void vttSetRevScreenMode(bool aOn);
  static std::string vttGenerateDECREPTPARM(std::int32_t aSol);

 private:
  void vttProcess8bitChar(unsigned char aChar);
  void vttProcessCommand();
  void vttSetMode(bool aSet);
  void vttSelectGraphicRendition();
  void vttSetLineAttr(TZolvVT100LineAttr aAttr);
  void vttReply(std::string_view aText);
  void vttSendKeyText(std::string_view aText);
  std::int32_t Arg(std::int32_t aIndex) const { return FParser->tpGetArgument(aIndex); }

  std::string FAnswerback = "Zolvterm";
  bool FDisplayUpperASCII = false;
  std::uint8_t FLEDs = 0;
  TZolvLineAttrArray FLineAttrs;
  bool FAnsiMode = true, FAppCursorKeys = false, FAppKeypad = false, FAutoRepeat = true;
  bool FCol132 = false, FInsertMode = false, FInterlace = false, FNewLineMode = false;
  bool FOriginMode = false, FRevScreen = false, FSmoothScroll = false, FAutoWrap = true;
  bool FShiftedOut = false;
  std::uint8_t FG0 = 0, FG1 = 0;
  struct TSavedCursor {
    TZolvTerminalCharAttrs Attrs = 0;
    TZolvColor BackColor = 0;
    std::uint8_t CharSet = 0;
    std::int32_t Col = 1;
    TZolvColor ForeColor = 0xC0C0C0;
    std::int32_t Row = 1;
  } FSaved;
};

}  // namespace zolv

#include "net/terminal/ZolvtermControl.h"  // the terminal control and its painter
