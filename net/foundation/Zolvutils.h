#pragma once
// Unit Zolvutils: the network library's base classes, the root of its exception family, the
// library version text and the small routines every unit calls; the text, URL, escape, path,
// date, temporary-file and header routines; the Internet checksum and MD5.
//
// Text is 8-bit (code page 1250 bytes in std::string). Text positions are 1-based and 0
// means "not found". Sizes, counts and positions are 64-bit.
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/foundation/Rtl.h"
#include "net/foundation/Zolvconst.h"

namespace zolv {

// ---- Version ---------------------------------------------------------------------------

inline constexpr double ZolvLibraryVersion = 1.16;

// sShortVersion filled with the library version, two decimals, with the decimal separator
// the program set (SetDecimalSeparator): "v1.16" + 0xDF, or "v1,16" + 0xDF under a comma.
std::string ZolvShortVersion();

// ---- Exceptions ------------------------------------------------------------------------

// Root of the library's exceptions; the text always comes from the message table.
class EZolvBaseException : public Exception {
 public:
  using Exception::Exception;
};
class EZolvAccessException : public EZolvBaseException {
 public:
  using EZolvBaseException::EZolvBaseException;
};
class EZolvHtmlException : public EZolvBaseException {
 public:
  using EZolvBaseException::EZolvBaseException;
};

// ---- Base classes ----------------------------------------------------------------------

// The property lock: a recursive mutex, always taken. Callers bracket reads and writes of
// shared properties with the pair, or with std::lock_guard / std::scoped_lock on the object.
class TZolvPropertyLock {
 public:
  void LockProperties() const { FLock.lock(); }
  void UnlockProperties() const { FLock.unlock(); }
  void lock() const { LockProperties(); }
  bool try_lock() const { return FLock.try_lock(); }
  void unlock() const { UnlockProperties(); }

 private:
  mutable std::recursive_mutex FLock;
};

class TZolvBaseAccess : public TObject, public TZolvPropertyLock {};

class TZolvBasePersistent : public TPersistent, public TZolvPropertyLock {};

class TZolvBaseComponent : public TComponent {
 public:
  using TComponent::TComponent;
  // Version reads ZolvShortVersion; writing it does nothing and it is never stored.
  std::string GetVersion() const { return ZolvShortVersion(); }
  void SetVersion(std::string_view) {}
  // The debug log's text for an entry this component class made. Classes that write debug
  // log entries override it; the base gives "!!!! Unhandled log entry\n\r".
  virtual std::string GetLogString(std::uint32_t Socket, std::uint32_t Tag, std::uint32_t Data1,
                                   std::uint32_t Data2) const;
};

class TZolvBaseWinControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
  std::string GetVersion() const { return ZolvShortVersion(); }
  void SetVersion(std::string_view) {}
};

// ---- Small routines --------------------------------------------------------------------

// The digits of %XX, =XX and \xXX escapes.
inline constexpr char ZolvHexDigits[] = "0123456789ABCDEF";
// The value of one hex digit of either case, -1 for any other character.
constexpr int ZolvHexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

// Processes at most one pending message of the calling thread and returns its number in the
// low 16 bits and the low 16 bits of its window handle in the high 16 bits, 0 when none was
// pending. The message loop lives in another layer: it installs the hook that does the work
// (and must post a quit message back rather than dispatch it). Without a hook: 0.
using TZolvYieldHook = std::uint32_t (*)();
TZolvYieldHook ZolvSetYieldHook(TZolvYieldHook Hook);  // returns the previous hook
std::uint32_t SafeYield();

// Frees through a reference: the variable is cleared first, then the object destroyed, so
// the variable is cleared even when the destructor raises. A cleared reference does nothing.
template <class T>
void ZolvSafeFree(T*& Ref) {
  if (T* Obj = std::exchange(Ref, nullptr)) delete Obj;
}
template <class T, class D>
void ZolvSafeFree(std::unique_ptr<T, D>& Ref) {
  Ref.reset();  // reset stores null before it deletes
}

constexpr std::int32_t ZolvMinInt(std::int32_t A, std::int32_t B) { return A < B ? A : B; }
constexpr std::int32_t ZolvMaxInt(std::int32_t A, std::int32_t B) { return A > B ? A : B; }

// The number of the first Count bytes of Buffer equal to Ch (0 for Count 0 or less).
std::int64_t ZolvCharCount(const void* Buffer, std::int64_t Count, char Ch);
// Compares Count bytes as unsigned values: 0 when equal (and for Count 0), -1 when A's byte
// is smaller at the first difference, 1 when larger.
int ZolvCompStruct(const void* A, const void* B, std::int64_t Count);

// ---- Search and trimming (1-based, 0 = not found) ---------------------------------------

std::int64_t CharPos(char C, std::string_view S);
std::int64_t CharPosIdx(char C, std::string_view S, std::int64_t Idx);
std::int64_t NthCharPos(char C, std::string_view S, std::int64_t N);
std::int64_t RCharPos(char C, std::string_view S);
std::int64_t RCharPosIdx(char C, std::string_view S, std::int64_t Idx);
std::int64_t RNthCharPos(char C, std::string_view S, std::int64_t N);
std::int64_t RPos(std::string_view Sub, std::string_view S);
std::int64_t PosIdx(std::string_view Sub, std::string_view S, std::int64_t Idx);
// Only the blank (32) is removed; tabs stay.
std::string AllTrimSpaces(std::string_view S);

// ---- URLs ------------------------------------------------------------------------------

struct TZolvAddrRec {
  std::string Scheme;
  std::string User;
  std::string Password;
  std::string Host;  // a name, a dotted address, or a bracketed IPv6 literal as written
  std::string Port;
  std::string Path;  // "/" when none was given
  std::string Fragment;
  std::string Query;
  char QueryDelimiter = '\0';  // '?' or '&'; left as the caller set it when there is none
};

// Splits a bare host, "host:port" or a full URL. Clears the eight strings of Rec first.
// True when the text was read whole as a host, host and port, or URL; callers that want
// only the host and port may ignore it.
bool ZolvParseURL(std::string_view S, TZolvAddrRec& Rec);

// Joins a base and a relative URL (either may be empty).
std::string BuildURL(std::string_view Base, std::string_view Relative);

// ---- Escapes and path forms ------------------------------------------------------------

class TZolvCharSet {
 public:
  TZolvCharSet() = default;
  // A set is written as its members: PutEscapes(S, " %").
  TZolvCharSet(std::string_view Members) {  // NOLINT(google-explicit-constructor)
    for (char C : Members) Include(C);
  }
  TZolvCharSet(const char* Members) : TZolvCharSet(std::string_view(Members)) {}  // NOLINT
  TZolvCharSet& Include(char C) {
    FBits.set(static_cast<unsigned char>(C));
    return *this;
  }
  bool Contains(char C) const { return FBits.test(static_cast<unsigned char>(C)); }

 private:
  std::bitset<256> FBits;
};

// Every character of S in Chars becomes "%" and two upper-case hexadecimal digits.
std::string PutEscapes(std::string_view S, const TZolvCharSet& Chars);
// Each "%" and two hexadecimal digits whose character is in Chars becomes that character;
// other escapes stay as written. A "%" not followed by two hexadecimal digits raises
// EConvertError.
std::string RemoveEscapes(std::string_view S, const TZolvCharSet& Chars);

std::string NetToDOSPath(std::string_view S);
std::string DOSToNetPath(std::string_view S);
std::string AppendSlash(std::string_view S);
std::string AppendBackSlash(std::string_view S);
std::string RemoveSlash(std::string_view S);
std::string RemoveBackSlash(std::string_view S);
std::string ExtractEntityName(std::string_view S);
std::string ExtractEntityPath(std::string_view S);
std::string GetParentPath(std::string_view S);

// ---- Header helpers --------------------------------------------------------------------

using TZolvStrings = std::vector<std::string>;

// A missing list (null) does nothing in each of these.
void SplitParams(std::string_view S, TZolvStrings* List);
void SplitHttpResponse(std::string_view S, std::string& Version, std::string& Code, std::string& Message);
void FieldFix(TZolvStrings* List);
void SplitCookieFields(std::string_view S, TZolvStrings* List);

// The MIME type the system gives a file extension (".txt"), empty when it knows none. The
// system's table is the program's to bind (the machine's classes root); unbound: empty.
using TZolvContentTypeLookup = std::string (*)(std::string_view Ext);
TZolvContentTypeLookup ZolvSetContentTypeLookup(TZolvContentTypeLookup Lookup);
std::string GetLocalContent(std::string_view Ext);

// ---- Dates -----------------------------------------------------------------------------

// Minutes to add to local time to get UTC, with the daylight part now in force.
std::int32_t TimeZoneBias();
// "Sun, 01 Mar 2009 14:05:09 +0100": the date as written, with the zone of the bias.
std::string DateTimeToINetDateTimeStr(TDateTime DateTime);
std::string DateTimeToINetDateTimeStr(TDateTime DateTime, std::int32_t Bias);
// Reads an RFC 5322 / RFC 822, RFC 850 or asctime date. The zone is read but not applied.
// Any failure gives 1970-01-01 00:00:00 (ZolvDateFallback).
TDateTime INetDateStrToDateTime(std::string_view S);
inline constexpr TDateTime ZolvDateFallback = TDateTime(DaysFrom1899_12_30To1970_01_01);

// ---- Temporary files and folders -------------------------------------------------------

// $TMPDIR when it names an absolute path, else /tmp; with a trailing "/".
std::string GetTemporaryPath();

// A new file "ZV_XXXXXX.tmp" in Folder, made exclusively with mode 0600; the caller owns
// the open descriptor (close-on-exec) and uses it rather than reopening the file by name.
// Raises EOSError when it cannot be made.
struct TZolvTempFile {
  int Handle;
  std::string FileName;
};
TZolvTempFile ZolvCreateTemporaryFile(std::string_view Folder);
// The same, closed at once; the full name of the new file, empty when it cannot be made.
std::string GetTemporaryFile(std::string_view Folder);

bool DirExists(const std::string& Path);

// ---- IPv4 address classes (host order) -------------------------------------------------

constexpr bool InClassA(std::uint32_t A) { return (A & 0x80000000u) == 0; }
constexpr bool InClassB(std::uint32_t A) { return (A & 0xC0000000u) == 0x80000000u; }
constexpr bool InClassC(std::uint32_t A) { return (A & 0xE0000000u) == 0xC0000000u; }
constexpr bool InClassD(std::uint32_t A) { return (A & 0xF0000000u) == 0xE0000000u; }
constexpr bool InMulticast(std::uint32_t A) { return InClassD(A); }

// ---- Internet checksum and MD5 ---------------------------------------------------------

// The one's-complement sum of Data as little-endian 16-bit words (a last odd byte as the
// low byte of a word) added to Start, every carry folded in; the result is the complement
// of the low 16 bits. Count 0 (or less) returns Start unchanged.
std::uint32_t InternetSumPrim(const void* Data, std::int64_t Count, std::uint32_t Start);
// The same over the stream from its position to its end; equal to InternetSumPrim over all
// those bytes at once.
std::uint32_t InternetSumOfStream(TStream& Stream, std::uint32_t Start);
std::uint32_t InternetSumOfFile(const std::string& FileName);

using TZolvMD5Digest = std::array<std::uint8_t, 16>;

// MD5 (RFC 1321); the text forms are 32 lower-case hexadecimal digits.
void MD5SumOfStringDigest(std::string_view S, TZolvMD5Digest& Digest);
std::string MD5SumOfString(std::string_view S);
void MD5SumOfStreamDigest(TStream& Stream, TZolvMD5Digest& Digest);  // from the position on
std::string MD5SumOfStream(TStream& Stream);
std::string MD5SumOfFile(const std::string& FileName);

}  // namespace zolv
