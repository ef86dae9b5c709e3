// The escape-sequence parser as a table: byte sequences in, actions out.
#include "net/terminal/ZolvtermParser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace zolv;
using namespace std::literals;

namespace {

// The parser's answers to a byte string, pending bytes left out: "c:x" a printable character,
// "8:c4" an 8-bit one, "-" nothing to do, "50[2]" a command with its arguments.
std::string Trace(TZolvVT100Parser& P, std::string_view aInput) {
  std::string Out;
  for (char C : aInput) {
    std::string Event;
    switch (P.ProcessChar(C)) {
      // Bytes in the middle of a sequence add nothing, so a whole sequence shows as a single event
      // at its last byte.
      case pctPending: continue;
      case pctNone: Event = "-"; break;
      case pctChar: Event = std::string("c:") + C; break;
      case pct8bitChar: {
        char Hex[8];
        std::snprintf(Hex, sizeof Hex, "8:%02x", unsigned(static_cast<unsigned char>(C)));
        Event = Hex;
        break;
      }
      case pctComplete:
        // A finished command shows its number and every argument, so ESC [ 2 J reads "50[2]".
        Event = std::to_string(P.GetCommand()) + "[";
        for (int I = 0; I < P.GetArgCount(); ++I)
          Event += (I ? "," : "") + std::to_string(P.tpGetArgument(I));
        Event += "]";
        break;
    }
    // Events are joined by single spaces.
    Out += (Out.empty() ? "" : " ") + Event;
  }
  return Out;
}

struct Case {
  std::string_view Input;
  const char* Expected;
};

// Each case on a fresh parser.
template <std::size_t N>
void ExpectTraces(const Case (&aCases)[N]) {
  for (const Case& C : aCases) {
    // A fresh parser for each case keeps modes and half-read sequences from one case out of the
    // next.
    TZolvVT100Parser P;
    EXPECT_EQ(Trace(P, C.Input), C.Expected) << testing::PrintToString(std::string(C.Input));
  }
}

}  // namespace

TEST(TerminalParser, AnsiSequences) {
  // A missing argument takes a default per command, while a written zero is kept: ESC[;5H gives
  // 2[1,5], but ESC[0;0f gives 2[0,0] and ESC[0B stays 4[0]. Private modes put -2 before the
  // number (ESC[?1h is 13[-2,1]), and r, n and x with no argument give -1. Too many numbers, a
  // colon, an unknown final, an oversized number, ESC[>c or ESC[62"p give "-".
  const Case Cases[] = {
      {"\x1b[2J", "50[2]"},
      {"\x1b[;5H", "2[1,5]"},
      {"\x1b[H", "2[1,1]"},
      {"\x1b[0;0f", "2[0,0]"},
      {"\x1b[1;2;3A", "-"},
      {"\x1b[A\x1b[0B\x1b[7C\x1b[D", "3[1] 4[0] 5[7] 6[1]"},
      {"\x1b[m", "16[0]"},
      {"\x1b[1;;4;5;7;31;42m", "16[1,0,4,5,7,31,42]"},
      {"\x1b[1;2:3m", "-"},
      {"\x1b[?1h\x1b[?6l\x1b[4h\x1b[20l", "13[-2,1] 90[-2,6] 13[4] 90[20]"},
      {"\x1b[3r\x1b[r\x1b[2;9r", "113[3] 113[-1] 113[2,9]"},
      {"\x1b[5n\x1b[n\x1b[x\x1b[1x", "19[5] 19[-1] 126[-1] 126[1]"},
      {"\x1b[c\x1b[>c\x1b[0c", "41[0] - 41[0]"},
      {"\x1b[2@\x1b[L\x1b[3M\x1b[P\x1b[4X", "66[2] 67[1] 45[3] 43[1] 49[4]"},
      {"\x1b[K\x1b[1K\x1b[J\x1b[3g", "52[0] 52[1] 50[0] 106[3]"},
      {"\x1b[1;3q\x1b[s\x1b[u\x1b[2y", "125[1,3] 17[-1] 18[-1] 128[2]"},
      {"\x1b[61\"p", "89[]"},
      {"\x1b[62\"p\x1b[z\x1b[99999999999A", "- - -"},
      {"\x1b[1$m", "16[1]"},
  };
  ExpectTraces(Cases);
}

TEST(TerminalParser, EscapeSequencesAndCharacters) {
  // Designations report the G-set and then the set: letters as their codes (B is 66, A is 65) and
  // the digits 0, 1 and 2 as numbers. An unknown set, spaces as intermediates, G2/G3 designations,
  // ESC # 9 and ESC Q give nothing. ESC = and ESC > arrive as modes 13 and 90 with -2 and 999.
  const Case Cases[] = {
      {"ab\xc4\x7f", "c:a c:b 8:c4 8:7f"},
      {"\x1b(B\x1b)0\x1b(A\x1b)1\x1b(2", "129[0,66] 129[1,0] 129[0,65] 129[1,1] 129[0,2]"},
      {"\x1b(X\x1b( B\x1b*0\x1b+ A", "- - - -"},
      {"\x1b#3\x1b#4\x1b#5\x1b#6\x1b#8\x1b#9", "123[0] 123[1] 127[] 124[] 122[] -"},
      {"\x1b"
       "7\x1b"
       "8\x1b=\x1b>",
       "17[] 18[] 13[-2,999] 90[-2,999]"},
      {"\x1b"
       "D\x1b"
       "E\x1bH\x1bM\x1b"
       "c\x1bZ\x1b"
       "1\x1bQ",
       "121[] 76[] 65[] 88[] 89[] 41[0] 0[] -"},
  };
  ExpectTraces(Cases);
}

TEST(TerminalParser, ControlCharactersInterruptAndResume) {
  // Each C0 control maps to its own command (HT and VT carry 1, and FF is 50[2] like ESC[2J); NUL
  // and SOH give nothing, and DEL passes as an 8-bit character. Inside a sequence a control runs
  // at once and reading resumes, so ESC[1 CR 2J gives the CR and then 50[12]. CAN and SUB abandon
  // the sequence, and a new ESC starts over.
  const Case Cases[] = {
      {"\x05\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f",
       "114[] 115[] 116[] 34[1] 117[] 40[1] 50[2] 118[] 119[] 120[]"},
      {"\x00\x01\x7f"sv, "- - 8:7f"},
      {"\x1b[1\r2J", "118[] 50[12]"},
      {"\x1b[1\x00"
       "2J"sv,
       "- 50[12]"},
      {"\x1b(\n0", "117[] 129[0,0]"},
      {"\x1b[2\x18J", "- c:J"},    // CAN cancels the sequence
      {"\x1b[2\x1aJ", "- c:J"},    // and so does SUB
      {"\x1b[12\x1b[3A", "3[3]"},  // ESC starts over
      {"x\ry", "c:x 118[] c:y"},
  };
  ExpectTraces(Cases);
}

TEST(TerminalParser, SequenceText) {
  TZolvVT100Parser P;
  // After a control cuts into a sequence, the sequence text holds only that control. Once the
  // sequence finishes it holds the whole sequence without the control, and after a refused one it
  // is empty.
  Trace(P, "\x1b[1\r");
  EXPECT_EQ(P.tpGetSequence(), "\r");
  Trace(P, "2J");
  EXPECT_EQ(P.tpGetSequence(), "\x1b[12J");
  Trace(P, "\x1b[z");
  EXPECT_EQ(P.tpGetSequence(), "");
  // Argument indexes outside the list read as 0.
  EXPECT_EQ(P.tpGetArgument(5), 0);
  EXPECT_EQ(P.tpGetArgument(-1), 0);
}

TEST(TerminalParser, Vt52Mode) {
  TZolvVT100Parser P;
  // Resetting private mode 2 puts the parser into VT52 mode.
  EXPECT_EQ(Trace(P, "\x1b[?2l"), "90[-2,2]");
  EXPECT_TRUE(P.GetVT52());
  // In VT52 mode ESC Y takes the row and column as bytes less 31: ' ' (32) is 1, '%' (37) is 6,
  // '*' (42) is 11. ESC [, ESC c and ESC E mean nothing here, while ESC = and ESC > still report
  // the keypad modes.
  const Case Cases[] = {
      {"\x1bY  \x1bY%*", "2[1,1] 2[6,11]"},
      {"\x1bY(\r+", "118[] 2[9,12]"},  // a control between the coordinates keeps the first
      {"\x1b"
       "A\x1b"
       "B\x1b"
       "C\x1b"
       "D",
       "3[1] 4[1] 5[1] 6[1]"},
      {"\x1b"
       "F\x1bG\x1bH\x1bI\x1bJ\x1bK\x1bZ",
       "119[] 120[] 2[1,1] 88[] 50[0] 52[0] 41[52]"},
      {"\x1b=\x1b>\x1b[\x1b"
       "c\x1b"
       "E",
       "13[-2,999] 90[-2,999] - - -"},
  };
  // One parser runs every case, so the VT52 mode set above stays on throughout.
  for (const Case& C : Cases)
    EXPECT_EQ(Trace(P, C.Input), C.Expected) << testing::PrintToString(std::string(C.Input));
  P.Clear();
  EXPECT_TRUE(P.GetVT52()) << "Clear keeps the mode";
  // ESC < leaves VT52 mode, reported as private mode 2 being set.
  EXPECT_EQ(Trace(P, "\x1b<"), "13[-2,2]");
  EXPECT_FALSE(P.GetVT52());
  // Back in ANSI mode ESC Y is unknown, and ESC [ A works again.
  EXPECT_EQ(Trace(P, "\x1bY\x1b[A"), "- 3[1]");
}

TEST(TerminalParser, HostileInputStaysBounded) {
  // Every run below ends in a plain character or a control that still acts, so the parser is back
  // to normal after dropping the oversized sequence.
  TZolvVT100Parser P;
  std::string Params = "\x1b[";
  for (int I = 0; I < 100000; ++I) Params += "12;";
  EXPECT_EQ(Trace(P, Params + "mx"), "- c:x") << "an over-long list is dropped whole";
  // The 100000 intermediate spaces are dropped with the sequence; the 0 ends it with nothing, and
  // y prints.
  EXPECT_EQ(Trace(P, "\x1b(" + std::string(100000, ' ') + "0y"), "- c:y");
  EXPECT_EQ(Trace(P, "\x1b[" + std::string(100000, '?') + "\rm"), "118[] -");
  // A 300-digit number yields nothing.
  EXPECT_EQ(Trace(P, "\x1b[" + std::string(300, '1') + "A"), "-");
  // The longest list that fits is read whole.
  std::string Long = "\x1b[";
  for (int I = 0; I < 100; ++I) Long += "1;";
  Long += "0m";
  EXPECT_EQ(Trace(P, Long).substr(0, 8), "16[1,1,1");
  // The 100 "1;" pairs and the final 0 give 101 numbers, all kept, with the last read as 0.
  EXPECT_EQ(P.GetArgCount(), 101);
  EXPECT_EQ(P.tpGetArgument(100), 0);
}
