#pragma once
// The framework classes the network library stands on: the object roots, the exception
// roots, the stream protocol with a memory stream and a file stream, date values and the
// checked text formatter. They carry the framework's names so that the library's own
// classes read as they were written; everything here is plain C++ over POSIX.
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace zolv {

// ---- Object roots ----------------------------------------------------------------------

// Library objects are reference objects: they are never copied.
class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

class TPersistent : public TObject {};

// A component knows its owner and the components that named it their owner. The owner
// does not free them (C++ owners hold their parts by value or unique_ptr); when either side
// goes, the link is cut so that no pointer dangles.
class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner = nullptr);
  ~TComponent() override;

  TComponent* GetOwner() const { return FOwner; }
  const std::string& GetName() const { return FName; }
  void SetName(std::string Value) { FName = std::move(Value); }
  std::size_t GetComponentCount() const { return FComponents.size(); }
  TComponent* GetComponent(std::size_t Index) const { return FComponents.at(Index); }

 private:
  TComponent* FOwner = nullptr;
  std::string FName;
  std::vector<TComponent*> FComponents;
};

// A component that stands for a window control; its window comes from the message-loop
// layer that the program binds.
class TWinControl : public TComponent {
 public:
  using TComponent::TComponent;
};

// ---- Exceptions ------------------------------------------------------------------------

class Exception : public std::exception {
 public:
  explicit Exception(std::string Msg) : FMessage(std::move(Msg)) {}
  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const noexcept { return FMessage; }

 private:
  std::string FMessage;
};

// A text that is not the number, escape or format it should be.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A failed system call; ErrorCode is the errno value.
class EOSError : public Exception {
 public:
  EOSError(int Code, std::string Msg) : Exception(std::move(Msg)), ErrorCode(Code) {}
  int ErrorCode;
};

class EStreamError : public Exception {
 public:
  using Exception::Exception;
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// The system's text for an errno value.
std::string SysErrorMessage(int Code);
// Raises EOSError for the code (errno when none is given).
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseOSError(int Code);

// ---- Checked formatter -----------------------------------------------------------------

// One argument of Format: a signed or unsigned integer, a floating value or a text.
class TVarRec {
 public:
  template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>) TVarRec(T Value)
      : FWide(sizeof(T) > 4) {
    if constexpr (std::is_signed_v<T>)
      FValue = static_cast<std::int64_t>(Value);
    else
      FValue = static_cast<std::uint64_t>(Value);
  }
  TVarRec(double Value) : FValue(Value) {}
  TVarRec(char Value) : FValue(std::string(1, Value)) {}
  TVarRec(const char* Value) : FValue(std::string(Value ? Value : "")) {}
  TVarRec(std::string_view Value) : FValue(std::string(Value)) {}
  TVarRec(const std::string& Value) : FValue(Value) {}
  TVarRec(bool) = delete;

  const std::variant<std::int64_t, std::uint64_t, double, std::string>& Value() const { return FValue; }
  bool Wide() const { return FWide; }  // came from a 64-bit integer

 private:
  std::variant<std::int64_t, std::uint64_t, double, std::string> FValue;
  bool FWide = false;
};

// Fills a text with arguments, in the framework's directive syntax:
//   "%" [index ":"] ["-"] [width] ["." precision] type      and "%%" for a percent sign
// with the types d (signed integer; precision = least digits), u (unsigned), x (upper-case
// hexadecimal), f (fixed point, precision 2 unless given, with the decimal separator below)
// and s (text; precision = most characters). A directive that does not match its argument,
// a missing argument or an unknown directive raises EConvertError; nothing is undefined.
std::string Format(std::string_view Fmt, std::initializer_list<TVarRec> Args);

// The decimal separator that Format uses for "f" ('.' until the program sets its user's).
// Numbers never depend on the C locale.
char GetDecimalSeparator();
void SetDecimalSeparator(char Separator);

// ---- Dates -----------------------------------------------------------------------------

// Days since 1899-12-30 with the time of day as the fraction.
using TDateTime = double;
// 1970-01-01, the system clock's zero, as a TDateTime.
inline constexpr std::int64_t DaysFrom1899_12_30To1970_01_01 = 25569;

bool IsLeapYear(int Year);
int DaysInMonth(int Year, int Month);
// False (and Result untouched) for a date outside 1-9999 or a day the month lacks.
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Result);
// False for hours outside 0-23, minutes or seconds outside 0-59, milliseconds outside 0-999.
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Result);
// Raise EConvertError where the Try forms return false.
TDateTime EncodeDate(int Year, int Month, int Day);
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);

struct TDateTimeParts {
  int Year, Month, Day, Hour, Min, Sec, MSec;
  int DayOfWeek;  // 1 Sunday .. 7 Saturday
};
// The parts of a value, rounded to the millisecond.
TDateTimeParts DecodeDateTime(TDateTime Value);

// ---- Streams ---------------------------------------------------------------------------

enum TSeekOrigin : std::int32_t { soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2 };

// The stream protocol. Positions, sizes and counts are 64-bit.
class TStream : public TObject {
 public:
  virtual void SetSize(std::int64_t NewSize);  // the base does nothing
  virtual std::int64_t Read(void* Buffer, std::int64_t Count) = 0;
  virtual std::int64_t Write(const void* Buffer, std::int64_t Count) = 0;
  virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;

  std::int64_t GetPosition() { return Seek(0, soFromCurrent); }
  void SetPosition(std::int64_t Pos) { Seek(Pos, soFromBeginning); }
  // Seeks to the end and back.
  std::int64_t GetSize();
  // All or raise: EReadError "Stream read error", EWriteError "Stream write error".
  void ReadBuffer(void* Buffer, std::int64_t Count);
  void WriteBuffer(const void* Buffer, std::int64_t Count);
  void WriteString(std::string_view S) { WriteBuffer(S.data(), std::int64_t(S.size())); }
};

// A stream in memory. Seeking anywhere is allowed; reads and writes at a negative position
// do nothing; writing past the end grows the stream, zero-filling any gap.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string_view Data) : FData(Data) {}

  void SetSize(std::int64_t NewSize) override;
  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;

  const std::string& Data() const { return FData; }
  void Clear() { FData.clear(), FPosition = 0; }

 private:
  std::string FData;
  std::int64_t FPosition = 0;
};

// Open modes of TFileStream. The share flags are accepted for the callers' sake; Linux has
// no share modes, so they restrict nothing.
inline constexpr std::uint16_t fmCreate = 0xFF00;
inline constexpr std::uint16_t fmOpenRead = 0x0000;
inline constexpr std::uint16_t fmOpenWrite = 0x0001;
inline constexpr std::uint16_t fmOpenReadWrite = 0x0002;
inline constexpr std::uint16_t fmShareExclusive = 0x0010;
inline constexpr std::uint16_t fmShareDenyWrite = 0x0020;
inline constexpr std::uint16_t fmShareDenyNone = 0x0040;

// A stream over an open file descriptor, which it closes when it goes when it owns it.
class THandleStream : public TStream {
 public:
  explicit THandleStream(int Handle, bool OwnsHandle = false) : FHandle(Handle), FOwnsHandle(OwnsHandle) {}
  ~THandleStream() override;

  void SetSize(std::int64_t NewSize) override;  // raises EOSError on failure
  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  int Handle() const { return FHandle; }

 private:
  int FHandle;
  bool FOwnsHandle;
};

// A file opened by name: fmCreate makes or empties it (mode 0600 for a new file), the other
// modes open an existing file. Failure raises EFOpenError naming the file.
class TFileStream : public THandleStream {
 public:
  TFileStream(const std::string& FileName, std::uint16_t Mode);
  const std::string& FileName() const { return FFileName; }

 private:
  std::string FFileName;
};

}  // namespace zolv
