// Zolvstrms: the buffered stream and the text stream with its line index.
#include <algorithm>
#include <cstring>

#include "net/foundation/Zolvstrms.h"

namespace zolv {

// ---- TZolvBufferedStream ---------------------------------------------------------------

TZolvBufferedStream::TZolvBufferedStream() : FPage(new char[PageSize]()) {
  TZolvBufferedStream::bsInitForNewStream();
}

TZolvBufferedStream::TZolvBufferedStream(TStream* Stream) : TZolvBufferedStream() {
  if (!Stream) throw EZolvBaseException(LoadResString(SNoStreamErr));
  FStream = Stream;
  TZolvBufferedStream::bsInitForNewStream();
}

TZolvBufferedStream::~TZolvBufferedStream() {
  try {
    Flush();
  } catch (const Exception&) {
    // Nowhere to report it from here; Flush before destruction to see it.
  }
}

void TZolvBufferedStream::bsInitForNewStream() {
  FStreamSize = FStream ? FStream->GetSize() : 0;
  FBufferedBytes = 0;
  FPageStart = 0;
  FPagePos = 0;
  FDirty = false;
}

void TZolvBufferedStream::bsSetStream(TStream* Stream) {
  if (Stream == FStream) return;
  Flush();
  FStream = Stream;
  bsInitForNewStream();
}

void TZolvBufferedStream::bsReadFromStream() {
  if (FStream->Seek(FPageStart, soFromBeginning) != FPageStart)
    throw EZolvBaseException(LoadResString(SNoSeekForRead));
  FBufferedBytes = std::max<std::int64_t>(FStream->Read(FPage.get(), PageSize), 0);
  std::memset(FPage.get() + FBufferedBytes, 0, std::size_t(PageSize - FBufferedBytes));
}

void TZolvBufferedStream::bsWriteToStream() {
  if (FStream->Seek(FPageStart, soFromBeginning) != FPageStart)
    throw EZolvBaseException(LoadResString(SNoSeekForWrite));
  if (FStream->Write(FPage.get(), FBufferedBytes) != FBufferedBytes)
    throw EZolvBaseException(LoadResString(SCannotWriteToStream));
  FDirty = false;
}

void TZolvBufferedStream::Flush() {
  if (FDirty && FStream) bsWriteToStream();
}

void TZolvBufferedStream::FreeStream() {
  Flush();
  delete FStream;
  FStream = nullptr;
  bsInitForNewStream();
}

bool TZolvBufferedStream::bsLoadForRead() {
  if (bsPosition() >= FStreamSize) return false;
  if (FBufferedBytes == 0) {
    bsReadFromStream();
  } else if (FPagePos >= FBufferedBytes) {  // the page is used up: on to the next
    Flush();
    FPageStart += PageSize;
    FPagePos = 0;
    bsReadFromStream();
  }
  // An underlying stream shorter than it said it was ends the data here.
  return FPagePos < FBufferedBytes;
}

bool TZolvBufferedStream::ReadChar(char& Ch) {
  if (!FStream || !bsLoadForRead()) return false;
  Ch = FPage[std::size_t(FPagePos++)];
  return true;
}

std::int64_t TZolvBufferedStream::Read(void* Buffer, std::int64_t Count) {
  if (!FStream) return 0;
  const std::int64_t Want = std::min(Count, FStreamSize - bsPosition());
  std::int64_t Done = 0;
  while (Done < Want && bsLoadForRead()) {
    const std::int64_t N = std::min(Want - Done, FBufferedBytes - FPagePos);
    std::memcpy(static_cast<char*>(Buffer) + Done, FPage.get() + FPagePos, std::size_t(N));
    FPagePos += N;
    Done += N;
  }
  return Done;
}

std::int64_t TZolvBufferedStream::Write(const void* Buffer, std::int64_t Count) {
  if (!FStream) return 0;
  if (Count < 1) return Count;
  std::int64_t Done = 0;
  while (Done < Count) {
    // A partial write keeps the rest of a page that holds data.
    if (FBufferedBytes == 0 && FPageStart < FStreamSize) bsReadFromStream();
    const std::int64_t N = std::min(Count - Done, PageSize - FPagePos);
    std::memcpy(FPage.get() + FPagePos, static_cast<const char*>(Buffer) + Done, std::size_t(N));
    FDirty = true;
    FPagePos += N;
    Done += N;
    FBufferedBytes = std::max(FBufferedBytes, FPagePos);
    FStreamSize = std::max(FStreamSize, bsPosition());
    if (FPagePos == PageSize) {
      bsWriteToStream();
      FPageStart += PageSize;
      FPagePos = 0;
      FBufferedBytes = 0;
      if (FPageStart < FStreamSize) bsReadFromStream();
    }
  }
  return Count;
}

std::int64_t TZolvBufferedStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  if (!FStream) return 0;
  if (Offset == 0 && Origin == soFromCurrent) return bsPosition();
  std::int64_t Target;
  switch (Origin) {
    case soFromBeginning: Target = Offset; break;
    case soFromCurrent: Target = detail::SaturatingAdd(bsPosition(), Offset); break;
    case soFromEnd: Target = detail::SaturatingAdd(FStreamSize, Offset); break;
    default: throw EZolvBaseException(LoadResString(SBadSeekOrigin));
  }
  Target = std::clamp<std::int64_t>(Target, 0, FStreamSize);
  const std::int64_t Page = Target - Target % PageSize;
  if (Page != FPageStart) {
    Flush();
    FPageStart = Page;
    FBufferedBytes = 0;
  }
  FPagePos = Target - Page;
  return Target;
}

// ---- TZolvAnsiTextStream ---------------------------------------------------------------

TZolvAnsiTextStream::TZolvAnsiTextStream(TStream* Stream) : TZolvBufferedStream(Stream) {
  atsResetLineIndex();
}

void TZolvAnsiTextStream::bsInitForNewStream() {
  TZolvBufferedStream::bsInitForNewStream();
  atsResetLineIndex();
}

void TZolvAnsiTextStream::atsResetLineIndex() {
  FLineIndex[0] = 0;
  FLineIndex[1] = 0;
  FLineIndexInterval = 1;
  FLineIndexPos = 0;
  FLineCount = -1;
  FCurLine = 0;
  FCurLineOffset = 0;
}

void TZolvAnsiTextStream::atsSetLineTerm(TZolvLineTerminator Value) {
  if (bsPosition() != 0 || Value == FLineTerm) return;
  FLineTerm = Value;
  atsResetLineIndex();
}

void TZolvAnsiTextStream::atsSetLineEndCh(char Value) {
  if (bsPosition() != 0) return;
  FLineEndCh = Value;
  atsResetLineIndex();
}

void TZolvAnsiTextStream::atsSetLineLen(std::int32_t Value) {
  if (Value < 1 || Value > 1024) throw EZolvBaseException(LoadResString(SBadLineLength));
  if (bsPosition() != 0 || Value == FLineLen) return;
  FLineLen = Value;
  atsResetLineIndex();
}

void TZolvAnsiTextStream::atsGetLine(std::int64_t& StartPos, std::int64_t& EndPos, std::int64_t& Len) {
  StartPos = bsPosition();
  if (FLineTerm == ltNone) {
    EndPos = Seek(StartPos + FLineLen, soFromBeginning);
    Len = EndPos - StartPos;
    return;
  }
  char Term;
  switch (FLineTerm) {
    case ltCR: Term = '\r'; break;
    case ltLF:
    case ltCRLF: Term = '\n'; break;
    case ltOther: Term = FLineEndCh; break;
    default: throw EZolvBaseException(LoadResString(SBadLineTerminator));
  }
  Flush();
  int Previous = -1;  // the byte before the terminator; none at the start of the line
  // Each page is searched whole for the terminator, not a byte at a time.
  while (FStream && bsLoadForRead()) {
    const char* From = FPage.get() + FPagePos;
    const std::int64_t Avail = std::min(FBufferedBytes, FStreamSize - FPageStart) - FPagePos;
    const auto* Hit = static_cast<const char*>(std::memchr(From, Term, std::size_t(Avail)));
    if (!Hit) {
      Previous = static_cast<unsigned char>(From[Avail - 1]);
      FPagePos += Avail;
      continue;
    }
    if (Hit > From) Previous = static_cast<unsigned char>(Hit[-1]);
    FPagePos += Hit - From + 1;
    EndPos = bsPosition();
    Len = EndPos - StartPos - 1 - (FLineTerm == ltCRLF && Previous == '\r' ? 1 : 0);
    return;
  }
  EndPos = bsPosition();
  Len = EndPos - StartPos;
}

std::string TZolvAnsiTextStream::ReadLine() {
  if (!FStream) return {};
  std::string Line(std::size_t(FLineTerm == ltNone ? FLineLen : 0), ' ');
  std::int64_t Start, End, Len;
  atsGetLine(Start, End, Len);
  if (std::int64_t(Line.size()) < Len) Line.resize(std::size_t(Len));
  Seek(Start, soFromBeginning);
  Read(Line.data(), Len);
  Seek(End, soFromBeginning);
  return Line;
}

std::int64_t TZolvAnsiTextStream::ReadLineArray(char* Buffer, std::int64_t MaxLen) {
  if (!FStream || !Buffer || MaxLen <= 0) return 0;
  std::int64_t Start, End, Len;
  atsGetLine(Start, End, Len);
  const std::int64_t Stored = std::min(FLineTerm == ltNone ? std::int64_t(FLineLen) : Len, MaxLen);
  const std::int64_t Data = std::min(Len, Stored);
  Seek(Start, soFromBeginning);
  Read(Buffer, Data);
  std::memset(Buffer + Data, ' ', std::size_t(Stored - Data));
  Seek(End, soFromBeginning);
  return Stored;
}

char* TZolvAnsiTextStream::ReadLineZ(char* Buffer, std::int64_t MaxLen) {
  if (!Buffer) return Buffer;
  Buffer[ReadLineArray(Buffer, MaxLen)] = '\0';
  return Buffer;
}

void TZolvAnsiTextStream::WriteLine(std::string_view S) { WriteLineArray(S.data(), std::int64_t(S.size())); }

void TZolvAnsiTextStream::WriteLineZ(const char* P) {
  WriteLineArray(P, P ? std::int64_t(std::strlen(P)) : 0);
}

void TZolvAnsiTextStream::WriteLineArray(const char* Buffer, std::int64_t Len) {
  if (!FStream) return;
  if (!Buffer) Len = 0;
  if (FLineTerm == ltNone) {
    std::string Record(std::size_t(FLineLen), ' ');
    if (Len > 0) std::memcpy(Record.data(), Buffer, std::size_t(std::min<std::int64_t>(Len, FLineLen)));
    Write(Record.data(), FLineLen);
    return;
  }
  std::string_view Terminator;
  switch (FLineTerm) {
    case ltCR: Terminator = "\r"; break;
    case ltLF: Terminator = "\n"; break;
    case ltCRLF: Terminator = "\r\n"; break;
    case ltOther: Terminator = std::string_view(&FLineEndCh, 1); break;
    default: throw EZolvBaseException(LoadResString(SBadLineTerminator));
  }
  Write(Buffer, Len);
  Write(Terminator.data(), std::int64_t(Terminator.size()));
}

std::int64_t TZolvAnsiTextStream::Write(const void* Buffer, std::int64_t Count) {
  const std::int64_t Written = TZolvBufferedStream::Write(Buffer, Count);
  if (Written > 0) atsResetLineIndex();
  return Written;
}

// Scans on from the last indexed pair, appending a pair every interval lines, until a pair
// whose slot Slot (0 its line number, 1 its offset) reaches Key is appended or the end of
// the stream is reached (the line count is then known). A full index is first halved and
// its interval doubled.
void TZolvAnsiTextStream::atsExtendIndex(std::int64_t Key, int Slot) {
  std::int64_t Line = FLineIndex[std::size_t(FLineIndexPos)];
  Seek(FLineIndex[std::size_t(FLineIndexPos + 1)], soFromBeginning);
  std::int64_t InInterval = 0;
  for (;;) {
    if (AtEndOfStream()) {  // no line starts at the very end
      FLineCount = Line;
      return;
    }
    std::int64_t Start, End, Len;
    atsGetLine(Start, End, Len);
    ++Line;
    if (End >= FStreamSize) {
      FLineCount = Line;
      return;
    }
    if (++InInterval < FLineIndexInterval) continue;
    InInterval = 0;
    if (FLineIndexPos + 2 >= kIndexSlots) {
      for (std::size_t M = 0; M < kIndexSlots / 4; ++M) {
        FLineIndex[2 * M] = FLineIndex[4 * M];
        FLineIndex[2 * M + 1] = FLineIndex[4 * M + 1];
      }
      FLineIndexPos = kIndexSlots / 2 - 2;
      FLineIndexInterval *= 2;
    }
    FLineIndexPos += 2;
    FLineIndex[std::size_t(FLineIndexPos)] = Line;
    FLineIndex[std::size_t(FLineIndexPos + 1)] = End;
    if ((Slot == 0 ? Line : End) >= Key) return;
  }
}

std::int64_t TZolvAnsiTextStream::atsSetCurrent(std::int64_t Line) {
  FCurLine = Line;
  FCurLineOffset = bsPosition();
  return Line;
}

// The part SeekLine (Slot 0: Key is a line number) and SeekNearestLine (Slot 1: Key is an
// offset) share: the answers known at once, the index extended up to Key, and a binary
// search of the pairs. True when that settles it, with Line the answer; otherwise the
// stream stands at the last pair below Key and Line is that pair's line.
bool TZolvAnsiTextStream::atsSeekIndexed(std::int64_t Key, int Slot, std::int64_t& Line) {
  if (Key == (Slot == 0 ? FCurLine : FCurLineOffset)) {
    Seek(FCurLineOffset, soFromBeginning);
    Line = FCurLine;
    return true;
  }
  if (Key <= 0) {
    Seek(0, soFromBeginning);
    Line = atsSetCurrent(0);
    return true;
  }
  if (FLineCount >= 0 && (Slot == 0 ? Key > FLineCount : Key >= FStreamSize)) {
    Seek(0, soFromEnd);
    Line = atsSetCurrent(FLineCount);
    return true;
  }
  if (FLineIndex[std::size_t(FLineIndexPos + Slot)] < Key) atsExtendIndex(Key, Slot);

  std::int64_t Lo = 0, Hi = FLineIndexPos;  // the pairs' even slots
  bool Exact = false;
  while (Lo <= Hi && !Exact) {
    const std::int64_t Mid = ((Lo + Hi) / 2) & ~std::int64_t(1);
    const std::int64_t Value = FLineIndex[std::size_t(Mid + Slot)];
    if (Value == Key)
      Exact = true, Hi = Mid;
    else if (Value < Key)
      Lo = Mid + 2;
    else
      Hi = Mid - 2;
  }
  Line = FLineIndex[std::size_t(Hi)];
  Seek(FLineIndex[std::size_t(Hi + 1)], soFromBeginning);
  if (Exact) atsSetCurrent(Line);
  return Exact;
}

std::int64_t TZolvAnsiTextStream::SeekLine(std::int64_t LineNum) {
  if (!FStream) return 0;
  std::int64_t Line;
  if (atsSeekIndexed(LineNum, 0, Line)) return Line;
  // On from the last pair below the line, a line at a time.
  while (Line < LineNum && (FLineCount < 0 || Line < FLineCount) && !AtEndOfStream()) {
    std::int64_t Start, End, Len;
    atsGetLine(Start, End, Len);
    ++Line;
  }
  return atsSetCurrent(Line);
}

std::int64_t TZolvAnsiTextStream::SeekNearestLine(std::int64_t Offset) {
  if (!FStream) return 0;
  std::int64_t Line;
  if (atsSeekIndexed(Offset, 1, Line)) return Line;
  // On from the last pair below the offset: the line that holds it, or the one after a
  // line that ends exactly there.
  while ((FLineCount < 0 || Line < FLineCount) && !AtEndOfStream()) {
    std::int64_t Start, End, Len;
    atsGetLine(Start, End, Len);
    if (End > Offset) {
      Seek(Start, soFromBeginning);
      break;
    }
    ++Line;
    if (End == Offset) break;
  }
  return atsSetCurrent(Line);
}

}  // namespace zolv
