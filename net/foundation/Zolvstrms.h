#pragma once
// Unit Zolvstrms: the streams the mail code builds and reads messages with.
//   TZolvMemMapStream        a file mapped into memory, for very large message bodies
//   TZolvBufferedStream      16 KiB pages over any other stream
//   TZolvAnsiTextStream      lines under a chosen terminator or fixed-length records, with a
//                            sparse line index for seeking to a line number
//   TZolvDownloadFileStream  a new temporary file "ZV_*" in a given folder
//   TZolvByteStream          a byte reader with 1 KiB read-ahead
// Every failure raises EZolvBaseException with a text of the message table, except where
// a class says otherwise. Positions, sizes and counts are 64-bit.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "net/foundation/Rtl.h"
#include "net/foundation/Zolvutils.h"

namespace zolv {

namespace detail {
// A + B, held at the ends of the 64-bit range instead of overflowing.
inline std::int64_t SaturatingAdd(std::int64_t A, std::int64_t B) {
  std::int64_t R;
  if (__builtin_add_overflow(A, B, &R)) return B > 0 ? INT64_MAX : INT64_MIN;
  return R;
}
}  // namespace detail

// ---- Memory-mapped file ----------------------------------------------------------------

// A stream over a file mapped into memory. The stream's size is the data it holds (what the
// file had, plus what was written); the mapping runs ahead of it, growing by a quarter at a
// time, and the file is cut back to the data when the stream closes it.
class TZolvMemMapStream : public TStream {
 public:
  // Stores the arguments; opens nothing.
  TZolvMemMapStream(std::string FileName, bool ReadOnly, bool DeleteOnFree);
  ~TZolvMemMapStream() override;

  void Open();      // OpenFile, then OpenMap
  void OpenFile();  // opens the file, creating it (mode 0600) when missing
  void OpenMap();   // maps it; a file that was there, or a read-only one, gives both sizes
  void CloseMap();
  void CloseFile();  // closes the map too, and cuts a writable file to the data size

  void SetSize(std::int64_t NewSize) override;
  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;

  std::int64_t DataSize() const { return FDataSize; }
  std::int64_t MapSize() const { return FMapSize; }
  bool IsOpen() const { return FMapped; }
  const std::string& FileName() const { return FFileName; }

 private:
  void Resize(std::int64_t NewSize);
  void MapView();
  void CheckOpen(const char* Method) const;

  std::int64_t FDataSize = 0;
  double FGrowthFactor = 0.25;
  bool FReadOnly;
  std::int64_t FMapSize = 0x10000;
  bool FExistingFile = false;
  int FFile = -1;
  bool FDeleteOnFree;
  std::string FFileName;
  unsigned char* FView = nullptr;
  bool FMapped = false;      // open: the view stands (an empty map has no view)
  bool FSizesKnown = false;  // the data size is known, so closing may cut the file to it
  std::int64_t FPosition = 0;
};

// ---- Buffered stream -------------------------------------------------------------------

// Pages of 16384 bytes over another stream, which it does not own (FreeStream aside). The
// underlying stream is sought only at page changes. Call Flush before destruction to see a
// failed write-back; destruction itself cannot report one.
class TZolvBufferedStream : public TStream {
 public:
  static constexpr std::int64_t PageSize = 16384;

  TZolvBufferedStream();
  explicit TZolvBufferedStream(TStream* Stream);  // a null stream raises SNoStreamErr
  ~TZolvBufferedStream() override;

  virtual void bsInitForNewStream();
  void bsSetStream(TStream* Stream);
  TStream* bsGetStream() const { return FStream; }

  void Flush();
  // Writes back, then deletes the underlying stream (which must have been made with new).
  void FreeStream();
  // The next byte; false at the end of the stream.
  bool ReadChar(char& Ch);

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;

 protected:
  void bsReadFromStream();
  void bsWriteToStream();
  // Makes the byte at the position readable from the page; false at the end of the stream.
  bool bsLoadForRead();
  std::int64_t bsPosition() const { return FPageStart + FPagePos; }

  std::int64_t FBufferedBytes = 0;  // valid bytes in the page
  std::unique_ptr<char[]> FPage;
  std::int64_t FPageStart = 0;
  std::int64_t FPagePos = 0;
  bool FDirty = false;
  std::int64_t FStreamSize = 0;
  TStream* FStream = nullptr;
};

// ---- Text stream -----------------------------------------------------------------------

enum TZolvLineTerminator : std::int32_t { ltNone = 0, ltCR = 1, ltLF = 2, ltCRLF = 3, ltOther = 4 };

// Lines under a terminator (ltCRLF by default: a line ends at LF, and a CR before it is not
// part of the line), or fixed-length records (ltNone). Lines are numbered from 0. The
// terminator, line-end character and record length change only at position 0.
class TZolvAnsiTextStream : public TZolvBufferedStream {
 public:
  static constexpr std::int64_t UnknownLineCount = INT64_MAX;

  explicit TZolvAnsiTextStream(TStream* Stream);

  void bsInitForNewStream() override;
  void atsResetLineIndex();

  TZolvLineTerminator atsGetLineTerm() const { return FLineTerm; }
  void atsSetLineTerm(TZolvLineTerminator Value);
  char atsGetLineEndCh() const { return FLineEndCh; }
  void atsSetLineEndCh(char Value);
  std::int32_t atsGetLineLen() const { return FLineLen; }
  void atsSetLineLen(std::int32_t Value);  // outside 1..1024 raises SBadLineLength
  // The number of lines, UnknownLineCount until a scan has reached the end.
  std::int64_t atsGetLineCount() const { return FLineCount < 0 ? UnknownLineCount : FLineCount; }
  std::int64_t atsGetLineIndexInterval() const { return FLineIndexInterval; }

  bool AtEndOfStream() { return bsPosition() == FStreamSize; }
  // The line at the position: its start, the position after its terminator, its length.
  void atsGetLine(std::int64_t& StartPos, std::int64_t& EndPos, std::int64_t& Len);

  std::string ReadLine();
  // Stores at most MaxLen bytes of the line and returns their count; ReadLineZ adds a zero
  // after them (Buffer holds MaxLen + 1 bytes) and returns Buffer.
  std::int64_t ReadLineArray(char* Buffer, std::int64_t MaxLen);
  char* ReadLineZ(char* Buffer, std::int64_t MaxLen);
  void WriteLine(std::string_view S);
  void WriteLineZ(const char* P);
  void WriteLineArray(const char* Buffer, std::int64_t Len);

  // Both position the stream at the start of the line they return.
  std::int64_t SeekLine(std::int64_t LineNum);
  std::int64_t SeekNearestLine(std::int64_t Offset);

  // Every write drops the line index, so that no seek uses offsets the write has moved.
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;

 private:
  static constexpr int kIndexSlots = 2048;

  void atsExtendIndex(std::int64_t Key, int Slot);
  bool atsSeekIndexed(std::int64_t Key, int Slot, std::int64_t& Line);
  std::int64_t atsSetCurrent(std::int64_t Line);

  char FLineEndCh = '\n';
  std::int32_t FLineLen = 80;
  TZolvLineTerminator FLineTerm = ltCRLF;
  std::int64_t FLineCount = -1;
  std::int64_t FCurLine = 0;
  std::int64_t FCurLineOffset = 0;
  std::array<std::int64_t, kIndexSlots> FLineIndex{};  // pairs (line number, start offset)
  std::int64_t FLineIndexInterval = 1;
  std::int64_t FLineIndexPos = 0;  // even slot of the last valid pair
};

// ---- Download file ---------------------------------------------------------------------

// A new temporary file "ZV_*.tmp" in Folder, read and written through its descriptor (the
// file is never reopened by name). The file stays on disk after the stream goes. Read,
// Write and Seek failures raise EZolvBaseException with the system's text and the file
// name; making, renaming and moving the file raise EOSError.
class TZolvDownloadFileStream : public TStream {
 public:
  explicit TZolvDownloadFileStream(std::string_view Folder);  // a missing folder: SBadPath
  ~TZolvDownloadFileStream() override;

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;

  // Moves the file to Folder/NewName (a bare name) and keeps it open read-only from its
  // start. On failure the stream stays as it was.
  void Rename(std::string_view NewName);
  // Copies the file to NewPath (replacing a file there) and goes on read-only over the copy
  // from its start; the temporary file stays. On failure the stream stays as it was.
  void Move(const std::string& NewPath);

  const std::string& Folder() const { return FFolder; }
  const std::string& FileName() const { return FFileName; }
  bool Relocated() const { return FRelocated; }

 private:
  void ReopenReadOnly(int From, std::string NewName);
  template <class Op>
  std::int64_t OnHandle(Op Operation);

  int FHandle = -1;
  std::string FFolder;
  std::string FFileName;
  bool FRelocated = false;
};

// ---- Byte reader -----------------------------------------------------------------------

// Reads another stream (not owned) a byte at a time, 1024 bytes ahead.
class TZolvByteStream : public TObject {
 public:
  explicit TZolvByteStream(TStream* Stream);  // a null stream raises SNoStreamErr

  bool Read(std::uint8_t& B);
  std::int64_t GetPosition();  // of the next byte
  std::int64_t GetSize();

 private:
  TStream* FStream;
  std::int64_t FBytesInBuffer = 0;
  std::int64_t FReadIndex = 0;
  std::array<std::uint8_t, 1024> FBuffer{};
};

}  // namespace zolv
