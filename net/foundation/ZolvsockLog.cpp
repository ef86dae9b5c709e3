// Zolvsock: the debug log (a ring of fixed-layout entries written out on request) and the
// event log (one time-stamped line per event, appended at once).
#include <sys/stat.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

#include "net/foundation/Zolvsock.h"
#include "platform/winmsg/Komunikaty.h"

namespace zolv {

namespace {

// Each entry begins with six 32-bit words stored low byte first: class, tick, socket, tag, P1 and
// P2. A data payload of P2 bytes follows the words when the tag has ZolvLogDataBit set.
constexpr std::uint32_t kHeaderSize = 24;

// Guards g_Classes, which ZolvRegisterLogClass changes and ClassFormatter reads, possibly from
// different threads.
std::mutex g_ClassLock;
// Class ids are index plus one, so id 0 stays free for the log's own built-in entries.
std::vector<TZolvLogFormatter> g_Classes;

// Returns null for class 0 and for any id past the end of the table, so EntryText gets an empty
// string for those instead of reading out of range.
TZolvLogFormatter ClassFormatter(std::uint32_t Class) {
  std::lock_guard G(g_ClassLock);
  return Class >= 1 && Class <= g_Classes.size() ? g_Classes[Class - 1] : nullptr;
}

// Stores the low byte first: 0x01020304 becomes the bytes 04 03 02 01 whatever the host byte
// order.
void PutWord(std::uint8_t* At, std::uint32_t V) {
  for (int I = 0; I < 4; ++I) At[I] = std::uint8_t(V >> (8 * I));
}
// Reverses PutWord by reading from the high byte down, so GetWord(PutWord(V)) gives back V.
std::uint32_t GetWord(const std::uint8_t* At) {
  std::uint32_t V = 0;
  for (int I = 3; I >= 0; --I) V = (V << 8) | At[I];
  return V;
}

bool FileExists(const std::string& Name) {
  struct stat St {};
  return ::stat(Name.c_str(), &St) == 0;
}

// The file opened the way both logs open theirs: appended to when it exists and Append is
// set, made (or emptied) otherwise.
std::unique_ptr<TFileStream> OpenLogFile(const std::string& Name, bool Append) {
  // An existing file is opened read-write with writes by others denied, then positioned at its end
  // so new text follows what is already there.
  if (Append && FileExists(Name)) {
    auto F = std::make_unique<TFileStream>(Name, fmOpenReadWrite | fmShareDenyWrite);
    F->Seek(0, soFromEnd);
    return F;
  }
  return std::make_unique<TFileStream>(Name, fmCreate);
}

// Indexed by the telnet option code, 0 to 49; TelnetString prints larger codes as numbers.
const char* const kTelnetOptions[50] = {
    "transmit binary",
    "echo",
    "reconnect",
    "suppress go-ahead",
    "approx msg size",
    "status",
    "timing mark",
    "remote trans & echo",
    "output line width",
    "output page size",
    "output C/R disp",
    "output horz tabs",
    "output horz tab disp",
    "output FF disp",
    "output vert tabs",
    "output vert tab disp",
    "output linefeed disp",
    "extended ASCII",
    "logout",
    "byte macro",
    "data entry terminal subcommands",
    "SUPDUP",
    "SUPDUP output",
    "send location",
    "terminal type",
    "end of record",
    "TACACS user ID",
    "output marking",
    "terminal loc num",
    "Telnet3270 Regime",
    "X.3-Pad operations",
    "negotiate about window size",
    "terminal speed",
    "toggle flow control",
    "line mode",
    "X display location",
    "environment variables",
    "authentication",
    "encryption option",
    "new environment variables",
    "TN3270E",
    "XAUTH",
    "character set",
    "telnet remote serial port (RSP)",
    "com port control option",
    "telnet suppress local echo",
    "telnet start TLS",
    "KERMIT",
    "SEND-URL",
    "FORWARD_X",
};

}  // namespace

// Registering a formatter a second time returns the id it already has, so callers may register on
// every start without filling the table.
std::uint32_t ZolvRegisterLogClass(TZolvLogFormatter Formatter) {
  std::lock_guard G(g_ClassLock);
  auto It = std::find(g_Classes.begin(), g_Classes.end(), Formatter);
  if (It != g_Classes.end()) return std::uint32_t(It - g_Classes.begin()) + 1;
  g_Classes.push_back(Formatter);
  return std::uint32_t(g_Classes.size());
}

// ---- Base log --------------------------------------------------------------------------

bool TZolvBaseLog::GetEnabled() const {
  std::lock_guard G(FLogLock);
  return FEnabled;
}
void TZolvBaseLog::SetEnabled(bool Value) {
  std::lock_guard G(FLogLock);
  FEnabled = Value;
}
std::string TZolvBaseLog::GetFileName() const {
  std::lock_guard G(FLogLock);
  return FFileName;
}
void TZolvBaseLog::SetFileName(std::string Value) {
  std::lock_guard G(FLogLock);
  FFileName = std::move(Value);
}

// ---- Debug log -------------------------------------------------------------------------

TZolvDebugLog::TZolvDebugLog(TZolvBaseComponent* Owner)
    : TZolvBaseLog(Owner), FStartTick(platform::winmsg::GetTickCount()) {
  // Used until SetFileName changes it; DumpLog reads the name each time it runs.
  FFileName = "debug.log";
}

// The ring and scratch buffer are only allocated on first enable. The enable entry is added after
// FEnabled is set, and the disable entry before it is cleared, because AddDebugEntry drops
// everything while the log is disabled.
void TZolvDebugLog::SetEnabled(bool Value) {
  std::lock_guard G(FLogLock);
  if (Value) {
    if (FRing.empty()) FRing.assign(FBufferSize, 0);
    if (FScratch.empty()) FScratch.assign(1024, 0);
    FEnabled = true;
    AddDebugEntry(0, ZolvNoSocket, ZolvLogEnabledTag, 0, 0);
  } else {
    AddDebugEntry(0, ZolvNoSocket, ZolvLogDisabledTag, 0, 0);
    FEnabled = false;
  }
}

std::uint32_t TZolvDebugLog::BufferFree() const {
  std::lock_guard G(FLogLock);
  if (FBufferSize == 0) return 0;
  // One byte is always kept unused so that equal positions mean empty. Size 100, write 30, read 10
  // gives 100-20-1=79 free; write 5, read 10 gives 10-5-1=4.
  return FWritePos >= FReadPos ? FBufferSize - (FWritePos - FReadPos) - 1 : FReadPos - FWritePos - 1;
}

bool TZolvDebugLog::BufferEmpty() const {
  std::lock_guard G(FLogLock);
  return FReadPos == FWritePos;
}

std::uint32_t TZolvDebugLog::GetBufferSize() const {
  std::lock_guard G(FLogLock);
  return FBufferSize;
}

void TZolvDebugLog::SetBufferSize(std::uint32_t Value) {
  std::lock_guard G(FLogLock);
  // Any size change drops every buffered entry. The ring is resized now only if it already exists
  // or logging is on; otherwise SetEnabled allocates it later.
  if (Value == FBufferSize) return;
  FBufferSize = Value;
  if (!FRing.empty() || FEnabled) FRing.assign(Value, 0);
  FReadPos = FWritePos = 0;
}

TZolvWriteMode TZolvDebugLog::GetWriteMode() const {
  std::lock_guard G(FLogLock);
  return FWriteMode;
}
void TZolvDebugLog::SetWriteMode(TZolvWriteMode Value) {
  std::lock_guard G(FLogLock);
  FWriteMode = Value;
}

void TZolvDebugLog::ClearBuffer() {
  std::lock_guard G(FLogLock);
  // Drops the buffered entries by moving both positions to the start; the ring keeps its memory.
  FReadPos = FWritePos = 0;
}

// Copies into the ring at the write position, round its end when needed.
void TZolvDebugLog::Put(const std::uint8_t* Bytes, std::uint32_t Count) {
  // The caller must already have made room for Count bytes and the ring must be non-empty, or the
  // modulo divides by zero. With size 100, write position 90 and 24 bytes, 10 go at the end, 14 at
  // the start, and the position becomes 14.
  const std::uint32_t First = std::min(Count, FBufferSize - FWritePos);
  std::memcpy(FRing.data() + FWritePos, Bytes, First);
  std::memcpy(FRing.data(), Bytes + First, Count - First);
  FWritePos = (FWritePos + Count) % FBufferSize;
}

void TZolvDebugLog::Take(std::uint8_t* Bytes, std::uint32_t Count) {
  // Mirrors Put for reading: the part up to the ring's end first, then the rest from the start.
  const std::uint32_t First = std::min(Count, FBufferSize - FReadPos);
  std::memcpy(Bytes, FRing.data() + FReadPos, First);
  std::memcpy(Bytes + First, FRing.data(), Count - First);
  FReadPos = (FReadPos + Count) % FBufferSize;
}

void TZolvDebugLog::AddDebugEntry(std::uint32_t Class, std::uint32_t Socket, std::uint32_t Tag,
                                  std::uint32_t P1, std::uint32_t P2, const void* Data) {
  std::lock_guard G(FLogLock);
  // A ring whose length differs from FBufferSize has not been allocated yet, so entries are
  // dropped until SetEnabled allocates it.
  if (!FEnabled || FRing.size() != FBufferSize) return;
  const bool HasData = (Tag & ZolvLogDataBit) != 0;
  // For data entries P2 is the payload length and P1 is not stored; it is written as 0 below.
  const std::uint64_t Size = kHeaderSize + (HasData ? std::uint64_t(P2) : 0);
  // One byte of the ring always stays free; an entry that cannot fit even then is dropped
  // (a ring of 0 or 1 byte holds nothing).
  if (Size + 1 > FBufferSize || (HasData && P2 > 0 && !Data)) return;
  TZolvDebugRec Old;
  std::string_view Ignored;
  // Removes the oldest entries until the new one fits. Because Size+1 is at most FBufferSize, an
  // emptied ring always has room, so this loop ends.
  while (Size > BufferFree() && PopDebugEntry(Old, Ignored)) {
  }
  std::uint8_t Header[kHeaderSize];
  // The tick is taken when the entry is added, not when it is dumped, so TimeStamp shows when the
  // event happened.
  const std::uint32_t Words[6] = {Class, platform::winmsg::GetTickCount(), Socket, Tag, HasData ? 0u : P1,
                                  P2};
  for (int I = 0; I < 6; ++I) PutWord(Header + 4 * I, Words[I]);
  Put(Header, kHeaderSize);
  if (HasData) Put(static_cast<const std::uint8_t*>(Data), P2);
}

bool TZolvDebugLog::PopDebugEntry(TZolvDebugRec& Rec, std::string_view& Data) {
  std::lock_guard G(FLogLock);
  // Equal read and write positions mean the ring is empty; BufferFree's spare byte keeps a full
  // ring from looking the same.
  if (FReadPos == FWritePos) return false;
  std::uint8_t Header[kHeaderSize];
  Take(Header, kHeaderSize);
  std::uint32_t* Fields[6] = {&Rec.Class, &Rec.Tick, &Rec.Socket, &Rec.Tag, &Rec.P1, &Rec.P2};
  for (int I = 0; I < 6; ++I) *Fields[I] = GetWord(Header + 4 * I);
  Data = {};
  if (Rec.Tag & ZolvLogDataBit) {
    const std::uint32_t N = Rec.P2;
    // A payload that does not wrap is returned as a view straight into the ring with no copy. Such
    // a view is only good until the next entry is added and may overwrite those bytes.
    if (FReadPos + N <= FBufferSize) {
      Data = std::string_view(reinterpret_cast<const char*>(FRing.data() + FReadPos), N);
      FReadPos = (FReadPos + N) % FBufferSize;
    } else {
      // A wrapped payload is joined in FScratch, which grows to the largest wrapped payload seen
      // so far.
      if (FScratch.size() < N) FScratch.resize(N);
      Take(FScratch.data(), N);
      Data = std::string_view(reinterpret_cast<const char*>(FScratch.data()), N);
    }
  }
  return true;
}

void TZolvDebugLog::WriteDebugString(std::string_view Text) {
  // Text entries use class 0 and carry the text bytes as data. An empty string gives an entry with
  // no payload, which the null-data check allows.
  AddDebugEntry(0, ZolvNoSocket, ZolvLogTextTag, 0, std::uint32_t(Text.size()), Text.data());
}

std::string TZolvDebugLog::TimeStamp(std::uint32_t Tick) const {
  // Milliseconds since construction are padded to at least seven digits, and a dot is put after
  // the fourth. For example 1234567 becomes "1234.567 : " and 5000 becomes "0005.000 : ".
  std::string S = Format("%.7d : ", {std::uint32_t(Tick - FStartTick)});
  S.insert(4, 1, '.');
  return S;
}

std::string TZolvDebugLog::TelnetString(std::uint32_t Socket, std::uint32_t P1, std::uint32_t P2) {
  // P2 packs the command in bits 8 to 15 and the option in bits 0 to 7. For example 0xFD18 gives
  // command 253, "DO", and option 24, "terminal type".
  const std::uint32_t Command = (P2 >> 8) & 0xFF;
  const std::uint32_t Option = P2 & 0xFF;
  std::string CommandWord;
  switch (Command) {
    case 251: CommandWord = "WILL"; break;
    case 252: CommandWord = "WON'T"; break;
    case 253: CommandWord = "DO"; break;
    case 254: CommandWord = "DON'T"; break;
    default: CommandWord = Format("[%d]", {Command});
  }
  const std::string OptionName = Option < 50 ? std::string(kTelnetOptions[Option]) : Format("[%d]", {Option});
  // P1 gives the direction: 1 means received and 2 means sent; any other value is printed in hex.
  const std::string Direction = P1 == 1 ? "received." : P1 == 2 ? "sent." : Format("[%8.8x]", {P1});
  return Format("[%d] Telnet %s %s %s", {std::int32_t(Socket), CommandWord, OptionName, Direction});
}

std::string TZolvDebugLog::FileHeader() {
  utsname Un{};
  std::string System = "Unknown";
  if (::uname(&Un) == 0) {
    int Major = 0, Minor = 0;
    // Only the first two numbers of the release string are read; fields it cannot parse stay 0.
    std::sscanf(Un.release, "%d.%d", &Major, &Minor);
    System = Format("%s %d.%d %s", {std::string(Un.sysname), Major, Minor, std::string(Un.version)});
  }
  const TZolvWinSockAccess* Access = ZolvWinSockAccess();
  // Without socket access the header shows zeroed socket-library fields instead of failing.
  const ws::WSADATA Data = Access ? Access->GetWsaData() : ws::WSADATA{};
  const std::string Lines[] = {
      "Quedrin Zolvnet " + ZolvShortVersion() + " compiled with GNU C++ " __VERSION__,
      "Operating System : " + System,
      std::string("Description : ") + Data.szDescription,
      Format("Negotiated Version : $%4.4x", {std::uint32_t(Data.wVersion)}),
      std::string("System Status : ") + Data.szSystemStatus,
      std::string(77, '='),
      "",
  };
  std::string Out;
  for (const std::string& L : Lines) Out += L + "\r\n";
  return Out;
}

std::string TZolvDebugLog::EntryText(const TZolvDebugRec& Rec, std::string_view Data) const {
  if (Rec.Class != 0) {
    const TZolvLogFormatter F = ClassFormatter(Rec.Class);
    // A class with no registered formatter still produces a line, but it holds only the timestamp.
    return F ? F(Rec.Socket, Rec.Tag, Rec.P1, Rec.P2, Data) : std::string();
  }
  switch (Rec.Tag) {
    case ZolvLogTextTag: return std::string(Data);
    case ZolvLogEnabledTag: return "**** Logging Enabled\r\n";
    case ZolvLogDisabledTag: return "**** Logging Disabled\r\n";
    case ZolvLogTelnetTag: return TelnetString(Rec.Socket, Rec.P1, Rec.P2);
    default:
      return Format("!!!! Unknown log entry : [%d][%8.8x][%8.8x][%8.8x]\r\n",
                    {std::int32_t(Rec.Socket), Rec.Tag, Rec.P1, Rec.P2});
  }
}

void TZolvDebugLog::DumpLog() {
  std::lock_guard G(FLogLock);
  // In append mode the file keeps its earlier dumps; in any other mode fmCreate empties it first.
  const auto File = OpenLogFile(FFileName, FWriteMode == wmAppend);
  // The header is written only into an empty file, so appending to an existing log does not repeat
  // it.
  if (File->GetSize() == 0) File->WriteString(FileHeader());
  TZolvDebugRec Rec;
  std::string_view Data;
  while (PopDebugEntry(Rec, Data)) File->WriteString(TimeStamp(Rec.Tick) + EntryText(Rec, Data) + "\r\n");
}

// ---- Event log -------------------------------------------------------------------------

std::string TZolvEventLog::GetDateTimeFormat() const {
  std::lock_guard G(FLogLock);
  return FDateTimeFormat;
}
void TZolvEventLog::SetDateTimeFormat(std::string Value) {
  std::lock_guard G(FLogLock);
  FDateTimeFormat = std::move(Value);
}

TDateTime TZolvEventLog::CurrentTime() const {
  timespec Ts{};
  clock_gettime(CLOCK_REALTIME, &Ts);
  tm Local{};
  // tm_sec can be 60 during a leap second, so it is clamped to 59 below to keep EncodeTime in
  // range.
  localtime_r(&Ts.tv_sec, &Local);
  return EncodeDate(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday) +
         EncodeTime(Local.tm_hour, Local.tm_min, std::min(Local.tm_sec, 59), int(Ts.tv_nsec / 1000000));
}

void TZolvEventLog::WriteEventString(std::string_view Text) {
  std::lock_guard G(FLogLock);
  if (!FEnabled) return;
  // The file is reopened and appended to for every line, whatever the debug log's write mode is,
  // so each event is on disk as soon as this returns.
  OpenLogFile(FFileName, true)
      ->WriteString(ZolvFormatDateTime(FDateTimeFormat, CurrentTime()) + " " + std::string(Text) + "\r\n");
}

// ---- Date pictures ---------------------------------------------------------------------

std::string ZolvFormatDateTime(std::string_view Picture, TDateTime Value) {
  const TDateTimeParts P = DecodeDateTime(Value);
  std::string Out;
  bool AfterHour = false;
  std::size_t I = 0;
  auto Run = [&](char C) {
    std::size_t N = 0;
    while (I + N < Picture.size() && std::tolower(static_cast<unsigned char>(Picture[I + N])) == C) ++N;
    return N;
  };
  // Width 2 or more pads to two digits: 5 becomes "05" for "dd" and "5" for "d".
  auto Num = [](int V, std::size_t Width) { return Format(Width >= 2 ? "%.2d" : "%d", {V}); };
  while (I < Picture.size()) {
    const char C = char(std::tolower(static_cast<unsigned char>(Picture[I])));
    if (C == '"' || C == '\'') {
      // Quoted text is copied without its quotes. An unclosed quote takes the rest of the picture
      // as literal text.
      const std::size_t End = Picture.find(Picture[I], I + 1);
      const std::size_t Stop = End == std::string_view::npos ? Picture.size() : End;
      Out.append(Picture.substr(I + 1, Stop - I - 1));
      I = Stop == Picture.size() ? Stop : Stop + 1;
      continue;
    }
    std::size_t N = 1;
    switch (C) {
      case 'y':
        N = Run('y');
        // Four or more y's give the full year; one to three give the last two digits. The whole
        // run is consumed either way.
        Out += N >= 4 ? Format("%.4d", {P.Year}) : Format("%.2d", {P.Year % 100});
        break;
      case 'm':
        // An m straight after an hour field means minutes, so "hh:mm" prints the minute and
        // "dd/mm" the month. Runs are capped at 2, so "mmm" prints two fields.
        N = std::min<std::size_t>(Run('m'), 2);
        Out += Num(AfterHour ? P.Min : P.Month, N);
        AfterHour = false;
        break;
      case 'd':
        N = std::min<std::size_t>(Run('d'), 2);
        Out += Num(P.Day, N);
        break;
      case 'h':
        N = std::min<std::size_t>(Run('h'), 2);
        Out += Num(P.Hour, N);
        AfterHour = true;
        break;
      case 'n':
        N = std::min<std::size_t>(Run('n'), 2);
        Out += Num(P.Min, N);
        break;
      case 's':
        N = std::min<std::size_t>(Run('s'), 2);
        Out += Num(P.Sec, N);
        break;
      case 'z':
        N = std::min<std::size_t>(Run('z'), 3);
        // "zzz" pads milliseconds to three digits; "z" and "zz" print them unpadded.
        Out += N >= 3 ? Format("%.3d", {P.MSec}) : Format("%d", {P.MSec});
        break;
      // Any other character, such as a separator, is copied as written, keeping its original case.
      default: Out += Picture[I]; break;
    }
    I += N;
  }
  return Out;
}

}  // namespace zolv
