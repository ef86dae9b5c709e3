// The VT100/VT52 escape-sequence parser.
#include "net/terminal/ZolvtermParser.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace zolv {

namespace {
// Bytes 64 to 126 end an ANSI sequence; ProcessChar uses this to close a CSI sequence, and
// ReadArguments uses it to stop scanning.
bool IsFinal(unsigned char C) { return C >= 64 && C <= 126; }
// Bytes 32 to 47 are intermediates; ReadArguments stops at the first one, so in ESC [ 61 " p the
// '"' ends the numbers.
bool IsIntermediate(unsigned char C) { return C >= 32 && C <= 47; }

// One row per accepted final byte. ParseANSI takes the first row whose Final matches. When Checked
// is set, it passes Min, Max and Default to Validate before storing Command in FCommand.
struct TAnsiCommand {
  char Final;
  std::uint8_t Command;
  bool Checked;  // validated with the three numbers below
  std::int32_t Min, Max, Default;
};

// 'H' and 'f' map to the same command. With 'm' (Min 1, Max 30000, Default 0), ESC [ m reports one
// argument, 0. The Default of -1 on 'n' and 'x' leaves an empty field as ZolvArgEmpty.
constexpr TAnsiCommand AnsiCommands[] = {
    {'@', 66, true, 1, 1, 1},   {'A', 3, true, 1, 1, 1},       {'B', 4, true, 1, 1, 1},
    {'C', 5, true, 1, 1, 1},    {'D', 6, true, 1, 1, 1},       {'H', 2, true, 2, 2, 1},
    {'f', 2, true, 2, 2, 1},    {'J', 50, true, 1, 1, 0},      {'K', 52, true, 1, 1, 0},
    {'L', 67, true, 1, 1, 1},   {'M', 45, true, 1, 1, 1},      {'P', 43, true, 1, 1, 1},
    {'X', 49, true, 1, 1, 1},   {'c', 41, true, 1, 1, 0},      {'g', 106, true, 1, 1, 0},
    {'h', 13, false, 0, 0, 0},  {'l', 90, false, 0, 0, 0},     {'m', 16, true, 1, 30000, 0},
    {'n', 19, true, 1, 1, -1},  {'q', 125, true, 1, 30000, 0}, {'r', 113, false, 0, 0, 0},
    {'s', 17, false, 0, 0, 0},  {'u', 18, false, 0, 0, 0},     {'x', 126, true, 1, 1, -1},
    {'y', 128, false, 0, 0, 0},
};
}  // namespace

std::int32_t TZolvVT100Parser::tpGetArgument(std::int32_t aIndex) const {
  // Negative indexes, and indexes past FArgCount that still fall inside the FArgs storage, read as
  // 0 rather than as a stale value.
  return aIndex >= 0 && aIndex < FArgCount ? FArgs[std::size_t(aIndex)] : 0;
}

// A sequence is shown only while a command number is set, so a rejected or cancelled sequence
// reads as empty.
std::string TZolvVT100Parser::tpGetSequence() const { return FCommand != 0 ? FSequence : std::string(); }

// Only the collected data is reset; FState, FVT52 and the saved sequence are left as they are.
void TZolvVT100Parser::Clear() {
  FSequence.clear();
  FCommand = 0;
  std::fill(FArgs.begin(), FArgs.end(), 0);
  FArgCount = 0;
}

void TZolvVT100Parser::PushArgument(std::int32_t aValue) {
  // A full store grows by half, so 16 slots become 24 and then 36.
  if (std::size_t(FArgCount) == FArgs.size()) FArgs.resize(FArgs.size() * 3 / 2);
  FArgs[std::size_t(FArgCount++)] = aValue;
}

// Callers set FState before calling this, so the next byte begins a new sequence. All earlier
// arguments are replaced by aArgs.
TZolvParserCmdType TZolvVT100Parser::Complete(std::uint8_t aCommand,
                                              std::initializer_list<std::int32_t> aArgs) {
  FCommand = aCommand;
  FArgCount = 0;
  for (std::int32_t A : aArgs) PushArgument(A);
  return pctComplete;
}

TZolvParserCmdType TZolvVT100Parser::ProcessChar(char aChar) {
  const auto C = static_cast<unsigned char>(aChar);
  // After a finished command, the next byte starts afresh. After a control byte that interrupted a
  // sequence, the saved state and sequence are restored. So ESC [ 1 BEL 0 m still ends as ESC [ 10
  // m with argument 10.
  if (FState == psGotCommand) {
    FArgCount = 0, FCommand = 0, FState = psIdle;
    FSequence.clear();
  } else if (FState == psGotInterCommand) {
    FArgCount = 0, FCommand = 0, FState = FSavedState;
    FSequence = FSavedSequence;
  }
  // In psSkipping nothing is stored, so an over-long sequence stops growing.
  if (FState != psSkipping) FSequence += aChar;
  // Control bytes are handled ahead of the state switch in every state, psSkipping included.
  if (C < 32) return ControlChar(aChar);

  switch (FState) {
    case psIdle:
      FState = psGotCommand;
      FCommand = 1;
      // Bytes 32 to 126 are text and bytes from 127 up are 8-bit characters. FCommand 1 lets
      // tpGetSequence return the byte.
      return C < 127 ? pctChar : pct8bitChar;
    case psGotEscape: return FVT52 ? EscapeVT52(aChar) : Escape(aChar);
    case psParsingANSI:
      // Parameter and intermediate bytes keep the sequence open. The first final byte ends it
      // whether or not ParseANSI accepts it.
      if (IsFinal(C)) {
        FState = psGotCommand;
        return ParseANSI(aChar);
      }
      break;
    case psParsingHash:
      // Any byte ends a '#' sequence; bytes outside the five listed give pctNone.
      FState = psGotCommand;
      switch (aChar) {
        case '3': return Complete(123, {0});
        case '4': return Complete(123, {1});
        case '5': return Complete(127, {});
        case '6': return Complete(124, {});
        case '8': return Complete(122, {});
        default: return pctNone;
      }
    case psParsingLeftParen:
    case psParsingRightParen:
      if (C >= 48 && C <= 126) {
        const std::int32_t Which = FState == psParsingLeftParen ? 0 : 1;
        FState = psGotCommand;
        // A size of 3 means ESC, the parenthesis and this byte with nothing between them. So ESC (
        // % 0 is consumed but gives pctNone.
        if (FSequence.size() == 3) switch (aChar) {
            case '0': return Complete(129, {Which, 0});
            case '1': return Complete(129, {Which, 1});
            case '2': return Complete(129, {Which, 2});
            case 'A': return Complete(129, {Which, 65});
            case 'B': return Complete(129, {Which, 66});
            default: break;
          }
        FArgCount = 0, FCommand = 0;
        return pctNone;
      }
      break;
    case psParsingCharSet:
      // Designations after '*', '+', '-', '.' or '/' are consumed without a result.
      if (C >= 48 && C <= 126) {
        FState = psGotCommand;
        return pctNone;
      }
      break;
    case psParsingCUP52:
      // Both coordinates are read from the sequence, so an interrupting control keeps them.
      if (FSequence.size() < 4) return pctPending;
      FState = psGotCommand;
      // Both bytes are offset by 31, so a space (32) gives 1 and byte 41 gives 10. The row byte
      // makes the sequence 3 long (pending), and the column byte makes it 4.
      return Complete(2, {std::int32_t(static_cast<unsigned char>(FSequence[2])) - 31, std::int32_t(C) - 31});
    case psSkipping:
      // Skipping ends at the first byte from FSkipFinalFrom to 126: 64 inside a CSI body, 48
      // otherwise.
      if (C >= FSkipFinalFrom && C <= 126) {
        FState = psGotCommand;
        return pctNone;
      }
      return pctPending;
    default: break;
  }
  // The size is checked after the byte is appended, so the sequence is dropped at MaxSequence + 1
  // bytes and the rest is swallowed.
  if (FSequence.size() > MaxSequence) {
    FSkipFinalFrom = FState == psParsingANSI ? 64 : 48;
    FState = psSkipping;
    FSequence.clear();
  }
  return pctPending;
}

TZolvParserCmdType TZolvVT100Parser::ControlChar(char aChar) {
  // The state and the sequence, minus the control byte ProcessChar just appended, are saved so the
  // next ProcessChar can resume them. In psSkipping that byte was never appended, so nothing is
  // removed.
  FSavedState = FState;
  if (!FSequence.empty() && FState != psSkipping) FSequence.pop_back();
  FSavedSequence = FSequence;
  FState = psGotInterCommand;
  auto Single = [&](std::uint8_t aCommand, std::initializer_list<std::int32_t> aArgs) {
    // The control byte alone becomes the visible sequence; the saved copy is untouched.
    FSequence.assign(1, aChar);
    return Complete(aCommand, aArgs);
  };
  switch (aChar) {
    case 5: return Single(114, {});
    case 7: return Single(115, {});
    case 8: return Single(116, {});
    case 9: return Single(34, {1});
    case 10: return Single(117, {});
    case 11: return Single(40, {1});
    case 12: return Single(50, {2});
    case 13: return Single(118, {});
    case 14: return Single(119, {});
    case 15: return Single(120, {});
    case 24:
    case 26:
      // CAN and SUB cancel the sequence they interrupt.
      FState = psGotCommand;
      // The state becomes psGotCommand rather than psGotInterCommand, so the saved sequence is not
      // brought back.
      FSequence.clear();
      FArgCount = 0, FCommand = 0;
      return pctNone;
    case 27:
      // ESC abandons any interrupted sequence and starts a new one.
      FSequence.assign(1, aChar);
      FArgCount = 0, FCommand = 0;
      FState = psGotEscape;
      return pctPending;
    // Other control bytes give nothing, but the state stays psGotInterCommand, so the interrupted
    // sequence resumes on the next byte.
    default: return pctNone;
  }
}

TZolvParserCmdType TZolvVT100Parser::Escape(char aChar) {
  // Introducer bytes open a sub-state. Every other byte ends the escape, and unknown ones give
  // pctNone.
  switch (aChar) {
    case '[': FState = psParsingANSI; return pctPending;
    case '#': FState = psParsingHash; return pctPending;
    case '(': FState = psParsingLeftParen; return pctPending;
    case ')': FState = psParsingRightParen; return pctPending;
    case '*':
    case '+':
    case '-':
    case '.':
    case '/': FState = psParsingCharSet; return pctPending;
    default: break;
  }
  FState = psGotCommand;
  switch (aChar) {
    case '1':
    case '2': return Complete(0, {});
    case '7': return Complete(17, {});
    case '8': return Complete(18, {});
    // These use the same commands as the 'h' and 'l' table rows, with a private-mode argument
    // list.
    case '=': return Complete(13, {ZolvArgPrivate, ZolvArgKeypadMode});
    case '>': return Complete(90, {ZolvArgPrivate, ZolvArgKeypadMode});
    case 'D': return Complete(121, {});
    case 'E': return Complete(76, {});
    case 'H': return Complete(65, {});
    case 'M': return Complete(88, {});
    case 'Z': return Complete(41, {0});
    case 'c': return Complete(89, {});
    default: return pctNone;
  }
}

TZolvParserCmdType TZolvVT100Parser::EscapeVT52(char aChar) {
  // Every byte ends a VT52 escape except 'Y', which waits for two coordinate bytes.
  FState = psGotCommand;
  switch (aChar) {
    // Leaving VT52 is reported in the same shape that ParseANSI tests with 'l' to enter it.
    case '<': FVT52 = false; return Complete(13, {ZolvArgPrivate, 2});
    case '=': return Complete(13, {ZolvArgPrivate, ZolvArgKeypadMode});
    case '>': return Complete(90, {ZolvArgPrivate, ZolvArgKeypadMode});
    case 'A': return Complete(3, {1});
    case 'B': return Complete(4, {1});
    case 'C': return Complete(5, {1});
    case 'D': return Complete(6, {1});
    case 'F': return Complete(119, {});
    case 'G': return Complete(120, {});
    case 'H': return Complete(2, {1, 1});
    case 'I': return Complete(88, {});
    case 'J': return Complete(50, {0});
    case 'K': return Complete(52, {0});
    case 'Y':
      FState = psParsingCUP52;
      // The command is set before the coordinates arrive, so tpGetSequence shows the partial
      // sequence; Complete sets it again.
      FCommand = 2;
      return pctPending;
    case 'Z': return Complete(41, {52});
    default: return pctNone;
  }
}

TZolvParserCmdType TZolvVT100Parser::ParseANSI(char aFinal) {
  // This sequence is matched whole because 'p' has no table row. ReadArguments would stop at the
  // '"', and the table search would find nothing.
  if (FSequence == "\x1b[61\"p") return Complete(89, {});
  if (!ReadArguments()) {
    FArgCount = 0;
    return pctNone;
  }
  for (const TAnsiCommand& A : AnsiCommands) {
    if (A.Final != aFinal) continue;
    // A failed Validate ends the search; later rows with the same final byte are not tried.
    if (A.Checked && !Validate(A.Min, A.Max, A.Default)) break;
    FCommand = A.Command;
    // Only exactly ESC [ ? 2 l turns VT52 mode on.
    if (aFinal == 'l' && FArgCount == 2 && FArgs[0] == ZolvArgPrivate && FArgs[1] == 2) FVT52 = true;
    return pctComplete;
  }
  FArgCount = 0;
  return pctNone;
}

bool TZolvVT100Parser::ReadArguments() {
  FArgCount = 0;
  // Scanning starts after ESC '['. A leading '?' becomes ZolvArgPrivate and counts as an argument,
  // so ESC [ ? 5 n exceeds Max 1 and is rejected.
  std::size_t I = 2;
  if (FSequence.size() > 2 && FSequence[2] == '?') {
    PushArgument(ZolvArgPrivate);
    I = 3;
  }
  // A 64-bit accumulator lets values past the 32-bit maximum be caught before narrowing.
  std::int64_t Number = 0;
  bool HasDigits = false;
  auto Store = [&] {
    // Each ';' and the end of the scan store one value, and empty fields become ZolvArgEmpty. So
    // ESC [ ; 5 H gives Empty, 5, and ESC [ H gives a single Empty.
    PushArgument(HasDigits ? std::int32_t(Number) : ZolvArgEmpty);
    Number = 0, HasDigits = false;
  };
  for (; I < FSequence.size(); ++I) {
    const auto C = static_cast<unsigned char>(FSequence[I]);
    if (IsIntermediate(C) || IsFinal(C)) break;
    if (C == ';') {
      Store();
    } else if (C >= '0' && C <= '9') {
      Number = Number * 10 + (C - '0');
      if (Number > std::numeric_limits<std::int32_t>::max()) return false;
      HasDigits = true;
    } else {
      // Any other byte before the intermediates or final, such as ':', rejects the whole sequence.
      return false;
    }
  }
  Store();
  return true;
}

bool TZolvVT100Parser::Validate(std::int32_t aMin, std::int32_t aMax, std::int32_t aDefault) {
  // Using 'H' (Min = Max = 2, Default 1): ESC [ 5 H is padded to 5, 1; ESC [ ; 5 H becomes 1, 5;
  // ESC [ 1;2;3 H fails.
  if (FArgCount > aMax) return false;
  while (FArgCount < aMin) PushArgument(aDefault);
  for (std::int32_t I = 0; I < FArgCount; ++I)
    if (FArgs[std::size_t(I)] == ZolvArgEmpty) FArgs[std::size_t(I)] = aDefault;
  return true;
}

}  // namespace zolv
