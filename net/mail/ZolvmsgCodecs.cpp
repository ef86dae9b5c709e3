// Zolvmsg: the transfer-encoding codecs of the MIME entity: line copy, base64,
// quoted-printable, uuencode and BinHex 4.0 with its CRC-16.
#include <algorithm>
#include <array>
#include <cstring>

#include "net/mail/Zolvmsg.h"
#include "net/mail/ZolvmsgPrivate.h"

namespace zolv {

namespace {

// Standard base64 alphabet: each character's index is the 6-bit value it stands for. The encoders
// use it, and the base64 decoder inverts it through InverseOf.
constexpr std::string_view Base64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Sixty-four characters indexed by 6-bit value, as in the base64 alphabet.
// OctetStreamToHextetStream uses it for BinHex output, and DecodeBinHex uses it through InverseOf.
constexpr std::string_view BinHexAlphabet =
    "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
// Written as the line before the encoded BinHex data. DecodeBinHex only looks for this text up to
// the word BinHex, anywhere in the first line.
constexpr std::string_view BinHexBanner = "(This file must be converted with BinHex 4.0)";
// Escape byte of the BinHex run-length code, used by RunLengthEncode and by the expansion in
// DecodeBinHex.
constexpr std::uint8_t BinHexRunMarker = 0x90;

// -1 for a character outside the alphabet.
std::array<int, 256> InverseOf(std::string_view Alphabet) {
  std::array<int, 256> Inverse;
  Inverse.fill(-1);
  // Each alphabet character maps to its index. For the base64 alphabet, 'A' gives 0 and '/' gives
  // 63. Every other byte stays -1, which the decoders test with a sign check.
  for (std::size_t I = 0; I < Alphabet.size(); ++I) Inverse[static_cast<unsigned char>(Alphabet[I])] = int(I);
  return Inverse;
}

// Reads until Count bytes or the end of the stream.
std::int64_t ReadFull(TStream& S, void* Buffer, std::int64_t Count) {
  std::int64_t Done = 0;
  // Read may return fewer bytes than asked, so it is called again until Count bytes arrive. A
  // result of 0 or below is taken as the end, so the total can be short.
  while (Done < Count) {
    const std::int64_t N = S.Read(static_cast<char*>(Buffer) + Done, Count - Done);
    if (N <= 0) break;
    Done += N;
  }
  return Done;
}

// The next line of a text stream; Terminated says whether a line end followed it.
bool NextLine(TZolvAnsiTextStream& In, std::string& Line, bool& Terminated) {
  // Returns false only at the end of the stream, which ends the caller's loop.
  if (In.AtEndOfStream()) return false;
  std::int64_t Start, End, Len;
  In.atsGetLine(Start, End, Len);
  // End - Start spans the line and its line-end characters, while Len is the text alone. A longer
  // span means a line end followed; the last line of unterminated data gives false.
  Terminated = End - Start > Len;
  Line.resize(std::size_t(Len));
  // The text is read from Start, and the stream is then left at End, so the next call starts on
  // the following line.
  In.Seek(Start, soFromBeginning);
  In.Read(Line.data(), Len);
  In.Seek(End, soFromBeginning);
  return true;
}

// CRC-16 of the data followed by two zero bytes. BinHex encoding and decoding both use this form,
// so a CRC stored after the data can be compared directly.
std::uint16_t Crc16Of(const std::uint8_t* Data, std::size_t Count) {
  std::uint16_t Crc = 0;
  for (std::size_t I = 0; I < Count; ++I) UpdateCrc16(Data[I], Crc);
  UpdateCrc16(0, Crc);  // the augmented form: two zero bytes close the message
  UpdateCrc16(0, Crc);
  return Crc;
}

void PutBigEndian(std::string& Out, std::uint32_t Value, int Bytes) {
  // Most significant byte first: Value 0x0102 with Bytes 2 appends 0x01 then 0x02.
  for (int I = Bytes - 1; I >= 0; --I) Out += char((Value >> (8 * I)) & 0xFF);
}

std::uint32_t GetBigEndian(const std::string& In, std::size_t At, int Bytes) {
  std::uint32_t V = 0;
  // Reverse of PutBigEndian. The caller must make sure At + Bytes lies within In.
  for (int I = 0; I < Bytes; ++I) V = (V << 8) | static_cast<unsigned char>(In[At + std::size_t(I)]);
  return V;
}

// Always throws, so callers need no return after a failed check.
[[noreturn]] void Fail(const TZolvResString& Text) { throw EZolvBaseException(LoadResString(Text)); }

// The BinHex run-length code: a run of 3 to 255 equal bytes is the byte, the marker and the
// count; the marker byte itself is the marker and 0.
std::string RunLengthEncode(const std::string& In) {
  std::string Out;
  Out.reserve(In.size() + In.size() / 8);
  auto PutByte = [&Out](char B) {
    Out += B;
    if (static_cast<std::uint8_t>(B) == BinHexRunMarker) Out += '\0';
  };
  // Example: "AAAAB" gives 'A', marker, 4, 'B'. A run of two is written as two plain bytes,
  // because a three-byte code would be longer.
  for (std::size_t I = 0; I < In.size();) {
    std::size_t Run = 1;
    while (I + Run < In.size() && Run < 255 && In[I + Run] == In[I]) ++Run;
    // For a run of the marker byte itself, PutByte writes marker, 0 first, and the marker and
    // count follow. DecodeBinHex reads this back as one literal marker plus count-1 copies.
    PutByte(In[I]);
    if (Run == 2) PutByte(In[I]);
    if (Run >= 3) Out += char(BinHexRunMarker), Out += char(Run);
    I += Run;
  }
  return Out;
}

}  // namespace

// ---- CRC -------------------------------------------------------------------------------

void UpdateCrc16(std::uint8_t Byte, std::uint16_t& Crc) {
  // Shifts the byte in, most significant bit first. When a bit leaves the top of the register, the
  // CCITT polynomial 0x1021 is XORed in.
  for (int Bit = 7; Bit >= 0; --Bit) {
    const bool Carry = (Crc & 0x8000) != 0;
    Crc = std::uint16_t((Crc << 1) | ((Byte >> Bit) & 1));
    if (Carry) Crc ^= 0x1021;
  }
}

// Checksum of bytes [From, To) of Stream, computed with Crc16Of. The result comes back with its
// two bytes swapped: 0x1234 is returned as 0x3412.
std::uint16_t StreamCrc16(TStream& Stream, std::int64_t From, std::int64_t To) {
  const std::int64_t Size = Stream.GetSize();
  // Fails on a negative start, a reversed range or an end past the stream. From == To is allowed
  // and gives the CRC of no data.
  if (From < 0 || To < From || To > Size) Fail(SBadOffset);
  std::string Data(std::size_t(To - From), '\0');
  Stream.Seek(From, soFromBeginning);
  ReadFull(Stream, Data.data(), To - From);
  const std::uint16_t Crc = Crc16Of(reinterpret_cast<const std::uint8_t*>(Data.data()), Data.size());
  // The stream is left positioned after the bytes that were read.
  return std::uint16_t((Crc >> 8) | (Crc << 8));
}

// __builtin_bswap32 is a GCC/Clang builtin.
std::uint32_t SwapLong(std::uint32_t Value) { return __builtin_bswap32(Value); }

// ---- Encoders --------------------------------------------------------------------------

void TZolvMimeEntity::Encode8Bit(TStream& Source) {
  TZolvAnsiTextStream In(&Source);
  // The total for progress comes from seeking to the end; the stream is rewound before copying.
  const std::int64_t Total = In.Seek(0, soFromEnd);
  In.Seek(0, soFromBeginning);
  bool Abort = false;
  while (!In.AtEndOfStream() && !Abort) {
    FBody->WriteLine(In.ReadLine());
    // A handler that sets Abort stops the copy after the current line.
    DoOnCodingProgress(In.GetPosition(), Total, Abort);
  }
}

// The bytes of a body block by block: straight from memory when the body is a memory
// stream, else read into a buffer of its own.
class TBodyBlocks {
 public:
  // When the body is a memory stream, Next serves views into its data and never reads. In that
  // case FDone is the offset, and the stream position is not used.
  explicit TBodyBlocks(TStream& Data) : FData(Data), FMemory(dynamic_cast<TMemoryStream*>(&Data)) {
    Data.Seek(0, soFromBeginning);
  }
  // The next block; empty at the end.
  std::string_view Next() {
    if (FMemory) {
      const std::string& All = FMemory->Data();
      // At most 64 KiB per block. Once all data is served, N is 0 and the view is empty.
      const std::size_t N = std::min(Size, All.size() - std::size_t(FDone));
      const std::string_view Block(All.data() + FDone, N);
      FDone += std::int64_t(N);
      return Block;
    }
    // The returned view points into FBuffer, so the next call overwrites it. Callers must finish
    // with a block before asking for the next one.
    FBuffer.resize(Size);
    // A negative read counts as 0, so a read error ends the blocks just as the end of the stream
    // does.
    const std::int64_t N = std::max<std::int64_t>(FData.Read(FBuffer.data(), std::int64_t(Size)), 0);
    FDone += N;
    return {FBuffer.data(), std::size_t(N)};
  }
  std::int64_t Done() const { return FDone; }

 private:
  static constexpr std::size_t Size = 1 << 16;
  TStream& FData;
  TMemoryStream* FMemory;
  std::string FBuffer;
  std::int64_t FDone = 0;
};

// Output collected in a block and written in large pieces: one call per block, not per
// line or character.
class TBlockWriter {
 public:
  // Callers append to Out() directly, call FlushIfFull after each unit of work and Flush at the
  // end. The destructor does not flush, so text left in the buffer is not written.
  explicit TBlockWriter(TStream& Target) : FTarget(Target) { FOut.reserve(Size + 256); }
  ~TBlockWriter() = default;
  std::string& Out() { return FOut; }
  void FlushIfFull() {
    if (FOut.size() >= Size) Flush();
  }
  void Flush() {
    if (!FOut.empty()) FTarget.WriteBuffer(FOut.data(), std::int64_t(FOut.size()));
    FOut.clear();
  }

 private:
  static constexpr std::size_t Size = 1 << 16;
  TStream& FTarget;
  std::string FOut;
};

// Writes Source as 6-bit characters of Alphabet in lines of about 76 characters with CR LF. Whole
// 3-byte groups are done in chunks and the last 1 or 2 bytes afterward. Delimiter, when not '\0',
// opens and closes the text (':' for BinHex). Pad, when not '\0', fills out the last group ('='
// for base64).
void TZolvMimeEntity::OctetStreamToHextetStream(TStream& Source, TZolvAnsiTextStream& Out, char Delimiter,
                                                char Pad, std::string_view Alphabet) {
  const std::int64_t Size = Source.GetSize();
  // Whole is the largest multiple of 3 in the size; Size 10 gives Whole 9 and a 1-byte tail.
  const std::int64_t Whole = Size / 3 * 3;
  Source.Seek(0, soFromBeginning);
  TBlockWriter Writer(Out);
  std::string& Text = Writer.Out();
  std::size_t LineLen = 0;
  // The opening delimiter counts toward the first line, which therefore holds 77 characters.
  if (Delimiter) Text += Delimiter, LineLen = 1;
  // The chunk is a multiple of 3, so only the final read can leave a partial group.
  constexpr std::int64_t Chunk = 57 * 256;
  std::string Buffer(std::size_t(Chunk), '\0');
  const char* A = Alphabet.data();
  std::int64_t Offset = 0;
  bool Abort = false;
  while (Offset < Whole && !Abort) {
    // A short read is rounded down to whole groups. Fewer than 3 bytes means the source gave out,
    // and the loop stops.
    const std::int64_t Have = ReadFull(Source, Buffer.data(), std::min(Chunk, Whole - Offset)) / 3 * 3;
    if (Have < 3) break;
    const auto* In = reinterpret_cast<const std::uint8_t*>(Buffer.data());
    // Room for the chunk's characters and line ends, filled through a pointer.
    const std::size_t Base = Text.size();
    // Upper bound: 4 characters per 3 bytes plus 2 for each line break. A break comes at most
    // every 19 groups (57 bytes), and 2 spare breaks cover a line already begun. For Have 17100
    // that is 22800 + 604.
    Text.resize(Base + std::size_t(Have) / 3 * 4 + (std::size_t(Have) / 57 + 2) * 2);
    char* P = Text.data() + Base;
    for (std::int64_t At = 0; At < Have; At += 3) {
      const std::uint32_t Group =
          (std::uint32_t(In[At]) << 16) | (std::uint32_t(In[At + 1]) << 8) | In[At + 2];
      P[0] = A[Group >> 18], P[1] = A[(Group >> 12) & 63], P[2] = A[(Group >> 6) & 63], P[3] = A[Group & 63];
      P += 4;
      if ((LineLen += 4) >= 76) {  // a line is ended once it holds 76 characters or more
        P[0] = '\r', P[1] = '\n';
        P += 2;
        LineLen = 0;
      }
    }
    // Cuts the reserved room back to what was actually written.
    Text.resize(std::size_t(P - Text.data()));
    Offset += Have;
    Writer.FlushIfFull();
    // Progress counts only the bytes of whole groups, against Whole.
    DoOnCodingProgress(Offset, Whole, Abort);
  }
  // On abort, the text so far is written without the tail, the closing delimiter or a final line
  // end.
  if (Abort) {
    Writer.Flush();
    return;
  }
  std::uint8_t Tail[2] = {0, 0};
  // Example: a 1-byte tail 0x4D gives the characters "TQ" and, with Pad '=', "TQ==". A 2-byte tail
  // gives three characters and one pad.
  const std::int64_t TailLen = ReadFull(Source, Tail, Size - Whole);
  if (TailLen > 0) {
    const std::uint32_t Group = (std::uint32_t(Tail[0]) << 16) | (std::uint32_t(Tail[1]) << 8);
    Text += A[(Group >> 18) & 63];
    Text += A[(Group >> 12) & 63];
    if (TailLen == 2) Text += A[(Group >> 6) & 63];
    if (Pad) Text.append(std::size_t(3 - TailLen), Pad);
    // Counted as a full group even without padding; it only decides whether a final line end is
    // needed.
    LineLen += 4;
  }
  if (Delimiter) Text += Delimiter, ++LineLen;
  // A line end is added unless the text stopped right after a break. An empty source with no
  // delimiter gives no output.
  if (LineLen > 0) Text += "\r\n";
  Writer.Flush();
}

void TZolvMimeEntity::EncodeBase64(TStream& Source) {
  // Base64 uses no delimiter and '=' padding.
  OctetStreamToHextetStream(Source, *FBody, '\0', '=', Base64Alphabet);
}

// RFC 2045 quoted-printable, broken after blanks where it can be. A CR LF pair of the
// source is a hard line end; a lone CR or LF is encoded, so any bytes come back exactly.
// Every soft break ends in "=", and no line passes 76 characters.
void TZolvMimeEntity::EncodeQuoted(TStream& Source) {
  constexpr std::size_t MaxText = 75;  // a soft break's "=" makes 76
  // 0: printable, kept; 1: blank; 2: CR; 3: encoded.
  static const std::array<std::uint8_t, 256> Kind = [] {
    std::array<std::uint8_t, 256> K{};
    for (int B = 0; B < 256; ++B) K[B] = (B >= 33 && B <= 126 && B != '=') ? 0 : 3;
    K[' '] = K['\t'] = 1;
    K['\r'] = 2;
    return K;
  }();
  Source.Seek(0, soFromBeginning);
  const std::int64_t Total = Source.GetSize();
  TBlockWriter Writer(*FBody);
  std::string& Out = Writer.Out();
  std::string Line, Word;
  Line.reserve(160);
  Word.reserve(160);
  // Line is the output line being built, and Word is text not yet placed. Breaks fall only between
  // words, so an encoded token is never split.
  auto SoftBreak = [&] {
    Out += Line;
    Out += "=\r\n";
    Line.clear();
  };
  auto FlushWord = [&] {
    // Word moves onto Line only if both fit in 75 characters; otherwise Line is closed first with
    // a soft break.
    if (!Line.empty() && Line.size() + Word.size() > MaxText) SoftBreak();
    Line += Word;
    Word.clear();
  };
  auto AddToken = [&](const char* Token, std::size_t N) {
    // Word never grows past 75 characters, so the whole of a 3-character =XX always lands on one
    // line.
    if (Word.size() + N > MaxText) FlushWord();
    Word.append(Token, N);
  };
  auto AddEncoded = [&](std::uint8_t B) {
    const char Token[3] = {'=', ZolvHexDigits[B >> 4], ZolvHexDigits[B & 15]};
    AddToken(Token, 3);
  };
  auto HardBreak = [&] {
    FlushWord();
    if (!Line.empty() && (Line.back() == ' ' || Line.back() == '\t')) {
      // A blank before a line end would be taken for transport padding: encode it.
      const auto Blank = std::uint8_t(Line.back());
      const char Token[3] = {'=', ZolvHexDigits[Blank >> 4], ZolvHexDigits[Blank & 15]};
      Line.pop_back();
      // Example: a 74-character line ending in a blank becomes 73 + 3 = 76, which is allowed with
      // no "=". At 75 characters it would reach 77, so "=20" moves to a new line.
      if (Line.size() + 3 > MaxText + 1) SoftBreak();
      Line.append(Token, 3);
    }
    Out += Line;
    Out += "\r\n";
    Line.clear();
  };
  std::string Buffer(1 << 16, '\0');
  bool PendingCR = false, Abort = false;
  std::int64_t Done = 0;
  // The source is read in 64 KiB buffers and handled in 4096-byte slices, so progress and flushing
  // happen at a steady pace.
  for (std::int64_t N; !Abort && (N = Source.Read(Buffer.data(), std::int64_t(Buffer.size()))) > 0;) {
    const char* Data = Buffer.data();
    for (std::int64_t Slice = 0; Slice < N && !Abort; Slice += 4096) {
      const std::int64_t SliceEnd = std::min<std::int64_t>(N, Slice + 4096);
      for (std::int64_t I = Slice; I < SliceEnd; ++I) {
        const auto B = static_cast<std::uint8_t>(Data[I]);
        // PendingCR carries across slices and buffers. CR followed by LF is a hard line end; a CR
        // followed by anything else is encoded as =0D before the current byte is handled.
        if (PendingCR) {
          PendingCR = false;
          if (B == '\n') {
            HardBreak();
            continue;
          }
          AddEncoded('\r');
        }
        switch (Kind[B]) {
          case 0: {  // a run of printable bytes, in pieces that fit the word
            std::int64_t End = I + 1;
            while (End < SliceEnd && Kind[static_cast<std::uint8_t>(Data[End])] == 0) ++End;
            for (std::int64_t At = I; At < End;) {
              if (Word.size() >= MaxText) FlushWord();
              const std::int64_t Take = std::min<std::int64_t>(End - At, std::int64_t(MaxText - Word.size()));
              Word.append(Data + At, std::size_t(Take));
              At += Take;
            }
            I = End - 1;
            break;
          }
          case 1:
            AddToken(Data + I, 1);
            // A blank closes its word, so a soft break can follow it, with the blank kept at the
            // end of the earlier line.
            FlushWord();
            break;
          case 2: PendingCR = true; break;
          default: AddEncoded(B); break;
        }
      }
      Done += SliceEnd - Slice;
      Writer.FlushIfFull();
      // Only full slices report progress here; the last partial slice is covered by the final
      // call.
      if (SliceEnd - Slice == 4096) DoOnCodingProgress(Done, Total, Abort);
    }
  }
  if (Abort) {
    Writer.Flush();
    return;
  }
  // A CR at the very end has no LF after it, so it is a lone CR and is encoded.
  if (PendingCR) AddEncoded('\r');
  FlushWord();
  // Data that does not end in a line end ends in a soft break, so none is added.
  if (!Line.empty()) SoftBreak();
  Writer.Flush();
  DoOnCodingProgress(Total, Total, Abort);
}

void TZolvMimeEntity::EncodeUUEncode(TStream& Source, std::string_view Name) {
  // Values 1 to 63 become characters 33 to 95, and 0 becomes '`' instead of a space.
  auto Char = [](unsigned V) { return V == 0 ? '`' : char(32 + V); };
  FBody->WriteLine("begin 600 " + std::string(Name));
  Source.Seek(0, soFromBeginning);
  const std::int64_t Total = Source.GetSize();
  std::uint8_t Block[45];
  bool Abort = false;
  for (;;) {
    const std::int64_t N = ReadFull(Source, Block, 45);
    if (N <= 0) break;
    // The first character carries the byte count; a full line of 45 bytes starts with 'M'.
    std::string Line(1, Char(unsigned(N)));
    for (std::int64_t I = 0; I < N; I += 3) {
      const std::uint32_t G = (std::uint32_t(Block[I]) << 16) |
                              (I + 1 < N ? std::uint32_t(Block[I + 1]) << 8 : 0) |
                              (I + 2 < N ? Block[I + 2] : 0);
      // A partial last group of 1 or 2 bytes gives 2 or 3 characters, with no fill.
      const int Chars = N - I >= 3 ? 4 : int(N - I) + 1;
      for (int K = 0; K < Chars; ++K) Line += Char((G >> (18 - 6 * K)) & 63);
    }
    FBody->WriteLine(Line);
    DoOnCodingProgress(Source.GetPosition(), Total, Abort);
    // A short block is the last one. When the size is a multiple of 45, the next read returns 0
    // and the loop ends there.
    if (N < 45 || Abort) break;
  }
  // An empty line of count '`' comes before "end".
  FBody->WriteLine("`");
  FBody->WriteLine("end");
}

// Builds the BinHex header, the data and their CRCs in memory, run-length codes the result, then
// writes the banner and the ':'-delimited 6-bit text.
void TZolvMimeEntity::EncodeBinHex(TStream& Source, std::string_view Name) {
  const std::size_t Slash = Name.find_last_of("/\\");
  std::string StoredName;
  // Only the part after the last '/' or '\' is kept, at most 63 characters, with ASCII letters
  // made upper case: "docs/report.txt" becomes "REPORT.TXT".
  for (char C : Name.substr(Slash == std::string_view::npos ? 0 : Slash + 1).substr(0, 63))
    StoredName += (C >= 'a' && C <= 'z') ? char(C - 'a' + 'A') : C;
  const std::int64_t Size = Source.GetSize();
  std::string M;
  // A length byte, so the name must stay below 256 characters; the 63-character cut ensures that.
  M += char(StoredName.size());
  M += StoredName;
  M += '\0';
  M += "IBM?IBM?";
  // Fields after the 8 characters, each big-endian: 2 zero bytes, the 4-byte data length and a
  // 4-byte resource length of 0. DecodeBinHex reads them at these offsets.
  PutBigEndian(M, 0, 2);
  PutBigEndian(M, std::uint32_t(Size), 4);
  PutBigEndian(M, 0, 4);
  auto AppendCrc = [&M](std::size_t From) {
    PutBigEndian(M, Crc16Of(reinterpret_cast<const std::uint8_t*>(M.data()) + From, M.size() - From), 2);
  };
  // The header CRC covers every byte written so far.
  AppendCrc(0);
  const std::size_t DataStart = M.size();
  M.resize(DataStart + std::size_t(Size));
  Source.Seek(0, soFromBeginning);
  ReadFull(Source, M.data() + DataStart, Size);
  // The data CRC covers only the data bytes.
  AppendCrc(DataStart);
  PutBigEndian(M, 0, 2);  // the empty resource fork's CRC
  bool Abort = false;
  // Progress is reported once, as complete, before any output is written. Aborting here leaves the
  // body without even the banner.
  DoOnCodingProgress(std::int64_t(M.size()), std::int64_t(M.size()), Abort);
  if (Abort) return;
  TMemoryStream R(RunLengthEncode(M));
  FBody->WriteLine(BinHexBanner);
  OctetStreamToHextetStream(R, *FBody, ':', '\0', BinHexAlphabet);
}

// ---- Decoders --------------------------------------------------------------------------

void TZolvMimeEntity::Decode8Bit(TStream& Target) {
  // Every line, the last one included, is written back with CR LF, in writes of at least 64 KiB
  // except the last.
  const std::int64_t Total = BodySize();
  FBody->Seek(0, soFromBeginning);
  std::string Out;
  bool Abort = false;
  while (!FBody->AtEndOfStream() && !Abort) {
    Out += FBody->ReadLine();
    Out += "\r\n";
    if (Out.size() >= 65536) {
      Target.WriteBuffer(Out.data(), std::int64_t(Out.size()));
      Out.clear();
    }
    DoOnCodingProgress(FBody->GetPosition(), Total, Abort);
  }
  Target.WriteBuffer(Out.data(), std::int64_t(Out.size()));
}

// Characters outside the alphabet, such as line ends, are skipped. The first '=' ends decoding,
// and a group left open at the end is still decoded.
void TZolvMimeEntity::DecodeBase64(TStream& Target) {
  static const std::array<int, 256> Inverse = InverseOf(Base64Alphabet);
  const std::int64_t Total = BodySize();
  // Flushing the text stream makes FBodyData hold all the body text before its raw bytes are read.
  FBody->Flush();
  TBodyBlocks Blocks(*FBodyData);
  TBlockWriter Writer(Target);
  std::string& Out = Writer.Out();
  std::uint32_t Group = 0;
  int InGroup = 0;
  bool Abort = false, Ended = false;
  for (std::string_view Block; !Ended && !Abort && !(Block = Blocks.Next()).empty();) {
    const auto N = std::int64_t(Block.size());
    // Room for all the block can give, filled through a pointer and cut to what it gave.
    const std::size_t Base = Out.size();
    // Every four data characters give three bytes. The 6 spare bytes cover a group begun in the
    // previous block and bytes given by padding.
    Out.resize(Base + std::size_t(N) / 4 * 3 + 6);
    char* P = Out.data() + Base;
    const auto* In = reinterpret_cast<const unsigned char*>(Block.data());
    for (std::int64_t I = 0; I < N; ++I) {
      if (InGroup == 0) {
        // Whole groups of four data characters, the common case, in one step each.
        while (I + 4 <= N) {
          const int A = Inverse[In[I]], B = Inverse[In[I + 1]], C = Inverse[In[I + 2]],
                    D = Inverse[In[I + 3]];
          // -1 has the sign bit set, so any character outside the alphabet makes the OR negative,
          // and that group falls to the one-character path.
          if ((A | B | C | D) < 0) break;
          const std::uint32_t G =
              (std::uint32_t(A) << 18) | (std::uint32_t(B) << 12) | (std::uint32_t(C) << 6) | D;
          P[0] = char(G >> 16), P[1] = char(G >> 8), P[2] = char(G);
          P += 3;
          I += 4;
        }
        // Leaves the loop when the fast path consumed the whole block; otherwise In[I] is handled
        // one character at a time.
        if (I >= N) break;
      }
      const unsigned char C = In[I];
      const int V = Inverse[C];
      if (V >= 0) {
        Group = (Group << 6) | std::uint32_t(V);
        if (++InGroup == 4) {
          P[0] = char(Group >> 16), P[1] = char(Group >> 8), P[2] = char(Group);
          P += 3;
          Group = 0;
          InGroup = 0;
        }
      } else if (C == '=') {
        // Padding closes the group: two characters give one byte, three give two.
        Group <<= 6 * (4 - InGroup);
        // Example: "TQ==" stops with InGroup 2 and Group 19 << 6 | 16. Shifted by 12 bits, its top
        // byte gives 0x4D.
        for (int K = 0; K < InGroup - 1; ++K) *P++ = char((Group >> (16 - 8 * K)) & 0xFF);
        InGroup = 0;
        Ended = true;
        break;
      }
    }
    Out.resize(std::size_t(P - Out.data()));
    Writer.FlushIfFull();
    DoOnCodingProgress(Blocks.Done(), Total, Abort);
  }
  // Data without padding, such as a final "TQ", still gives 0x4D. A single leftover character
  // gives no byte.
  if (!Ended && !Abort && InGroup >= 2) {
    Group <<= 6 * (4 - InGroup);
    for (int K = 0; K < InGroup - 1; ++K) Out += char((Group >> (16 - 8 * K)) & 0xFF);
  }
  Writer.Flush();
  DoOnCodingProgress(Total, Total, Abort);
}

void TZolvMimeEntity::DecodeQuoted(TStream& Target) {
  const std::int64_t Total = BodySize();
  FBody->Flush();
  TBodyBlocks Blocks(*FBodyData);
  TBlockWriter Writer(Target);
  std::string& Out = Writer.Out();
  bool Abort = false;
  static const std::array<int, 256> Hex = [] {
    std::array<int, 256> H;
    H.fill(-1);
    // Entries below zero mark characters that are not hex digits.
    for (int C = 0; C < 256; ++C) H[C] = ZolvHexValue(char(C));
    return H;
  }();
  // One line (without its LF, and without a CR before the LF); Terminated: a LF ended it.
  // Decoded text is never longer than its line, so it is written straight into room made
  // for it.
  auto DecodeLine = [&](std::string_view Line, bool Terminated) {
    if (!Line.empty() && Line.back() == '\r' && Terminated) Line.remove_suffix(1);
    if (Line.size() > 999) {
      Writer.Flush();  // what was decoded before the failure stays in the target
      Fail(SInvalidLineLength);
    }
    const std::size_t Base = Out.size();
    // The decoded line is never longer than the input, plus 2 bytes for the CR LF.
    Out.resize(Base + Line.size() + 2);
    char* const Start = Out.data() + Base;
    char* P = Start;
    char* Kept = Start;  // the end of the last output that is no literal blank
    // For a line of only blanks this is npos, so no '=' can match it.
    const std::size_t LastText = Line.find_last_not_of(" \t");
    const char* In = Line.data();
    bool Soft = false;
    for (std::size_t I = 0, N = Line.size(); I < N; ++I) {
      const auto C = static_cast<unsigned char>(In[I]);
      if (C == '=') {
        if (I == LastText) {
          Soft = true;  // "=" ending the line (blanks after it are transport padding)
          break;
        }
        // An escape needs two characters after the '='. In "A=Z1", the '=' is kept and "Z1"
        // follows as text.
        const int Hi = I + 2 < N ? Hex[static_cast<unsigned char>(In[I + 1])] : -1;
        const int Lo = I + 2 < N ? Hex[static_cast<unsigned char>(In[I + 2])] : -1;
        if (Hi < 0 || Lo < 0) {  // not an escape: kept as written
          *P++ = '=';
        } else {
          *P++ = char(Hi * 16 + Lo);
          I += 2;
        }
        // Set after escapes, so a decoded "=20" survives the trimming of trailing blanks below.
        Kept = P;
      } else if (C >= ' ' || C == '\t') {  // other control characters are dropped
        *P++ = char(C);
      }
    }
    if (!Soft) {
      // Trailing blanks of the line are transport padding; an encoded one is text.
      while (P > Kept && (P[-1] == ' ' || P[-1] == '\t')) --P;
    }
    // A soft line joins the next one, and an unterminated last line gets no CR LF.
    if (!Soft && Terminated) *P++ = '\r', *P++ = '\n';
    Out.resize(Base + std::size_t(P - Start));
  };
  std::string Partial;
  for (std::string_view Data; !Abort && !(Data = Blocks.Next()).empty();) {
    // Each complete line in the block is decoded. Partial holds the start of a line carried over
    // from the previous block.
    for (std::size_t Lf; (Lf = Data.find('\n')) != std::string_view::npos; Data.remove_prefix(Lf + 1)) {
      if (Partial.empty()) {
        DecodeLine(Data.substr(0, Lf), true);
      } else {
        Partial.append(Data.data(), Lf);
        DecodeLine(Partial, true);
        Partial.clear();
      }
    }
    // A carried line longer than 1000 bytes fails before growing further; the limit allows one
    // byte more for a CR.
    if (Partial.size() + Data.size() > 1000) {
      Writer.Flush();
      Fail(SInvalidLineLength);
    }
    Partial.append(Data);
    Writer.FlushIfFull();
    DoOnCodingProgress(Blocks.Done(), Total, Abort);
  }
  // The last line when the data does not end in LF.
  if (!Abort && !Partial.empty()) DecodeLine(Partial, false);
  Writer.Flush();
}

void TZolvMimeEntity::DecodeUUEncode(TStream& Target) {
  const std::int64_t Total = BodySize();
  FBody->Seek(0, soFromBeginning);
  std::string Line;
  bool Terminated, Abort = false, Started = false;
  // Empty lines and "begin " lines before the data are skipped, and a '`' line ends decoding.
  while (!Abort && NextLine(*FBody, Line, Terminated)) {
    if (Line.empty()) continue;
    if (!Started && detail::StartsTextI(Line, "begin ")) continue;
    Started = true;
    if (Line[0] == '`') break;
    // The count comes from the first character, masked to 0..63.
    const unsigned Count = unsigned(Line[0] - 32) & 63;
    // Characters needed for Count bytes: 45 needs 60, and 1 needs 2. Counts above 47 need 64 or
    // more and fail.
    const std::size_t Need = (Count * 4 + 2) / 3;
    if (Line.size() - 1 < Need || Need >= 64) Fail(SUUEncodeCountErr);
    std::string Bytes;
    for (std::size_t I = 1; I < 1 + Need; I += 4) {
      std::uint32_t G = 0;
      const std::size_t Chars = std::min<std::size_t>(4, 1 + Need - I);
      // Positions past the line's needed characters count as zero bits.
      for (std::size_t K = 0; K < 4; ++K) G = (G << 6) | (K < Chars ? (unsigned(Line[I + K] - 32) & 63) : 0);
      // Chars - 1 bytes: 4 characters give 3, 3 give 2, 2 give 1.
      for (std::size_t K = 0; K + 1 < Chars; ++K) Bytes += char((G >> (16 - 8 * K)) & 0xFF);
    }
    Target.WriteBuffer(Bytes.data(), std::int64_t(Bytes.size()));
    DoOnCodingProgress(FBody->GetPosition(), Total, Abort);
  }
}

void TZolvMimeEntity::DecodeBinHex(TStream& Target) {
  static const std::array<int, 256> Inverse = InverseOf(BinHexAlphabet);
  FBody->Seek(0, soFromBeginning);
  // Only the first line is checked for the banner.
  if (FBody->ReadLine().find("(This file must be converted with BinHex") == std::string::npos)
    Fail(SBinHexBadFormat);
  char C = '\0';
  // Skips line ends after the banner. C keeps the last character read, so an empty rest of the
  // stream fails the colon check.
  while (FBody->ReadChar(C) && (C == '\r' || C == '\n')) {
  }
  if (C != ':') Fail(SBinHexColonExpected);
  std::string Packed;
  std::uint32_t Group = 0;
  int InGroup = 0;
  bool Closed = false;
  while (FBody->ReadChar(C)) {
    if (C == '\r' || C == '\n') continue;
    if (C == ':') {
      Closed = true;
      break;
    }
    const int V = Inverse[static_cast<unsigned char>(C)];
    // Line ends are skipped, but any other character outside the alphabet fails.
    if (V < 0) Fail(SBinHexBadChar);
    Group = (Group << 6) | std::uint32_t(V);
    if (++InGroup == 4) {
      for (int Shift = 16; Shift >= 0; Shift -= 8) Packed += char((Group >> Shift) & 0xFF);
      Group = 0;
      InGroup = 0;
    }
  }
  // One leftover character cannot make a byte.
  if (Closed && InGroup == 1) Fail(SBinHexOddChar);
  if (InGroup > 1) {
    Group <<= 6 * (4 - InGroup);
    for (int I = 0; I < InGroup - 1; ++I) Packed += char((Group >> (16 - 8 * I)) & 0xFF);
  }
  bool Abort = false;
  // Progress is reported before the missing-colon check, so an abort here returns without failing.
  DoOnCodingProgress(FBody->GetPosition(), BodySize(), Abort);
  if (Abort) return;
  if (!Closed) Fail(SBinHexColonExpected);

  std::string M;
  for (std::size_t I = 0; I < Packed.size(); ++I) {
    const auto B = static_cast<std::uint8_t>(Packed[I]);
    // A marker as the last byte is kept literally.
    if (B != BinHexRunMarker || I + 1 == Packed.size()) {
      M += char(B);
      continue;
    }
    const auto N = static_cast<std::uint8_t>(Packed[++I]);
    // Marker, 0 gives one literal marker. Marker, N gives N-1 more copies of the last output byte:
    // 'A', marker, 4 gives "AAAA". A count with no earlier byte is dropped.
    if (N == 0)
      M += char(BinHexRunMarker);
    else if (!M.empty())
      M.append(std::size_t(N > 0 ? N - 1 : 0), M.back());
  }

  auto Need = [&M](std::size_t Bytes) {
    if (M.size() < Bytes) Fail(SBinHexBadFormat);
  };
  Need(1);
  const std::size_t NameLen = static_cast<std::uint8_t>(M[0]);
  // Fields in encoder order: length byte, name, zero byte, 8 characters, 2 bytes, 4-byte data
  // length, 4-byte resource length.
  const std::size_t HeaderEnd = 1 + NameLen + 1 + 4 + 4 + 2 + 4 + 4;
  // The header must be followed by its 2-byte CRC.
  Need(HeaderEnd + 2);
  auto CrcAt = [&M](std::size_t From, std::size_t To) {
    return Crc16Of(reinterpret_cast<const std::uint8_t*>(M.data()) + From, To - From);
  };
  if (CrcAt(0, HeaderEnd) != GetBigEndian(M, HeaderEnd, 2)) Fail(SBinHexBadCrc);
  const std::uint32_t DataLen = GetBigEndian(M, HeaderEnd - 8, 4);
  const std::uint32_t ResLen = GetBigEndian(M, HeaderEnd - 4, 4);
  const std::size_t DataStart = HeaderEnd + 2;
  // The data must fit, with 2 bytes left for its CRC. The second test runs only after the first,
  // so the subtraction cannot go below zero.
  if (DataLen > M.size() - DataStart || M.size() - DataStart - DataLen < 2) Fail(SBinHexBadDataLength);
  if (ResLen > 0) Fail(SBinHexResourceFork);
  if (CrcAt(DataStart, DataStart + DataLen) != GetBigEndian(M, DataStart + DataLen, 2)) Fail(SBinHexBadCrc);
  // Only the data fork is written; the resource fork's CRC is not checked.
  Target.WriteBuffer(M.data() + DataStart, DataLen);
}

// Base64 of Text on a single line with '=' padding: "M" gives "TQ==".
std::string ZolvBase64EncodeString(std::string_view Text) {
  std::string Out;
  Out.reserve((Text.size() + 2) / 3 * 4);
  for (std::size_t I = 0; I < Text.size(); I += 3) {
    const std::size_t N = std::min<std::size_t>(3, Text.size() - I);
    std::uint32_t G = 0;
    for (std::size_t K = 0; K < 3; ++K) G = (G << 8) | (K < N ? static_cast<unsigned char>(Text[I + K]) : 0u);
    // N input bytes give N + 1 characters, and '=' fills the group to four.
    for (std::size_t K = 0; K < 4; ++K) Out += K <= N ? Base64Alphabet[(G >> (18 - 6 * K)) & 63] : '=';
  }
  return Out;
}

}  // namespace zolv
