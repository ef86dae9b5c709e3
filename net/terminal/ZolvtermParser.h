#pragma once
// Unit Zolvterm, the escape-sequence parser: host bytes in, printable characters and
// numbered commands with integer arguments out, one byte at a time.
#include <cstdint>
#include <string>
#include <vector>

#include "net/foundation/Rtl.h"

namespace zolv {

enum TZolvParserCmdType { pctNone, pctChar, pct8bitChar, pctPending, pctComplete };

enum TZolvVTParserState {
  psIdle,
  psGotEscape,
  psParsingANSI,
  psParsingHash,
  psParsingLeftParen,
  psParsingRightParen,
  psParsingCharSet,
  psGotCommand,
  psGotInterCommand,
  psParsingCUP52,
  psSkipping,  // an over-long sequence is swallowed up to its final byte
};

// Special argument values.
inline constexpr std::int32_t ZolvArgEmpty = -1;
inline constexpr std::int32_t ZolvArgPrivate = -2;
inline constexpr std::int32_t ZolvArgKeypadMode = 999;

class TZolvTerminalParser : public TObject {
 public:
  explicit TZolvTerminalParser(bool aUseWideChars) : FUseWideChars(aUseWideChars) {}
  virtual std::int32_t tpGetArgument(std::int32_t) const { return 0; }
  virtual std::string tpGetSequence() const { return {}; }
  virtual TZolvParserCmdType ProcessChar(char) { return pctNone; }
  virtual TZolvParserCmdType ProcessWideChar(std::uint16_t) { return pctNone; }
  virtual void Clear() {}
  std::uint8_t GetCommand() const { return FCommand; }

 protected:
  std::uint8_t FCommand = 0;
  bool FUseWideChars;
};

class TZolvVT100Parser : public TZolvTerminalParser {
 public:
  // Longest sequence kept; a longer one is dropped whole, so hostile input stays bounded.
  static constexpr std::size_t MaxSequence = 256;

  explicit TZolvVT100Parser(bool aUseWideChars = false) : TZolvTerminalParser(aUseWideChars) {}

  std::int32_t tpGetArgument(std::int32_t aIndex) const override;
  std::string tpGetSequence() const override;
  TZolvParserCmdType ProcessChar(char aChar) override;
  void Clear() override;

  std::int32_t GetArgCount() const { return FArgCount; }
  // No sequence is open: a printable character now is text (pctChar).
  bool AtText() const { return FState == psIdle || FState == psGotCommand; }
  bool GetVT52() const { return FVT52; }
  TZolvVTParserState GetState() const { return FState; }

 private:
  TZolvParserCmdType Complete(std::uint8_t aCommand, std::initializer_list<std::int32_t> aArgs);
  TZolvParserCmdType ControlChar(char aChar);
  TZolvParserCmdType Escape(char aChar);
  TZolvParserCmdType EscapeVT52(char aChar);
  TZolvParserCmdType ParseANSI(char aFinal);
  bool ReadArguments();
  bool Validate(std::int32_t aMin, std::int32_t aMax, std::int32_t aDefault);
  void PushArgument(std::int32_t aValue);

  std::int32_t FArgCount = 0;
  std::vector<std::int32_t> FArgs = std::vector<std::int32_t>(16);
  bool FVT52 = false;
  std::string FSavedSequence;
  TZolvVTParserState FSavedState = psIdle;
  std::string FSequence;
  TZolvVTParserState FState = psIdle;
  std::uint8_t FSkipFinalFrom = 64;
};

}  // namespace zolv
