// Zolvsock: the socket control: hidden window, timer, message handling, look-ups, the
// per-socket forwarding and the debug-log texts of socket traffic.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "net/foundation/ZolvsockLayer.h"

namespace zolv {

namespace {

// Guards only the installed handler; a handler is copied out under the lock so it can run without
// holding it.
std::mutex g_HandlerLock;
TZolvExceptionHandler g_Handler;

// Hands an exception that escaped an event handler to the installed application handler, if any.
// The copy is taken under the lock and called after it is released, so a handler that installs
// another handler through ZolvSetApplicationExceptionHandler does not deadlock. With no handler
// installed, the exception is dropped.
void HandleApplicationException(const std::exception& E) {
  TZolvExceptionHandler H;
  {
    std::lock_guard G(g_HandlerLock);
    H = g_Handler;
  }
  if (H) H(E);
}

// Lookup kinds as stored in each pending request; CMZolvAsyncResult switches on them to choose the
// reply event and the host or service view of the buffer.
constexpr std::uint8_t kLookupAddress = 0, kLookupName = 1, kLookupPort = 2, kLookupService = 3;
// The call name each look-up kind reports its errors under.
constexpr int kLookupApiIndex[4] = {0, 1, 2, 3};

using AsyncServByName = ws::HANDLE (*)(ws::HWND, ws::u_int, const char*, const char*, char*, int);
using AsyncServByPort = ws::HANDLE (*)(ws::HWND, ws::u_int, int, const char*, char*, int);

// The part of a look-up buffer that starts where an entry record may be laid out: the
// library writes hostent/servent only at an address aligned for them.
struct EntryBuffer {
  char* Data;
  int Size;
};
// std::align moves the start forward to the stricter of the two record alignments and shrinks the
// size by the bytes skipped. The result depends only on the array's address, so calling this again
// on the same buffer finds the same start.
template <std::size_t N>
EntryBuffer AlignedEntry(std::array<char, N>& Buffer) {
  void* P = Buffer.data();
  std::size_t Space = Buffer.size();
  std::align(std::max(alignof(ws::hostent), alignof(ws::servent)), 1, P, Space);
  return {static_cast<char*>(P), int(Space)};
}

}  // namespace

// Installs the new handler and returns the previous one, so a caller can restore it later.
TZolvExceptionHandler ZolvSetApplicationExceptionHandler(TZolvExceptionHandler Handler) {
  std::lock_guard G(g_HandlerLock);
  return std::exchange(g_Handler, std::move(Handler));
}

// ---- Life ------------------------------------------------------------------------------

TZolvSockControl::TZolvSockControl(TComponent* Owner)
    : TZolvBaseComponent(Owner), DebugLog(this), EventLog(this) {
  // The hidden window receives every timer, socket, look-up and internal message; all of them are
  // routed through WndProc.
  FWindow = wm::CreateWindow(
      [this](wm::HWND, wm::UINT Msg, wm::WPARAM W, wm::LPARAM L) { return WndProc(Msg, W, L); });
  EventLog.SetDateTimeFormat("yyyy.mm.dd hh:nn:ss");
  EventLog.SetFileName("event.log");
  FDefaultLocalSockAddr.sin_family = ws::AF_INET;
  // Starts the idle and housekeeping timer at 500 ms, which also sets FLastTick.
  SetTimerInterval(500);
  SetSockProtocol(spTcp);
}

// Teardown order matters: the timer stops first so no tick reaches a half-destroyed control. Each
// pending look-up is cancelled before its Lookup, and so the buffer the library writes into, is
// freed. Retired sockets go before the window they post to.
TZolvSockControl::~TZolvSockControl() {
  try {
    SetTimerInterval(0);
  } catch (const std::exception&) {
  }
  while (!FLookups.empty()) {
    try {
      ZolvWs().GetWsaCancelAsyncRequest()(FLookups.back()->Handle);
    } catch (const std::exception&) {
    }
    FLookups.pop_back();
  }
  try {
    if (!DebugLog.BufferEmpty()) DebugLog.DumpLog();
  } catch (const std::exception&) {
    // A log that cannot be written must not stop the control from going.
  }
  FRetired.clear();
  wm::DestroyWindow(FWindow);
}

// ---- Properties ------------------------------------------------------------------------

void TZolvSockControl::SetTimerInterval(std::uint32_t Value) {
  // Setting the same interval is a no-op, so the running timer keeps its phase.
  if (Value == FTimerInterval) return;
  wm::KillTimer(FWindow, 1);
  FTimerInterval = Value;
  if (Value != 0) {
    if (wm::SetTimer(FWindow, 1, Value) == 0) {
      // The interval is reset to 0 on failure, so the property reflects that no timer runs and a
      // later call with the same value retries.
      FTimerInterval = 0;
      throw EOutOfResources(LoadResString(SNoTimerErr));
    }
    // The elapsed-time base restarts here, so the first tick measures from now rather than from an
    // old start.
    FLastTick = wm::GetTickCount();
  }
}

void TZolvSockControl::SetSockProtocol(TZolvSockProtocol Value) {
  // The protocol decides the socket type of every new socket, so it cannot change while any socket
  // is active.
  if (GetActiveSockets()) throw EZolvActiveError(LoadResString(SActiveErr));
  FSockProtocol = Value;
  FProtocolName = Value == spTcp ? "tcp" : "udp";
  FSocketType = Value == spTcp ? ws::SOCK_STREAM : ws::SOCK_DGRAM;
}

void TZolvSockControl::SetDefaultLocalAddress(std::int32_t Index) {
  if (Index == FDefaultLocalAddress) return;
  if (Index < 0 || Index >= GetHostAddressCount()) throw EZolvIndexError(LoadResString(SIndexErr));
  FDefaultLocalAddress = Index;
  // Index 0 means the any-address; an index above 0 picks that entry of the local host's address
  // list, for example index 2 selects the third address gethostbyname returns.
  FDefaultLocalSockAddr.sin_addr.s_addr = 0;
  if (Index > 0) {
    ws::hostent* E = ZolvWs().GetGetHostByName()(GetLocalHost().c_str());
    FDefaultLocalSockAddr.sin_addr.s_addr = ExtractAddress(E, Index);
  }
}

std::uint16_t TZolvSockControl::GetDefaultLocalPort() const {
  // The port is kept in network order inside the default address and converted only on the way in
  // and out.
  return ZolvWs().Getntohs()(FDefaultLocalSockAddr.sin_port);
}

void TZolvSockControl::SetDefaultLocalPort(std::uint16_t Port) {
  FDefaultLocalSockAddr.sin_port = ZolvWs().Gethtons()(Port);
}

std::string TZolvSockControl::GetLocalHost() {
  // If gethostname fails, the result is an empty string rather than an error.
  char Name[256] = {};
  if (ZolvWs().GetGetHostName()(Name, sizeof Name) != 0) return "";
  return Name;
}

std::int32_t TZolvSockControl::GetHostAddressCount() {
  return ExtractAddressCount(ZolvWs().GetGetHostByName()(GetLocalHost().c_str()));
}

std::string TZolvSockControl::GetHostAddress(std::int32_t Index) {
  ws::hostent* E = ZolvWs().GetGetHostByName()(GetLocalHost().c_str());
  // A missing host entry or an index outside the list gives an empty string; ExtractAddress is
  // reached only with a valid index.
  if (!E || Index < 0 || Index >= ExtractAddressCount(E)) return "";
  return NetAddr2String(ExtractAddress(E, Index));
}

std::int32_t TZolvSockControl::GetLastError() { return ZolvWs().GetWsaGetLastError()(); }
TZolvModuleVersion TZolvSockControl::GetModuleVersion() { return ZolvWs().GetModuleVersion(); }
std::uint16_t TZolvSockControl::GetwsVersion() { return ZolvWs().GetWsaData().wVersion; }
std::uint16_t TZolvSockControl::GetwsHighVersion() { return ZolvWs().GetWsaData().wHighVersion; }
std::string TZolvSockControl::GetwsDescription() { return ZolvWs().GetWsaData().szDescription; }
std::string TZolvSockControl::GetwsSystemStatus() { return ZolvWs().GetWsaData().szSystemStatus; }
std::uint16_t TZolvSockControl::GetwsMaxSockets() { return ZolvWs().GetWsaData().iMaxSockets; }
std::uint16_t TZolvSockControl::GetwsMaxDatagram() { return ZolvWs().GetWsaData().iMaxUdpDg; }
std::uint32_t TZolvSockControl::htonl(std::uint32_t V) { return ZolvWs().Gethtonl()(V); }
std::uint16_t TZolvSockControl::htons(std::uint16_t V) { return ZolvWs().Gethtons()(V); }
std::uint32_t TZolvSockControl::ntohl(std::uint32_t V) { return ZolvWs().Getntohl()(V); }
std::uint16_t TZolvSockControl::ntohs(std::uint16_t V) { return ZolvWs().Getntohs()(V); }

std::string TZolvSockControl::NetAddr2String(std::uint32_t Addr) {
  // The address is already in network order, as inet_ntoa expects; a null result becomes an empty
  // string.
  const char* S = ZolvWs().GetINet_Ntoa()(ws::in_addr{Addr});
  return S ? S : "";
}

std::uint32_t TZolvSockControl::String2NetAddr(std::string_view S) {
  // Only the first 15 characters are passed on, which is the length of the longest dotted quad,
  // 255.255.255.255.
  const std::string Text(S.substr(0, 15));
  return std::uint32_t(ZolvWs().GetINet_Addr()(Text.c_str()));
}

// ---- Synchronous look-ups and host entries ---------------------------------------------

std::uint32_t TZolvSockControl::LookupAddress(const std::string& Name) {
  ws::hostent* E = ZolvWs().GetGetHostByName()(Name.c_str());
  // Only the first address is returned; no entry, or an entry with an empty list, gives 0.
  return E && ExtractAddressCount(E) > 0 ? ExtractAddress(E, 0) : 0;
}

std::string TZolvSockControl::LookupName(std::uint32_t Addr) {
  // The address goes in as its four bytes in the order they are held, which is network order.
  ws::hostent* E = ZolvWs().GetGetHostByAddr()(reinterpret_cast<const char*>(&Addr), 4, ws::AF_INET);
  return ExtractName(E);
}

std::int32_t TZolvSockControl::LookupPort(const std::string& Service) {
  ws::servent* E = ZolvWs().GetGetServByName()(Service.c_str(), FProtocolName.c_str());
  return E ? ExtractPort(E) : 0;
}

std::string TZolvSockControl::LookupService(std::int32_t Port) {
  // getservbyport expects the port in network order, so it is swapped first; the protocol name
  // restricts the match to tcp or udp.
  ws::servent* E = ZolvWs().GetGetServByPort()(int(htons(std::uint16_t(Port))), FProtocolName.c_str());
  return ExtractService(E);
}

namespace {

// Counts entries up to the null terminator. A null list counts as 0, and so does a list with no
// terminator in its first 256 entries.
std::int32_t CountList(char** List) {
  if (!List) return 0;
  for (std::int32_t I = 0; I < 256; ++I)
    if (!List[I]) return I;
  return 0;
}

}  // namespace

std::int32_t TZolvSockControl::ExtractAddressCount(const ws::hostent* Entry) {
  return Entry ? CountList(Entry->h_addr_list) : 0;
}

std::int32_t TZolvSockControl::ExtractAliasCount(const ws::hostent* Entry) {
  return Entry ? CountList(Entry->h_aliases) : 0;
}

std::uint32_t TZolvSockControl::ExtractAddress(const ws::hostent* Entry, std::int32_t Index) {
  const std::int32_t Count = ExtractAddressCount(Entry);
  // Index 0 is always accepted, even on an empty or null entry, where the result is 0; any other
  // index must lie inside the list or the index error is thrown.
  if (Index != 0 && (Index < 0 || Index >= Count)) throw EZolvIndexError(LoadResString(SIndexErr));
  if (Count == 0) return 0;
  std::uint32_t A;
  // The four address bytes are copied rather than read through a cast, so their alignment does not
  // matter; the value stays in network order.
  std::memcpy(&A, Entry->h_addr_list[Index], 4);
  return A;
}

std::string TZolvSockControl::ExtractAlias(const ws::hostent* Entry, std::int32_t Index) {
  const std::int32_t Count = ExtractAliasCount(Entry);
  if (Index != 0 && (Index < 0 || Index >= Count)) throw EZolvIndexError(LoadResString(SIndexErr));
  // As with addresses, index 0 on an empty alias list gives an empty string instead of throwing.
  return Count == 0 ? "" : Entry->h_aliases[Index];
}

std::string TZolvSockControl::ExtractName(const ws::hostent* Entry) {
  return Entry && Entry->h_name ? Entry->h_name : "";
}

std::int32_t TZolvSockControl::ExtractPort(const ws::servent* Entry) {
  // s_port is stored in network order; the result is in host order, and a null entry gives 0.
  return Entry ? ntohs(std::uint16_t(Entry->s_port)) : 0;
}

std::string TZolvSockControl::ExtractService(const ws::servent* Entry) {
  return Entry && Entry->s_name ? Entry->s_name : "";
}

// ---- Asynchronous look-ups -------------------------------------------------------------

std::uint32_t TZolvSockControl::RequestAddressLookup(const std::string& Name) {
  // Each request owns its buffer inside a heap object, so the address handed to the library stays
  // fixed while FLookups grows or is reordered.
  auto L = std::make_unique<Lookup>();
  L->Kind = kLookupAddress;
  const EntryBuffer B = AlignedEntry(L->Buffer);
  L->Handle = ZolvWs().GetWsaAsyncGetHostByName()(FWindow, CM_ZOLV_ASYNCRESULT, Name.c_str(), B.Data, B.Size);
  // A zero handle means the request was not started; nothing is queued and the WinSock error is
  // thrown under the look-up's call name.
  if (L->Handle == 0) throw EZolvWinSockError(GetLastError(), ZolvAsyncLookupName(0));
  FLookups.push_back(std::move(L));
  // The returned handle is the same value later delivered in WParam of CM_ZOLV_ASYNCRESULT and
  // passed to the reply events.
  return FLookups.back()->Handle;
}

std::uint32_t TZolvSockControl::RequestNameLookup(std::uint32_t Addr) {
  auto L = std::make_unique<Lookup>();
  L->Kind = kLookupName;
  const EntryBuffer B = AlignedEntry(L->Buffer);
  L->Handle = ZolvWs().GetWsaAsyncGetHostByAddr()(
      FWindow, CM_ZOLV_ASYNCRESULT, reinterpret_cast<const char*>(&Addr), 4, ws::AF_INET, B.Data, B.Size);
  if (L->Handle == 0) throw EZolvWinSockError(GetLastError(), ZolvAsyncLookupName(1));
  FLookups.push_back(std::move(L));
  return FLookups.back()->Handle;
}

std::uint32_t TZolvSockControl::RequestPortLookup(const std::string& Service) {
  auto L = std::make_unique<Lookup>();
  L->Kind = kLookupPort;
  // This call is taken by its table entry and cast to the signature declared above before use.
  auto Fn = reinterpret_cast<AsyncServByName>(ZolvWs().GetProc(TZolvWsFunc::WsaAsyncGetServByName));
  const EntryBuffer B = AlignedEntry(L->Buffer);
  L->Handle = Fn(FWindow, CM_ZOLV_ASYNCRESULT, Service.c_str(), FProtocolName.c_str(), B.Data, B.Size);
  if (L->Handle == 0) throw EZolvWinSockError(GetLastError(), ZolvAsyncLookupName(2));
  FLookups.push_back(std::move(L));
  return FLookups.back()->Handle;
}

std::uint32_t TZolvSockControl::RequestServiceLookup(std::int32_t Port) {
  auto L = std::make_unique<Lookup>();
  L->Kind = kLookupService;
  auto Fn = reinterpret_cast<AsyncServByPort>(ZolvWs().GetProc(TZolvWsFunc::WsaAsyncGetServByPort));
  const EntryBuffer B = AlignedEntry(L->Buffer);
  // As in LookupService, the port is swapped to network order before the request.
  L->Handle = Fn(FWindow, CM_ZOLV_ASYNCRESULT, int(htons(std::uint16_t(Port))), FProtocolName.c_str(), B.Data,
                 B.Size);
  if (L->Handle == 0) throw EZolvWinSockError(GetLastError(), ZolvAsyncLookupName(3));
  FLookups.push_back(std::move(L));
  return FLookups.back()->Handle;
}

// Matches the finished request by handle. A handle not in the list, such as a cancelled one, is
// ignored.
void TZolvSockControl::CMZolvAsyncResult(wm::WPARAM WParam, wm::LPARAM LParam) {
  auto It = std::find_if(FLookups.begin(), FLookups.end(),
                         [&](const auto& L) { return L->Handle == std::uint32_t(WParam); });
  if (It == FLookups.end()) return;
  // The request is removed before any event runs, so a handler that starts new look-ups or pumps
  // messages never meets it again. The local owner keeps its buffer alive until the reply has been
  // read.
  std::unique_ptr<Lookup> L = std::move(*It);
  FLookups.erase(It);
  const int Error = ws::WSAGETASYNCERROR(LParam);
  if (Error != 0) {
    DoErrorReply(L->Handle, Error,
                 ZolvResFormat(SWinSockErr, {Error, WinSockErrorMessage(Error),
                                             ZolvAsyncLookupName(kLookupApiIndex[L->Kind])}));
    return;
  }
  // The reply record lies at the same aligned start used when the request was made; one view is
  // picked per kind.
  const char* Entry = AlignedEntry(L->Buffer).Data;
  const auto* Host = reinterpret_cast<const ws::hostent*>(Entry);
  const auto* Serv = reinterpret_cast<const ws::servent*>(Entry);
  switch (L->Kind) {
    case kLookupAddress: DoAddressReply(L->Handle, ExtractAddress(Host, 0)); break;
    case kLookupName: DoNameReply(L->Handle, ExtractName(Host)); break;
    case kLookupPort: DoPortReply(L->Handle, ExtractPort(Serv)); break;
    case kLookupService: DoServiceReply(L->Handle, ExtractService(Serv)); break;
  }
}

// ---- Addresses from text ---------------------------------------------------------------

void TZolvSockControl::scString2SockAddr(std::string_view S, TSockAddrIn& Addr, std::uint16_t DefaultPort) {
  // The address is cleared first, so nothing from an earlier use survives a throw part way
  // through.
  Addr = TSockAddrIn{};
  Addr.sin_family = ws::AF_INET;
  TZolvAddrRec Rec;
  ZolvParseURL(S, Rec);
  std::uint16_t Port = DefaultPort;
  if (!Rec.Port.empty()) {
    std::uint32_t P = 0;
    // The port must be one to five digits with a value of at most 65535: "8080" gives 8080, "080"
    // gives 80, while "70000" and "80a" throw WSAEINVAL. With no port in the text, DefaultPort is
    // used.
    bool Ok = Rec.Port.size() <= 5;
    for (char C : Rec.Port) Ok = Ok && C >= '0' && C <= '9', P = P * 10 + std::uint32_t(C - '0');
    if (!Ok || P > 65535) throw EZolvWinSockError(ws::WSAEINVAL, "Connect");
    Port = std::uint16_t(P);
  }
  Addr.sin_port = htons(Port);
  if (Rec.Host.empty())
    throw EZolvWinSockError(0, LoadResString(SwsaEDestAddrReq), EZolvWinSockError::TextTag{});
  // inet_addr returns INADDR_NONE for this text, the same value as a parse failure, so the
  // broadcast address is set directly.
  if (Rec.Host == "255.255.255.255") {
    Addr.sin_addr.s_addr = 0xFFFFFFFFu;
    return;
  }
  Addr.sin_addr.s_addr = scResolveHost(Rec.Host, "Connect");
}

std::uint32_t TZolvSockControl::scResolveHost(const std::string& Host, std::string_view Api) {
  // A dotted address is taken as is, and only other text goes to the resolver.
  const std::uint32_t A = String2NetAddr(Host);
  if (A != ws::INADDR_NONE) return A;
  // A name that does not resolve is an error of its own, never the any-address (which this
  // system would take for the local host).
  ws::hostent* E = ZolvWs().GetGetHostByName()(Host.c_str());
  if (E && ExtractAddressCount(E) > 0) return ExtractAddress(E, 0);
  // An entry with no addresses gives WSANO_DATA. No entry gives the last WinSock error, or
  // WSAHOST_NOT_FOUND when that error is zero, so the thrown code is never 0.
  const int Error = E ? ws::WSANO_DATA : GetLastError();
  throw EZolvWinSockError(Error != 0 ? Error : ws::WSAHOST_NOT_FOUND, Api);
}

// ---- Window procedure and messages -----------------------------------------------------

void TZolvSockControl::HandleGuarded(const std::function<void()>& Fn) {
  // Keeps an exception from a message handler from leaving the window procedure; it goes to the
  // application handler instead.
  try {
    Fn();
  } catch (const std::exception& E) {
    HandleApplicationException(E);
  }
}

wm::LRESULT TZolvSockControl::WndProc(wm::UINT Msg, wm::WPARAM WParam, wm::LPARAM LParam) {
  // Lines of one call go out as one message; a new call (nested ones too) starts a new one,
  // so no line overtakes a message posted between them.
  FOpenBatch = 0;
  struct CloseBatch {
    std::uint32_t& Open;
    ~CloseBatch() { Open = 0; }
  } Closer{FOpenBatch};
  switch (Msg) {
    case wm::WM_TIMER: try { scTimer();
      } catch (const std::exception& E) {
        // The timer is stopped so a failing tick does not throw again every interval; the failure
        // is then reported once.
        try {
          SetTimerInterval(0);
        } catch (const std::exception&) {
        }
        HandleApplicationException(E);
      }
      return 0;
    // Returning 1 lets the session end; the control never blocks logoff.
    case wm::WM_QUERYENDSESSION: return 1;
    case CM_ZOLV_ASYNCRESULT: HandleGuarded([&] { CMZolvAsyncResult(WParam, LParam); }); return 0;
    // Socket messages and send flushes handle their own exceptions, so they are not wrapped.
    case CM_ZOLV_SOCKMESSAGE: CMZolvSockMessage(WParam, LParam); return 0;
    case CM_ZOLV_FREESOCKET: HandleGuarded([&] { CMZolvFreeSocket(WParam); }); return 0;
    case CM_ZOLV_LINEMESSAGE: HandleGuarded([&] { CMZolvLineMessage(WParam, LParam); }); return 0;
    case CM_ZOLV_TERMRESIZE: HandleGuarded([&] { CMZolvTermResize(WParam); }); return 0;
    case CM_ZOLV_FLUSHSEND: CMZolvFlushSend(WParam); return 0;
    default: return 0;
  }
}

// WParam carries the socket and LParam packs the event and its error code.
void TZolvSockControl::CMZolvSockMessage(wm::WPARAM WParam, wm::LPARAM LParam) {
  const auto Socket = ws::SOCKET(WParam);
  const int Event = ws::WSAGETSELECTEVENT(LParam);
  const int Error = ws::WSAGETSELECTERROR(LParam);
  try {
    if (Error != 0) {
      auto* S = scGetSocket(Socket, false);
      // A failed connect is told to the socket before the error event, so its state is settled
      // when the handler runs.
      if (Event == ws::FD_CONNECT && S) S->ConnectFailed();
      if (Event == ws::FD_CLOSE) {
        // Closed by its owner already (after a failure it reported): how the peer went
        // after that is no news.
        if (!S) return;
        // When bsCloseError accepts the error, the close runs as an ordinary close with no error
        // event.
        if (S->bsCloseError(Error)) {
          scClose(Socket);
          return;
        }
      }
      DoError(Socket, Error,
              ZolvResFormat(SWinSockErr, {Error, WinSockErrorMessage(Error), ZolvSocketEventName(Event)}));
      // For any other failed close, the error is reported first and the socket then closes as
      // usual.
      if (Event == ws::FD_CLOSE) scClose(Socket);
      return;
    }
    switch (Event) {
      case ws::FD_READ: scRead(Socket); break;
      case ws::FD_WRITE: scWrite(Socket); break;
      case ws::FD_OOB: scOob(Socket); break;
      case ws::FD_ACCEPT: scAccept(Socket); break;
      case ws::FD_CONNECT: scConnect(Socket); break;
      case ws::FD_CLOSE: scClose(Socket); break;
      default: break;
    }
  } catch (const EZolvWinSockError& E) {
    // A WinSock error thrown by a hook becomes an OnError event for that socket; a throw from that
    // handler is itself guarded.
    HandleGuarded([&] { DoError(Socket, E.ErrorCode, E.Message()); });
  } catch (const std::exception& E) {
    HandleApplicationException(E);
  }
}

void TZolvSockControl::CMZolvFreeSocket(wm::WPARAM WParam) {
  // Each free message destroys every socket retired so far, outside the call that retired it.
  // WParam 0 is a retirement notice only.
  FRetired.clear();
  if (WParam != 0 && scGetSocket(ws::SOCKET(WParam), false)) scFreeSocket(ws::SOCKET(WParam));
}

void TZolvSockControl::CMZolvTermResize(wm::WPARAM WParam) {
  if (auto* S = dynamic_cast<TZolvDataSocket*>(scGetSocket(ws::SOCKET(WParam), false)))
    S->dsSendTerminalSize();
}

void TZolvSockControl::CMZolvFlushSend(wm::WPARAM WParam) {
  const auto Socket = ws::SOCKET(WParam);
  try {
    // Only data sockets have a send queue to flush; other sockets and unknown handles are ignored.
    if (auto* S = scGetSocket(Socket, false); S && S->AsDataSocket()) S->AsDataSocket()->dsFlushSend();
  } catch (const EZolvWinSockError& E) {
    HandleGuarded([&] { DoError(Socket, E.ErrorCode, E.Message()); });
  } catch (const std::exception& E) {
    HandleApplicationException(E);
  }
}

// LParam carries the batch id posted by DoReadLine; the socket of each line is taken from the
// queue, not from WParam.
void TZolvSockControl::CMZolvLineMessage(wm::WPARAM WParam, wm::LPARAM LParam) {
  (void)WParam;
  auto It = std::find_if(FBatches.begin(), FBatches.end(),
                         [&](const auto& B) { return B.first == std::uint32_t(LParam); });
  if (It == FBatches.end()) return;
  // The batch is removed before its lines run, so a nested call cannot deliver it twice.
  std::uint32_t Count = It->second;
  FBatches.erase(It);
  // Each line is taken off the front just before its event: a handler that runs the loop
  // (and so later batches) still sees every line in order.
  for (; Count > 0 && !FLines.empty(); --Count) {
    const auto [Socket, Length] = FLines.front();
    // The spare string is reused so its capacity carries over from line to line.
    std::string Line = std::move(FLineSpare);
    Line.assign(FLineData, FLinesHead, Length);
    FLines.pop_front();
    FLinesHead += Length;
    // The text store is cleared once empty, or compacted once more than half of it has been
    // consumed, which keeps erasing cheap.
    if (FLines.empty()) {
      FLineData.clear();
      FLinesHead = 0;
    } else if (FLinesHead > FLineData.size() / 2) {
      FLineData.erase(0, FLinesHead);
      FLinesHead = 0;
    }
    // Each queued line counts its length plus one in FLineBytes, matching what DoReadLine added;
    // the min keeps the count from going below zero.
    FLineBytes -= std::min(FLineBytes, Line.size() + 1);
    if (OnReadLine) OnReadLine(this, Socket, Line);
    FLineSpare = std::move(Line);
  }
  // Sockets held back by the backlog read on now that it has shrunk.
  if (FLineBytes < MaxPendingLineBytes / 2 && !FDeferredReads.empty()) {
    std::set<ws::SOCKET> Deferred;
    // The set is swapped out first, so a socket deferred again during the replay lands in the
    // fresh set for a later pass.
    Deferred.swap(FDeferredReads);
    for (ws::SOCKET S : Deferred) CMZolvSockMessage(S, wm::MAKELPARAM(ws::FD_READ, 0));
  }
}

// Returns false and remembers the socket while the line backlog is at or above
// MaxPendingLineBytes; the read is replayed by CMZolvLineMessage.
bool TZolvSockControl::scMayRead(ws::SOCKET Socket) {
  if (FLineBytes < MaxPendingLineBytes) return true;
  FDeferredReads.insert(Socket);
  return false;
}

void TZolvSockControl::scRetireSocket(std::unique_ptr<TZolvDataSocket> Socket) {
  scRetireSocket(std::unique_ptr<TZolvBaseSocket>(std::move(Socket)));
}

// The socket is kept alive and destroyed when CM_ZOLV_FREESOCKET arrives, after the call on its
// own stack has returned. A null socket posts nothing.
void TZolvSockControl::scRetireSocket(std::unique_ptr<TZolvBaseSocket> Socket) {
  if (!Socket) return;
  FRetired.push_back(std::move(Socket));
  wm::PostMessage(FWindow, CM_ZOLV_FREESOCKET, 0, 0);
}

// ---- Events ----------------------------------------------------------------------------

void TZolvSockControl::DoAddressReply(std::uint32_t Handle, std::uint32_t Address) {
  if (OnAddressReply) OnAddressReply(this, Handle, Address);
}
void TZolvSockControl::DoError(ws::SOCKET Socket, std::int32_t ErrCode, const std::string& ErrStr) {
  if (OnError) OnError(this, Socket, ErrCode, ErrStr);
}
void TZolvSockControl::DoErrorReply(std::uint32_t Handle, std::int32_t ErrCode, const std::string& ErrStr) {
  if (OnErrorReply) OnErrorReply(this, Handle, ErrCode, ErrStr);
}
void TZolvSockControl::DoIdleTimeout(ws::SOCKET Socket, bool& Reset) {
  if (OnIdleTimeout) OnIdleTimeout(this, Socket, Reset);
}
void TZolvSockControl::DoItemSent(ws::SOCKET Socket, std::uint32_t Handle, std::uint32_t Remaining) {
  if (OnItemSent) OnItemSent(this, Socket, Handle, Remaining);
}
void TZolvSockControl::DoNameReply(std::uint32_t Handle, const std::string& Name) {
  if (OnNameReply) OnNameReply(this, Handle, Name);
}
void TZolvSockControl::DoPortReply(std::uint32_t Handle, std::int32_t Port) {
  if (OnPortReply) OnPortReply(this, Handle, Port);
}
void TZolvSockControl::DoServiceReply(std::uint32_t Handle, const std::string& Service) {
  if (OnServiceReply) OnServiceReply(this, Handle, Service);
}

// Lines from the same socket within one window-procedure call join the open batch, so three lines
// read in one FD_READ go out as one message with count 3. A line from another socket, or one read
// after the batch was delivered, starts a new batch.
void TZolvSockControl::DoReadLine(ws::SOCKET Socket, const std::string& Line) {
  if (FOpenBatch != 0 && FOpenBatchSocket == Socket && !FBatches.empty() &&
      FBatches.back().first == FOpenBatch) {
    FLines.emplace_back(Socket, std::uint32_t(Line.size()));
    FLineData += Line;
    FLineBytes += Line.size() + 1;
    ++FBatches.back().second;
    return;
  }
  const std::uint32_t Id = ++FLastLineId;
  // If the message cannot be posted, the line is not queued and no batch is opened.
  if (!wm::PostMessage(FWindow, CM_ZOLV_LINEMESSAGE, Socket, wm::LPARAM(Id))) return;
  FLines.emplace_back(Socket, std::uint32_t(Line.size()));
  FLineData += Line;
  FLineBytes += Line.size() + 1;
  FBatches.emplace_back(Id, 1);
  FOpenBatch = Id;
  FOpenBatchSocket = Socket;
}

void TZolvSockControl::DoStatus(ws::SOCKET Socket, TZolvStatusType Event, const TZolvConnRec& Connection) {
  // StatusEvents holds one bit per event type; an event whose bit is clear raises no OnStatus but
  // is still logged.
  if (OnStatus && (StatusEvents & (1u << Event))) {
    TZolvSockStatRec Stats{};
    // The socket must still exist here, as the lookup is required; data sockets add their
    // counters, and others report zeros.
    if (auto* S = dynamic_cast<TZolvDataSocket*>(scGetSocket(Socket, true))) S->StatusSnapshot(Stats);
    OnStatus(this, Socket, Event, Connection, Stats);
  }
  // Progress events are never logged. Every other event is logged, with the connect text for
  // stConnect and the disconnect text for the rest.
  if (Event == stProgress) return;
  const std::string Loc =
      NetAddr2String(Connection.LocalAddress) + ":" + std::to_string(Connection.LocalPort);
  const std::string Rem =
      NetAddr2String(Connection.RemoteAddress) + ":" + std::to_string(Connection.RemotePort);
  EventLog.WriteEventString(ZolvResFormat(Event == stConnect ? SEventConnect : SEventDisconnect, {Loc, Rem}));
}

// ---- Socket hooks ----------------------------------------------------------------------

TZolvBaseSocket* TZolvSockControl::scGetSocket(ws::SOCKET, bool Required) {
  // The base control owns no socket of its own; derived controls check theirs first and fall back
  // here, so an unknown handle either throws or gives null.
  if (Required) throw EZolvNoSocketError(LoadResString(SNoSockErr));
  return nullptr;
}

void TZolvSockControl::scRead(ws::SOCKET Socket) {
  if (auto* S = scGetSocket(Socket, false)) S->bsRead();
}
void TZolvSockControl::scWrite(ws::SOCKET Socket) {
  if (auto* S = scGetSocket(Socket, false)) S->bsWrite();
}
void TZolvSockControl::scOob(ws::SOCKET Socket) {
  if (auto* S = scGetSocket(Socket, false)) S->bsOob();
}
void TZolvSockControl::scConnect(ws::SOCKET Socket) {
  if (auto* S = scGetSocket(Socket, false)) S->bsConnect();
}
// Closing may run handlers. The socket is freed only if the same object is still found under that
// handle.
void TZolvSockControl::scClose(ws::SOCKET Socket) {
  if (auto* S = scGetSocket(Socket, false)) {
    S->bsClose();
    // A disconnect handler may have freed or replaced it already (a reconnect).
    if (scGetSocket(Socket, false) == S) scFreeSocket(Socket);
  }
}

void TZolvSockControl::scTimer() {
  const std::uint32_t Now = wm::GetTickCount();
  // The elapsed time is computed so the tick counter passing zero does not give a huge value.
  const std::uint32_t Elapsed = Now >= FLastTick ? Now - FLastTick : ~FLastTick + Now;
  FLastTick = Now;
  scTimerBroadcast(Elapsed);
}

// ---- Per-socket forwarding -------------------------------------------------------------

namespace {

// Forwarding needs a data socket; a missing socket or one without data features throws the
// no-socket error.
TZolvDataSocket& Data(TZolvBaseSocket* S) {
  auto* D = S ? S->AsDataSocket() : nullptr;
  if (!D) throw EZolvNoSocketError(LoadResString(SNoSockErr));
  return *D;
}

}  // namespace

std::uint32_t TZolvSockControl::scPutString(ws::SOCKET Socket, std::string_view S, bool CloseWhenDone) {
  return Data(scGetSocket(Socket, true)).PutString(S, CloseWhenDone);
}
std::uint32_t TZolvSockControl::scPutBlock(ws::SOCKET Socket, const void* Buffer, std::int32_t Count,
                                           bool CloseWhenDone) {
  return Data(scGetSocket(Socket, true)).PutBlock(Buffer, Count, CloseWhenDone);
}
std::uint32_t TZolvSockControl::scPutStream(ws::SOCKET Socket, TStream* Stream, bool CloseWhenDone) {
  return Data(scGetSocket(Socket, true)).PutStream(Stream, CloseWhenDone);
}
void TZolvSockControl::scResetStats(ws::SOCKET Socket) { Data(scGetSocket(Socket, true)).ResetStats(); }
void TZolvSockControl::scStatusSnapshot(ws::SOCKET Socket, TZolvSockStatRec& Rec) {
  Data(scGetSocket(Socket, true)).StatusSnapshot(Rec);
}
// Returns whether a data socket was found and given the terminal; unknown handles do nothing.
bool TZolvSockControl::scAttachTerminal(ws::SOCKET Socket, wm::HWND Wnd) {
  auto* S = dynamic_cast<TZolvDataSocket*>(scGetSocket(Socket, false));
  if (S) S->dsAttachTerminal(Wnd);
  return S != nullptr;
}
void TZolvSockControl::scDetachTerminal(ws::SOCKET Socket, wm::HWND Wnd) {
  if (auto* S = dynamic_cast<TZolvDataSocket*>(scGetSocket(Socket, false))) S->dsDetachTerminal(Wnd);
}
TZolvTelnetTerminal* TZolvSockControl::GetMasterTerminal(ws::SOCKET Socket) {
  auto* S = dynamic_cast<TZolvDataSocket*>(scGetSocket(Socket, false));
  return S ? S->GetMasterTerminal() : nullptr;
}
void TZolvSockControl::SetMasterTerminal(ws::SOCKET Socket, TZolvTelnetTerminal* Terminal) {
  if (auto* S = dynamic_cast<TZolvDataSocket*>(scGetSocket(Socket, false))) S->SetMasterTerminal(Terminal);
}

void TZolvSockControl::RegisterTerminal(wm::HWND Wnd) {
  // A window is kept only once, however often it registers.
  if (std::find(FTerminals.begin(), FTerminals.end(), Wnd) == FTerminals.end()) FTerminals.push_back(Wnd);
}

void TZolvSockControl::DeRegisterTerminal(wm::HWND Wnd) {
  FTerminals.erase(std::remove(FTerminals.begin(), FTerminals.end(), Wnd), FTerminals.end());
}

// Each registered window gets the same status code as the socket message's WParam and LParam.
void TZolvSockControl::PostToTerminals(wm::WPARAM WParam, wm::LPARAM LParam) {
  for (wm::HWND T : FTerminals) wm::PostMessage(T, CM_ZOLV_SOCKSTATUS, WParam, LParam);
}

// ---- Debug-log texts -------------------------------------------------------------------

std::string TZolvSockControl::HexDump(std::string_view Data) {
  std::string Out;
  for (std::size_t Off = 0; Off < Data.size(); Off += 16) {
    char Offset[16];
    std::snprintf(Offset, sizeof Offset, "  %06X: ", unsigned(Off));
    std::string Line =
        std::string(Offset) + "00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00 : 0000000000000000\r\n";
    // The offset field takes 10 characters, so hex starts at column 10. The eight-byte halves are
    // split by one extra space, and the text column starts at 61, after " : ".
    const std::size_t HexAt = 10, TextAt = HexAt + 16 * 3 + 1 + 2;
    for (std::size_t I = 0; I < 16; ++I) {
      const std::size_t Pos = HexAt + I * 3 + (I >= 8 ? 1 : 0);
      if (Off + I < Data.size()) {
        // For example, byte 0x41 becomes "41" with 'A' in the text column, and 0x0A becomes "0A"
        // with '.'.
        const auto B = std::uint8_t(Data[Off + I]);
        Line[Pos] = ZolvHexDigits[B >> 4];
        Line[Pos + 1] = ZolvHexDigits[B & 15];
        Line[TextAt + I] = B < 32 || B > 126 ? '.' : char(B);
      } else {
        // Past the end of the data, unused hex and text positions become spaces, so a short last
        // row keeps the layout.
        Line[Pos] = Line[Pos + 1] = ' ';
        Line[TextAt + I] = ' ';
      }
    }
    Out += Line;
  }
  return Out;
}

std::string TZolvSockControl::LogString(std::uint32_t Socket, std::uint32_t Tag, std::string_view Data) {
  const std::uint32_t Count = std::uint32_t(Data.size());
  // The unit is singular only for exactly one byte.
  const char* Unit = Count == 1 ? "byte" : "bytes";
  const auto S = std::int32_t(Socket);
  std::string Head;
  switch (Tag) {
    case 0x80000001u: Head = Format("Read - %d %s read from socket %d\r\n", {Count, Unit, S}); break;
    case 0x80000002u: Head = Format("Write - %d %s written to socket %d\r\n", {Count, Unit, S}); break;
    case 0x80000003u: Head = Format("[%d] Recv API: %d %s read\r\n", {S, Count, Unit}); break;
    case 0x80000004u: Head = Format("[%d] Send API: %d %s written\r\n", {S, Count, Unit}); break;
    // Only the four known tags yield text; any other tag gives an empty string with no dump.
    default: return "";
  }
  return Head + HexDump(Data);
}

std::string TZolvSockControl::GetLogString(std::uint32_t Socket, std::uint32_t Tag, std::uint32_t Data1,
                                           std::uint32_t Data2) const {
  // A 32-bit word cannot carry a pointer here: the bytes come with the entry (LogString).
  (void)Data2;
  return LogString(Socket, Tag, std::string(Data1, '\0'));
}

std::uint32_t TZolvSockControl::LogClass() {
  // The log class is registered on the first call only, and that static initialization is
  // thread-safe; every later call returns the same class id.
  static const std::uint32_t Class =
      ZolvRegisterLogClass([](std::uint32_t Socket, std::uint32_t Tag, std::uint32_t, std::uint32_t,
                              std::string_view Data) { return LogString(Socket, Tag, Data); });
  return Class;
}

}  // namespace zolv
