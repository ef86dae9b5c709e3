// The transfer-encoding codecs against their RFCs, round trips over random data (fixed
// seeds), the codec failures and the progress event.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "tests/net/mail/MailTestSupport.h"

namespace zolv {
namespace {

using test::DecodeWith;
using test::EncodeWith;
using test::MessageOf;

// Splits on CR LF only. A final piece without a line end is kept, and text ending in CR LF gives
// no empty last element, so "a\r\nb" and "a\r\nb\r\n" both give {a, b}.
TZolvStrings Lines(const std::string& Text) {
  TZolvStrings Out;
  std::size_t Start = 0;
  for (std::size_t P; (P = Text.find("\r\n", Start)) != std::string::npos; Start = P + 2)
    Out.push_back(Text.substr(Start, P - Start));
  if (Start < Text.size()) Out.push_back(Text.substr(Start));
  return Out;
}

TEST(Base64, Rfc4648VectorsBothWays) {
  const std::pair<const char*, const char*> Vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [Plain, Coded] : Vectors) {
    // Nonempty output ends in CR LF, while empty input must encode to nothing, not to a bare line
    // end.
    const std::string Body = *Coded ? std::string(Coded) + "\r\n" : "";
    EXPECT_EQ(EncodeWith(emBase64, Plain), Body) << Plain;
    EXPECT_EQ(DecodeWith(emBase64, Body), Plain) << Coded;
    EXPECT_EQ(ZolvBase64EncodeString(Plain), Coded);
  }
}

TEST(Base64, LinesOf76AndDecodingSkipsNoise) {
  // 57 input bytes fill one 76-character line (57 / 3 * 4 = 76). So 115 bytes give two full lines,
  // and the one byte left over encodes as "eA==" with padding.
  const std::string Out = EncodeWith(emBase64, std::string(57 * 2 + 1, 'x'));
  const TZolvStrings L = Lines(Out);
  ASSERT_EQ(L.size(), 3u);
  EXPECT_EQ(L[0].size(), 76u);
  EXPECT_EQ(L[1].size(), 76u);
  EXPECT_EQ(L[2], "eA==");
  // Blanks, line ends and characters outside the alphabet are all skipped when decoding.
  EXPECT_EQ(DecodeWith(emBase64, "YW Jj"), "abc");
  EXPECT_EQ(DecodeWith(emBase64, "YW\r\nJj\r\n"), "abc");
  EXPECT_EQ(DecodeWith(emBase64, "Y*W!J-j"), "abc");
  EXPECT_EQ(DecodeWith(emBase64, "YQ==YWJj"), "a");  // padding ends the data
}

TEST(QuotedPrintable, Rfc2045Rules) {
  struct Case {
    std::string Plain, Coded;
  };
  const Case Cases[] = {
      {"a=b\r\n", "a=3Db\r\n"},
      {"\xE9\r\n", "=E9\r\n"},
      {"tab\there\r\n", "tab\there\r\n"},
      {"x \r\n", "x=20\r\n"},  // a blank before a line end is encoded, not left bare
      {"x\t\r\n", "x=09\r\n"},
      {"no end", "no end=\r\n"},  // data without a final line end: a soft break, nothing added
      {"lone\nLF\rCR", "lone=0ALF=0DCR=\r\n"},
      {"\r\n\r\nx\r\n", "\r\n\r\nx\r\n"},
  };
  // Each case is checked both ways, so Coded must be the encoder's exact output, not just some
  // form that decodes to Plain.
  for (const Case& C : Cases) {
    EXPECT_EQ(EncodeWith(emQuoted, C.Plain), C.Coded) << C.Plain;
    EXPECT_EQ(DecodeWith(emQuoted, C.Coded), C.Plain) << C.Coded;
  }
}

TEST(QuotedPrintable, DecodesSoftBreaksLowerHexAndDropsTrailingBlanks) {
  const std::pair<const char*, const char*> Cases[] = {
      {"soft=\r\nbreak\r\n", "softbreak\r\n"},
      {"soft=  \r\nbreak", "softbreak"},
      {"=41=42=c4=0d=0a\r\n", "AB\xC4\r\n\r\n"},
      {"x  \t\r\ny\r\n", "x\r\ny\r\n"},
      {"=ZZ\r\n", "=ZZ\r\n"},
  };
  // These cases go one way only: the encoder writes no lower-case hex, no blanks after a soft
  // break and no trailing blanks, and an invalid escape such as "=ZZ" passes through unchanged.
  for (const auto& [Coded, Plain] : Cases) EXPECT_EQ(DecodeWith(emQuoted, Coded), Plain) << Coded;
  // A 1000-character line with no line end is longer than the decoder accepts.
  EXPECT_EQ(MessageOf<EZolvBaseException>([] { DecodeWith(emQuoted, std::string(1000, 'a')); }),
            "Invalid line length for encoded text");
}

TEST(QuotedPrintable, LongLinesBreakSoftlyWithinSeventySixCharacters) {
  const std::string Letters(200, 'a');
  EXPECT_EQ(Lines(EncodeWith(emQuoted, Letters + "\r\n")),
            (TZolvStrings{std::string(75, 'a') + "=", std::string(75, 'a') + "=", std::string(50, 'a')}));

  std::mt19937 Gen(7);
  std::string Words;
  // Each word is 1 to 12 copies of one letter, followed by a blank and, in about one case of nine,
  // a line end. This puts blanks right before hard line ends and at the places where soft breaks
  // fall.
  for (int I = 0; I < 400; ++I)
    Words += std::string(1 + Gen() % 12, char('a' + Gen() % 26)) + (Gen() % 9 ? " " : " \r\n");
  const TZolvStrings Out = Lines(EncodeWith(emQuoted, Words));
  for (const std::string& L : Out) {
    EXPECT_LE(L.size(), 76u) << L;
    // No encoded line may end in a bare blank or tab.
    EXPECT_TRUE(L.empty() || (L.back() != ' ' && L.back() != '\t')) << L;
  }
  EXPECT_EQ(DecodeWith(emQuoted, EncodeWith(emQuoted, Words)), Words);
}

TEST(UUEncode, FramesAndLengthCharacters) {
  // Empty data still gets the full frame: the begin line, the zero-length line "`" and "end".
  EXPECT_EQ(EncodeWith(emUUEncode, "", "f.bin"), "begin 600 f.bin\r\n`\r\nend\r\n");
  // 45 bytes make one full line: the length character 'M' (32 + 45), then 60 encoded characters,
  // 61 in all, followed by the "`" line and "end".
  const TZolvStrings L = Lines(EncodeWith(emUUEncode, std::string(45, 'z'), "f.bin"));
  ASSERT_EQ(L.size(), 4u);
  EXPECT_EQ(L[1].front(), 'M');
  EXPECT_EQ(L[1].size(), 61u);
  EXPECT_EQ(L[2], "`");
  EXPECT_EQ(L[3], "end");
  // Three bytes give the length character '#' (32 + 3) followed by four encoded characters.
  EXPECT_EQ(EncodeWith(emUUEncode, "Cat", "c"), "begin 600 c\r\n#0V%T\r\n`\r\nend\r\n");
  // 'M' announces 45 bytes, but the line carries far fewer characters, so the decoder refuses it.
  EXPECT_EQ(
      MessageOf<EZolvBaseException>([] { DecodeWith(emUUEncode, "begin 600 x\r\nM abc\r\n`\r\nend\r\n"); }),
      "Count <> Len or Count > 63");
}

TEST(BinHex, FrameCrcAndFailures) {
  TMemoryStream Check(std::string("123456789"));
  EXPECT_EQ(StreamCrc16(Check, 0, 9), 0xC331);  // the CCITT/XMODEM check value, bytes swapped
  // The range 0 to 10 runs past the 9-byte stream, so the CRC routine refuses it.
  EXPECT_EQ(MessageOf<EZolvBaseException>([&] { StreamCrc16(Check, 0, 10); }), "Invalid stream offset");
  EXPECT_EQ(SwapLong(0x11223344u), 0x44332211u);

  const std::string Out = EncodeWith(emBinHex, "hello", "dir/note.txt");
  const TZolvStrings L = Lines(Out);
  ASSERT_GE(L.size(), 2u);
  EXPECT_EQ(L[0], "(This file must be converted with BinHex 4.0)");
  EXPECT_EQ(L[1].front(), ':');
  EXPECT_EQ(L.back().back(), ':');

  // The data changed after encoding: the first character in which the text of another
  // data of the same length differs is taken over, the stored CRCs are not.
  const std::string Other = EncodeWith(emBinHex, "hellp", "dir/note.txt");
  ASSERT_EQ(Other.size(), Out.size());
  std::string Altered = Out;
  // Out and Other have the same size, as asserted above, so mismatch cannot run past the end of
  // Other.
  const std::size_t At =
      std::size_t(std::mismatch(Out.begin(), Out.end(), Other.begin()).first - Out.begin());
  Altered[At] = Other[At];
  const std::pair<std::string, const char*> Bad[] = {
      {Altered, "Bad header CRC"},
      {"no banner\r\n:abc:\r\n", "Invalid BinHex format"},
      {L[0] + "\r\nabc:\r\n", "\":\" expected"},
      {L[0] + "\r\n:abcd", "\":\" expected"},
      {L[0] + "\r\n:ab~d:\r\n", "Invalid BinHex character"},
      {L[0] + "\r\n:abcda:\r\n", "One odd character"},
  };
  // Each malformed text must fail with its own message: missing banner, missing opening or closing
  // colon, a character outside the alphabet, and one leftover character.
  for (const auto& Case : Bad)
    EXPECT_EQ(MessageOf<EZolvBaseException>([&] { DecodeWith(emBinHex, Case.first); }), Case.second)
        << Case.first;
}

TEST(BinHex, RunLengthShortensRunsAndKeepsTheMarkerByte) {
  // The 3000-byte run must shrink the output below 200 characters. Bytes equal to the run marker,
  // both in a run and alone, must come back unchanged.
  const std::string Runs = std::string(3000, 'a') + std::string(5, '\x90') + "\x90z" + std::string(2, 'b');
  const std::string Out = EncodeWith(emBinHex, Runs, "r");
  EXPECT_LT(Out.size(), 200u);
  EXPECT_EQ(DecodeWith(emBinHex, Out), Runs);
}

TEST(Codecs, RoundTripRandomData) {
  std::mt19937 Gen(20240501);
  for (TZolvMimeEncodingMethod Method : {emBase64, emQuoted, emUUEncode, emBinHex, emBinary}) {
    // The sizes sit around 3 (a base64 group), 45 (a uuencode line) and 57 (a base64 line) to test
    // partial groups and lines. 70000 is larger than the 65536-byte buffer in BodyText.
    for (std::size_t Size : {0u, 1u, 2u, 3u, 44u, 45u, 46u, 57u, 58u, 1000u, 70000u}) {
      const std::string Data = test::RandomBytes(Gen, Size);
      EXPECT_EQ(DecodeWith(Method, EncodeWith(Method, Data)), Data)
          << "method " << int(Method) << ", " << Size << " bytes";
    }
  }
}

TEST(Codecs, LineCopyMakesCrLfText) {
  // Line-copy encodings turn a lone LF into CR LF and end the text with CR LF.
  EXPECT_EQ(EncodeWith(em8Bit, "a\nb\r\nc"), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(DecodeWith(em7Bit, "a\r\nb\n"), "a\r\nb\r\n");
}

TEST(Codecs, ProgressFiresOncePerTenPercentAndAbortStops) {
  TZolvMimeEntity E;
  E.ContentTransferEncoding = emQuoted;
  std::vector<int> Seen;
  E.OnCodingProgress = [&](TObject* Sender, std::uint8_t Progress, bool& Abort) {
    EXPECT_EQ(Sender, &E);
    Seen.push_back(Progress);
    // Setting Abort at 50 percent or more stops the encoding.
    Abort = Progress >= 50;
  };
  TMemoryStream Source(std::string(400000, 'q'));
  E.EncodeBodyStream(Source, "q");
  ASSERT_FALSE(Seen.empty());
  // The last report falls in the 50s, and each report is in a higher tenth than the one before, so
  // no tenth is reported twice.
  EXPECT_EQ(Seen.back() / 10, 5);
  for (std::size_t I = 1; I < Seen.size(); ++I) EXPECT_GT(Seen[I] / 10, Seen[I - 1] / 10);
  // A 'q' encodes as itself plus soft breaks, so the full output would exceed 400000 characters;
  // less than that shows the encoding stopped early.
  EXPECT_LT(test::BodyText(E).size(), 400000u);

  // A part reports through the root of its tree.
  Seen.clear();
  // The part has no handler of its own, so Seen filling up shows its progress reached E's handler.
  TZolvMimeEntity* Part = E.NewMimePart();
  Part->ContentTransferEncoding = emBase64;
  TMemoryStream Small(std::string(100000, 's'));
  Part->EncodeBodyStream(Small, "s");
  EXPECT_FALSE(Seen.empty());
}

}  // namespace
}  // namespace zolv
