// Zolvsock: the single-connection client.
#include "net/foundation/ZolvsockLayer.h"

namespace zolv {

TZolvCustomClient::TZolvCustomClient(TComponent* Owner) : TZolvSockControl(Owner) {}

TZolvCustomClient::~TZolvCustomClient() {
  // The socket reports to this control while it closes; it goes before the control does.
  FSocket.reset();
}

TZolvDataSocket& TZolvCustomClient::Sock() const {
  if (!FSocket) throw EZolvNoSocketError(LoadResString(SNoSockErr));
  return *FSocket;
}

ws::SOCKET TZolvCustomClient::scCreateSocket() {
  FSocket = std::make_unique<TZolvDataSocket>(this, ws::INVALID_SOCKET, DefaultLocalSockAddr(), &SockInits,
                                              &SocksServer);
  return FSocket->GetHandle();
}

void TZolvCustomClient::scFreeSocket(ws::SOCKET Socket) {
  scGetSocket(Socket, true);
  // Freed from inside its own call (a handler closing the client), it goes later.
  if (FSocket->Busy())
    scRetireSocket(std::move(FSocket));
  else
    FSocket.reset();
}

TZolvBaseSocket* TZolvCustomClient::scGetSocket(ws::SOCKET Socket, bool Required) {
  if (FSocket && FSocket->GetHandle() == Socket) return FSocket.get();
  return TZolvSockControl::scGetSocket(Socket, Required);
}

void TZolvCustomClient::scTimerBroadcast(std::uint32_t Elapsed) {
  if (FSocket) FSocket->bsTimer(Elapsed);
  TZolvSockControl::scTimerBroadcast(Elapsed);
}

void TZolvCustomClient::DoStatus(ws::SOCKET Socket, TZolvStatusType Event, const TZolvConnRec& Connection) {
  TZolvSockControl::DoStatus(Socket, Event, Connection);
  if (Event == stConnect) PostToTerminals(Socket, 0x00010001);
  if (Event == stDisconnect) PostToTerminals(Socket, 0x00010002);
}

void TZolvCustomClient::RegisterTerminal(wm::HWND Wnd) {
  if (GetConnected()) wm::PostMessage(Wnd, CM_ZOLV_SOCKSTATUS, FSocket->GetHandle(), 0x00010001);
  TZolvSockControl::RegisterTerminal(Wnd);
}

ws::SOCKET TZolvCustomClient::ccConnectSocket(const std::string& URL) {
  if (FSocket && FSocket->GetConnected())
    throw EZolvWinSockError(0, LoadResString(SwsaEIsConn), EZolvWinSockError::TextTag{});
  // The connect under way is not given up silently: the caller closes it first.
  if (FSocket && FSocket->GetConnecting()) throw EZolvWinSockError(ws::WSAEALREADY, "Connect");
  TSockAddrIn Addr;
  // The address first: a text that names no host leaves no socket behind.
  scString2SockAddr(URL, Addr, DefaultPort);
  // A socket whose connect failed cannot connect again on this system: a fresh one stands in.
  if (FSocket) {
    if (FSocket->Busy())
      scRetireSocket(std::move(FSocket));
    else
      FSocket.reset();
  }
  scCreateSocket();
  FSocket->bsConnectSocket(Addr, URL);
  return FSocket->GetHandle();
}

void TZolvCustomClient::ccCloseSocket(ws::SOCKET Socket) {
  if (auto* S = scGetSocket(Socket, false)) {
    S->bsCloseSocket();
    // A disconnect handler may have connected again: the new socket stays.
    if (scGetSocket(Socket, false) == S) scFreeSocket(Socket);
  }
}

void TZolvClient::CloseSocket() {
  if (Socket()) ccCloseSocket(Socket()->GetHandle());
}

std::uint32_t TZolvClient::PutString(std::string_view S, bool CloseWhenDone) {
  return scPutString(Sock().GetHandle(), S, CloseWhenDone);
}

std::uint32_t TZolvClient::PutBlock(const void* Buffer, std::int32_t Count, bool CloseWhenDone) {
  return scPutBlock(Sock().GetHandle(), Buffer, Count, CloseWhenDone);
}

std::uint32_t TZolvClient::PutStream(TStream* Stream, bool CloseWhenDone) {
  return scPutStream(Sock().GetHandle(), Stream, CloseWhenDone);
}

void TZolvClient::ResetStats() { scResetStats(Sock().GetHandle()); }

void TZolvClient::StatusSnapshot(TZolvSockStatRec& Rec) { scStatusSnapshot(Sock().GetHandle(), Rec); }

}  // namespace zolv
