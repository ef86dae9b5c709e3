// The emulators: the base, the dumb TTY and the VT100 with VT52 mode.
#include "net/terminal/Zolvterm.h"

#include <algorithm>
#include <cctype>

namespace zolv {

// ---- TZolvTerminalEmulator -------------------------------------------------------------

TZolvTerminalEmulator::TZolvTerminalEmulator(TComponent* AOwner)
    : TZolvBaseComponent(AOwner), FBuffer(std::make_unique<TZolvTerminalBuffer>(false)) {}

// Reports the emulator's end through ZolvTermEmulatorGone while the object is still whole: the
// destructor body runs before the members, the buffer among them, are destroyed.
TZolvTerminalEmulator::~TZolvTerminalEmulator() { ZolvTermEmulatorGone(this); }

// Routes the buffer's cursor-moved event to teHandleCursorMovement; each derived constructor calls
// it last. The lambda captures this, and the emulator owns the buffer through FBuffer, so the
// captured pointer lives as long as the buffer does.
void TZolvTerminalEmulator::InstallCursorHandler() {
  FBuffer->OnCursorMoved = [this](TObject* aSender, std::int32_t aRow, std::int32_t aCol) {
    teHandleCursorMovement(aSender, aRow, aCol);
  };
}

// Without an attached terminal site the movement is dropped.
void TZolvTerminalEmulator::teHandleCursorMovement(TObject* aSender, std::int32_t aRow, std::int32_t aCol) {
  if (FTerminal) FTerminal->tsCursorMoved(aSender, aRow, aCol);
}

// True when the buffer's text or cursor changed, or when FRepaintAll was set, as a change of
// reverse-screen mode does.
bool TZolvTerminalEmulator::teGetNeedsUpdate() {
  return FBuffer->HasDisplayChanged() || FRepaintAll || FBuffer->HasCursorMoved();
}

void TZolvTerminalEmulator::teSetTerminal(TZolvTerminalSite* aTerminal) { FTerminal = aTerminal; }

// Nothing is sent without a site. In half duplex an echoed character first passes this emulator's
// own ProcessBlock, like incoming data, so it shows locally before it goes out.
void TZolvTerminalEmulator::teSendChar(char aChar, bool aEcho) {
  if (!FTerminal) return;
  if (aEcho && FTerminal->tsGetHalfDuplex()) ProcessBlock(&aChar, 1);
  FTerminal->tsSend(std::string_view(&aChar, 1));
}

// ---- TZolvTTYEmulator ------------------------------------------------------------------

TZolvTTYEmulator::TZolvTTYEmulator(TComponent* AOwner) : TZolvTerminalEmulator(AOwner) {
  // The terminal type this emulator gives for telnet negotiation.
  FTelnetTermType = "dumb";
  InstallCursorHandler();
}

// Bytes below 32 are treated as controls; every other byte, 127 and above included, is written as
// is.
void TZolvTTYEmulator::ProcessBlock(const void* aData, std::int32_t aLength) {
  const auto* Bytes = static_cast<const unsigned char*>(aData);
  for (std::int32_t I = 0; I < aLength; ++I) {
    if (Bytes[I] < 32)
      ttyProcessCommand(char(Bytes[I]));
    else
      FBuffer->WriteChar(Bytes[I]);
  }
}

// Only bell, backspace, tab, line feed and carriage return act; every other control byte is
// dropped.
void TZolvTTYEmulator::ttyProcessCommand(char aChar) {
  switch (aChar) {
    case 7:
      if (FTerminal) FTerminal->tsBeep();
      break;
    case 8: FBuffer->DoBackspace(); break;
    case 9: FBuffer->DoHorzTab(); break;
    case 10: FBuffer->DoLineFeed(); break;
    case 13: FBuffer->DoCarriageReturn(); break;
    default: break;
  }
}

// The backspace key goes out as 127; in half duplex it is also echoed through ProcessBlock.
void TZolvTTYEmulator::KeyPress(char& aKey) {
  if (aKey == 8) aKey = 127;
  teSendChar(aKey, true);
}

// ---- TZolvVT100Emulator ----------------------------------------------------------------

TZolvVT100Emulator::TZolvVT100Emulator(TComponent* AOwner)
    : TZolvVT100Emulator(AOwner, ZolvProgramModule()) {}

// FLineAttrs can be built on *FBuffer because the base, which creates the buffer, is constructed
// first. The default constructor passes ZolvProgramModule() as aMaps.
TZolvVT100Emulator::TZolvVT100Emulator(TComponent* AOwner, const TZolvResourceModule& aMaps)
    : TZolvTerminalEmulator(AOwner), FLineAttrs(*FBuffer) {
  FParser = std::make_unique<TZolvVT100Parser>(false);
  FKeyMap = std::make_unique<TZolvKeyboardMapping>();
  FCharSetMap = std::make_unique<TZolvCharSetMapping>();
  FTelnetTermType = "vt100";
  // Scrolling in the buffer moves the per-row line attributes with their rows, so double-width or
  // double-height rows stay with their text.
  FBuffer->OnScrollRows = [this](TObject*, std::int32_t aCount, std::int32_t aTop, std::int32_t aBottom) {
    FLineAttrs.ScrollRows(aCount, aTop, aBottom);
  };
  // KeyDown resolves every key through this map, and the character-set map is loaded from the same
  // module.
  FKeyMap->LoadFromRes(aMaps, "ZolvVT100KeyMap");
  FCharSetMap->LoadFromRes(aMaps, "ZolvVT100CharSet");
  InstallCursorHandler();
}

void TZolvVT100Emulator::ProcessBlock(const void* aData, std::int32_t aLength) {
  const auto* Bytes = static_cast<const unsigned char*>(aData);
  const auto Printable = [](unsigned char aByte) { return aByte >= 32 && aByte < 127; };
  for (std::int32_t I = 0; I < aLength; ++I) {
    if (Printable(Bytes[I]) && FParser->AtText()) {
      // A run of text goes to the buffer at once; its last character still passes the
      // parser, which then stands exactly as after the whole run.
      std::int32_t End = I + 1;
      while (End < aLength && Printable(Bytes[End])) ++End;
      FBuffer->WriteString(
          std::string_view(reinterpret_cast<const char*>(Bytes + I), std::size_t(End - 1 - I)));
      I = End - 1;
    }
    // Any other parser result means a sequence is still being collected, so nothing is written.
    switch (FParser->ProcessChar(char(Bytes[I]))) {
      case pctChar: FBuffer->WriteChar(Bytes[I]); break;
      case pct8bitChar:
        if (FDisplayUpperASCII)
          FBuffer->WriteChar(Bytes[I]);
        else
          vttProcess8bitChar(Bytes[I]);
        break;
      case pctComplete: vttProcessCommand(); break;
      default: break;
    }
  }
}

// The PC box-drawing range B0..DA written as line-drawing characters.
void TZolvVT100Emulator::vttProcess8bitChar(unsigned char aChar) {
  // One letter per code from B0 to DA, written in character set 2; the static_assert keeps the
  // table as long as that range.
  static constexpr std::string_view LineDraw = "aaaxuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
  static_assert(LineDraw.size() == 0xDA - 0xB0 + 1);
  if (aChar < 0xB0 || aChar > 0xDA) return;
  // The character set in force is saved and restored, so only this one character uses set 2.
  const std::uint8_t Saved = FBuffer->tbGetCharSet();
  FBuffer->tbSetCharSet(2);
  FBuffer->WriteChar(static_cast<unsigned char>(LineDraw[aChar - 0xB0]));
  FBuffer->tbSetCharSet(Saved);
}

// Replies go out only through a master terminal; otherwise they are dropped.
void TZolvVT100Emulator::vttReply(std::string_view aText) {
  if (FTerminal && FTerminal->tsGetIsMasterTerminal()) FTerminal->tsSend(aText);
}

// The caller clamps aSol to 0 or 1, so the first field is 2 or 3; with aSol 1 the text is ESC
// "[3;1;1;120;120;1;0x".
std::string TZolvVT100Emulator::vttGenerateDECREPTPARM(std::int32_t aSol) {
  return "\x1b" + Format("[%d;%d;%d;%d;%d;%d;%dx", {aSol + 2, 1, 1, 120, 120, 1, 0});
}

// A repeated request does nothing. With a site attached the site is asked to change the columns;
// without one the buffer's column count is set directly.
void TZolvVT100Emulator::vttSetCol132Mode(bool aOn) {
  if (aOn == FCol132) return;
  FCol132 = aOn;
  if (FTerminal)
    FTerminal->tsSetColumns(aOn ? 132 : 80);
  else
    FBuffer->tbSetColCount(aOn ? 132 : 80);
}

// The cursor goes home whenever the origin changes: the old position means nothing now.
void TZolvVT100Emulator::vttSetRelOriginMode(bool aOn) {
  // The early return keeps a repeated request from homing the cursor.
  if (aOn == FOriginMode) return;
  FOriginMode = aOn;
  FBuffer->UseAbsAddressing = !aOn;
  FBuffer->SetCursorPosition(1, 1);
}

// Setting FRepaintAll makes teGetNeedsUpdate report true, so the whole screen is repainted.
void TZolvVT100Emulator::vttSetRevScreenMode(bool aOn) {
  if (aOn == FRevScreen) return;
  FRevScreen = aOn;
  FRepaintAll = true;
}

// The attribute is kept by absolute row, while invalidation needs the buffer's internal row,
// covering columns 0 to the last column.
void TZolvVT100Emulator::vttSetLineAttr(TZolvVT100LineAttr aAttr) {
  const std::int32_t Row = FBuffer->tbGetAbsRow();
  FLineAttrs.Set(Row, aAttr);
  FBuffer->tbInvalidateRect(FBuffer->tbCvtToInternalRow(Row, true), 0, FBuffer->tbCvtToInternalRow(Row, true),
                            FBuffer->tbGetColCount() - 1);
  if (FTerminal) FTerminal->tsInvalidateRow(Row);
}

// Command 13 calls this with true and command 90 with false. A private mode needs exactly two
// arguments, with ZolvArgPrivate first; any other argument layout, or an unknown mode, is ignored.
void TZolvVT100Emulator::vttSetMode(bool aSet) {
  const std::int32_t Count = FParser->GetArgCount();
  if (Count == 2 && Arg(0) == ZolvArgPrivate) {
    switch (Arg(1)) {
      case 1: FAppCursorKeys = aSet; break;
      case 2: FAnsiMode = aSet; break;
      case 3: vttSetCol132Mode(aSet); break;
      case 4: FSmoothScroll = aSet; break;
      case 5: vttSetRevScreenMode(aSet); break;
      case 6: vttSetRelOriginMode(aSet); break;
      // The emulator's flag and the buffer's own switch are set together.
      case 7: FAutoWrap = aSet, FBuffer->UseAutoWrap = aSet; break;
      case 8: FAutoRepeat = aSet; break;
      case 9: FInterlace = aSet; break;
      case ZolvArgKeypadMode: FAppKeypad = aSet; break;
      default: break;
    }
  } else if (Count == 1 && Arg(0) == 4) {
    FInsertMode = aSet, FBuffer->UseInsertMode = aSet;
  } else if (Count == 1 && Arg(0) == 20) {
    FNewLineMode = aSet, FBuffer->UseNewLineMode = aSet;
  }
}

void TZolvVT100Emulator::vttSelectGraphicRendition() {
  static constexpr TZolvColor Colors[] = {0x000000, 0x000080, 0x008000, 0x008080,
                                          0x800000, 0x800080, 0x808000, 0xC0C0C0};
  auto Flag = [](std::int32_t aCode) -> TZolvTerminalCharAttrs {
    switch (aCode) {
      case 1: return tcaBold;
      case 4: return tcaUnderline;
      case 5: return tcaBlink;
      case 7: return tcaReverse;
      case 8: return tcaInvisible;
      default: return 0;
    }
  };
  for (std::int32_t I = 0; I < FParser->GetArgCount(); ++I) {
    const std::int32_t V = Arg(I);
    if (V == 0) {
      FBuffer->SetCharAttrs(0);
      FBuffer->tbSetForeColor(FBuffer->tbGetDefForeColor());
      FBuffer->tbSetBackColor(FBuffer->tbGetDefBackColor());
    } else if (Flag(V)) {
      FBuffer->SetCharAttrs(FBuffer->GetCharAttrs() | Flag(V));
    } else if (V >= 22 && V <= 28 && Flag(V == 22 ? 1 : V - 20)) {
      FBuffer->SetCharAttrs(FBuffer->GetCharAttrs() & ~Flag(V == 22 ? 1 : V - 20));
    } else if (V >= 30 && V <= 37) {
      FBuffer->tbSetForeColor(Colors[V - 30]);
    } else if (V >= 40 && V <= 47) {
      FBuffer->tbSetBackColor(Colors[V - 40]);
    }
  }
}

// Dispatches on the parser's command number; N is the first argument. Times turns 0 or a negative
// count into 1 and caps it at the limit, so 500 on 24 rows gives 24.
void TZolvVT100Emulator::vttProcessCommand() {
  TZolvTerminalBuffer& B = *FBuffer;
  const std::int32_t Count = FParser->GetArgCount();
  const std::int32_t N = Arg(0);
  // Counts of repeated moves are bounded by the screen: beyond it a move does nothing.
  auto Times = [](std::int32_t aCount, std::int32_t aLimit) {
    return std::clamp(aCount, 1, std::max(aLimit, 1));
  };
  switch (FParser->GetCommand()) {
    case 2:
      // Example: in origin mode with region rows 5..10, Rows is 6, and arguments 0;200 on 80
      // columns place the cursor at 1,80.
      if (Count == 2) {
        // Row and column 0 mean 1; the position stays on the screen (the region in origin mode).
        const std::int32_t Rows =
            FOriginMode ? B.tbGetRegionBottom() - B.tbGetRegionTop() + 1 : B.tbGetRowCount();
        B.SetCursorPosition(std::clamp(N, 1, Rows), std::clamp(Arg(1), 1, B.tbGetColCount()));
      }
      break;
    case 3:
    case 4:
    case 5:
    case 6:
      // Commands 3 and 4 are bounded by the rows and 5 and 6 by the columns.
      if (Count == 1) {
        const std::uint8_t Cmd = FParser->GetCommand();
        const std::int32_t K = Times(N, Cmd <= 4 ? B.tbGetRowCount() : B.tbGetColCount());
        for (std::int32_t I = 0; I < K; ++I) {
          if (Cmd == 3) B.MoveCursorUp(false);
          if (Cmd == 4) B.MoveCursorDown(false);
          if (Cmd == 5) B.MoveCursorRight(false, false);
          if (Cmd == 6) B.MoveCursorLeft(false, false);
        }
      }
      break;
    case 13: vttSetMode(true); break;
    case 90: vttSetMode(false); break;
    case 16: vttSelectGraphicRendition(); break;
    case 17:
      // Saves attributes, colours, character set and cursor into FSaved; command 18 restores them,
      // moving the cursor last.
      FSaved = {B.GetCharAttrs(), B.tbGetBackColor(), B.tbGetCharSet(),
                B.tbGetCol(),     B.tbGetForeColor(), B.tbGetRow()};
      break;
    case 18:
      B.SetCharAttrs(FSaved.Attrs);
      B.tbSetBackColor(FSaved.BackColor);
      B.tbSetCharSet(FSaved.CharSet);
      B.tbSetForeColor(FSaved.ForeColor);
      B.SetCursorPosition(FSaved.Row, FSaved.Col);
      break;
    case 19:
      // Each status reply is sent only when exactly one argument came.
      if (Count == 1 && N == 5) vttReply("\x1b[0n");
      if (Count == 1 && N == 6) vttReply("\x1b" + Format("[%d;%dR", {B.tbGetRow(), B.tbGetCol()}));
      break;
    case 34:
      if (Count == 1)
        for (std::int32_t I = Times(N, B.tbGetColCount()); I > 0; --I) B.DoHorzTab();
      break;
    case 40:
      if (Count == 1)
        for (std::int32_t I = Times(N, B.tbGetRowCount()); I > 0; --I) B.DoVertTab();
      break;
    case 41:
      if (Count == 1 && N == 0) vttReply("\x1b[?1;0c");
      if (Count == 1 && N == 52) vttReply("\x1b/Z");
      break;
    case 43:
      // A count of 0 or below means 1.
      if (Count >= 1) B.DeleteChars(std::max(N, 1));
      break;
    case 45:
      if (Count >= 1) B.DeleteLines(std::max(N, 1));
      break;
    case 49:
      if (Count >= 1) B.EraseChars(std::max(N, 1));
      break;
    case 66:
      if (Count >= 1) B.InsertChars(std::max(N, 1));
      break;
    case 67:
      if (Count >= 1) B.InsertLines(std::max(N, 1));
      break;
    case 50:
      if (Count == 1 && N == 0) B.EraseToEOW();
      if (Count == 1 && N == 1) B.EraseFromBOW();
      if (Count == 1 && N == 2) B.EraseScreen();
      break;
    case 52:
      if (Count == 1 && N == 0) B.EraseToEOL();
      if (Count == 1 && N == 1) B.EraseFromBOL();
      if (Count == 1 && N == 2) B.EraseLine();
      break;
    case 65: B.SetHorzTabStop(); break;
    case 76:
      // Outside new-line mode the carriage return is added here after the line feed.
      B.DoLineFeed();
      if (!FNewLineMode) B.DoCarriageReturn();
      break;
    case 88: B.MoveCursorUp(true); break;
    case 89:
      // The modes whose setters have side effects go through those setters, so the columns, the
      // cursor home and the repaint follow, but only when the value actually changes.
      B.Reset();
      FLineAttrs.Clear();
      FAnsiMode = true, FAppCursorKeys = false, FAppKeypad = false, FAutoRepeat = true;
      vttSetCol132Mode(false);
      FInsertMode = FInterlace = FNewLineMode = false;
      vttSetRelOriginMode(false);
      vttSetRevScreenMode(false);
      FSmoothScroll = false, FAutoWrap = true, FShiftedOut = false;
      FG0 = FG1 = 0;
      break;
    case 106:
      if (N == 0) B.ClearHorzTabStop();
      if (N == 3) B.ClearAllHorzTabStops();
      break;
    case 113: {
      // A top of 0 or -1 means row 1, and a missing, 0 or -1 bottom means the last row; the single
      // argument 5 gives a region from row 5 to the bottom.
      const std::int32_t Top = N == 0 || N == -1 ? 1 : N;
      const std::int32_t Bottom = Count < 2 || Arg(1) == 0 || Arg(1) == -1 ? B.tbGetRowCount() : Arg(1);
      B.SetScrollRegion(Top, Bottom);
      B.SetCursorPosition(1, 1);  // home, in the addressing mode in force
      break;
    }
    case 114: vttReply(FAnswerback); break;
    case 115:
      if (FTerminal) FTerminal->tsBeep();
      break;
    case 116: B.DoBackspace(); break;
    case 117: B.DoLineFeed(); break;
    case 118: B.DoCarriageReturn(); break;
    case 119:
      // FShiftedOut records whether G1 or G0 is in force, so command 129 knows whether a new
      // designation takes effect at once.
      B.tbSetCharSet(FAnsiMode ? FG1 : 2);
      FShiftedOut = true;
      break;
    case 120:
      B.tbSetCharSet(FAnsiMode ? FG0 : 0);
      FShiftedOut = false;
      break;
    case 121: B.MoveCursorDown(true); break;
    case 122: {
      // Fills the screen with 'E' by making it the default character for one erase, then restores
      // the previous default.
      const char Saved = B.tbGetDefAnsiChar();
      B.tbSetDefAnsiChar('E');
      B.EraseScreen();
      B.tbSetDefAnsiChar(Saved);
      break;
    }
    case 123:
      if (Count == 1) vttSetLineAttr(N == 0 ? ltDblHeightTop : ltDblHeightBottom);
      break;
    case 124: vttSetLineAttr(ltDblWidth); break;
    case 127: vttSetLineAttr(ltNormal); break;
    case 125:
      // Example: arguments 0;2 clear the LEDs and then set bit 1, giving 2. Values above 4 are
      // ignored.
      for (std::int32_t I = 0; I < Count; ++I) {
        if (Arg(I) == 0) FLEDs = 0;
        if (Arg(I) >= 1 && Arg(I) <= 4) FLEDs |= std::uint8_t(1u << (Arg(I) - 1));
      }
      break;
    // One argument is clamped to 0..1; any other count uses 1.
    case 126: vttReply(vttGenerateDECREPTPARM(Count == 1 ? std::clamp(N, 0, 1) : 1)); break;
    case 129:
      if (Count == 2) {
        std::int32_t Set = -1;
        // An unknown set code leaves G0 and G1 untouched. A designated set is applied at once only
        // if its slot is the one in force.
        switch (Arg(1)) {
          case 66: Set = 0; break;
          case 65: Set = 1; break;
          case 0: Set = 2; break;
          case 1: Set = 3; break;
          case 2: Set = 4; break;
          default: break;
        }
        if (Set < 0) break;
        if (N == 0) {
          FG0 = std::uint8_t(Set);
          if (!FShiftedOut) B.tbSetCharSet(FG0);
        } else if (N == 1) {
          FG1 = std::uint8_t(Set);
          if (FShiftedOut) B.tbSetCharSet(FG1);
        }
      }
      break;
    default: break;
  }
}

// ---- Keys ------------------------------------------------------------------------------

void TZolvVT100Emulator::vttSendKeyText(std::string_view aText) {
  // "\e" gives ESC and "\xHH" gives a byte; other backslash pairs and a trailing backslash are
  // sent literally. Once ESC has gone out, Echo stays false for the rest of the text, so in "\e[A"
  // neither '[' nor 'A' is echoed. Raw characters bypass SendByte, so only escaped CR gets the
  // new-line LF.
  bool Echo = true;
  auto SendByte = [&](char aByte) {
    if (aByte == 13) {
      teSendChar(13, true);
      if (FNewLineMode) teSendChar(10, true);
    } else if (aByte == 27) {
      teSendChar(27, false);
      Echo = false;
    } else {
      teSendChar(aByte, Echo);
    }
  };
  for (std::size_t I = 0; I < aText.size(); ++I) {
    if (aText[I] != '\\' || I + 1 >= aText.size()) {
      teSendChar(aText[I], Echo);
      continue;
    }
    const char Next = aText[++I];
    if (Next == 'e') {
      SendByte(27);
    } else if (Next == 'x') {
      // An incomplete or non-hex escape sends '?' and still consumes up to two characters: "\x4"
      // at the end advances one character.
      const std::string_view Hex = aText.substr(I + 1, 2);
      I += Hex.size();
      const bool Valid = Hex.size() == 2 && std::isxdigit(static_cast<unsigned char>(Hex[0])) &&
                         std::isxdigit(static_cast<unsigned char>(Hex[1]));
      SendByte(Valid ? char(std::stoi(std::string(Hex), nullptr, 16)) : '?');
    } else {
      teSendChar('\\', true);
      teSendChar(Next, true);
    }
  }
}

// An auto-repeated key is swallowed when auto-repeat is off. The lookup goes from code to name,
// then to a decorated name, then to text; a failed lookup returns with aKey unchanged, so the key
// is left unhandled here.
void TZolvVT100Emulator::KeyDown(std::uint16_t& aKey, TZolvShiftState aShift) {
  std::uint16_t Key = aKey;
  if (Key & ZolvAutoRepeatBit) {
    if (!FAutoRepeat) {
      aKey = 0;
      return;
    }
    Key &= std::uint16_t(~ZolvAutoRepeatBit);
  }
  std::string Name, Dec, Text;
  if (Key > 0xFF ||
      !FKeyMap->Get(std::string("\\x") + ZolvHexDigits[Key >> 4] + ZolvHexDigits[Key & 15], Name))
    return;
  // The prefixes nest with shift outermost, giving "shift+ctrl+alt+" plus the name.
  if (aShift & ssAlt) Name = "alt+" + Name;
  if (aShift & ssCtrl) Name = "ctrl+" + Name;
  if (aShift & ssShift) Name = "shift+" + Name;
  if (!FKeyMap->Get(Name, Dec)) return;
  // A trailing 'c' or 'k' becomes a digit chosen by the modes: outside ANSI mode a cursor key
  // takes '0', and with application cursor keys it takes '2'.
  if (Dec.back() == 'c')
    Dec.back() = !FAnsiMode ? '0' : FAppCursorKeys ? '2' : '1';
  else if (Dec.back() == 'k')
    Dec.back() = FAnsiMode ? (FAppKeypad ? '6' : '5') : (FAppKeypad ? '4' : '3');
  if (!FKeyMap->Get(Dec, Text)) return;
  vttSendKeyText(Text);
  // A zero key marks the key as handled; NumLock is toggled on the site only after the text has
  // been sent.
  aKey = 0;
  if (Key == VK_NUMLOCK && FTerminal) FTerminal->tsToggleNumLock();
}

// In new-line mode Enter is followed by a line feed, and both are echoed.
void TZolvVT100Emulator::KeyPress(char& aKey) {
  teSendChar(aKey, true);
  if (aKey == 13 && FNewLineMode) teSendChar(10, true);
}

}  // namespace zolv
