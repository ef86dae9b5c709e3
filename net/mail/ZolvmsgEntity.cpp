// Zolvmsg: the MIME entity: its parts, its body, its MIME headers and its MIME text.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>

#include "net/mail/Zolvmsg.h"
#include "net/mail/ZolvmsgPrivate.h"

namespace zolv {

using detail::SameTextI;
using detail::StartsTextI;

namespace detail {

// Splits Text at each Separator that lies outside double quotes and appends each trimmed piece to
// List, which is not cleared first. For example, `text/plain; name="a;b"` gives `text/plain` and
// `name="a;b"`.
void SplitQuoted(std::string_view Text, char Separator, TZolvStrings& List) {
  std::size_t Start = 0;
  bool Quoted = false;
  // The loop runs one step past the end so that the last piece is flushed as if a separator
  // followed it.
  for (std::size_t I = 0; I <= Text.size(); ++I) {
    // A backslash inside quotes hides the next character, so an escaped quote does not end the
    // quoted run.
    if (I < Text.size() && Quoted && Text[I] == '\\') {
      ++I;
      continue;
    }
    if (I < Text.size() && Text[I] == '"') Quoted = !Quoted;
    if (I < Text.size() && (Quoted || Text[I] != Separator)) continue;
    // Two separators in a row add nothing. A piece of blanks only has length, so it is added, and
    // it becomes an empty string after trimming.
    if (I > Start) List.push_back(TrimCtl(Text.substr(Start, I - Start)));
    Start = I + 1;
  }
}

// Copies From from its start, whatever its current position, and appends to To at To's own
// position in 64 KiB reads until Read returns 0.
void CopyWhole(TStream& From, TStream& To) {
  From.Seek(0, soFromBeginning);
  std::string Buffer(65536, '\0');
  for (std::int64_t N; (N = From.Read(Buffer.data(), std::int64_t(Buffer.size()))) > 0;)
    To.WriteBuffer(Buffer.data(), N);
}

// Both slash kinds count as separators, so `C:\dir/a.txt` gives `a.txt`. A path with neither is
// returned whole.
std::string FileNamePart(std::string_view Path) {
  const std::size_t Slash = Path.find_last_of("/\\");
  return std::string(Slash == std::string_view::npos ? Path : Path.substr(Slash + 1));
}

std::unique_ptr<TZolvMemMapStream> OpenFileMap(const std::string& Path) {
  struct stat St {};
  // A failed stat or a path that is not a regular file throws before any stream is made, so the
  // caller's state is left as it was. When stat succeeded but the path is not regular, errno may
  // be 0, and the message then takes EISDIR's text.
  if (::stat(Path.c_str(), &St) != 0 || !S_ISREG(St.st_mode))
    throw EZolvBaseException(SysErrorMessage(errno ? errno : EISDIR) + LoadResString(SFileName) + Path);
  auto File = std::make_unique<TZolvMemMapStream>(Path, true, false);
  File->Open();
  return File;
}

// Seeking to the end yields the size, and the saved position is then restored, so a reader or
// writer in the middle of the stream is not disturbed.
std::int64_t SizeKeepingPosition(TStream& S) {
  const std::int64_t Pos = S.GetPosition();
  const std::int64_t Size = S.Seek(0, soFromEnd);
  S.Seek(Pos, soFromBeginning);
  return Size;
}

// Returns the count of logical header lines written. One line may become several physical lines
// when folded.
int WriteHeaderLines(TZolvAnsiTextStream& Out, const TZolvStrings& Lines) {
  int Written = 0;
  for (const std::string& Line : Lines) {
    const std::string Safe = ZolvHeaderLineSafe(Line);
    // A blank line would end the header block early.
    if (Safe.find_first_not_of(" \t") == std::string::npos) continue;
    TZolvStrings Folded;
    // Folds before blanks, so each piece after the first starts with a blank and stays part of the
    // same field.
    ZolvFoldHeaderLine(Safe, Folded);
    for (const std::string& Piece : Folded) Out.WriteLine(Piece);
    ++Written;
  }
  return Written;
}

}  // namespace detail

namespace {

struct TExtensionRow {
  std::string_view Ext, Type, Subtype;
  TZolvMimeEncodingMethod Encoding;
};

// Looked up by exact, case-sensitive comparison with the dotted extension, so `.JPG` misses and
// falls to DefaultExtension.
constexpr TExtensionRow ExtensionTable[] = {
    {".bin", "application", "octet-stream", emBase64},
    {".txt", "text", "plain", em8Bit},
    {".rtf", "application", "msword", em8Bit},
    {".doc", "application", "msword", emBase64},
    {".ps", "application", "postscript", em8Bit},
    {".tif", "image", "tif", emBase64},
    {".gif", "image", "gif", emBase64},
    {".jpg", "image", "jpeg", emBase64},
    {".bmp", "image", "bmp", emBase64},
    {".mov", "video", "quicktime", emBase64},
    {".avi", "video", "avi", emBase64},
    {".wav", "video", "wave", emBase64},
    {".aif", "audio", "aif", emBase64},
    {".zip", "application", "x-zip-compressed", emBase64},
};
constexpr TExtensionRow DefaultExtension{"", "application", "octet-stream", emBase64};

// Indexed by the encoding enum's value (WordToEncoding returns the index as the enum), so this
// order must follow the enum's order.
constexpr std::string_view EncodingWords[] = {
    "7bit", "8bit", "base64", "binary", "binhex", "quoted-printable", "uuencoded", ""};

// Nesting deeper than this is read as body text: a hostile message cannot exhaust the stack.
constexpr int MaxNesting = 64;

// True for space, control bytes and the MIME parameter specials. A filename holding any of them
// must be quoted.
bool IsSpecial(char C) {
  return static_cast<unsigned char>(C) <= 32 ||
         std::string_view("\"(),/:;<=>?@[\\]").find(C) != std::string_view::npos;
}

// Escapes quotes and backslashes, so `a"b` becomes `"a\"b"`, which GetParamValue turns back into
// `a"b`.
std::string Quoted(std::string_view S) {
  std::string R = "\"";
  for (char C : S) {
    if (C == '"' || C == '\\') R += '\\';
    R += C;
  }
  return R + '"';
}

// The value of the first line that starts with Name and a colon; false when there is none.
bool FindHeader(const TZolvStrings& List, std::string_view Name, std::string& Value) {
  const std::string Prefix = std::string(Name) + ":";
  // GetUnfoldedHeader leaves Value empty both for a missing header and for an empty one. This
  // check tells the two apart, so an absent header leaves the caller's field untouched.
  if (std::none_of(List.begin(), List.end(), [&](const std::string& L) { return StartsTextI(L, Prefix); }))
    return false;
  GetUnfoldedHeader(Prefix, List, Value);
  Value = detail::TrimCtl(Value);
  return true;
}

// `text/plain` gives `text` and `plain`; `text` alone gives `text` and an empty Right.
void SplitAtSlash(const std::string& S, std::string& Left, std::string& Right) {
  const std::size_t Slash = S.find('/');
  Left = S.substr(0, Slash);
  Right = Slash == std::string::npos ? std::string() : S.substr(Slash + 1);
}

// 0: not a boundary line of B; 1: a delimiter line; 2: the closing line. Blanks may follow.
int BoundaryLine(std::string_view Line, std::string_view B) {
  // With B = `xyz`: `--xyz` gives 1, `--xyz--  ` gives 2, and `--xyzq` or `-xyz` give 0. The size
  // test keeps both substr calls within Line. An empty B never matches, so an entity with no
  // parent boundary never stops on one.
  if (B.empty() || Line.size() < B.size() + 2 || Line.substr(0, 2) != "--" || Line.substr(2, B.size()) != B)
    return 0;
  std::string_view Rest = Line.substr(B.size() + 2);
  int Kind = 1;
  if (Rest.substr(0, 2) == "--") Rest.remove_prefix(2), Kind = 2;
  return Rest.find_first_not_of(" \t") == std::string_view::npos ? Kind : 0;
}

struct TSourceShape {
  bool LongLine = false;  // a line of more than 998 octets
  bool Binary = false;    // a NUL or another control character that text does not hold
};

// Reads the whole source once from the start to decide whether 7bit or 8bit can carry it, and
// rewinds it again for the encoder.
TSourceShape ShapeOf(TStream& Source) {
  TSourceShape Shape;
  Source.Seek(0, soFromBeginning);
  std::string Buffer(65536, '\0');
  // Run counts the octets since the last LF with CRs left out, so a 999th octet on one line sets
  // LongLine. Bytes above 127 and DEL do not mark the data binary.
  std::int64_t Run = 0;
  for (std::int64_t N; (N = Source.Read(Buffer.data(), std::int64_t(Buffer.size()))) > 0;) {
    for (std::int64_t I = 0; I < N; ++I) {
      const auto C = static_cast<unsigned char>(Buffer[std::size_t(I)]);
      if (C == '\n') {
        Run = 0;
        continue;
      }
      if (C == '\r') continue;  // part of the line end (a lone one is rare enough to count as text)
      if (C < 32 && C != '\t' && C != '\f') Shape.Binary = true;
      if (++Run > 998) Shape.LongLine = true;
    }
  }
  Source.Seek(0, soFromBeginning);
  return Shape;
}

bool NextLine(TZolvAnsiTextStream& In, std::string& Line) {
  if (In.AtEndOfStream()) return false;
  Line = In.ReadLine();
  return true;
}

}  // namespace

// A value past emUnknown yields an empty word, and AddHeaderLine then writes no
// Content-Transfer-Encoding line.
std::string_view EncodingToWord(TZolvMimeEncodingMethod Method) {
  return Method <= emUnknown ? EncodingWords[Method] : std::string_view();
}

TZolvMimeEncodingMethod WordToEncoding(std::string_view Word) {
  for (int I = 0; I < emUnknown; ++I)
    if (SameTextI(Word, EncodingWords[I])) return TZolvMimeEncodingMethod(I);
  return emUnknown;
}

// The mutex guards Last and the generator, so concurrent callers within one millisecond still get
// distinct results.
std::string GenerateBoundary() {
  static std::mutex Lock;
  static std::mt19937 Random{std::random_device{}()};
  static std::string Last;
  std::lock_guard Guard(Lock);
  const auto Now = std::chrono::system_clock::now().time_since_epoch();
  const double Days =
      std::chrono::duration<double>(Now).count() / 86400.0 + double(DaysFrom1899_12_30To1970_01_01);
  const auto Tick = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
  std::string Result;
  do {  // two boundaries of one tree must differ even within one millisecond
    char Text[40];
    // The format is whole days, the fraction of the day in ten-thousandths, a steady-clock
    // millisecond count and a random value below 65535, each in hex. Only the low 32 bits of the
    // tick survive the cast.
    std::snprintf(Text, sizeof Text, "%08X-%08X-%08X-%04X", unsigned(Days),
                  unsigned((Days - double(unsigned(Days))) * 10000), unsigned(Tick),
                  unsigned(Random() % 65535));
    Result = std::string(ZolvBoundaryPrefix) + Text;
  } while (Result == Last);
  Last = Result;
  return Result;
}

std::unique_ptr<TZolvMemMapStream> ZolvNewTempMapStream() {
  // The file made exclusively is opened again as it is, never deleted and made anew, so no
  // other file can be slipped in under its name.
  const TZolvTempFile File = ZolvCreateTemporaryFile(GetTemporaryPath());
  ::close(File.Handle);
  auto Stream = std::make_unique<TZolvMemMapStream>(File.FileName, false, true);
  Stream->Open();
  return Stream;
}

// ---- Parts -----------------------------------------------------------------------------

void TZolvMimeParts::Add(TZolvMimeEntity* Part) {
  // Null and an already listed part are ignored, so a part is never listed twice and never deleted
  // twice by Clear.
  if (Part && IndexOf(Part) < 0) FList.push_back(Part);
}

void TZolvMimeParts::Remove(TZolvMimeEntity* Part) {
  if (const int I = IndexOf(Part); I >= 0) FList.erase(FList.begin() + I);
}

int TZolvMimeParts::IndexOf(const TZolvMimeEntity* Part) const {
  const auto It = std::find(FList.begin(), FList.end(), Part);
  return It == FList.end() ? -1 : int(It - FList.begin());
}

TZolvMimeEntity* TZolvMimeParts::GetPart(int Index) const {
  return Index >= 0 && Index < GetCount() ? FList[std::size_t(Index)] : nullptr;
}

// The part is unlisted before it is deleted, so its destructor's Remove on the parent finds
// nothing and cannot shift the list under this call. An index out of range does nothing.
void TZolvMimeParts::Delete(int Index) {
  if (TZolvMimeEntity* Part = GetPart(Index)) {
    FList.erase(FList.begin() + Index);
    delete Part;  // its destructor finds itself no longer listed
  }
}

// Deletes from the last part backwards, so each erase is at the end and no index shifts.
void TZolvMimeParts::Clear() {
  while (!FList.empty()) Delete(GetCount() - 1);
}

// ---- Entity ----------------------------------------------------------------------------

TZolvMimeEntity::TZolvMimeEntity(TZolvMimeEntity* Parent)
    : FParent(Parent),
      FBodyData(std::make_unique<TMemoryStream>()),
      FBody(std::make_unique<TZolvAnsiTextStream>(FBodyData.get())) {
  // The parent's boundary is copied once, at construction, so a parent must have its Boundary
  // before it makes children. NewMimePart keeps that order.
  if (Parent) ParentBoundary = Parent->Boundary;
}

TZolvMimeEntity::~TZolvMimeEntity() {
  // Children go first while this entity is whole. Then it unlists itself so the parent holds no
  // dangling pointer.
  FParts.Clear();
  if (FParent) FParent->FParts.Remove(this);
}

void TZolvMimeEntity::ReplaceBodyData(std::unique_ptr<TStream> Data) {
  // The text stream is pointed at the new data before the old data is released by the move, so it
  // never refers to a freed stream.
  FBody->bsSetStream(Data.get());
  FBodyData = std::move(Data);
}

void TZolvMimeEntity::MoveBodyTo(TZolvMimeEntity& Target) {
  if (&Target == this) return;
  // Buffered text must reach FBodyData before the data is handed over, or Target would receive it
  // incomplete.
  FBody->Flush();
  auto Empty = std::make_unique<TMemoryStream>();
  FBody->bsSetStream(Empty.get());
  Target.ReplaceBodyData(std::exchange(FBodyData, std::move(Empty)));
}

void TZolvMimeEntity::ClearBody() { ReplaceBodyData(std::make_unique<TMemoryStream>()); }

// The size argument is not used. Every large body gets a fresh mapped temporary file.
void TZolvMimeEntity::ClearBodyLargeAttach(std::int64_t) { ReplaceBodyData(ZolvNewTempMapStream()); }

std::int64_t TZolvMimeEntity::BodySize() { return detail::SizeKeepingPosition(*FBody); }

void TZolvMimeEntity::Clear() {
  ClearBody();
  FParts.Clear();
  for (std::string* S : {&ContentName, &Boundary, &CharSet, &ContentDescription, &ContentDispositionType,
                         &ContentID, &ContentSubtype, &ContentType, &FileName, &MimeVersion, &RelatedType,
                         &RelatedSubtype, &RelatedStart, &RelatedStartInfo})
    S->clear();
  ContentTransferEncoding = emUnknown;
  IsMime = false;
  IsMultipart = false;
}

// Progress is passed up to the root, so one callback and one counter serve a whole tree.
void TZolvMimeEntity::DoOnCodingProgress(std::int64_t Done, std::int64_t Total, bool& Abort) {
  if (FParent && FParent != this) {
    FParent->DoOnCodingProgress(Done, Total, Abort);
    return;
  }
  // A total of zero counts as done. For example, 250 of 1000 gives 25.
  FProgress = Total > 0 ? std::uint8_t(std::clamp<std::int64_t>(Done * 100 / Total, 0, 100)) : 100;
  // A value below 10 marks a new run, so its tens are reported again from the start.
  if (FProgress < 10) FLastProgress = 0;
  // The callback fires only when the tens digit rises. For example, 25 after 9 fires, and 27 after
  // 25 stays silent.
  if (FProgress / 10 > FLastProgress / 10) {
    FLastProgress = FProgress;
    if (OnCodingProgress) OnCodingProgress(this, FProgress, Abort);
  }
}

// ---- Encoding a source -----------------------------------------------------------------

void TZolvMimeEntity::EncodeBodyStream(TStream& Source, std::string_view Name) {
  // The size is taken before any reading, because ShapeOf and the encoders move the source's
  // position.
  const std::int64_t Size = Source.GetSize();
  // An empty source also replaces the body: encoding it must not leave the old one.
  if (Size >= ZolvLargeBodyThreshold)
    ClearBodyLargeAttach(Size);
  else
    ClearBody();
  if (ContentTransferEncoding == em7Bit || ContentTransferEncoding == em8Bit ||
      ContentTransferEncoding == emUnknown) {
    // Lines over 998 octets are refused by servers (RFC 5321 4.5.3.1.6): such text goes
    // quoted-printable, and data that is no text base64. A transfer encoding needs MIME
    // headers to name it.
    const TSourceShape Shape = ShapeOf(Source);
    // For example, a text file with a 1200-octet line and no control bytes becomes
    // quoted-printable `text/plain` when no type was set. Short lines keep the 7bit or 8bit route
    // whatever the bytes are.
    if (Shape.LongLine) {
      ContentTransferEncoding = Shape.Binary ? emBase64 : emQuoted;
      if (ContentType.empty()) {
        ContentType = Shape.Binary ? "application" : "text";
        ContentSubtype = Shape.Binary ? "octet-stream" : "plain";
      }
    }
  }
  switch (ContentTransferEncoding) {
    case emBase64: EncodeBase64(Source); break;
    case emBinHex: EncodeBinHex(Source, Name); break;
    case emQuoted: EncodeQuoted(Source); break;
    case emUUEncode: EncodeUUEncode(Source, Name); break;
    case emBinary: detail::CopyWhole(Source, *FBody); break;  // bytes as they are
    default: Encode8Bit(Source); break;
  }
  // Flushed so that BodySize and later reads of FBodyData see all of the encoded text.
  FBody->Flush();
  ContentSize = Size;
  // An empty Name clears FileName.
  FileName = detail::FileNamePart(Name);
}

void TZolvMimeEntity::EncodeBodyStrings(const TZolvStrings& Lines, std::string_view Name) {
  // An empty list returns at once and leaves the old body in place.
  if (Lines.empty()) return;
  TMemoryStream Text;
  // Each line gets a CRLF, including the last, so the body ends with a line end.
  for (const std::string& Line : Lines) Text.WriteString(Line), Text.WriteString("\r\n");
  EncodeBodyStream(Text, Name);
}

void TZolvMimeEntity::EncodeBodyFile(const std::string& Path) {
  const auto File = detail::OpenFileMap(Path);  // a file that cannot be read changes nothing
  const std::string Name = detail::FileNamePart(Path);
  const std::size_t Dot = Name.rfind('.');
  // Only the text from the last dot is used, so `a.tar.zip` gives `.zip`. A name without a dot
  // gives an empty extension, which no row has.
  const std::string Ext = Dot == std::string::npos ? std::string() : Name.substr(Dot);
  const auto It = std::find_if(std::begin(ExtensionTable), std::end(ExtensionTable),
                               [&](const TExtensionRow& R) { return R.Ext == Ext; });
  const TExtensionRow& Row = It == std::end(ExtensionTable) ? DefaultExtension : *It;
  // A type set by the caller is kept. The table then supplies only a missing transfer encoding.
  if (ContentType.empty()) {
    ContentType = Row.Type;
    ContentSubtype = Row.Subtype;
    ContentTransferEncoding = Row.Encoding;
  } else if (ContentTransferEncoding == emUnknown) {
    ContentTransferEncoding = Row.Encoding;
  }
  EncodeBodyStream(*File, Name);
}

// ---- Extracting the body ---------------------------------------------------------------

void TZolvMimeEntity::ExtractBodyStream(TStream& Target) {
  FBody->Flush();
  // An empty body writes nothing to Target and leaves it as it was.
  if (BodySize() == 0) return;
  switch (ContentTransferEncoding) {
    case emBase64: DecodeBase64(Target); break;
    case emBinHex: DecodeBinHex(Target); break;
    case emQuoted: DecodeQuoted(Target); break;
    case emUUEncode: DecodeUUEncode(Target); break;
    case emBinary: detail::CopyWhole(*FBodyData, Target); break;
    default: Decode8Bit(Target); break;
  }
}

void TZolvMimeEntity::ExtractBodyStrings(TZolvStrings& Lines) {
  TMemoryStream Data;
  ExtractBodyStream(Data);
  // Lines is cleared only after decoding has succeeded, so an exception from a decoder leaves it
  // untouched.
  Lines.clear();
  TZolvAnsiTextStream Text(&Data);
  while (!Text.AtEndOfStream()) Lines.push_back(Text.ReadLine());
}

void TZolvMimeEntity::ExtractBodyFile(const std::string& Path) {
  TFileStream File(Path, fmCreate);
  ExtractBodyStream(File);
}

// ---- MIME headers ----------------------------------------------------------------------

void TZolvMimeEntity::EncodeMimeHeaders(TZolvStrings& List) const {
  // Without a content type no MIME header at all is produced, not even MIME-Version.
  if (ContentType.empty()) return;
  AddHeaderLine("MIME-Version: ", List, MimeVersion);
  TZolvStrings Items{ContentSubtype.empty() ? ContentType : ContentType + "/" + ContentSubtype};
  if (IsMultipart) Items.push_back("boundary=" + Quoted(Boundary));
  if (!ContentName.empty()) Items.push_back("name=" + Quoted(ContentName));
  // The charset goes unquoted, unlike the other parameters.
  if (!CharSet.empty()) Items.push_back("charset=" + CharSet);
  if (!RelatedType.empty()) {
    Items.push_back("type=" +
                    Quoted(RelatedSubtype.empty() ? RelatedType : RelatedType + "/" + RelatedSubtype));
    if (!RelatedStart.empty()) Items.push_back("start=" + Quoted(RelatedStart));
    if (!RelatedStartInfo.empty()) Items.push_back("start-info=" + Quoted(RelatedStartInfo));
  }
  AddListHeader("Content-Type: ", List, Items, false, ";");
  AddHeaderLine("Content-Description: ", List, ContentDescription);
  AddHeaderLine("Content-ID: ", List, ContentID);
  // An unknown encoding maps to an empty word, which AddHeaderLine skips.
  AddHeaderLine("Content-Transfer-Encoding: ", List, EncodingToWord(ContentTransferEncoding));
  if (ContentDispositionType.empty()) return;
  Items.assign(1, ContentDispositionType);
  // A form field is named in its disposition, or the receiver cannot tell the fields apart.
  if (SameTextI(ContentDispositionType, "form-data") && !ContentName.empty())
    Items.push_back("name=" + Quoted(ContentName));
  // A plain name stays bare: `report.pdf` as is, while `report 1.pdf` holds a space and is quoted.
  if (!FileName.empty())
    Items.push_back("filename=" +
                    (std::any_of(FileName.begin(), FileName.end(), IsSpecial) ? Quoted(FileName) : FileName));
  if (!CreationDate.empty()) Items.push_back("creation-date=" + Quoted(CreationDate));
  if (!ModificationDate.empty()) Items.push_back("modification-date=" + Quoted(ModificationDate));
  if (!ReadDate.empty()) Items.push_back("read-date=" + Quoted(ReadDate));
  // A size of zero or below is left out.
  if (ContentSize > 0) Items.push_back("size=" + std::to_string(ContentSize));
  AddListHeader("Content-Disposition: ", List, Items, false, ";");
}

void TZolvMimeEntity::DecodeMimeHeaders(const TZolvStrings& List) {
  std::string Value;
  // Without Content-Type nothing else is read, and the other fields keep their earlier values.
  if (!FindHeader(List, "Content-Type", Value)) {
    IsMime = false;
    return;
  }
  IsMime = true;
  TZolvStrings Items;
  detail::SplitQuoted(Value, ';', Items);
  // The first item is the media type. Parameters are then looked up by name among all items.
  SplitAtSlash(Items.empty() ? std::string() : Items.front(), ContentType, ContentSubtype);
  IsMultipart = SameTextI(ContentType, "multipart");
  GetParamValue("name=", Items, ContentName);
  GetParamValue("boundary=", Items, Boundary);
  GetParamValue("charset=", Items, CharSet);
  std::string Related;
  GetParamValue("type=", Items, Related);
  if (!Related.empty()) {
    SplitAtSlash(Related, RelatedType, RelatedSubtype);
    GetParamValue("start=", Items, RelatedStart);
    GetParamValue("start-info=", Items, RelatedStartInfo);
  }
  // A multipart entity without a boundary cannot be split into parts, so decoding stops here.
  if (IsMultipart && Boundary.empty()) throw EZolvBaseException(LoadResString(SNoBoundary));
  if (FindHeader(List, "MIME-Version", Value)) MimeVersion = Value;
  if (FindHeader(List, "Content-Transfer-Encoding", Value)) ContentTransferEncoding = WordToEncoding(Value);
  if (FindHeader(List, "Content-Description", Value)) ContentDescription = Value;
  if (FindHeader(List, "Content-ID", Value)) ContentID = Value;
  if (FindHeader(List, "Content-Disposition", Value)) {
    Items.clear();
    detail::SplitQuoted(Value, ';', Items);
    ContentDispositionType = Items.empty() ? std::string() : Items.front();
    if (Items.size() > 1) {
      GetParamValue("filename=", Items, FileName);
      GetParamValue("creation-date=", Items, CreationDate);
      GetParamValue("modification-date=", Items, ModificationDate);
      GetParamValue("read-date=", Items, ReadDate);
      std::string Size;
      GetParamValue("size=", Items, Size);
      // stoll throws on an empty or non-numeric size, and Used catches trailing text. `12abc`
      // stops after 2 of 5 characters and gives 0, as do a negative value and a missing one.
      try {
        std::size_t Used = 0;
        ContentSize = std::stoll(Size, &Used);
        if (Used != Size.size() || ContentSize < 0) ContentSize = 0;
      } catch (const std::exception&) {
        ContentSize = 0;
      }
    }
  }
  // The comparison is exact, so `Attachment` is not counted. Only a parent's count grows.
  if (ContentDispositionType == "attachment" && FParent) ++FParent->AttachmentCount;
}

// ---- MIME text -------------------------------------------------------------------------

void TZolvMimeEntity::EncodeEntity(TZolvAnsiTextStream& Out) {
  // A root entity writes no delimiter and no header block here. Only a part is opened with its
  // parent's delimiter, its headers and the blank line that ends them.
  if (!ParentBoundary.empty()) {
    Out.WriteLine("--" + ParentBoundary);
    TZolvStrings Headers;
    EncodeMimeHeaders(Headers);
    detail::WriteHeaderLines(Out, Headers);
    Out.WriteLine("");
  }
  FBody->Flush();
  // Delimited is true when a delimiter line will follow this body: its own parent's, or its own
  // parts' first one.
  const bool Delimited = !ParentBoundary.empty() || FParts.GetCount() > 0;
  if (BodySize() > 0) {
    detail::CopyWhole(*FBodyData, Out);
    char Last = '\0';
    // BodySize() > 0 guarantees a last byte to read.
    FBodyData->Seek(-1, soFromEnd);
    FBodyData->Read(&Last, 1);
    // The line end before a delimiter belongs to the delimiter: it is always written, so
    // the body keeps its own last line end.
    if (Delimited || (Last != '\r' && Last != '\n')) Out.WriteLine("");
  } else if (!ParentBoundary.empty() && FParts.GetCount() == 0) {
    Out.WriteLine("");  // an empty body, then the delimiter's line end
  }
  for (int I = 0; I < FParts.GetCount(); ++I) FParts.GetPart(I)->EncodeEntity(Out);
  // The closing line uses the boundary the parts copied when they were made, so changing Boundary
  // afterwards does not change what closes them.
  if (FParts.GetCount() > 0)
    Out.WriteLine("--" + FParts.GetPart(FParts.GetCount() - 1)->ParentBoundary + "--");
}

void TZolvMimeEntity::DecodeEntity(TZolvAnsiTextStream& In, std::string& Line) {
  bool Have = true;
  DecodeEntityLines(In, Line, Have, true, 0);
  // A closing line of the parent ends this entity, so it is skipped here. A delimiter line is left
  // in Line for the caller.
  if (Have && BoundaryLine(Line, ParentBoundary) == 2) Have = NextLine(In, Line);
  // On return Line holds the next unread line, or is empty when the input is exhausted.
  if (!Have) Line.clear();
}

// The line end before a delimiter line belongs to the delimiter, so a body line's end is
// written only once the next body line comes; at the end of the input it is written.
void TZolvMimeEntity::DecodeEntityLines(TZolvAnsiTextStream& In, std::string& Line, bool& Have,
                                        bool ReadHeaders, int Depth) {
  // Headers are taken only when the first line starts with `Content-` or `MIME-Version: `. Any
  // other first line is body text, and a leading blank line is dropped.
  Have = NextLine(In, Line);
  if (ReadHeaders && Have) {
    if (Line.empty()) {
      Have = NextLine(In, Line);  // no header fields: the blank line alone opens the body
    } else if (StartsTextI(Line, "Content-") || StartsTextI(Line, "MIME-Version: ")) {
      TZolvStrings Block{Line};
      while ((Have = NextLine(In, Line)) && !Line.empty()) Block.push_back(Line);
      DecodeMimeHeaders(Block);
      // The blank line after the header block is consumed here, so it does not become body text.
      if (Have) Have = NextLine(In, Line);
    }
  }
  // Past MaxNesting a multipart entity keeps its inner delimiters as plain body text.
  const bool Nested = IsMultipart && Depth < MaxNesting;
  bool LineOpen = false, Closed = false, Spilled = false;
  std::int64_t Written = 0;
  while (Have) {
    // Any line of the parent's boundary, delimiter or closing, ends this entity with its last line
    // end still unwritten.
    if (BoundaryLine(Line, ParentBoundary) != 0) return;  // the caller reads the delimiter
    if (Nested && !Closed) {
      // Lines before the first own delimiter are the preamble, and they are kept as this entity's
      // body.
      if (const int Own = BoundaryLine(Line, Boundary); Own == 1) {
        LineOpen = false;
        auto* Part = new TZolvMimeEntity(this);
        FParts.Add(Part);
        // The child's parent boundary is this entity's Boundary, so it returns with Line holding
        // the next delimiter or the closing line. The continue then looks at that line again
        // without reading another.
        Part->DecodeEntityLines(In, Line, Have, true, Depth + 1);
        continue;
      } else if (Own == 2) {
        Closed = true;  // what follows up to the parent's delimiter is the epilogue
      }
    }
    // The closing line itself is not stored, and nothing after it is stored until the parent's
    // delimiter.
    if (!Closed) {
      // The end of the previous line is written only now that another body line follows it.
      if (LineOpen) FBody->WriteString("\r\n");
      FBody->WriteString(Line);
      LineOpen = true;
      // Written counts each line plus two for its CRLF and is compared with
      // ZolvLargeBodyThreshold. Spilled makes the move to a mapped file happen only once.
      if ((Written += Line.size() + 2) > ZolvLargeBodyThreshold && !Spilled) {
        // A large body goes on in a mapped temporary file, as an encoded one does: a
        // growing memory block would need twice its size while it moves.
        Spilled = true;
        FBody->Flush();
        auto Map = ZolvNewTempMapStream();
        detail::CopyWhole(*FBodyData, *Map);
        ReplaceBodyData(std::move(Map));
        // Later lines are appended after the copied text.
        FBody->Seek(0, soFromEnd);
      }
    }
    Have = NextLine(In, Line);
  }
  // At the end of input the last line keeps its line end, because no delimiter claims it.
  if (LineOpen) FBody->WriteString("\r\n");
}

void TZolvMimeEntity::ReadBody(TZolvAnsiTextStream& In, const std::string& Line) {
  // Writes Line and every remaining input line, each with WriteLine's line end, and does not look
  // for boundaries.
  FBody->WriteLine(Line);
  while (!In.AtEndOfStream()) FBody->WriteLine(In.ReadLine());
}

void TZolvMimeEntity::DecodeEntityAsAttachment(TZolvAnsiTextStream& In, std::string& Line) {
  // The child takes this entity's header fields, so a single-part body can be read as an
  // attachment of its own.
  auto* Part = new TZolvMimeEntity(this);
  FParts.Add(Part);
  Part->ContentType = ContentType;
  Part->ContentSubtype = ContentSubtype;
  Part->ContentDispositionType = ContentDispositionType;
  Part->ContentDescription = ContentDescription;
  Part->ContentTransferEncoding = ContentTransferEncoding;
  Part->CharSet = CharSet;
  Part->CreationDate = CreationDate;
  Part->FileName = FileName;
  Part->ContentName = ContentName;
  Part->ModificationDate = ModificationDate;
  Part->MimeVersion = MimeVersion;
  Part->ContentSize = ContentSize;
  Part->ReadDate = ReadDate;
  Part->IsMime = true;
  Part->IsMultipart = false;
  bool Have = true;
  // With no header reading and with IsMultipart false, every line up to a delimiter of this
  // entity's Boundary, or up to the end, goes into the child's body.
  Part->DecodeEntityLines(In, Line, Have, false, 1);
  if (!Have) Line.clear();
  // Rewinds this entity's own body, not the child's.
  FBody->Seek(0, soFromBeginning);
}

// ---- Parts of the tree -----------------------------------------------------------------

TZolvMimeEntity* TZolvMimeEntity::NewMimePart() {
  IsMime = true;
  IsMultipart = true;
  ContentType = "multipart";
  // A media type without a subtype is not valid MIME; readers would show raw text.
  if (ContentSubtype.empty()) ContentSubtype = "mixed";
  // The boundary must exist before the child is made, because the constructor copies it into the
  // child's ParentBoundary.
  if (Boundary.empty()) Boundary = GenerateBoundary();
  auto* Part = new TZolvMimeEntity(this);
  FParts.Add(Part);
  return Part;
}

TZolvMimeEntity* TZolvMimeEntity::GetMimePart(std::string_view Type, std::string_view Subtype,
                                              std::string_view ContentIDWanted, bool Create) {
  for (int I = 0; I < FParts.GetCount(); ++I) {
    TZolvMimeEntity* Part = FParts.GetPart(I);
    // A wanted content ID decides alone. Otherwise type and subtype must match exactly, letter
    // case included. Only direct parts are searched.
    const bool Match = !ContentIDWanted.empty()
                           ? Part->ContentID == ContentIDWanted
                           : Part->ContentType == Type && Part->ContentSubtype == Subtype;
    if (Match) {
      // A found part's body is rewound, so the caller reads or writes it from the start.
      Part->FBody->Seek(0, soFromBeginning);
      return Part;
    }
  }
  if (!Create) return nullptr;
  // The new part is added under this entity, which becomes multipart and gains a boundary if it
  // had none.
  TZolvMimeEntity* Part = NewMimePart();
  Part->ContentType = Type;
  Part->ContentSubtype = Subtype;
  Part->ContentID = ContentIDWanted;
  return Part;
}

TZolvMimeEntity* TZolvMimeEntity::FindNestedMimePart(std::string_view Type, std::string_view Subtype,
                                                     std::string_view ContentIDWanted) {
  for (int I = 0; I < FParts.GetCount(); ++I) {
    TZolvMimeEntity* Part = FParts.GetPart(I);
    TZolvMimeEntity* Found = nullptr;
    // Letter case is ignored here. A part matches by ID when one is wanted, or by type and subtype
    // in any case.
    if ((!ContentIDWanted.empty() && SameTextI(Part->ContentID, ContentIDWanted)) ||
        (SameTextI(Part->ContentType, Type) && SameTextI(Part->ContentSubtype, Subtype)))
      Found = Part;
    else
      Found = Part->FindNestedMimePart(Type, Subtype, ContentIDWanted);
    if (Found) {
      Found->FBody->Seek(0, soFromBeginning);
      return Found;
    }
  }
  return nullptr;
}

}  // namespace zolv
