// Zolvsock: the data socket: reading, line cutting, the send queue, statistics, idle time.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "net/foundation/Zolvguard.h"
#include "net/foundation/ZolvsockLayer.h"

namespace zolv {

namespace {

int LastError() { return ZolvWs().GetWsaGetLastError()(); }

// One FD_READ reads at most this many buffers; Winsock posts another FD_READ for the rest.
constexpr int kMaxReadRounds = 16;

}  // namespace

TZolvDataSocket::TZolvDataSocket(TZolvSockControl* Owner, ws::SOCKET Handle, const TSockAddrIn& LocalAddr,
                                 const TZolvDataInits* Inits, const TZolvSocksServerInfo* Socks)
    : TZolvBaseSocket(Owner, Handle, LocalAddr, Inits, Socks) {
  for (int O : {0, 3, 5, 24, 31}) LocalAllowed.set(O);
  for (int O : {0, 1, 3}) RemoteAllowed.set(O);
  const TZolvDataInits Defaults;
  const TZolvDataInits& I = Inits ? *Inits : Defaults;
  FFixedLineLength = I.FixedLineLength;
  FIdleTimeout = I.IdleTimeout;
  FLineTermChar = I.LineTermChar;
  FLineTerminator = I.LineTerminator;
  FLogOptions = I.LogOptions;
  FReceiveMode = I.ReceiveMode;
  FStripLineTerminator = I.StripLineTerminator;
  const TZolvOnFailure Undo([&] {
    if (!FClosed) ZolvWs().GetCloseSocket()(FHandle);
    FClosed = true;
  });
  // The base chose its events before this class existed; choose again now.
  bsSetAsyncOptions();
  SetReceiveBufferSize(I.ReceiveBufferSize);
  SetSendBufferSize(I.SendBufferSize);
  if (Handle != ws::INVALID_SOCKET) FWritable = true;
}

TZolvDataSocket::~TZolvDataSocket() {
  // What a put took at once still leaves, as far as the kernel takes it now.
  if (!FClosed && FGatheredSent < FGathered.size()) {
    try {
      dsSendGathered();
    } catch (const std::exception&) {
    }
  }
}

// ---- Properties ------------------------------------------------------------------------

#define ZOLV_SOCK_PROPERTY(Type, Name, Field)   \
  Type TZolvDataSocket::Get##Name() const {     \
    std::lock_guard G(*this);                   \
    return Field;                               \
  }                                             \
  void TZolvDataSocket::Set##Name(Type Value) { \
    std::lock_guard G(*this);                   \
    (Field) = Value;                            \
  }
ZOLV_SOCK_PROPERTY(std::uint32_t, FixedLineLength, FFixedLineLength)
ZOLV_SOCK_PROPERTY(std::uint32_t, IdleTimeout, FIdleTimeout)
ZOLV_SOCK_PROPERTY(char, LineTermChar, FLineTermChar)
ZOLV_SOCK_PROPERTY(TZolvLineTerminator, LineTerminator, FLineTerminator)
ZOLV_SOCK_PROPERTY(TZolvLogOptions, LogOptions, FLogOptions)
ZOLV_SOCK_PROPERTY(TZolvTelnetTerminal*, MasterTerminal, FMasterTerminal)
ZOLV_SOCK_PROPERTY(TZolvReceiveMode, ReceiveMode, FReceiveMode)
ZOLV_SOCK_PROPERTY(TStream*, ReceiveStream, FReceiveStream)
ZOLV_SOCK_PROPERTY(bool, StripLineTerminator, FStripLineTerminator)
#undef ZOLV_SOCK_PROPERTY

std::uint32_t TZolvDataSocket::GetIdleTime() const {
  std::lock_guard G(*this);
  return FIdleTime;
}

std::size_t TZolvDataSocket::GetQueueCount() const {
  std::lock_guard G(*this);
  return FQueue.size();
}

std::int32_t TZolvDataSocket::GetBufferSize(int Option) const {
  std::lock_guard G(*this);
  std::int32_t V = 0;
  int Len = sizeof V;
  if (ZolvWs().GetGetSockOpt()(FHandle, ws::SOL_SOCKET, Option, reinterpret_cast<char*>(&V), &Len) ==
      ws::SOCKET_ERROR) {
    const int E = LastError();
    if (E == ws::WSAENOPROTOOPT || E == ws::WSAEINVAL) return 0;
    throw EZolvWinSockError(E, "getsockopt");
  }
  return V;
}

void TZolvDataSocket::SetBufferSize(int Option, std::int32_t Value) {
  std::lock_guard G(*this);
  while (Value > 1460) {
    if (ZolvWs().GetSetSockOpt()(FHandle, ws::SOL_SOCKET, Option, reinterpret_cast<const char*>(&Value),
                                 sizeof Value) != ws::SOCKET_ERROR)
      return;
    const int E = LastError();
    if (E == ws::WSAENOPROTOOPT || E == ws::WSAEINVAL) return;
    Value /= 2;
  }
}

std::int32_t TZolvDataSocket::GetReceiveBufferSize() const { return GetBufferSize(ws::SO_RCVBUF); }
void TZolvDataSocket::SetReceiveBufferSize(std::int32_t V) { SetBufferSize(ws::SO_RCVBUF, V); }
std::int32_t TZolvDataSocket::GetSendBufferSize() const { return GetBufferSize(ws::SO_SNDBUF); }
void TZolvDataSocket::SetSendBufferSize(std::int32_t V) { SetBufferSize(ws::SO_SNDBUF, V); }

void TZolvDataSocket::ResetStats() {
  std::lock_guard G(*this);
  FStats.BytesRead = FStats.BytesWritten = FStats.RawBytesRead = FStats.RawBytesWritten = 0;
  FStatsChanged = false;
}

void TZolvDataSocket::StatusSnapshot(TZolvSockStatRec& Rec) const {
  std::lock_guard G(*this);
  Rec = FStats;
}

void TZolvDataSocket::dsAttachTerminal(wm::HWND Wnd) {
  std::lock_guard G(*this);
  if (std::find(FTerminals.begin(), FTerminals.end(), Wnd) == FTerminals.end()) FTerminals.push_back(Wnd);
}

void TZolvDataSocket::dsDetachTerminal(wm::HWND Wnd) {
  std::lock_guard G(*this);
  FTerminals.erase(std::remove(FTerminals.begin(), FTerminals.end(), Wnd), FTerminals.end());
}

void TZolvDataSocket::LogData(std::uint32_t Tag, const void* Data, std::uint32_t Count) {
  if (!FOwner->DebugLog.EnabledNow()) return;
  FOwner->DebugLog.AddDebugEntry(TZolvSockControl::LogClass(), FHandle, Tag, 0, Count, Data);
}

// ---- Connect ---------------------------------------------------------------------------

void TZolvDataSocket::bsConnectSocket(const TSockAddrIn& Addr, const std::string& URL) {
  {
    std::lock_guard G(*this);
    FReadPos = FEndPos = 0;
    FStats = TZolvSockStatRec{};
    FStatsChanged = false;
    FPartialLine.clear();
    FSkippingLine = false;
    FTelnetPending.clear();
    FTelnetSbScan = 0;
    FTelnetSbPayload.clear();
    FSocksReply.clear();
    FSocksFailed = false;
    FStaged.clear();
    FGathered.clear();
    FGatheredSent = 0;
    FQueuedReplyBytes = 0;
    FRepliesOverflowed = false;
  }
  TZolvBaseSocket::bsConnectSocket(Addr, URL);
}

// ---- Reading ---------------------------------------------------------------------------

void TZolvDataSocket::bsRead() {
  BusyScope B(*this);
  std::lock_guard G(*this);
  FIdleTime = 0;
  for (int Round = 0; Round < kMaxReadRounds; ++Round) {
    if (!FOwner->scMayRead(FHandle)) return;
    const std::size_t Added = dsReadData(false);
    while (dsCheckRead()) {
    }
    if (Added == 0) break;
  }
}

// dsReadData, dsCheckRead and dsExtractLine run inside bsRead or bsCloseSocket, which hold
// the socket lock.
std::size_t TZolvDataSocket::dsReadData(bool Flush) {
  if (FHandle == ws::INVALID_SOCKET || !(Flush || FConnected)) return 0;
  if (FReadPos >= FEndPos) FReadPos = FEndPos = 0;
  const std::size_t Room = InputBufferSize - FEndPos;
  if (Room == 0) return 0;
  std::size_t Raw = 0;
  if (FStaged.empty() && !FClosed) {
    // Bytes that nothing changes are read straight into the input buffer.
    const bool Plain = !FTelnet && !FStripHighBit && !FEchoReceived && !FDiscardReceived &&
                       !(FSocksState >= ssProxyConnect && FSocksState <= ssRequesting);
    std::array<char, InputBufferSize> Chunk;
    char* Into = Plain ? reinterpret_cast<char*>(FBuffer.data()) + FEndPos : Chunk.data();
    const int Count = ZolvWs().GetRecv()(FHandle, Into, int(Room), 0);
    if (Count == ws::SOCKET_ERROR) {
      const int E = LastError();
      if (E == ws::WSAEWOULDBLOCK || E == ws::WSAENOTCONN || Flush) return 0;
      throw EZolvWinSockError(E, "Recv");
    }
    if (Count <= 0) return 0;
    Raw = std::size_t(Count);
    if (FLogOptions & ZolvLogOpt(loLowData)) LogData(0x80000003u, Into, std::uint32_t(Raw));
    FStats.RawBytesRead += std::uint32_t(Raw);
    FStats.TotalRawBytesRead += std::uint32_t(Raw);
    std::string Data;
    std::string_view Got(Into, Raw);
    if (!Plain) {
      std::size_t N = Raw;
      if (FSocksState >= ssProxyConnect && FSocksState <= ssRequesting)
        N = dsSocksRcv(reinterpret_cast<std::uint8_t*>(Into), N);
      Data = FTelnet ? dsTelnetRcv(std::string_view(Into, N)) : std::string(Into, N);
      if (FStripHighBit)
        for (char& C : Data) C = char(C & 0x7F);
      if (FEchoReceived && !Data.empty())
        dsPutData(Data.data(), std::int32_t(Data.size()), nullptr, false, true, false);
      if (FDiscardReceived) Data.clear();
      Got = Data;
    }
    if (!Got.empty()) {
      if (FLogOptions & ZolvLogOpt(loHighData)) LogData(0x80000001u, Got.data(), std::uint32_t(Got.size()));
      for (wm::HWND T : FTerminals) {
        // The terminal owns the copy once the message is queued.
        auto Copy = std::make_unique<char[]>(Got.size());
        std::memcpy(Copy.get(), Got.data(), Got.size());
        if (wm::PostMessage(T, CM_ZOLV_TERMDATA, wm::WPARAM(Copy.get()), wm::LPARAM(Got.size())))
          Copy.release();
      }
    }
    FStats.BytesRead += std::uint32_t(Got.size());
    FStats.TotalBytesRead += std::uint32_t(Got.size());
    FStatsChanged = true;
    if (Plain) {
      FEndPos += std::uint32_t(Raw);
      return Raw;
    }
    FStaged += Data;
  }
  const std::size_t Move = std::min(Room, FStaged.size());
  std::memcpy(FBuffer.data() + FEndPos, FStaged.data(), Move);
  FStaged.erase(0, Move);
  FEndPos += std::uint32_t(Move);
  // A chunk that was all protocol still counts as read, so the caller reads on.
  return std::max(Raw, Move);
}

bool TZolvDataSocket::dsCheckRead() {
  if (FReadPos >= FEndPos) return false;
  switch (FReceiveMode) {
    case rmLine: {
      if (dsExtractLine(false)) return true;
      // No terminator among the unread bytes: they become the start of a line only when
      // the buffer is full, else they wait for more.
      if (FReadPos != 0 && FEndPos > InputBufferSize / 2) {
        std::memmove(FBuffer.data(), FBuffer.data() + FReadPos, FEndPos - FReadPos);
        FEndPos -= FReadPos;
        FReadPos = 0;
      }
      if (FEndPos == InputBufferSize && FEndPos - FReadPos > 2) {
        const std::uint32_t Move = FEndPos - FReadPos - 2;
        FPartialLine.append(reinterpret_cast<const char*>(FBuffer.data() + FReadPos), Move);
        FReadPos += Move;
        if (FPartialLine.size() > MaxLineBuf) {
          FPartialLine.clear();
          // The rest of the overlong line is not a line of its own: it is dropped up to its end.
          FSkippingLine = true;
          FOwner->DoError(FHandle, ZolvLineTooLongError, LoadResString(SReadLineErr));
        }
      }
      return false;
    }
    case rmStream:
      if (!FReceiveStream) throw EZolvProgrammerError(LoadResString(SNoStreamErr));
      FReceiveStream->WriteBuffer(FBuffer.data() + FReadPos, FEndPos - FReadPos);
      FReadPos = FEndPos;
      return false;
    case rmAny: return dsExtractLine(true);
  }
  return false;
}

void TZolvDataSocket::DeliverLine(const std::string& Line) { FOwner->DoReadLine(FHandle, Line); }

bool TZolvDataSocket::dsExtractLine(bool Flush) {
  const std::uint32_t Unread = FEndPos - FReadPos;
  if (Unread == 0 && !(Flush && !FPartialLine.empty())) return false;
  const char* Start = reinterpret_cast<const char*>(FBuffer.data() + FReadPos);
  if (FLineTerminator == ltNone || Flush) {
    if (FSkippingLine) {
      // What is left at the end is still the tail of the overlong line.
      FSkippingLine = false;
      if (Flush) {
        FPartialLine.clear();
        FReadPos = FEndPos;
        return false;
      }
    }
    const std::uint64_t Length = Flush ? Unread + FPartialLine.size() : FFixedLineLength;
    if (Length == 0 || Length > Unread + FPartialLine.size()) return false;
    // A partial line longer than a record gives records of its own first.
    if (FPartialLine.size() >= Length) {
      std::string Line = FPartialLine.substr(0, Length);
      FPartialLine.erase(0, Length);
      DeliverLine(Line);
      return true;
    }
    const std::uint32_t Take = std::uint32_t(Length - FPartialLine.size());
    std::string Line = std::move(FPartialLine);
    FPartialLine.clear();
    Line.append(Start, Take);
    FReadPos += Take;
    DeliverLine(Line);
    return true;
  }
  char Term;
  switch (FLineTerminator) {
    case ltCR: Term = '\r'; break;
    case ltLF:
    case ltCRLF: Term = '\n'; break;
    case ltOther: Term = FLineTermChar; break;
    default: throw Exception("Bad terminator");
  }
  const std::uint32_t TermLen = FStripLineTerminator ? (FLineTerminator == ltCRLF ? 2 : 1) : 0;
  for (const char* At = Start;
       (At = static_cast<const char*>(std::memchr(At, Term, std::size_t(Start + Unread - At)))) != nullptr;
       ++At) {
    const auto I = std::uint32_t(At - Start);
    if (FLineTerminator == ltCRLF) {
      // The CR may be the last byte already moved to the partial line.
      const bool CrBefore =
          I > 0 ? Start[I - 1] == '\r' : !FPartialLine.empty() && FPartialLine.back() == '\r';
      if (!CrBefore) continue;
    }
    FReadPos += I + 1;
    if (FSkippingLine) {
      FSkippingLine = false;
      FPartialLine.clear();
      return true;
    }
    // Built in the room of the last line: no allocation per line.
    std::string Line = std::move(FLineSpare);
    Line.assign(FPartialLine);
    FPartialLine.clear();
    Line.append(Start, I + 1);
    Line.resize(Line.size() - std::min<std::size_t>(TermLen, Line.size()));
    FOwner->DoReadLine(FHandle, Line);
    FLineSpare = std::move(Line);
    return true;
  }
  return false;
}

// ---- Sending ---------------------------------------------------------------------------

std::uint32_t TZolvDataSocket::PutString(std::string_view S, bool CloseWhenDone) {
  return dsPutData(S.data(), std::int32_t(S.size()), nullptr, CloseWhenDone, false, false);
}

std::uint32_t TZolvDataSocket::PutBlock(const void* Buffer, std::int32_t Size, bool CloseWhenDone) {
  return dsPutData(Buffer, Size, nullptr, CloseWhenDone, false, false);
}

std::uint32_t TZolvDataSocket::PutStream(TStream* Stream, bool CloseWhenDone) {
  if (!Stream) throw EZolvProgrammerError(LoadResString(SNoStreamErr));
  return dsPutData(nullptr, 0, Stream, CloseWhenDone, false, false);
}

void TZolvDataSocket::dsRefreshQueueItemBuffer(TZolvSendQueueItem& Item) {
  const std::int64_t Max = FTelnet ? 1024 : 1460;
  const std::int64_t Left = std::max<std::int64_t>(0, Item.Stream->GetSize() - Item.Stream->GetPosition());
  std::string Chunk(std::size_t(std::min(Left, Max)), '\0');
  const std::int64_t Got = Item.Stream->Read(Chunk.data(), std::int64_t(Chunk.size()));
  Chunk.resize(std::size_t(std::max<std::int64_t>(0, Got)));
  Item.PayloadSize = std::uint32_t(Chunk.size());
  Item.Buffer = FTelnet ? dsTelnetSnd(Chunk) : std::move(Chunk);
  Item.Sent = 0;
  if (Got < Max) Item.Stream = nullptr;
}

std::uint32_t TZolvDataSocket::dsPutData(const void* Data, std::int32_t Size, TStream* Stream,
                                         bool CloseWhenDone, bool NotCounted, bool Raw) {
  BusyScope B(*this);
  std::lock_guard G(*this);
  std::string Doubled;
  std::string_view Bytes;
  std::uint32_t Payload = 0;
  if (!Stream) {
    const std::string_view In(static_cast<const char*>(Data), Size > 0 ? std::size_t(Size) : 0);
    Bytes = In;
    if (FTelnet && !Raw) Bytes = Doubled = dsTelnetSnd(In);
    Payload = std::uint32_t(In.size());
    // Small data that nothing waits before is taken at once and goes out with whatever else
    // the handlers of this pass of the loop send: one send for many small puts.
    const auto Gatherable = [&] { return !CloseWhenDone && FQueue.empty() && FWritable && !FClosed; };
    if (Gatherable() && Bytes.size() <= MaxGathered &&
        FGathered.size() - FGatheredSent + Bytes.size() > MaxGathered)
      dsSendGathered();
    if (Gatherable() && FGathered.size() - FGatheredSent + Bytes.size() <= MaxGathered) {
      dsCountWritten(Bytes, Payload, NotCounted);
      dsGather(Bytes);
      return 0;
    }
    // Replies behind a stalled queue join the last reply and are bounded.
    if (NotCounted && !CloseWhenDone) return dsQueueReply(std::string(Bytes), Payload);
  }
  auto Item = std::make_unique<TZolvSendQueueItem>();
  Item->CloseWhenDone = CloseWhenDone;
  Item->NotCounted = NotCounted;
  if (!Stream) {
    Item->Buffer = Bytes;
    Item->PayloadSize = Payload;
  } else {
    Item->Stream = Stream;
    dsRefreshQueueItemBuffer(*Item);
  }
  TZolvSendQueueItem* P = Item.get();
  FQueue.push_back(std::move(Item));
  if (FQueue.size() == 1 && FWritable && !FClosed && dsSendGathered()) {
    bool Done = false;
    while (FWritable && !Done) Done = dsSendQueueItem(*P);
    if (Done) {
      FQueue.pop_front();
      if (CloseWhenDone) CloseAfterItem();
      return 0;
    }
  }
  P->Handle = ++FLastQueueHandle;
  return P->Handle;
}

std::uint32_t TZolvDataSocket::dsQueueReply(std::string Bytes, std::uint32_t Payload) {
  if (FQueuedReplyBytes + Bytes.size() > MaxQueuedReplies) {
    // A peer that keeps asking and never reads: the connection ends with a clear error
    // rather than the queue growing without end.
    if (!FRepliesOverflowed) {
      FRepliesOverflowed = true;
      wm::PostMessage(FOwner->GetHandle(), CM_ZOLV_SOCKMESSAGE, FHandle,
                      wm::MAKELPARAM(ws::FD_CLOSE, ws::WSAENOBUFS));
    }
    return 0;
  }
  FQueuedReplyBytes += Bytes.size();
  TZolvSendQueueItem* Last = FQueue.empty() ? nullptr : FQueue.back().get();
  if (Last && Last->NotCounted && !Last->Stream && !Last->CloseWhenDone && Last->Handle != 0) {
    Last->Buffer += Bytes;
    Last->PayloadSize += Payload;
    return Last->Handle;
  }
  auto Item = std::make_unique<TZolvSendQueueItem>();
  Item->NotCounted = true;
  Item->Buffer = std::move(Bytes);
  Item->PayloadSize = Payload;
  Item->Handle = ++FLastQueueHandle;
  FQueue.push_back(std::move(Item));
  return FQueue.back()->Handle;
}

void TZolvDataSocket::dsGather(std::string_view Bytes) {
  if (FGatheredSent == FGathered.size()) {
    FGathered.clear();
    FGatheredSent = 0;
  }
  FGathered.append(Bytes);
  if (!FFlushPosted) {
    FFlushPosted = wm::PostMessage(FOwner->GetHandle(), CM_ZOLV_FLUSHSEND, FHandle, 0);
  }
}

// What went (or was taken) for sending: the raw bytes, and the payload unless the socket's
// own reply.
void TZolvDataSocket::dsCountWritten(std::string_view Bytes, std::uint32_t Payload, bool NotCounted) {
  FStats.RawBytesWritten += std::uint32_t(Bytes.size());
  FStats.TotalRawBytesWritten += std::uint32_t(Bytes.size());
  if (!NotCounted) {
    FStats.BytesWritten += Payload;
    FStats.TotalBytesWritten += Payload;
    if (FLogOptions & ZolvLogOpt(loHighData))
      LogData(0x80000002u, Bytes.data(), std::min<std::uint32_t>(Payload, std::uint32_t(Bytes.size())));
  }
  FStatsChanged = true;
}

// One send of what is left; -1 when the socket would block (it is then not writable).
int TZolvDataSocket::dsSendRaw(const char* Data, std::size_t Len) {
  const int N = ZolvWs().GetSend()(FHandle, Data, int(Len), 0);
  FIdleTime = 0;
  if (N == ws::SOCKET_ERROR) {
    const int E = LastError();
    if (E != ws::WSAEWOULDBLOCK) throw EZolvWinSockError(E, "send");
    FWritable = false;
    return -1;
  }
  if (N > 0 && (FLogOptions & ZolvLogOpt(loLowData))) LogData(0x80000004u, Data, std::uint32_t(N));
  return N;
}

bool TZolvDataSocket::dsSendGathered() {
  while (FGatheredSent < FGathered.size()) {
    if (!FWritable || FClosed) return false;
    const int N = dsSendRaw(FGathered.data() + FGatheredSent, FGathered.size() - FGatheredSent);
    if (N < 0) return false;
    FGatheredSent += std::size_t(N);
  }
  FGathered.clear();
  FGatheredSent = 0;
  return true;
}

void TZolvDataSocket::dsFlushSend() {
  BusyScope B(*this);
  std::lock_guard G(*this);
  FFlushPosted = false;
  if (FHandle == ws::INVALID_SOCKET || FClosed) return;
  dsSendGathered();
}

bool TZolvDataSocket::dsSendQueueItem(TZolvSendQueueItem& Item) {
  if (!FWritable || FClosed) return false;
  const std::uint32_t Left = std::uint32_t(Item.Buffer.size()) - Item.Sent;
  int N = 0;
  if (Left > 0) {
    N = dsSendRaw(Item.Buffer.data() + Item.Sent, Left);
    if (N < 0) return false;
  }
  if (std::uint32_t(N) < Left) {
    Item.Sent += std::uint32_t(N);
    return false;
  }
  dsCountWritten(Item.Buffer, Item.PayloadSize, Item.NotCounted);
  if (Item.Stream) {
    dsRefreshQueueItemBuffer(Item);
    return false;
  }
  return true;
}

void TZolvDataSocket::CloseAfterItem() {
  bsCloseSocket();
  wm::PostMessage(FOwner->GetHandle(), CM_ZOLV_FREESOCKET, FHandle, 0);
}

bool TZolvDataSocket::dsCheckSendQueue() {
  if (FHandle == ws::INVALID_SOCKET || FClosed || !FWritable || FQueue.empty()) return false;
  TZolvSendQueueItem& Item = *FQueue.front();
  if (!dsSendQueueItem(Item)) return FWritable;
  const std::uint32_t Handle = Item.Handle;
  const bool Close = Item.CloseWhenDone;
  if (Item.NotCounted && !Item.Stream) FQueuedReplyBytes -= std::min(FQueuedReplyBytes, Item.Buffer.size());
  FQueue.pop_front();
  // Every queued item has its handle from the one counter, the socket's own (protocol
  // replies, echo) too, and each is reported, so the handles reported have no gaps.
  FOwner->DoItemSent(FHandle, Handle, std::uint32_t(FQueue.size()));
  if (Close) {
    CloseAfterItem();
    return false;
  }
  return true;
}

void TZolvDataSocket::bsWrite() {
  BusyScope B(*this);
  std::lock_guard G(*this);
  if (FHandle == ws::INVALID_SOCKET || FClosed) return;
  FWritable = true;
  if (!dsSendGathered()) return;
  while (dsCheckSendQueue()) {
  }
}

// ---- Timer and close -------------------------------------------------------------------

void TZolvDataSocket::bsTimer(std::uint32_t Elapsed) {
  BusyScope B(*this);
  std::lock_guard G(*this);
  if (FStatsChanged) {
    FStatsChanged = false;
    FOwner->DoStatus(FHandle, stProgress, ConnRec());
  }
  FIdleTime += Elapsed;
  if (FIdleTimeout != 0 && FIdleTime > FIdleTimeout) dsIdleTimeout();
}

void TZolvDataSocket::dsIdleTimeout() {
  bool Reset = false;
  FOwner->DoIdleTimeout(FHandle, Reset);
  if (Reset) FIdleTime = 0;
}

bool TZolvDataSocket::bsCloseError(int Error) {
  std::lock_guard G(*this);
  if (FSocksState < ssNegotiating || FSocksState > ssRequesting) return false;
  FProxyGoneError = Error;
  return true;
}

void TZolvDataSocket::bsClose() {
  // A proxy that hangs up in the middle of the handshake is an error, not a plain close;
  // reported by the close once what the proxy said before it went has been read.
  FProxyGone = FSocksState >= ssNegotiating && FSocksState <= ssRequesting;
  if (FConnected) bsCloseSocket();
  ReportProxyGone();
}

// One report per proxy failure: its refusal when it said one, else the hang-up.
void TZolvDataSocket::ReportProxyGone() {
  if (!FProxyGone) return;
  FProxyGone = false;
  const int Error = FProxyGoneError;
  FProxyGoneError = 0;
  if (FSocksFailed) return;
  FSocksFailed = true;
  if (Error != 0)
    FOwner->DoError(
        FHandle, Error,
        ZolvResFormat(SWinSockErr, {Error, WinSockErrorMessage(Error), ZolvSocketEventName(ws::FD_CLOSE)}));
  else
    FOwner->DoError(FHandle, ws::WSAECONNABORTED,
                    ZolvResFormat(SWinSockErr, {ws::WSAECONNABORTED, WinSockErrorMessage(ws::WSAECONNABORTED),
                                                "SocksConnect"}));
}

void TZolvDataSocket::bsCloseSocket() {
  BusyScope B(*this);
  std::lock_guard G(*this);
  if (FClosed) return;
  const bool WasConnected = FConnected;
  // What a put took at once leaves before the shutdown, as far as the kernel takes it.
  if (WasConnected) {
    try {
      dsSendGathered();
    } catch (const EZolvWinSockError&) {
    }
  }
  FConnected = false;
  FWritable = false;
  FQueue.clear();
  FQueuedReplyBytes = 0;
  FGathered.clear();
  FGatheredSent = 0;
  if (WasConnected && FHandle != ws::INVALID_SOCKET) {
    ZolvWs().GetShutdown()(FHandle, ws::SD_SEND);
    // Everything the peer sent before the close is delivered, however much the kernel holds;
    // a peer still sending after it cannot keep the close going beyond that.
    ws::u_long Held = 0;
    ZolvWs().GetIOCtlSocket()(FHandle, ws::FIONREAD, &Held);
    const std::uint64_t Budget = std::uint64_t(Held) + InputBufferSize;
    std::uint64_t Taken = 0;
    while (Taken <= Budget) {
      const std::uint32_t Before = FStats.TotalRawBytesRead;
      if (dsReadData(true) == 0) break;
      Taken += std::uint32_t(FStats.TotalRawBytesRead - Before);
      while (dsCheckRead()) {
      }
    }
    while (dsCheckRead()) {
    }
    if (FReceiveMode != rmStream) dsExtractLine(true);
  }
  ReportProxyGone();  // before the disconnect, which its handlers take for the end
  TZolvBaseSocket::bsCloseSocket();
}

}  // namespace zolv
