// Zolvsock: socket objects (base, data and listening sockets) and the SOCKS settings.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "net/foundation/Zolvguard.h"
#include "net/foundation/ZolvsockLayer.h"

namespace zolv {

// Throws, naming WSAStartup, when the WinSock access table is missing, so callers never receive a
// null table.
TZolvWinSockAccess& ZolvWs() {
  TZolvWinSockAccess* A = ZolvWinSockAccess();
  if (!A) throw EZolvAccessException(ZolvResFormat(SAccessProcErr, {"WSAStartup", ""}));
  return *A;
}

namespace {

int LastError() { return ZolvWs().GetWsaGetLastError()(); }

// Compares the whole structure, padding included, with a zeroed AF_INET address, so any nonzero
// byte, port included, makes the address count as specific.
bool IsAnyAddress(const TSockAddrIn& A) {
  TSockAddrIn Any{};
  Any.sin_family = ws::AF_INET;
  return std::memcmp(&A, &Any, sizeof A) == 0;
}

}  // namespace

// ---- SOCKS settings --------------------------------------------------------------------

void TZolvSocksServerInfo::Assign(const TZolvSocksServerInfo& Source) {
  // The self check keeps scoped_lock from locking the same mutex twice; for two distinct objects
  // it takes both locks without ordering deadlock.
  if (&Source == this) return;
  std::scoped_lock G(*this, Source);
  FAddress = Source.FAddress;
  FPassword = Source.FPassword;
  FPort = Source.FPort;
  FSocksVersion = Source.FSocksVersion;
  FUserCode = Source.FUserCode;
}

// Each generated getter and setter holds the object's lock; getters return a copy of the field
// taken under it.
#define ZOLV_LOCKED_PROPERTY(Type, Name, Field)      \
  Type TZolvSocksServerInfo::Get##Name() const {     \
    std::lock_guard G(*this);                        \
    return Field;                                    \
  }                                                  \
  void TZolvSocksServerInfo::Set##Name(Type Value) { \
    std::lock_guard G(*this);                        \
    (Field) = std::move(Value);                      \
  }
ZOLV_LOCKED_PROPERTY(std::string, Address, FAddress)
ZOLV_LOCKED_PROPERTY(std::string, Password, FPassword)
ZOLV_LOCKED_PROPERTY(std::uint16_t, Port, FPort)
ZOLV_LOCKED_PROPERTY(TZolvSocksVersion, SocksVersion, FSocksVersion)
ZOLV_LOCKED_PROPERTY(std::string, UserCode, FUserCode)
#undef ZOLV_LOCKED_PROPERTY

// ---- Base socket -----------------------------------------------------------------------

TZolvBaseSocket::TZolvBaseSocket(TZolvSockControl* Owner, ws::SOCKET Handle, const TSockAddrIn& LocalAddr,
                                 const TZolvBaseInits* Inits, const TZolvSocksServerInfo* Socks)
    : FOwner(Owner) {
  // A non-empty SOCKS address makes every connect go through the proxy first.
  if (Socks) FSocks.Assign(*Socks);
  if (!FSocks.GetAddress().empty()) FSocksState = ssProxyConnect;
  TZolvWinSockAccess& W = ZolvWs();
  // A half-made socket does not run its destructor: give the handle back here.
  const TZolvOnFailure Undo([&] {
    // Covers both branches: a created handle and an adopted one are closed alike when a later step
    // throws.
    if (FHandle != ws::INVALID_SOCKET) W.GetCloseSocket()(FHandle);
  });
  // A new socket takes the owner's socket type. It is bound only when LocalAddr is not the any
  // address; otherwise FLocalAddr becomes the empty AF_INET address.
  if (Handle == ws::INVALID_SOCKET) {
    FSocketType = Owner->GetSocketType();
    FHandle = W.GetSocket()(ws::AF_INET, FSocketType, 0);
    if (FHandle == ws::INVALID_SOCKET) RaiseLast("Socket");
    bsSetAsyncOptions();
    if (Inits) SetSocketOptions(Inits->SocketOptions);
    if (!IsAnyAddress(LocalAddr)) {
      FLocalAddr = LocalAddr;
      if (W.GetBind()(FHandle, reinterpret_cast<const ws::sockaddr*>(&FLocalAddr), sizeof FLocalAddr) ==
          ws::SOCKET_ERROR)
        RaiseLast("Bind");
    } else {
      FLocalAddr = TSockAddrIn{};
      FLocalAddr.sin_family = ws::AF_INET;
    }
  } else {
    // An adopted handle, such as one from accept, keeps its own type, read back through SO_TYPE,
    // and its addresses are read from the socket.
    FHandle = Handle;
    int Type = 0, Len = sizeof Type;
    if (W.GetGetSockOpt()(FHandle, ws::SOL_SOCKET, ws::SO_TYPE, reinterpret_cast<char*>(&Type), &Len) ==
        ws::SOCKET_ERROR)
      RaiseLast("GetSockOpt");
    FSocketType = Type;
    bsSetAsyncOptions();
    if (Inits) SetSocketOptions(Inits->SocketOptions);
    int L = sizeof FLocalAddr;
    W.GetGetSockName()(FHandle, reinterpret_cast<ws::sockaddr*>(&FLocalAddr), &L);
    L = sizeof FRemoteAddr;
    W.GetGetPeerName()(FHandle, reinterpret_cast<ws::sockaddr*>(&FRemoteAddr), &L);
  }
}

TZolvBaseSocket::~TZolvBaseSocket() {
  // Skips handles that bsCloseSocket already closed. Exceptions are swallowed because ZolvWs can
  // throw and a destructor must not.
  if (FHandle != ws::INVALID_SOCKET && !FClosed) {
    try {
      ZolvWs().GetCloseSocket()(FHandle);
    } catch (const std::exception&) {
    }
  }
  FHandle = ws::INVALID_SOCKET;
}

void TZolvBaseSocket::RaiseLast(std::string_view Api) const { throw EZolvWinSockError(LastError(), Api); }

void TZolvBaseSocket::bsSetAsyncOptions() {
  if (FHandle == ws::INVALID_SOCKET) return;
  // Registers the owner's window to receive CM_ZOLV_SOCKMESSAGE for the events in EventMask, and
  // throws with the last error on failure.
  if (ZolvWs().GetWsaAsyncSelect()(FHandle, FOwner->GetHandle(), CM_ZOLV_SOCKMESSAGE, long(EventMask())) ==
      ws::SOCKET_ERROR)
    RaiseLast("WsaAsyncSelect");
}

std::string TZolvBaseSocket::GetURL() const {
  std::lock_guard G(*this);
  return FURL;
}

// Each address getter takes the lock and throws unless connected. Ports come back as stored, in
// network byte order, unlike in ConnRec.
#define ZOLV_CONNECTED_ONLY \
  std::lock_guard G(*this); \
  if (!FConnected) throw EZolvNotConnectedError(LoadResString(SwsaENotConn))
std::uint32_t TZolvBaseSocket::GetLocalAddress() const {
  ZOLV_CONNECTED_ONLY;
  return FLocalAddr.sin_addr.s_addr;
}
std::uint16_t TZolvBaseSocket::GetLocalPort() const {
  ZOLV_CONNECTED_ONLY;
  return FLocalAddr.sin_port;
}
std::uint32_t TZolvBaseSocket::GetRemoteAddress() const {
  ZOLV_CONNECTED_ONLY;
  return FRemoteAddr.sin_addr.s_addr;
}
std::uint16_t TZolvBaseSocket::GetRemotePort() const {
  ZOLV_CONNECTED_ONLY;
  return FRemoteAddr.sin_port;
}
#undef ZOLV_CONNECTED_ONLY

// Ports are converted to host order; addresses stay in network order.
TZolvConnRec TZolvBaseSocket::ConnRec() const {
  std::lock_guard G(*this);
  TZolvConnRec R{};
  R.RemoteAddress = FRemoteAddr.sin_addr.s_addr;
  R.RemotePort = ZolvWs().Getntohs()(FRemoteAddr.sin_port);
  R.LocalAddress = FLocalAddr.sin_addr.s_addr;
  R.LocalPort = ZolvWs().Getntohs()(FLocalAddr.sin_port);
  return R;
}

namespace {

struct LibraryOption {
  TZolvSockOption Option;
  int Level, Name;
  int Type;  // 0 every socket, else only that socket type
};
// Library options and the socket types they apply to: broadcast only on datagram sockets, no-delay
// and keep-alive only on stream sockets, the rest on any type.
constexpr LibraryOption kLibraryOptions[] = {
    {soBroadcast, ws::SOL_SOCKET, ws::SO_BROADCAST, ws::SOCK_DGRAM},
    {soNoDelay, ws::IPPROTO_TCP, ws::TCP_NODELAY, ws::SOCK_STREAM},
    {soKeepAlive, ws::SOL_SOCKET, ws::SO_KEEPALIVE, ws::SOCK_STREAM},
    {soDebug, ws::SOL_SOCKET, ws::SO_DEBUG, 0},
    {soDontRoute, ws::SOL_SOCKET, ws::SO_DONTROUTE, 0},
    {soReuseAddr, ws::SOL_SOCKET, ws::SO_REUSEADDR, 0},
};

}  // namespace

void TZolvBaseSocket::SetSocketOptions(TZolvSockOptions Value) {
  std::lock_guard G(*this);
  for (const LibraryOption& O : kLibraryOptions) {
    if (O.Type != 0 && O.Type != FSocketType) continue;
    // Each applicable option is written on or off, so an option missing from Value is switched
    // off. The first failure throws, leaving earlier options applied and the fields below
    // unchanged.
    const std::int32_t On = (Value & ZolvOpt(O.Option)) ? -1 : 0;
    if (ZolvWs().GetSetSockOpt()(FHandle, O.Level, O.Name, reinterpret_cast<const char*>(&On), sizeof On) ==
        ws::SOCKET_ERROR)
      RaiseLast("SetSockOpt");
  }
  // These five behaviours live only in fields; the socket itself never sees them.
  FDiscardReceived = Value & ZolvOpt(soDiscardReceived);
  FEchoReceived = Value & ZolvOpt(soEchoReceived);
  FEchoSent = Value & ZolvOpt(soEchoSent);
  FStripHighBit = Value & ZolvOpt(soStripHighBit);
  FTelnet = Value & ZolvOpt(soTelnet);
}

// Library behaviours come from the fields, while socket options are read back from the socket, so
// options changed elsewhere show up too.
TZolvSockOptions TZolvBaseSocket::GetSocketOptions() const {
  std::lock_guard G(*this);
  TZolvSockOptions R = 0;
  if (FDiscardReceived) R |= ZolvOpt(soDiscardReceived);
  if (FEchoReceived) R |= ZolvOpt(soEchoReceived);
  if (FEchoSent) R |= ZolvOpt(soEchoSent);
  if (FStripHighBit) R |= ZolvOpt(soStripHighBit);
  if (FTelnet) R |= ZolvOpt(soTelnet);
  for (const LibraryOption& O : kLibraryOptions) {
    if (O.Type != 0 && O.Type != FSocketType) continue;
    std::int32_t V = 0;
    int Len = sizeof V;
    if (ZolvWs().GetGetSockOpt()(FHandle, O.Level, O.Name, reinterpret_cast<char*>(&V), &Len) ==
        ws::SOCKET_ERROR)
      RaiseLast("GetSockOpt");
    if (V != 0) R |= ZolvOpt(O.Option);
  }
  return R;
}

void TZolvBaseSocket::bsConnectSocket(const TSockAddrIn& Addr, const std::string& URL) {
  BusyScope B(*this);
  std::lock_guard G(*this);
  FURL = URL;
  FRemoteAddr = Addr;
  TSockAddrIn Target = Addr;
  const char* Api = "Connect";
  // Through SOCKS, FRemoteAddr still holds the final target while the connect goes to the proxy,
  // whose address the owner resolves; errors then name "SocksConnect".
  if (FSocksState != ssNone) {
    FSocksState = ssProxyConnect;
    Target = TSockAddrIn{};
    Target.sin_family = ws::AF_INET;
    Target.sin_port = ZolvWs().Gethtons()(FSocks.GetPort());
    Api = "SocksConnect";
    Target.sin_addr.s_addr = FOwner->scResolveHost(FSocks.GetAddress(), Api);
  }
  if (ZolvWs().GetConnect()(FHandle, reinterpret_cast<const ws::sockaddr*>(&Target), sizeof Target) ==
      ws::SOCKET_ERROR) {
    const int E = LastError();
    // After WSAAsyncSelect the socket is non-blocking, so WSAEWOULDBLOCK is the usual result and
    // the connect finishes later in bsConnect.
    if (E != ws::WSAEWOULDBLOCK) throw EZolvWinSockError(E, Api);
  }
  FConnecting = true;
}

void TZolvBaseSocket::bsConnect() {
  BusyScope B(*this);
  std::lock_guard G(*this);
  int L = sizeof FLocalAddr;
  // Read again here because connect may have bound the local address implicitly.
  ZolvWs().GetGetSockName()(FHandle, reinterpret_cast<ws::sockaddr*>(&FLocalAddr), &L);
  FConnected = true;
  FConnecting = false;
  // When the connection is to a proxy, negotiation starts and stConnect is not reported here.
  if (FSocksState == ssProxyConnect) {
    FSocksState = ssNegotiating;
    bsHandleSocksConnect();
  } else {
    FOwner->DoStatus(FHandle, stConnect, ConnRec());
  }
}

// Only clears FConnected; the handle stays open until bsCloseSocket or the destructor.
void TZolvBaseSocket::bsClose() { FConnected = false; }

void TZolvBaseSocket::bsCloseSocket() {
  BusyScope B(*this);
  std::lock_guard G(*this);
  if (FHandle != ws::INVALID_SOCKET && !FClosed) {
    // FClosed keeps the destructor from closing the handle a second time.
    FClosed = true;
    ZolvWs().GetCloseSocket()(FHandle);
  }
  FConnected = false;
  FConnecting = false;
  // The status still carries the handle value although the handle is now closed.
  FOwner->DoStatus(FHandle, stDisconnect, ConnRec());
}

// ---- Listening socket ------------------------------------------------------------------

TZolvListenSocket::TZolvListenSocket(TZolvSockControl* Owner, ws::SOCKET Handle, const TSockAddrIn& LocalAddr,
                                     const TZolvBaseInits* Inits, const TZolvSocksServerInfo* Socks)
    : TZolvBaseSocket(Owner, Handle, LocalAddr, Inits, Socks) {
  // The base chose its events before this class existed; choose again now.
  bsSetAsyncOptions();
  // Windows refuses the connects beyond a backlog of five at once; this system lets them
  // wait in SYN retries for minutes. A full backlog lets every client in, and the server's
  // own client limit does the refusing, with its text.
  if (ZolvWs().GetListen()(FHandle, ws::SOMAXCONN) == ws::SOCKET_ERROR) RaiseLast("Listen");
}

void TZolvBaseSocket::HoldEvents(std::uint32_t Held) {
  // WSAAsyncSelect replaces the earlier registration, so one call both holds and releases events:
  // HoldEvents(0) restores the full EventMask.
  if (ZolvWs().GetWsaAsyncSelect()(FHandle, FOwner->GetHandle(), CM_ZOLV_SOCKMESSAGE,
                                   long(EventMask() & ~Held)) == ws::SOCKET_ERROR)
    RaiseLast("WsaAsyncSelect");
}

}  // namespace zolv
