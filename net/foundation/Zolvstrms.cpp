// Zolvstrms: the memory-mapped stream, the download file stream and the byte reader.
// The buffered and text streams are in ZolvstrmsText.cpp.
#include "net/foundation/Zolvstrms.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zolv {

namespace {

// Every file failure of this unit: the system's text, " Filename: " and the file's name.
[[noreturn]] void RaiseFileError(int Err, const std::string& FileName) {
  throw EZolvBaseException(SysErrorMessage(Err) + LoadResString(SFileName) + FileName);
}

bool IsBareName(std::string_view Name) {
  return !Name.empty() && Name != "." && Name != ".." &&
         Name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace

// ---- TZolvMemMapStream -----------------------------------------------------------------

TZolvMemMapStream::TZolvMemMapStream(std::string FileName, bool ReadOnly, bool DeleteOnFree)
    : FReadOnly(ReadOnly), FDeleteOnFree(DeleteOnFree), FFileName(std::move(FileName)) {}

TZolvMemMapStream::~TZolvMemMapStream() {
  CloseFile();
  if (FDeleteOnFree && !FFileName.empty()) ::unlink(FFileName.c_str());
}

void TZolvMemMapStream::Open() {
  OpenFile();
  OpenMap();
}

void TZolvMemMapStream::OpenFile() {
  if (FFileName.empty()) throw EZolvBaseException(LoadResString(SMemMapFilenameRequired));
  if (FFile >= 0) throw EZolvBaseException(ZolvResFormat(SMemMapMustBeClosed, {"Open"}));
  const int Access = (FReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  // Made new when missing, opened when there; O_EXCL tells the two cases apart.
  int Fd = ::open(FFileName.c_str(), Access | O_CREAT | O_EXCL, 0600);
  bool Existing = false;
  if (Fd < 0 && errno == EEXIST) {
    Fd = ::open(FFileName.c_str(), Access);
    Existing = true;
  }
  if (Fd < 0) RaiseFileError(errno, FFileName);
  ::posix_fadvise(Fd, 0, 0, FReadOnly ? POSIX_FADV_SEQUENTIAL : POSIX_FADV_RANDOM);
  FFile = Fd;
  FExistingFile = Existing;
}

void TZolvMemMapStream::OpenMap() {
  if (FFile < 0) RaiseFileError(EBADF, FFileName);
  CloseMap();
  if (FExistingFile || FReadOnly) {
    struct stat St {};
    if (::fstat(FFile, &St) != 0) RaiseFileError(errno, FFileName);
    FMapSize = FDataSize = St.st_size;
  } else {
    // A new file is given the map's size before it is mapped.
    if (::ftruncate(FFile, FMapSize) != 0) RaiseFileError(errno, FFileName);
    FDataSize = std::min(FDataSize, FMapSize);
  }
  FSizesKnown = true;
  MapView();
  FPosition = 0;
}

void TZolvMemMapStream::MapView() {
  FView = nullptr;
  if (FMapSize > 0) {
    void* View = ::mmap(nullptr, std::size_t(FMapSize), FReadOnly ? PROT_READ : PROT_READ | PROT_WRITE,
                        MAP_SHARED, FFile, 0);
    if (View == MAP_FAILED) RaiseFileError(errno, FFileName);
    FView = static_cast<unsigned char*>(View);
  }
  FMapped = true;
}

void TZolvMemMapStream::CloseMap() {
  // A shared mapping writes through the page cache: unmapping loses nothing.
  if (FView) ::munmap(FView, std::size_t(FMapSize));
  FView = nullptr;
  FMapped = false;
}

void TZolvMemMapStream::CloseFile() {
  CloseMap();
  if (FFile < 0) return;
  // The map runs ahead of the data; the file keeps only the data. A failed cut leaves zeros
  // after the data, nothing worse.
  if (!FReadOnly && FSizesKnown) (void)::ftruncate(FFile, FDataSize);
  ::close(FFile);
  FFile = -1;
  FSizesKnown = false;
}

void TZolvMemMapStream::Resize(std::int64_t NewSize) {
  if (NewSize < 0) RaiseFileError(EINVAL, FFileName);
  const std::int64_t Pos = NewSize >= FMapSize ? FPosition : 0;
  CloseMap();
  if (::ftruncate(FFile, NewSize) != 0) RaiseFileError(errno, FFileName);
  FMapSize = NewSize;
  FDataSize = std::min(FDataSize, NewSize);
  FExistingFile = true;
  MapView();
  FPosition = Pos;
}

void TZolvMemMapStream::SetSize(std::int64_t NewSize) {
  if (FMapped) {
    Resize(NewSize);
    FDataSize = NewSize;  // the bytes past the old data are the file's new zeros
  } else {
    FMapSize = std::max<std::int64_t>(NewSize, 0);
  }
}

void TZolvMemMapStream::CheckOpen(const char* Method) const {
  if (!FMapped) throw EZolvBaseException(ZolvResFormat(SMemMapMustBeOpen, {Method}));
}

std::int64_t TZolvMemMapStream::Read(void* Buffer, std::int64_t Count) {
  CheckOpen("Read");
  if (Count <= 0 || FPosition < 0 || FPosition >= FDataSize) return 0;
  const std::int64_t N = std::min(Count, FDataSize - FPosition);
  std::memcpy(Buffer, FView + FPosition, std::size_t(N));
  FPosition += N;
  return N;
}

std::int64_t TZolvMemMapStream::Write(const void* Buffer, std::int64_t Count) {
  CheckOpen("Write");
  if (FReadOnly || Count <= 0 || FPosition < 0) return 0;
  const std::int64_t End = detail::SaturatingAdd(FPosition, Count);
  if (End == INT64_MAX) RaiseFileError(EFBIG, FFileName);
  if (End > FMapSize) {
    // A quarter more, at least the map and the count, and at least up to the write's end.
    const std::int64_t Grown =
        detail::SaturatingAdd(FMapSize, std::int64_t(double(FMapSize) * FGrowthFactor));
    Resize(std::max({Grown, detail::SaturatingAdd(FMapSize, Count), End}));
  }
  std::memcpy(FView + FPosition, Buffer, std::size_t(Count));
  FPosition = End;
  FDataSize = std::max(FDataSize, End);
  return Count;
}

std::int64_t TZolvMemMapStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  CheckOpen("Seek");
  switch (Origin) {
    case soFromBeginning:
      if (Offset < 0) throw EZolvBaseException(LoadResString(SOriginFromBegin));
      FPosition = Offset;
      break;
    case soFromCurrent: FPosition = detail::SaturatingAdd(FPosition, Offset); break;
    case soFromEnd:
      if (Offset > 0) throw EZolvBaseException(LoadResString(SOriginFromEnd));
      FPosition = FDataSize + Offset;
      break;
  }
  return FPosition;
}

// ---- TZolvDownloadFileStream -----------------------------------------------------------

TZolvDownloadFileStream::TZolvDownloadFileStream(std::string_view Folder) {
  std::string Path(Folder);
  if (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  if (!DirExists(Path)) throw EZolvBaseException(LoadResString(SBadPath));
  FFolder = std::move(Path);
  TZolvTempFile File = ZolvCreateTemporaryFile(FFolder);
  FHandle = File.Handle;
  FFileName = std::move(File.FileName);
}

TZolvDownloadFileStream::~TZolvDownloadFileStream() {
  ::fsync(FHandle);
  ::close(FHandle);
}

// The descriptor's reads, writes and seeks, their failures worded as this unit's.
template <class Op>
std::int64_t TZolvDownloadFileStream::OnHandle(Op Operation) {
  try {
    THandleStream Handle(FHandle);
    return Operation(Handle);
  } catch (const EOSError& E) {
    RaiseFileError(E.ErrorCode, FFileName);
  }
}

std::int64_t TZolvDownloadFileStream::Read(void* Buffer, std::int64_t Count) {
  return OnHandle([&](THandleStream& H) { return H.Read(Buffer, Count); });
}

std::int64_t TZolvDownloadFileStream::Write(const void* Buffer, std::int64_t Count) {
  return OnHandle([&](THandleStream& H) { return H.Write(Buffer, Count); });
}

std::int64_t TZolvDownloadFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  return OnHandle([&](THandleStream& H) { return H.Seek(Offset, Origin); });
}

void TZolvDownloadFileStream::Rename(std::string_view NewName) {
  if (!IsBareName(NewName)) RaiseOSError(EINVAL);
  std::string Target = FFolder + "/" + std::string(NewName);
  // Renamed while open, so a failure leaves the stream as it was.
  if (::rename(FFileName.c_str(), Target.c_str()) != 0) RaiseLastOSError();
  ReopenReadOnly(FHandle, std::move(Target));
}

void TZolvDownloadFileStream::Move(const std::string& NewPath) {
  const int Out = ::open(NewPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (Out < 0) RaiseLastOSError();
  try {
    THandleStream Source(FHandle), Target(Out);
    const std::int64_t Pos = Source.Seek(0, soFromCurrent);
    Source.Seek(0, soFromBeginning);
    char Buffer[1 << 16];
    for (std::int64_t N; (N = Source.Read(Buffer, sizeof Buffer)) > 0;) Target.WriteBuffer(Buffer, N);
    Source.Seek(Pos, soFromBeginning);
  } catch (const Exception&) {
    ::close(Out);
    ::unlink(NewPath.c_str());
    throw;
  }
  ReopenReadOnly(Out, NewPath);
}

void TZolvDownloadFileStream::ReopenReadOnly(int From, std::string NewName) {
  // Reopened through the descriptor, never by name; where /proc is missing the descriptor
  // itself is kept.
  const int ReadOnly = ::open(("/proc/self/fd/" + std::to_string(From)).c_str(), O_RDONLY | O_CLOEXEC);
  const int Next = ReadOnly >= 0 ? ReadOnly : From;
  if (ReadOnly >= 0 && From != FHandle) ::close(From);
  if (FHandle != Next) ::close(FHandle);
  ::lseek(Next, 0, SEEK_SET);
  FHandle = Next;
  FFileName = std::move(NewName);
  FRelocated = true;
}

// ---- TZolvByteStream -------------------------------------------------------------------

TZolvByteStream::TZolvByteStream(TStream* Stream) : FStream(Stream) {
  if (!FStream) throw EZolvBaseException(LoadResString(SNoStreamErr));
}

bool TZolvByteStream::Read(std::uint8_t& B) {
  if (FReadIndex >= FBytesInBuffer) {
    FBytesInBuffer = std::max<std::int64_t>(FStream->Read(FBuffer.data(), std::int64_t(FBuffer.size())), 0);
    FReadIndex = 0;
    if (FBytesInBuffer == 0) return false;
  }
  B = FBuffer[std::size_t(FReadIndex++)];
  return true;
}

std::int64_t TZolvByteStream::GetPosition() { return FStream->GetPosition() - FBytesInBuffer + FReadIndex; }

std::int64_t TZolvByteStream::GetSize() { return FStream->GetSize(); }

}  // namespace zolv
