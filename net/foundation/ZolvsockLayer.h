#pragma once
// Unit Zolvsock, socket layer: the socket objects (with the SOCKS client handshake and the
// Telnet option negotiation of data sockets), the socket control with its hidden window and
// timer, the single-connection client, the socket list, the multi-socket control, the
// multi-client and the server. Included by Zolvsock.h.
//
// Everything runs on the thread that made the control: Winsock events, look-up replies,
// timer ticks and posted lines arrive as messages of the control's hidden window. Nothing
// here starts a thread.
//
// Messages of the hidden window: 4752 look-up reply, 4753 socket event, 4755 free a socket
// later, 4756 deliver a line later, 4758 a terminal was resized (wParam the socket).
// Posted to registered terminal windows: 4754 connection status (wParam socket, lParam
// status) and 4757 received data (wParam a pointer to a new[] copy the terminal delete[]s,
// lParam its length; the copy is freed here when the window is gone).
#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "net/foundation/Zolvsock.h"
#include "net/foundation/Zolvstrms.h"  // TZolvLineTerminator

namespace zolv {

namespace wm = platform::winmsg;

// The process-wide Winsock access; raises the access error while the unit is not initialised.
TZolvWinSockAccess& ZolvWs();

inline constexpr wm::UINT CM_ZOLV_ASYNCRESULT = 4752;
inline constexpr wm::UINT CM_ZOLV_SOCKMESSAGE = 4753;
inline constexpr wm::UINT CM_ZOLV_SOCKSTATUS = 4754;
inline constexpr wm::UINT CM_ZOLV_FREESOCKET = 4755;
inline constexpr wm::UINT CM_ZOLV_LINEMESSAGE = 4756;
inline constexpr wm::UINT CM_ZOLV_TERMDATA = 4757;
inline constexpr wm::UINT CM_ZOLV_TERMRESIZE = 4758;
// Sends what a socket took during one pass of the loop (wParam the socket).
inline constexpr wm::UINT CM_ZOLV_FLUSHSEND = 4759;

// The error code of an overlong received line.
inline constexpr int ZolvLineTooLongError = 8001;
// The error code of a SOCKS reply that is not one (wrong version or address type).
inline constexpr int ZolvSocksMalformedError = 8002;

// The framework's exception for an exhausted system resource (no timer left).
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
};
class EZolvActiveError : public EZolvBaseException {
 public:
  using EZolvBaseException::EZolvBaseException;
};
class EZolvIndexError : public EZolvBaseException {
 public:
  using EZolvBaseException::EZolvBaseException;
};
class EZolvNoSocketError : public EZolvBaseException {
 public:
  using EZolvBaseException::EZolvBaseException;
};
class EZolvNotConnectedError : public EZolvBaseException {
 public:
  using EZolvBaseException::EZolvBaseException;
};
class EZolvProgrammerError : public EZolvBaseException {
 public:
  using EZolvBaseException::EZolvBaseException;
};

// Where exceptions that may not leave a window procedure go (the application's handler);
// without one they are dropped.
using TZolvExceptionHandler = std::function<void(const std::exception&)>;
TZolvExceptionHandler ZolvSetApplicationExceptionHandler(TZolvExceptionHandler Handler);

// ---- Types -----------------------------------------------------------------------------

enum TZolvSockOption : std::uint8_t {
  soBroadcast,
  soDebug,
  soDiscardReceived,
  soDontRoute,
  soEchoReceived,
  soEchoSent,
  soKeepAlive,
  soNoDelay,
  soReuseAddr,
  soStripHighBit,
  soTelnet,
};
// A set of options, bit n = member n.
using TZolvSockOptions = std::uint16_t;
constexpr TZolvSockOptions ZolvOpt(TZolvSockOption O) { return TZolvSockOptions(1u << O); }

enum TZolvReceiveMode { rmLine, rmStream, rmAny };
enum TZolvLogOption : std::uint8_t { loHighData, loLowData, loTelnet };
using TZolvLogOptions = std::uint8_t;
constexpr TZolvLogOptions ZolvLogOpt(TZolvLogOption O) { return TZolvLogOptions(1u << O); }
enum TZolvStatusType { stConnect, stDisconnect, stProgress };
using TZolvStatusTypes = std::uint8_t;
enum TZolvSockProtocol { spTcp, spUdp };
enum TZolvSocksVersion { svSocks4, svSocks4a, svSocks5 };
enum TZolvSocksState {
  ssNone,
  ssProxyConnect,
  ssNegotiating,
  ssAuthenticating,
  ssRequesting,
  ssConnected,
};

using TSockAddrIn = ws::sockaddr_in;

#pragma pack(push, 1)
struct TZolvConnRec {
  std::uint32_t RemoteAddress;  // network order
  std::uint16_t RemotePort;     // host order
  std::uint32_t LocalAddress;   // network order
  std::uint16_t LocalPort;      // host order
};
#pragma pack(pop)

struct TZolvSockStatRec {
  std::uint32_t BytesRead, BytesWritten, RawBytesRead, RawBytesWritten;
  std::uint32_t TotalBytesRead, TotalBytesWritten, TotalRawBytesRead, TotalRawBytesWritten;
};

class TZolvBaseInits : public TPersistent {
 public:
  TZolvSockOptions SocketOptions = 0;
};

class TZolvDataInits : public TZolvBaseInits {
 public:
  std::uint32_t FixedLineLength = 80;
  std::uint32_t IdleTimeout = 0;
  char LineTermChar = '\n';
  TZolvLineTerminator LineTerminator = ltCRLF;
  TZolvLogOptions LogOptions = ZolvLogOpt(loHighData) | ZolvLogOpt(loTelnet);
  // 0: the kernel's own buffers, which it sizes to the connection; a size set here (above
  // 1460) fixes the buffer and switches that off.
  std::int32_t ReceiveBufferSize = 0;
  TZolvReceiveMode ReceiveMode = rmLine;
  std::int32_t SendBufferSize = 0;
  bool StripLineTerminator = false;
};

class TZolvSocksServerInfo : public TZolvBasePersistent {
 public:
  void Assign(const TZolvSocksServerInfo& Source);
  std::string GetAddress() const;
  void SetAddress(std::string Value);
  std::string GetPassword() const;
  void SetPassword(std::string Value);
  std::uint16_t GetPort() const;
  void SetPort(std::uint16_t Value);
  TZolvSocksVersion GetSocksVersion() const;
  void SetSocksVersion(TZolvSocksVersion Value);
  std::string GetUserCode() const;
  void SetUserCode(std::string Value);

 private:
  std::string FAddress, FPassword;
  std::uint16_t FPort = 1080;
  TZolvSocksVersion FSocksVersion = svSocks4;
  std::string FUserCode;
};

// What Telnet asks of a terminal: the emulator's terminal type (empty while the built-in
// emulator is in use) and the window size as 4 bytes (columns, rows; big-endian 16-bit).
class TZolvTelnetTerminal {
 public:
  virtual ~TZolvTelnetTerminal() = default;
  virtual std::string TelnetTermType() const = 0;
  virtual std::array<std::uint8_t, 4> TelnetTermSize() const = 0;
};

struct TZolvSendQueueItem {
  std::uint32_t Handle = 0;
  TStream* Stream = nullptr;
  std::string Buffer;
  std::uint32_t Sent = 0;
  std::uint32_t PayloadSize = 0;
  bool CloseWhenDone = false;
  bool NotCounted = false;
};

class TZolvSockControl;
class TZolvDataSocket;

// ---- Socket objects --------------------------------------------------------------------

class TZolvBaseSocket : public TObject, public TZolvPropertyLock {
 public:
  // Handle all ones makes a new socket; another value adopts an accepted one.
  TZolvBaseSocket(TZolvSockControl* Owner, ws::SOCKET Handle, const TSockAddrIn& LocalAddr,
                  const TZolvBaseInits* Inits, const TZolvSocksServerInfo* Socks);
  ~TZolvBaseSocket() override;

  virtual void bsHandleSocksConnect() {}
  virtual void bsSetAsyncOptions();
  // Selects the socket's events less those in Held (none: all of them again); a listen
  // socket holding FD_ACCEPT leaves its connections waiting in the backlog.
  void HoldEvents(std::uint32_t Held);
  virtual void bsAccept() {}
  virtual void bsClose();
  // An error that came with the peer's close; true when the socket reports it itself, in
  // its own close.
  virtual bool bsCloseError(int) { return false; }
  virtual void bsConnect();
  virtual void bsOob() {}
  virtual void bsRead() {}
  virtual void bsTimer(std::uint32_t) {}
  virtual void bsWrite() {}
  virtual void bsCloseSocket();
  virtual void bsConnectSocket(const TSockAddrIn& Addr, const std::string& URL);
  // This socket as a data socket, or null (cheaper than a cast on every put).
  virtual TZolvDataSocket* AsDataSocket() { return nullptr; }

  bool GetConnected() const { return FConnected; }
  // A connect was started and its outcome has not come yet.
  bool GetConnecting() const { return FConnecting; }
  void ConnectFailed() { FConnecting = false; }
  ws::SOCKET GetHandle() const { return FHandle; }
  std::string GetURL() const;
  // Network byte order, as stored; raise EZolvNotConnectedError before the connect.
  std::uint32_t GetLocalAddress() const;
  std::uint16_t GetLocalPort() const;
  std::uint32_t GetRemoteAddress() const;
  std::uint16_t GetRemotePort() const;
  TZolvSockOptions GetSocketOptions() const;
  void SetSocketOptions(TZolvSockOptions Value);
  TZolvSocksState GetSocksState() const { return FSocksState; }
  TZolvConnRec ConnRec() const;
  void LockSock() const { LockProperties(); }
  void UnlockSock() const { UnlockProperties(); }
  // Inside one of the socket's own calls (it must not be freed there).
  bool Busy() const { return FBusy > 0; }
  // The next socket of the same bucket of a socket list.
  TZolvBaseSocket* NextInBucket = nullptr;

 protected:
  struct BusyScope {
    explicit BusyScope(TZolvBaseSocket& S) : Sock(S) { ++Sock.FBusy; }
    ~BusyScope() { --Sock.FBusy; }
    TZolvBaseSocket& Sock;
  };
  [[noreturn]] void RaiseLast(std::string_view Api) const;
  virtual std::uint32_t EventMask() const { return 0x30; }

  TZolvSockControl* FOwner;
  bool FConnected = false;
  bool FConnecting = false;
  bool FClosed = false;  // closesocket done; the handle value stays for the report
  ws::SOCKET FHandle = ws::INVALID_SOCKET;
  std::string FURL;
  bool FDiscardReceived = false, FEchoReceived = false, FEchoSent = false;
  bool FStripHighBit = false, FTelnet = false;
  TSockAddrIn FLocalAddr{}, FRemoteAddr{};
  TZolvSocksServerInfo FSocks;
  TZolvSocksState FSocksState = ssNone;
  int FSocketType = ws::SOCK_STREAM;
  int FBusy = 0;
};

class TZolvDataSocket : public TZolvBaseSocket {
 public:
  static constexpr std::uint32_t InputBufferSize = 8192;
  static constexpr std::size_t MaxLineBuf = 0x100000;
  // An unfinished Telnet subnegotiation longer than this is dropped.
  static constexpr std::size_t MaxTelnetPending = 0x10000;
  // The socket's own replies (Telnet, SOCKS, echo) queued behind a peer that does not read
  // may hold this many bytes; beyond it the connection ends with WSAENOBUFS.
  static constexpr std::size_t MaxQueuedReplies = 0x40000;
  // Data taken at once waits for the end of the loop's pass, up to this many bytes.
  static constexpr std::size_t MaxGathered = 0x10000;

  TZolvDataSocket(TZolvSockControl* Owner, ws::SOCKET Handle, const TSockAddrIn& LocalAddr,
                  const TZolvDataInits* Inits, const TZolvSocksServerInfo* Socks);
  ~TZolvDataSocket() override;

  void bsHandleSocksConnect() override;
  void bsClose() override;
  bool bsCloseError(int Error) override;
  void bsRead() override;
  void bsTimer(std::uint32_t Elapsed) override;
  void bsWrite() override;
  void bsCloseSocket() override;
  void bsConnectSocket(const TSockAddrIn& Addr, const std::string& URL) override;
  TZolvDataSocket* AsDataSocket() override { return this; }

  virtual void dsIdleTimeout();
  // Queues data (or a stream) and returns its queue handle, 0 when it went out at once.
  virtual std::uint32_t dsPutData(const void* Data, std::int32_t Size, TStream* Stream, bool CloseWhenDone,
                                  bool NotCounted, bool Raw);
  virtual void dsHandleSubnegotiation(std::string_view Payload);
  virtual bool dsHandleTelnet(std::uint8_t Command, std::uint8_t Option);

  std::uint32_t PutString(std::string_view S, bool CloseWhenDone = false);
  std::uint32_t PutBlock(const void* Buffer, std::int32_t Size, bool CloseWhenDone = false);
  std::uint32_t PutStream(TStream* Stream, bool CloseWhenDone = false);

  std::uint32_t GetFixedLineLength() const;
  void SetFixedLineLength(std::uint32_t Value);
  std::uint32_t GetIdleTime() const;
  std::uint32_t GetIdleTimeout() const;
  void SetIdleTimeout(std::uint32_t Value);
  char GetLineTermChar() const;
  void SetLineTermChar(char Value);
  TZolvLineTerminator GetLineTerminator() const;
  void SetLineTerminator(TZolvLineTerminator Value);
  TZolvLogOptions GetLogOptions() const;
  void SetLogOptions(TZolvLogOptions Value);
  TZolvTelnetTerminal* GetMasterTerminal() const;
  void SetMasterTerminal(TZolvTelnetTerminal* Value);
  TZolvReceiveMode GetReceiveMode() const;
  void SetReceiveMode(TZolvReceiveMode Value);
  TStream* GetReceiveStream() const;
  void SetReceiveStream(TStream* Value);
  bool GetStripLineTerminator() const;
  void SetStripLineTerminator(bool Value);
  std::int32_t GetReceiveBufferSize() const;
  void SetReceiveBufferSize(std::int32_t Value);
  std::int32_t GetSendBufferSize() const;
  void SetSendBufferSize(std::int32_t Value);
  std::size_t GetQueueCount() const;
  // Sends what was taken at once and waits for the end of the pass (message 4759).
  void dsFlushSend();

  void ResetStats();
  void StatusSnapshot(TZolvSockStatRec& Rec) const;
  void dsAttachTerminal(wm::HWND Wnd);
  void dsDetachTerminal(wm::HWND Wnd);

  // Telnet.
  // Takes the commands out of a received chunk and answers them; gives the data bytes.
  std::string dsTelnetRcv(std::string_view Chunk);
  void dsSendTelnet(std::uint8_t Command, std::uint8_t Option);
  void dsEnableTelnetHostOption(std::uint8_t Option);
  void dsSendTelnetStatus();
  void dsSendTerminal();
  void dsSendTerminalSize();
  static std::string dsTelnetSnd(std::string_view Data);
  std::bitset<256> LocalAllowed, LocalEnabled, RemoteAllowed, RemoteEnabled;

  // SOCKS: takes a reply off the front of the chunk and returns the bytes that remain.
  std::size_t dsSocksRcv(std::uint8_t* Data, std::size_t Count);

 protected:
  std::uint32_t EventMask() const override { return 0x33; }

 private:
  std::size_t dsReadData(bool Flush);
  bool dsCheckRead();
  bool dsExtractLine(bool Flush);
  bool dsSendQueueItem(TZolvSendQueueItem& Item);
  bool dsSendGathered();
  int dsSendRaw(const char* Data, std::size_t Len);
  void dsCountWritten(std::string_view Bytes, std::uint32_t Payload, bool NotCounted);
  void dsGather(std::string_view Bytes);
  std::uint32_t dsQueueReply(std::string Bytes, std::uint32_t Payload);
  bool dsCheckSendQueue();
  void dsRefreshQueueItemBuffer(TZolvSendQueueItem& Item);
  void CloseAfterItem();
  void DeliverLine(const std::string& Line);
  void LogData(std::uint32_t Tag, const void* Data, std::uint32_t Count);
  void SocksFail(int Code);
  void ReportProxyGone();
  void SendSocksConnectRequest();
  std::int32_t GetBufferSize(int Option) const;
  void SetBufferSize(int Option, std::int32_t Value);

  std::uint32_t FFixedLineLength = 80, FIdleTime = 0, FIdleTimeout = 0;
  char FLineTermChar = '\n';
  TZolvLineTerminator FLineTerminator = ltCRLF;
  TZolvLogOptions FLogOptions = 0;
  TZolvTelnetTerminal* FMasterTerminal = nullptr;
  TZolvReceiveMode FReceiveMode = rmLine;
  TStream* FReceiveStream = nullptr;
  bool FStripLineTerminator = false;
  std::array<std::uint8_t, InputBufferSize> FBuffer{};
  std::uint32_t FReadPos = 0, FEndPos = 0;
  std::string FPartialLine;
  std::string FLineSpare;      // a line's room, used again for the next
  bool FSkippingLine = false;  // the rest of an overlong line is being dropped
  std::deque<std::unique_ptr<TZolvSendQueueItem>> FQueue;
  TZolvSockStatRec FStats{};
  bool FStatsChanged = false;
  std::string FTelnetPending;
  bool FTelnetLastCR = false;
  // Where the scan of the unfinished subnegotiation at the front of the pending bytes goes
  // on (0: none), and its payload so far.
  std::size_t FTelnetSbScan = 0;
  std::string FTelnetSbPayload;
  std::string FStaged;  // received data that did not fit the input buffer yet
  std::vector<wm::HWND> FTerminals;
  std::uint32_t FLastQueueHandle = 0;
  bool FWritable = false;
  // Bytes taken at once (their put returned 0), not yet on the wire; they go before the queue.
  std::string FGathered;
  std::size_t FGatheredSent = 0;
  bool FFlushPosted = false;
  std::size_t FQueuedReplyBytes = 0;
  bool FRepliesOverflowed = false;
  std::string FSocksReply;  // a reply arriving in pieces
  bool FSocksFailed = false;
  // The proxy went in the middle of the handshake, with this error (0: a plain close).
  bool FProxyGone = false;
  int FProxyGoneError = 0;
};

class TZolvListenSocket : public TZolvBaseSocket {
 public:
  TZolvListenSocket(TZolvSockControl* Owner, ws::SOCKET Handle, const TSockAddrIn& LocalAddr,
                    const TZolvBaseInits* Inits, const TZolvSocksServerInfo* Socks);

 protected:
  std::uint32_t EventMask() const override { return 0x2B; }
};

// ---- Socket control --------------------------------------------------------------------

class TZolvSockControl : public TZolvBaseComponent {
 public:
  using TAddressReplyEvent = std::function<void(TZolvSockControl*, std::uint32_t, std::uint32_t)>;
  using TErrorEvent = std::function<void(TZolvSockControl*, std::uint32_t, std::int32_t, const std::string&)>;
  using TIdleTimeoutEvent = std::function<void(TZolvSockControl*, std::uint32_t, bool&)>;
  using TItemSentEvent = std::function<void(TZolvSockControl*, std::uint32_t, std::uint32_t, std::uint32_t)>;
  using TNameReplyEvent = std::function<void(TZolvSockControl*, std::uint32_t, const std::string&)>;
  using TPortReplyEvent = std::function<void(TZolvSockControl*, std::uint32_t, std::int32_t)>;
  using TReadLineEvent = std::function<void(TZolvSockControl*, std::uint32_t, const std::string&)>;
  using TStatusEvent = std::function<void(TZolvSockControl*, std::uint32_t, TZolvStatusType,
                                          const TZolvConnRec&, const TZolvSockStatRec&)>;

  // Lines posted and not yet delivered above this many bytes make the sockets stop reading
  // until the loop has caught up.
  static constexpr std::size_t MaxPendingLineBytes = 4 * 1024 * 1024;

  explicit TZolvSockControl(TComponent* Owner = nullptr);
  ~TZolvSockControl() override;

  TZolvDebugLog DebugLog;
  TZolvEventLog EventLog;
  TZolvDataInits SockInits;

  TAddressReplyEvent OnAddressReply;
  TErrorEvent OnError;
  TErrorEvent OnErrorReply;
  TIdleTimeoutEvent OnIdleTimeout;
  TItemSentEvent OnItemSent;
  TNameReplyEvent OnNameReply;
  TPortReplyEvent OnPortReply;
  TReadLineEvent OnReadLine;
  TNameReplyEvent OnServiceReply;
  TStatusEvent OnStatus;

  std::string GetLogString(std::uint32_t Socket, std::uint32_t Tag, std::uint32_t Data1,
                           std::uint32_t Data2) const override;
  // The debug-log formatter of the socket layer's data entries (Data are the bytes).
  static std::string LogString(std::uint32_t Socket, std::uint32_t Tag, std::string_view Data);
  static std::uint32_t LogClass();
  static std::string HexDump(std::string_view Data);

  virtual ws::SOCKET scCreateSocket() = 0;
  virtual void scFreeSocket(ws::SOCKET Socket) = 0;
  virtual bool GetActiveSockets() const { return false; }
  virtual void SetSockProtocol(TZolvSockProtocol Value);
  virtual void DoAddressReply(std::uint32_t Handle, std::uint32_t Address);
  virtual void DoError(ws::SOCKET Socket, std::int32_t ErrCode, const std::string& ErrStr);
  virtual void DoErrorReply(std::uint32_t Handle, std::int32_t ErrCode, const std::string& ErrStr);
  virtual void DoIdleTimeout(ws::SOCKET Socket, bool& Reset);
  virtual void DoItemSent(ws::SOCKET Socket, std::uint32_t Handle, std::uint32_t Remaining);
  virtual void DoNameReply(std::uint32_t Handle, const std::string& Name);
  virtual void DoPortReply(std::uint32_t Handle, std::int32_t Port);
  virtual void DoReadLine(ws::SOCKET Socket, const std::string& Line);
  virtual void DoServiceReply(std::uint32_t Handle, const std::string& Service);
  virtual void DoStatus(ws::SOCKET Socket, TZolvStatusType Event, const TZolvConnRec& Connection);
  virtual void scAccept(ws::SOCKET) {}
  virtual void scClose(ws::SOCKET Socket);
  virtual void scConnect(ws::SOCKET Socket);
  virtual void scOob(ws::SOCKET Socket);
  virtual void scRead(ws::SOCKET Socket);
  virtual void scTimer();
  virtual void scTimerBroadcast(std::uint32_t) {}
  virtual void scWrite(ws::SOCKET Socket);
  virtual TZolvBaseSocket* scGetSocket(ws::SOCKET Socket, bool Required);
  virtual wm::LRESULT WndProc(wm::UINT Msg, wm::WPARAM WParam, wm::LPARAM LParam);
  virtual void RegisterTerminal(wm::HWND Wnd);
  virtual void DeRegisterTerminal(wm::HWND Wnd);

  wm::HWND GetHandle() const { return FWindow; }
  std::uint32_t GetTimerInterval() const { return FTimerInterval; }
  void SetTimerInterval(std::uint32_t Value);
  TZolvSockProtocol GetSockProtocol() const { return FSockProtocol; }
  int GetSocketType() const { return FSocketType; }
  TZolvStatusTypes StatusEvents = 0x7;
  std::int32_t GetDefaultLocalAddress() const { return FDefaultLocalAddress; }
  void SetDefaultLocalAddress(std::int32_t Index);
  std::uint16_t GetDefaultLocalPort() const;
  void SetDefaultLocalPort(std::uint16_t Port);
  const TSockAddrIn& DefaultLocalSockAddr() const { return FDefaultLocalSockAddr; }

  std::string GetLocalHost();
  std::int32_t GetHostAddressCount();
  std::string GetHostAddress(std::int32_t Index);
  std::int32_t GetLastError();
  TZolvModuleVersion GetModuleVersion();
  std::uint16_t GetwsVersion();
  std::uint16_t GetwsHighVersion();
  std::string GetwsDescription();
  std::string GetwsSystemStatus();
  std::uint16_t GetwsMaxSockets();
  std::uint16_t GetwsMaxDatagram();
  std::uint32_t htonl(std::uint32_t V);
  std::uint16_t htons(std::uint16_t V);
  std::uint32_t ntohl(std::uint32_t V);
  std::uint16_t ntohs(std::uint16_t V);
  std::string NetAddr2String(std::uint32_t Addr);
  std::uint32_t String2NetAddr(std::string_view S);
  std::uint32_t LookupAddress(const std::string& Name);
  std::string LookupName(std::uint32_t Addr);
  std::int32_t LookupPort(const std::string& Service);
  std::string LookupService(std::int32_t Port);
  static std::int32_t ExtractAddressCount(const ws::hostent* Entry);
  static std::int32_t ExtractAliasCount(const ws::hostent* Entry);
  static std::uint32_t ExtractAddress(const ws::hostent* Entry, std::int32_t Index);
  static std::string ExtractAlias(const ws::hostent* Entry, std::int32_t Index);
  static std::string ExtractName(const ws::hostent* Entry);
  std::int32_t ExtractPort(const ws::servent* Entry);
  static std::string ExtractService(const ws::servent* Entry);
  std::uint32_t RequestAddressLookup(const std::string& Name);
  std::uint32_t RequestNameLookup(std::uint32_t Addr);
  std::uint32_t RequestPortLookup(const std::string& Service);
  std::uint32_t RequestServiceLookup(std::int32_t Port);
  std::size_t PendingLookupCount() const { return FLookups.size(); }
  void scString2SockAddr(std::string_view S, TSockAddrIn& Addr, std::uint16_t DefaultPort);
  // A dotted address or a host name to an address (network order); a name that does not
  // resolve raises EZolvWinSockError with the look-up's error and the call name Api.
  std::uint32_t scResolveHost(const std::string& Host, std::string_view Api);

  std::uint32_t scPutString(ws::SOCKET Socket, std::string_view S, bool CloseWhenDone);
  std::uint32_t scPutBlock(ws::SOCKET Socket, const void* Buffer, std::int32_t Count, bool CloseWhenDone);
  std::uint32_t scPutStream(ws::SOCKET Socket, TStream* Stream, bool CloseWhenDone);
  void scResetStats(ws::SOCKET Socket);
  void scStatusSnapshot(ws::SOCKET Socket, TZolvSockStatRec& Rec);
  bool scAttachTerminal(ws::SOCKET Socket, wm::HWND Wnd);
  void scDetachTerminal(ws::SOCKET Socket, wm::HWND Wnd);
  TZolvTelnetTerminal* GetMasterTerminal(ws::SOCKET Socket);
  void SetMasterTerminal(ws::SOCKET Socket, TZolvTelnetTerminal* Terminal);
  const std::vector<wm::HWND>& Terminals() const { return FTerminals; }

  // For the sockets: whether they may read now (the posted-line backlog is not too big).
  bool scMayRead(ws::SOCKET Socket);
  // Hands a socket that must not be freed now to the control, freed on message 4755.
  void scRetireSocket(std::unique_ptr<TZolvDataSocket> Socket);
  void scRetireSocket(std::unique_ptr<TZolvBaseSocket> Socket);

 protected:
  void PostToTerminals(wm::WPARAM WParam, wm::LPARAM LParam);
  void CMZolvAsyncResult(wm::WPARAM WParam, wm::LPARAM LParam);
  void CMZolvSockMessage(wm::WPARAM WParam, wm::LPARAM LParam);
  void CMZolvLineMessage(wm::WPARAM WParam, wm::LPARAM LParam);
  void CMZolvFreeSocket(wm::WPARAM WParam);
  void CMZolvTermResize(wm::WPARAM WParam);
  void CMZolvFlushSend(wm::WPARAM WParam);
  void HandleGuarded(const std::function<void()>& Fn);

 private:
  struct Lookup {
    std::uint32_t Handle = 0;
    std::uint8_t Kind = 0;
    std::array<char, ws::MAXGETHOSTSTRUCT> Buffer{};
  };

  wm::HWND FWindow = 0;
  std::int32_t FDefaultLocalAddress = 0;
  TZolvSockProtocol FSockProtocol = spTcp;
  std::uint32_t FTimerInterval = 0;
  std::uint32_t FLastTick = 0;
  std::string FProtocolName = "tcp";
  int FSocketType = ws::SOCK_STREAM;
  std::vector<std::unique_ptr<Lookup>> FLookups;
  std::vector<wm::HWND> FTerminals;
  TSockAddrIn FDefaultLocalSockAddr{};
  // Received lines waiting for their message 4756, in order. One message carries the lines
  // one socket gave during one call of the window procedure (its id and count in FBatches).
  // The lines' bytes one after another (from FLinesHead on), and each line's socket and length.
  std::string FLineData;
  std::size_t FLinesHead = 0;
  std::deque<std::pair<ws::SOCKET, std::uint32_t>> FLines;
  std::string FLineSpare;  // a line's room, used again for the next
  std::deque<std::pair<std::uint32_t, std::uint32_t>> FBatches;
  std::uint32_t FLastLineId = 0;
  std::uint32_t FOpenBatch = 0;  // the batch that may still grow, 0 when none
  ws::SOCKET FOpenBatchSocket = ws::INVALID_SOCKET;
  std::size_t FLineBytes = 0;
  std::set<ws::SOCKET> FDeferredReads;
  std::vector<std::unique_ptr<TZolvBaseSocket>> FRetired;
};

// ---- Single-connection client -------------------------------------------------------------

class TZolvCustomClient : public TZolvSockControl {
 public:
  explicit TZolvCustomClient(TComponent* Owner = nullptr);
  ~TZolvCustomClient() override;

  std::uint16_t DefaultPort = 0;
  TZolvSocksServerInfo SocksServer;

  ws::SOCKET scCreateSocket() override;
  void scFreeSocket(ws::SOCKET Socket) override;
  bool GetActiveSockets() const override { return FSocket != nullptr; }
  void DoStatus(ws::SOCKET Socket, TZolvStatusType Event, const TZolvConnRec& Connection) override;
  void scTimerBroadcast(std::uint32_t Elapsed) override;
  TZolvBaseSocket* scGetSocket(ws::SOCKET Socket, bool Required) override;
  void RegisterTerminal(wm::HWND Wnd) override;
  virtual void ccCloseSocket(ws::SOCKET Socket);
  virtual ws::SOCKET ccConnectSocket(const std::string& URL);

  bool GetConnected() const { return FSocket && FSocket->GetConnected(); }
  ws::SOCKET GetSocketHandle() const { return FSocket ? FSocket->GetHandle() : ws::INVALID_SOCKET; }
  TZolvDataSocket* Socket() const { return FSocket.get(); }

  std::uint32_t GetFixedLineLength() const { return Sock().GetFixedLineLength(); }
  void SetFixedLineLength(std::uint32_t V) { Sock().SetFixedLineLength(V); }
  std::uint32_t GetIdleTime() const { return Sock().GetIdleTime(); }
  std::uint32_t GetIdleTimeout() const { return Sock().GetIdleTimeout(); }
  void SetIdleTimeout(std::uint32_t V) { Sock().SetIdleTimeout(V); }
  char GetLineTermChar() const { return Sock().GetLineTermChar(); }
  void SetLineTermChar(char V) { Sock().SetLineTermChar(V); }
  TZolvLineTerminator GetLineTerminator() const { return Sock().GetLineTerminator(); }
  void SetLineTerminator(TZolvLineTerminator V) { Sock().SetLineTerminator(V); }
  TZolvLogOptions GetLogOptions() const { return Sock().GetLogOptions(); }
  void SetLogOptions(TZolvLogOptions V) { Sock().SetLogOptions(V); }
  std::int32_t GetReceiveBufferSize() const { return Sock().GetReceiveBufferSize(); }
  void SetReceiveBufferSize(std::int32_t V) { Sock().SetReceiveBufferSize(V); }
  TZolvReceiveMode GetReceiveMode() const { return Sock().GetReceiveMode(); }
  void SetReceiveMode(TZolvReceiveMode V) { Sock().SetReceiveMode(V); }
  TStream* GetReceiveStream() const { return Sock().GetReceiveStream(); }
  void SetReceiveStream(TStream* V) { Sock().SetReceiveStream(V); }
  std::int32_t GetSendBufferSize() const { return Sock().GetSendBufferSize(); }
  void SetSendBufferSize(std::int32_t V) { Sock().SetSendBufferSize(V); }
  bool GetStripLineTerminator() const { return Sock().GetStripLineTerminator(); }
  void SetStripLineTerminator(bool V) { Sock().SetStripLineTerminator(V); }
  TZolvSockOptions GetSocketOptions() const { return Sock().GetSocketOptions(); }
  void SetSocketOptions(TZolvSockOptions V) { Sock().SetSocketOptions(V); }
  std::uint32_t GetLocalAddress() const { return Sock().GetLocalAddress(); }
  std::uint16_t GetLocalPort() const { return Sock().GetLocalPort(); }
  std::uint32_t GetRemoteAddress() const { return Sock().GetRemoteAddress(); }
  std::uint16_t GetRemotePort() const { return Sock().GetRemotePort(); }
  std::string GetURL() const { return Sock().GetURL(); }

 protected:
  TZolvDataSocket& Sock() const;

 private:
  std::unique_ptr<TZolvDataSocket> FSocket;
};

class TZolvClient : public TZolvCustomClient {
 public:
  using TZolvCustomClient::TZolvCustomClient;
  ws::SOCKET ConnectSocket(const std::string& URL) { return ccConnectSocket(URL); }
  void CloseSocket();
  std::uint32_t PutString(std::string_view S, bool CloseWhenDone = false);
  std::uint32_t PutBlock(const void* Buffer, std::int32_t Count, bool CloseWhenDone = false);
  std::uint32_t PutStream(TStream* Stream, bool CloseWhenDone = false);
  void ResetStats();
  void StatusSnapshot(TZolvSockStatRec& Rec);
};

}  // namespace zolv

#include "net/foundation/ZolvsockMulti.h"  // the socket list, multi-client and server
