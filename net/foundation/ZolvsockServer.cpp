// Zolvsock: the server: a listening socket whose connections join the socket list, unless
// the client count or the host lists refuse them.
#include <algorithm>

#include "net/foundation/ZolvsockLayer.h"

namespace zolv {

namespace {

// Folds only ASCII A to Z to lower case; every other byte, non-ASCII included, passes through
// unchanged.
char LowerAscii(char C) { return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C; }

// The timer that resumes accepting; the control's own tick is timer 1.
constexpr std::uintptr_t kAcceptRetryTimer = 2;

}  // namespace

// ---- Sorted strings --------------------------------------------------------------------

int TZolvSortedStrings::Compare(std::string_view A, std::string_view B) {
  // Compares bytes case-insensitively as unsigned values, and when one string is a prefix of the
  // other the shorter sorts first: "abc" against "ABD" gives -1, "ab" against "AB" gives 0, and
  // "ab" against "abc" gives -1.
  const std::size_t N = std::min(A.size(), B.size());
  for (std::size_t I = 0; I < N; ++I) {
    const auto X = std::uint8_t(LowerAscii(A[I])), Y = std::uint8_t(LowerAscii(B[I]));
    if (X != Y) return X < Y ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

// Binary search in that same order. Index is the insertion point whether or not S is present, so
// for {"a","c"} and "b" it is 1 and the result is false; Add and cdMatchList rely on this.
bool TZolvSortedStrings::Find(std::string_view S, int& Index) const {
  const auto It =
      std::lower_bound(FItems.begin(), FItems.end(), S,
                       [](const std::string& E, std::string_view V) { return Compare(E, V) < 0; });
  Index = int(It - FItems.begin());
  return It != FItems.end() && Compare(*It, S) == 0;
}

int TZolvSortedStrings::IndexOf(std::string_view S) const {
  int Index;
  return Find(S, Index) ? Index : -1;
}

// Keeps the list sorted with no case-insensitive duplicates: adding "all" after "ALL" returns
// false and changes nothing.
bool TZolvSortedStrings::Add(std::string_view S) {
  int Index;
  if (Find(S, Index)) return false;
  FItems.insert(FItems.begin() + Index, std::string(S));
  return true;
}

void TZolvSortedStrings::Delete(int Index) {
  if (Index < 0 || std::size_t(Index) >= FItems.size()) throw EZolvIndexError(LoadResString(SIndexErr));
  FItems.erase(FItems.begin() + Index);
}

// ---- Server ----------------------------------------------------------------------------

TZolvCustomServer::TZolvCustomServer(TComponent* Owner) : TZolvMultiSockControl(Owner) {
  // While "ALL" is in the allow list, cdMatchList on that list is true for every address, so the
  // deny list is consulted only after this entry is deleted.
  FHostsAllow.Add("ALL");
}

TZolvCustomServer::~TZolvCustomServer() { FListenSocket.reset(); }

ws::SOCKET TZolvCustomServer::GetListenHandle() const {
  return FListenSocket ? FListenSocket->GetHandle() : ws::INVALID_SOCKET;
}

void TZolvCustomServer::StartListening() {
  TSockAddrIn Local = DefaultLocalSockAddr();
  // INADDR_NONE is all ones, so the literal broadcast address is the only text allowed to yield
  // it. Any other unparseable ListenAddress throws before a socket is made.
  if (!ListenAddress.empty()) {
    const std::uint32_t A = String2NetAddr(ListenAddress);
    if (A == ws::INADDR_NONE && ListenAddress != "255.255.255.255")
      throw EZolvWinSockError(ws::WSAEADDRNOTAVAIL, "Bind");
    Local.sin_addr.s_addr = A;
  }
  FListenSocket = std::make_unique<TZolvListenSocket>(this, ws::INVALID_SOCKET, Local, nullptr, nullptr);
}

void TZolvCustomServer::SetActive(bool Value) {
  if (Value == FActive) return;
  // While loading, only the flag is recorded and Loaded starts listening. FActive is set last, so
  // a throw from StartListening leaves it unchanged.
  if (!FLoading) {
    if (Value)
      StartListening();
    else
      FListenSocket.reset();
  }
  FActive = Value;
}

void TZolvCustomServer::Loaded() {
  FLoading = false;
  if (FActive && !FListenSocket) StartListening();
}

void TZolvCustomServer::DoStatus(ws::SOCKET Socket, TZolvStatusType Event, const TZolvConnRec& Connection) {
  // Refused connections never reach the base's status handling; their disconnect also drops them
  // from FRefused.
  if (FRefused.count(Socket)) {
    if (Event == stDisconnect) FRefused.erase(Socket);
    return;
  }
  TZolvMultiSockControl::DoStatus(Socket, Event, Connection);
}

bool TZolvCustomServer::GetActiveSockets() const {
  return TZolvMultiSockControl::GetActiveSockets() || FListenSocket != nullptr;
}

void TZolvCustomServer::DoReject(TZolvRejectType Reason, std::string& Msg) {
  if (OnReject) OnReject(this, Reason, Msg);
}

bool TZolvCustomServer::cdMatchList(std::string_view Address, const TZolvSortedStrings& List) {
  // An empty list matches nothing, and an "ALL" entry in any case matches everything. Otherwise an
  // exact case-insensitive entry matches, or a prefix entry ending in a dot.
  if (List.GetCount() == 0) return false;
  for (int I = 0; I < List.GetCount(); ++I)
    if (TZolvSortedStrings::Compare(List[I], "ALL") == 0) return true;
  int Index;
  if (List.Find(Address, Index)) return true;
  // Every prefix entry ending in a dot covers its addresses, whatever sorts between them.
  for (int I = Index - 1; I >= 0; --I) {
    const std::string& E = List[I];
    if (!E.empty() && E.back() == '.' && Address.size() > E.size() &&
        TZolvSortedStrings::Compare(Address.substr(0, E.size()), E) == 0)
      return true;
  }
  return false;
}

void TZolvCustomServer::cdAcceptConnection() {
  TSockAddrIn Peer{};
  int Len = sizeof Peer;
  const ws::SOCKET H =
      ZolvWs().GetAccept()(FListenSocket->GetHandle(), reinterpret_cast<ws::sockaddr*>(&Peer), &Len);
  if (H == ws::INVALID_SOCKET) {
    const int E = GetLastError();
    if (E == ws::WSAEWOULDBLOCK) return;
    if (E == ws::WSAEMFILE || E == ws::WSAENOBUFS) {
      // Out of descriptors the connection stays ready and accept fails again at once: wait
      // for descriptors to come back instead of spinning, and say so now and then.
      FListenSocket->HoldEvents(ws::FD_ACCEPT);
      wm::SetTimer(GetHandle(), kAcceptRetryTimer, AcceptRetryMs);
      const std::uint32_t Now = wm::GetTickCount();
      // Unsigned subtraction keeps the interval right across tick wraparound. Within
      // AcceptReportMs of the last report the failure returns quietly; otherwise it falls through
      // and throws.
      if (FAcceptReported && Now - FAcceptReportTick < AcceptReportMs) return;
      FAcceptReported = true;
      FAcceptReportTick = Now;
    }
    throw EZolvWinSockError(E, "Accept");
  }
  // A peer that reset before it was accepted leaves a socket that never reports again:
  // it goes at once.
  TSockAddrIn Check{};
  int CheckLen = sizeof Check;
  if (ZolvWs().GetGetPeerName()(H, reinterpret_cast<ws::sockaddr*>(&Check), &CheckLen) == ws::SOCKET_ERROR) {
    ZolvWs().GetCloseSocket()(H);
    return;
  }
  // The socket joins the list before the limit check, so the count includes it: with MaxClients
  // 10, the eleventh connection gives 11 > 10 and is rejected.
  auto Made = std::make_unique<TZolvDataSocket>(this, H, DefaultLocalSockAddr(), &SockInits, nullptr);
  TZolvDataSocket* S = Made.get();
  msAddDataSocket(std::move(Made));
  std::string Msg;
  if (std::uint32_t(GetSocketCount()) > MaxClients) {
    DoReject(rtCount, Msg);
  } else if (!cdMatchList(NetAddr2String(Peer.sin_addr.s_addr), FHostsAllow) &&
             cdMatchList(NetAddr2String(Peer.sin_addr.s_addr), FHostsDeny)) {
    DoReject(rtDenied, Msg);
  } else {
    // Only admitted connections go through bsConnect, so only they report stConnect.
    S->bsConnect();
    return;
  }
  // A reject handler may have closed the socket itself.
  if (SocketList().FindPtr(H) != S) return;
  // Marked before the reject text is sent, so DoStatus swallows every later status for this
  // handle.
  FRefused.insert(H);
  S->PutString(Msg, true);
}

wm::LRESULT TZolvCustomServer::WndProc(wm::UINT Msg, wm::WPARAM WParam, wm::LPARAM LParam) {
  if (Msg != wm::WM_TIMER || WParam != kAcceptRetryTimer)
    return TZolvMultiSockControl::WndProc(Msg, WParam, LParam);
  // Killed first, so the timer fires once for each out-of-descriptors episode.
  wm::KillTimer(GetHandle(), kAcceptRetryTimer);
  HandleGuarded([&] {
    // With nothing held, FD_ACCEPT comes back and the next notification retries accept; the
    // listener may have stopped while the timer ran.
    if (FListenSocket) FListenSocket->HoldEvents(0);
  });
  return 0;
}

// ---- Socket hooks: the listen socket first ---------------------------------------------

void TZolvCustomServer::scAccept(ws::SOCKET Socket) {
  if (!FListenSocket || Socket != FListenSocket->GetHandle()) return;
  cdAcceptConnection();
  // A reject handler may have stopped the server.
  if (FListenSocket && Socket == FListenSocket->GetHandle()) FListenSocket->bsAccept();
}

void TZolvCustomServer::scClose(ws::SOCKET Socket) {
  // The listen socket's close ends listening: it is destroyed here and never passed to the base.
  if (FListenSocket && Socket == FListenSocket->GetHandle()) {
    FListenSocket->bsClose();
    FListenSocket.reset();
    // Not listening any more: a later SetActive(true) starts again.
    FActive = false;
    return;
  }
  TZolvMultiSockControl::scClose(Socket);
}

void TZolvCustomServer::scConnect(ws::SOCKET Socket) {
  if (FListenSocket && Socket == FListenSocket->GetHandle())
    FListenSocket->bsConnect();
  else
    TZolvMultiSockControl::scConnect(Socket);
}

void TZolvCustomServer::scRead(ws::SOCKET Socket) {
  if (FListenSocket && Socket == FListenSocket->GetHandle())
    FListenSocket->bsRead();
  else
    TZolvMultiSockControl::scRead(Socket);
}

void TZolvCustomServer::scWrite(ws::SOCKET Socket) {
  if (FListenSocket && Socket == FListenSocket->GetHandle())
    FListenSocket->bsWrite();
  else
    TZolvMultiSockControl::scWrite(Socket);
}

void TZolvCustomServer::scFreeSocket(ws::SOCKET Socket) {
  if (FListenSocket && Socket == FListenSocket->GetHandle()) {
    FListenSocket.reset();
    FActive = false;
  } else {
    // A handle freed without a disconnect status would otherwise stay in FRefused and hide a later
    // socket that reuses its value.
    FRefused.erase(Socket);
    TZolvMultiSockControl::scFreeSocket(Socket);
  }
}

}  // namespace zolv
