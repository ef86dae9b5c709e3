/*
 * Implements the framework roots declared in Rtl.h: owner links between components, errno-based
 * exceptions, a checked formatter, Gregorian date arithmetic and the memory and descriptor
 * streams. Format walks the pattern and parses each directive, hands one argument at a time to
 * FormatOne, and routes every mismatch through BadFormat so that each failure raises
 * EConvertError. Dates pass through a day count from 1970-01-01, which is shifted by 25569 to
 * reach the 1899-12-30 base of TDateTime. TFileStream opens its descriptor first and gives
 * THandleStream ownership of it, so file streams use the descriptor's Read, Write and Seek loops.
 */
#include "net/foundation/Rtl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace zolv {

// ---- Object roots ----------------------------------------------------------------------

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
  // The child adds itself to its owner's list; the owner never frees it, it only keeps the pointer
  // so it can clear the link later.
  if (FOwner) FOwner->FComponents.push_back(this);
}

TComponent::~TComponent() {
  // Children outlive their owner here, so each one's back pointer is cleared before this object is
  // gone.
  for (TComponent* Child : FComponents) Child->FOwner = nullptr;
  // std::erase removes every copy of this pointer, so the owner's list never keeps a dangling
  // entry.
  if (FOwner) std::erase(FOwner->FComponents, this);
}

// ---- Exceptions ------------------------------------------------------------------------

std::string SysErrorMessage(int Code) {
  char Buf[256];
  // The GNU strerror_r returns the text, which may or may not be in Buf.
  const char* Text = ::strerror_r(Code, Buf, sizeof Buf);
  return Text ? std::string(Text) : std::string();
}

void RaiseOSError(int Code) {
  // For example, code 2 yields "System Error.  Code: 2." followed by CR LF and the system's text.
  throw EOSError(Code, Format("System Error.  Code: %d.\r\n%s", {Code, SysErrorMessage(Code)}));
}

void RaiseLastOSError() { RaiseOSError(errno); }

// ---- Checked formatter -----------------------------------------------------------------

namespace {

// Relaxed order is enough because only this one char is shared, and no other data is published
// along with it.
std::atomic<char> g_DecimalSeparator{'.'};

// Caps every width, precision and index that Number reads, so later size_t casts and padding stay
// bounded.
constexpr std::int64_t kMaxFormatWidth = 65535;

[[noreturn]] void BadFormat(std::string_view Fmt) {
  throw EConvertError("Format '" + std::string(Fmt) + "' invalid or incompatible with argument");
}

std::string Digits(std::uint64_t Value, int Base) {
  char Buf[32];
  auto [End, Ec] = std::to_chars(Buf, Buf + sizeof Buf, Value, Base);
  std::string Out(Buf, End);
  for (char& C : Out) C = char(std::toupper(static_cast<unsigned char>(C)));
  return Out;
}

// The value as an unsigned number, a 32-bit signed argument taken as its 32-bit pattern.
std::uint64_t AsUnsigned(const TVarRec& Arg, std::string_view Fmt) {
  const auto& V = Arg.Value();
  if (const auto* U = std::get_if<std::uint64_t>(&V)) return *U;
  if (const auto* I = std::get_if<std::int64_t>(&V))
    return Arg.Wide() ? std::uint64_t(*I) : std::uint64_t(std::uint32_t(*I));
  BadFormat(Fmt);
}

std::string FormatOne(char Type, const TVarRec& Arg, std::int64_t Prec, std::string_view Fmt) {
  const auto& V = Arg.Value();
  switch (Type) {
    case 'd': {
      std::string Sign;
      std::uint64_t Magnitude;
      if (const auto* I = std::get_if<std::int64_t>(&V)) {
        if (*I < 0) Sign = "-";
        // Negating in unsigned arithmetic keeps INT64_MIN well-defined: its magnitude
        // 9223372036854775808 fits in uint64_t.
        Magnitude = *I < 0 ? std::uint64_t(0) - std::uint64_t(*I) : std::uint64_t(*I);
      } else if (const auto* U = std::get_if<std::uint64_t>(&V)) {
        Magnitude = *U;
      } else {
        BadFormat(Fmt);
      }
      std::string Text = Digits(Magnitude, 10);
      // Zeros go between the sign and the digits, so -5 with precision 3 gives "-005".
      if (Prec > std::int64_t(Text.size())) Text.insert(0, std::size_t(Prec) - Text.size(), '0');
      return Sign + Text;
    }
    case 'u':
    case 'x': {
      // Through AsUnsigned, -1 passed as an int prints as FFFFFFFF, while -1 passed as an int64_t
      // prints as sixteen Fs.
      std::string Text = Digits(AsUnsigned(Arg, Fmt), Type == 'u' ? 10 : 16);
      if (Prec > std::int64_t(Text.size())) Text.insert(0, std::size_t(Prec) - Text.size(), '0');
      return Text;
    }
    case 'f': {
      const auto* D = std::get_if<double>(&V);
      if (!D) BadFormat(Fmt);
      char Buf[400];
      auto [End, Ec] = std::to_chars(Buf, Buf + sizeof Buf, *D, std::chars_format::fixed,
                                     int(Prec < 0 ? 2 : std::min<std::int64_t>(Prec, 18)));
      if (Ec != std::errc()) BadFormat(Fmt);
      std::string Text(Buf, End);
      // to_chars ignores the C locale and always writes '.', which is then swapped for the
      // configured separator.
      std::replace(Text.begin(), Text.end(), '.', GetDecimalSeparator());
      return Text;
    }
    case 's': {
      const auto* S = std::get_if<std::string>(&V);
      if (!S) BadFormat(Fmt);
      // Precision trims the text to at most that many characters; a negative value (no precision)
      // keeps it whole.
      return Prec >= 0 && std::size_t(Prec) < S->size() ? S->substr(0, std::size_t(Prec)) : *S;
    }
    default: BadFormat(Fmt);
  }
}

}  // namespace

char GetDecimalSeparator() { return g_DecimalSeparator.load(std::memory_order_relaxed); }
void SetDecimalSeparator(char Separator) { g_DecimalSeparator.store(Separator, std::memory_order_relaxed); }

std::string Format(std::string_view Fmt, std::initializer_list<TVarRec> Args) {
  std::string Out;
  std::size_t Next = 0;
  std::size_t I = 0;
  // Reads a run of digits at I; -1 when there is none.
  auto Number = [&]() -> std::int64_t {
    std::int64_t N = -1;
    while (I < Fmt.size() && Fmt[I] >= '0' && Fmt[I] <= '9') {
      // N starts at -1 so that "no digits" and "0" stay distinct.
      N = (N < 0 ? 0 : N) * 10 + (Fmt[I++] - '0');
      if (N > kMaxFormatWidth) BadFormat(Fmt);
    }
    return N;
  };
  while (I < Fmt.size()) {
    if (Fmt[I] != '%') {
      Out += Fmt[I++];
      continue;
    }
    // "%%" emits one percent sign. A lone '%' at the end falls through to the check below and
    // raises.
    if (++I < Fmt.size() && Fmt[I] == '%') {
      Out += Fmt[I++];
      continue;
    }
    std::int64_t Width = Number();
    // Digits followed by ':' are an argument index, not a width. Next keeps counting from there,
    // so "%1:s %s" uses arguments 1 and 2.
    if (Width >= 0 && I < Fmt.size() && Fmt[I] == ':') {
      Next = std::size_t(Width);
      ++I;
      Width = -1;
    }
    bool Left = false;
    // A '-' is accepted only before the width, so "%5-d" reads '-' as its type and raises.
    if (Width < 0 && I < Fmt.size() && Fmt[I] == '-') {
      Left = true;
      ++I;
    }
    if (Width < 0) Width = Number();
    std::int64_t Prec = -1;
    if (I < Fmt.size() && Fmt[I] == '.') {
      ++I;
      // A '.' without digits means precision 0.
      Prec = std::max<std::int64_t>(Number(), 0);
    }
    // A missing type letter or a missing argument raises here, before any argument is touched.
    if (I >= Fmt.size() || Next >= Args.size()) BadFormat(Fmt);
    // Type letters are case-insensitive, so "%X" works like "%x".
    const char Type = char(std::tolower(static_cast<unsigned char>(Fmt[I++])));
    std::string Text = FormatOne(Type, Args.begin()[Next++], Prec, Fmt);
    if (Width > std::int64_t(Text.size()))
      Text.insert(Left ? Text.end() : Text.begin(), std::size_t(Width) - Text.size(), ' ');
    Out += Text;
  }
  return Out;
}

// ---- Dates -----------------------------------------------------------------------------

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(std::int64_t Y, int M, int D) {
  // Years are counted from March, which puts the leap day at a year's end. Trace for 2000-03-01:
  // Era 5, Yoe 0, Doy 0, which gives 5*146097-719468 = 11017.
  Y -= M <= 2;
  const std::int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
  const std::int64_t Yoe = Y - Era * 400;
  const std::int64_t Doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
  const std::int64_t Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
  return Era * 146097 + Doe - 719468;
}

void CivilFromDays(std::int64_t Z, int& Year, int& Month, int& Day) {
  Z += 719468;
  // Floor division into 400-year eras of 146097 days keeps the arithmetic correct for days before
  // year 0.
  const std::int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
  const std::int64_t Doe = Z - Era * 146097;
  const std::int64_t Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
  const std::int64_t Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
  const std::int64_t Mp = (5 * Doy + 2) / 153;
  Day = int(Doy - (153 * Mp + 2) / 5 + 1);
  Month = int(Mp < 10 ? Mp + 3 : Mp - 9);
  // January and February belong to the March-based year that began the calendar year before, so
  // they add one back.
  Year = int(Yoe + Era * 400 + (Month <= 2));
}

constexpr std::int64_t kMsPerDay = 86400000;

}  // namespace

bool IsLeapYear(int Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

int DaysInMonth(int Year, int Month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Month must be 1-12; TryEncodeDate checks it before calling.
  return Month == 2 && IsLeapYear(Year) ? 29 : kDays[Month - 1];
}

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Result) {
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInMonth(Year, Month))
    return false;
  // Example: 1970-01-01 gives 0 days, so the result is 25569.
  Result = TDateTime(DaysFromCivil(Year, Month, Day) + DaysFrom1899_12_30To1970_01_01);
  return true;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Result) {
  if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999)
    return false;
  // Example: 12:00:00.000 is 43200000 ms, and divided by the 86400000 ms in a day that gives 0.5.
  Result = TDateTime(((Hour * 60 + Min) * 60 + Sec) * 1000 + MSec) / TDateTime(kMsPerDay);
  return true;
}

TDateTime EncodeDate(int Year, int Month, int Day) {
  TDateTime Result;
  if (!TryEncodeDate(Year, Month, Day, Result)) throw EConvertError("Invalid argument to date encode");
  return Result;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec) {
  TDateTime Result;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, Result)) throw EConvertError("Invalid argument to time encode");
  return Result;
}

TDateTimeParts DecodeDateTime(TDateTime Value) {
  // Rounding to whole milliseconds first keeps a value such as 0.49999999 from decoding as
  // 11:59:59.999.
  const auto Ms = std::int64_t(std::llround(Value * double(kMsPerDay)));
  std::int64_t Days = Ms / kMsPerDay;
  std::int64_t Rest = Ms % kMsPerDay;
  // This corrects truncation to floor division. Example: -0.25 gives Rest -21600000, which becomes
  // 64800000 with Days -1, i.e. 1899-12-29 18:00.
  if (Rest < 0) Rest += kMsPerDay, --Days;
  TDateTimeParts P{};
  CivilFromDays(Days - DaysFrom1899_12_30To1970_01_01, P.Year, P.Month, P.Day);
  P.MSec = int(Rest % 1000);
  P.Sec = int(Rest / 1000 % 60);
  P.Min = int(Rest / 60000 % 60);
  P.Hour = int(Rest / 3600000);
  // Days 0 gives 7 (Saturday) and Days 1 gives 1 (Sunday); the extra +7 keeps negative day counts
  // in range.
  P.DayOfWeek = int(((Days + 6) % 7 + 7) % 7) + 1;  // 1899-12-30 was a Saturday
  return P;
}

// ---- Streams ---------------------------------------------------------------------------

void TStream::SetSize(std::int64_t) {}

std::int64_t TStream::GetSize() {
  // The current position is restored afterward, so asking for the size never moves the stream.
  const std::int64_t Pos = Seek(0, soFromCurrent);
  const std::int64_t Size = Seek(0, soFromEnd);
  Seek(Pos, soFromBeginning);
  return Size;
}

void TStream::ReadBuffer(void* Buffer, std::int64_t Count) {
  // A short read, such as end of file, raises here, while Read itself just returns the smaller
  // count.
  if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, std::int64_t Count) {
  if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError("Stream write error");
}

void TMemoryStream::SetSize(std::int64_t NewSize) {
  if (NewSize < 0) NewSize = 0;
  FData.resize(std::size_t(NewSize), '\0');
  FPosition = std::min(FPosition, NewSize);
}

std::int64_t TMemoryStream::Read(void* Buffer, std::int64_t Count) {
  const auto Size = std::int64_t(FData.size());
  // Reading at or past the end returns 0 rather than failing.
  if (FPosition < 0 || Count <= 0 || FPosition >= Size) return 0;
  const std::int64_t N = std::min(Count, Size - FPosition);
  std::memcpy(Buffer, FData.data() + FPosition, std::size_t(N));
  FPosition += N;
  return N;
}

std::int64_t TMemoryStream::Write(const void* Buffer, std::int64_t Count) {
  if (FPosition < 0 || Count <= 0) return 0;
  // A write that would overflow the end position returns 0, which makes WriteBuffer raise
  // EWriteError.
  if (Count > std::numeric_limits<std::int64_t>::max() - FPosition) return 0;
  const std::int64_t End = FPosition + Count;
  if (End > std::int64_t(FData.size())) FData.resize(std::size_t(End), '\0');
  std::memcpy(FData.data() + FPosition, Buffer, std::size_t(Count));
  FPosition = End;
  return Count;
}

std::int64_t TMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  switch (Origin) {
    // Positions are not checked; Read and Write treat a negative one as empty.
    case soFromBeginning: FPosition = Offset; break;
    case soFromCurrent: FPosition += Offset; break;
    case soFromEnd: FPosition = std::int64_t(FData.size()) + Offset; break;
  }
  return FPosition;
}

THandleStream::~THandleStream() {
  if (FOwnsHandle && FHandle >= 0) ::close(FHandle);
}

void THandleStream::SetSize(std::int64_t NewSize) {
  if (::ftruncate(FHandle, off_t(NewSize)) != 0) RaiseLastOSError();
}

std::int64_t THandleStream::Read(void* Buffer, std::int64_t Count) {
  std::int64_t Done = 0;
  while (Done < Count) {
    const ssize_t N = ::read(FHandle, static_cast<char*>(Buffer) + Done,
                             std::size_t(std::min<std::int64_t>(Count - Done, 1 << 30)));
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) RaiseLastOSError();
    if (N == 0) break;
    Done += N;
  }
  return Done;
}

std::int64_t THandleStream::Write(const void* Buffer, std::int64_t Count) {
  std::int64_t Done = 0;
  while (Done < Count) {
    const ssize_t N = ::write(FHandle, static_cast<const char*>(Buffer) + Done,
                              std::size_t(std::min<std::int64_t>(Count - Done, 1 << 30)));
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) RaiseLastOSError();
    Done += N;
  }
  return Done;
}

std::int64_t THandleStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  // The enum's values 0, 1 and 2 are passed straight to lseek as its whence argument.
  const off_t Pos = ::lseek(FHandle, off_t(Offset), int(Origin));
  if (Pos < 0) RaiseLastOSError();
  return Pos;
}

namespace {

int OpenFileForStream(const std::string& FileName, std::uint16_t Mode) {
  int Flags = O_CLOEXEC;
  // fmCreate is checked first because its low two bits are 0, which would otherwise mean
  // read-only. The share flags are dropped by the & 3 mask.
  if (Mode == fmCreate)
    Flags |= O_RDWR | O_CREAT | O_TRUNC;
  else
    Flags |= (Mode & 3) == fmOpenWrite ? O_WRONLY : (Mode & 3) == fmOpenReadWrite ? O_RDWR : O_RDONLY;
  const int Fd = ::open(FileName.c_str(), Flags, 0666);
  if (Fd < 0) {
    // errno is saved before Format and SysErrorMessage run, because they make calls that may
    // change it.
    const int Err = errno;
    throw EFOpenError(
        Format(Mode == fmCreate ? "Cannot create file \"%s\". %s" : "Cannot open file \"%s\". %s",
               {FileName, SysErrorMessage(Err)}));
  }
  return Fd;
}

}  // namespace

TFileStream::TFileStream(const std::string& FileName, std::uint16_t Mode)
    : THandleStream(OpenFileForStream(FileName, Mode), true), FFileName(FileName) {}

}  // namespace zolv
