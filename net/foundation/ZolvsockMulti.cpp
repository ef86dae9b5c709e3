// Zolvsock: the socket list, the multi-socket control and the multi-client.
#include <algorithm>
#include <mutex>

#include "net/foundation/Zolvguard.h"
#include "net/foundation/ZolvsockLayer.h"

namespace zolv {

// ---- Socket list -----------------------------------------------------------------------

TZolvSocketList::TZolvSocketList(TRetireHook Retire) : FRetire(std::move(Retire)) {}

// BroadcastClose runs handlers that may raise. The lock and the clearing come after it, so the
// buckets and list are emptied even then. The buckets are cleared before the list because their
// chains point into the sockets that FList owns.
TZolvSocketList::~TZolvSocketList() {
  try {
    BroadcastClose();
  } catch (const std::exception&) {
    // A handler that raised while the list goes must not stop the rest from going.
  }
  std::lock_guard G(FLock);
  FBuckets.fill(nullptr);
  FList.clear();
}

void TZolvSocketList::Link(TZolvDataSocket* Socket) {
  // Pushes the socket onto the head of its chain, so a later socket with the same handle is the
  // one FindPtr returns. Example: handle 300 goes to bucket 300 % 127 = 46. Callers hold FLock. A
  // socket's handle must not change while it is linked, because lookup and unlinking hash the
  // handle again.
  TZolvBaseSocket*& Head = FBuckets[GenerateHash(Socket->GetHandle())];
  Socket->NextInBucket = Head;
  Head = Socket;
}

// A socket reporting Busy is handed to the retire hook rather than destroyed, since one of its own
// calls is still on the stack. Without a hook it is destroyed regardless. A null pointer is simply
// reset.
void TZolvSocketList::Release(std::unique_ptr<TZolvDataSocket> Socket) {
  if (Socket && Socket->Busy() && FRetire)
    FRetire(std::move(Socket));
  else
    Socket.reset();
}

// Null is ignored. The bucket link and the FList entry are made under one lock, so no lookup sees
// one without the other.
void TZolvSocketList::Add(std::unique_ptr<TZolvDataSocket> Socket) {
  if (!Socket) return;
  std::lock_guard G(FLock);
  Link(Socket.get());
  FList.push_back(std::move(Socket));
}

TZolvDataSocket* TZolvSocketList::FindPtr(ws::SOCKET Handle) const {
  std::lock_guard G(FLock);
  // Walks only the chain of this handle's bucket. The static_cast holds because Link only ever
  // chains data sockets.
  for (TZolvBaseSocket* S = FBuckets[GenerateHash(Handle)]; S; S = S->NextInBucket)
    if (S->GetHandle() == Handle) return static_cast<TZolvDataSocket*>(S);
  return nullptr;
}

int TZolvSocketList::Find(ws::SOCKET Handle) const {
  std::lock_guard G(FLock);
  // FLock is recursive, so the nested lock in FindPtr is allowed. The pointer is then turned into
  // an index by a linear scan of FList.
  TZolvDataSocket* S = FindPtr(Handle);
  if (!S) return -1;
  for (std::size_t I = 0; I < FList.size(); ++I)
    if (FList[I].get() == S) return int(I);
  return -1;
}

TZolvDataSocket* TZolvSocketList::Get(int Index) const {
  std::lock_guard G(FLock);
  // An index of -1, as Find returns for an unknown handle, yields null here.
  if (Index < 0 || std::size_t(Index) >= FList.size()) return nullptr;
  return FList[std::size_t(Index)].get();
}

int TZolvSocketList::GetCount() const {
  std::lock_guard G(FLock);
  return int(FList.size());
}

std::size_t TZolvSocketList::BucketLength(std::uint32_t Bucket) const {
  std::lock_guard G(FLock);
  std::size_t N = 0;
  // A bucket number of BucketCount or more counts as an empty chain.
  if (Bucket < BucketCount)
    for (TZolvBaseSocket* S = FBuckets[Bucket]; S; S = S->NextInBucket) ++N;
  return N;
}

// Removes the socket from its bucket chain only, leaving its FList slot in place. The
// pointer-to-link walk handles a socket at the head and one further down the same way.
void TZolvSocketList::DeleteIndexEntry(int Index) {
  std::lock_guard G(FLock);
  TZolvDataSocket* Target = Get(Index);
  if (!Target) return;
  TZolvBaseSocket** Link = &FBuckets[GenerateHash(Target->GetHandle())];
  while (*Link && *Link != Target) Link = &(*Link)->NextInBucket;
  if (*Link) *Link = Target->NextInBucket;
  Target->NextInBucket = nullptr;
}

// Throws for an index outside the list or a null socket. Otherwise it swaps the socket in the same
// slot, so every other index stays valid.
void TZolvSocketList::Put(int Index, std::unique_ptr<TZolvDataSocket> Socket) {
  std::unique_ptr<TZolvDataSocket> Old;
  {
    std::lock_guard G(FLock);
    if (!Get(Index) || !Socket) throw EZolvIndexError(LoadResString(SIndexErr));
    DeleteIndexEntry(Index);
    Old = std::move(FList[std::size_t(Index)]);
    Link(Socket.get());
    FList[std::size_t(Index)] = std::move(Socket);
  }
  // The replaced socket is released after the lock is dropped, possibly into the retire hook.
  Release(std::move(Old));
}

// An index outside the list does nothing. Erasing shifts every later socket down one index.
void TZolvSocketList::Delete(int Index) {
  std::unique_ptr<TZolvDataSocket> Old;
  {
    std::lock_guard G(FLock);
    if (!Get(Index)) return;
    DeleteIndexEntry(Index);
    Old = std::move(FList[std::size_t(Index)]);
    FList.erase(FList.begin() + Index);
  }
  // Freed outside the lock: a socket going may still report to its owner.
  Release(std::move(Old));
}

// The lock spans both Find and Delete, so the index cannot go stale between them. An unknown
// handle does nothing.
void TZolvSocketList::FreeSocket(ws::SOCKET Handle) {
  std::lock_guard G(FLock);
  const int Index = Find(Handle);
  if (Index >= 0) Delete(Index);
}

std::vector<ws::SOCKET> TZolvSocketList::Handles() const {
  std::lock_guard G(FLock);
  std::vector<ws::SOCKET> R;
  R.reserve(FList.size());
  for (const auto& S : FList) R.push_back(S->GetHandle());
  return R;
}

// Handlers called from a socket may change the list: each step finds its socket again.
void TZolvSocketList::BroadcastClose() {
  // Works from a snapshot of handles. FreeSocket does nothing for a handle a close handler already
  // freed.
  const std::vector<ws::SOCKET> All = Handles();
  for (auto It = All.rbegin(); It != All.rend(); ++It) {
    if (TZolvDataSocket* S = FindPtr(*It)) S->bsCloseSocket();
    FreeSocket(*It);
  }
}

void TZolvSocketList::BroadcastTimer(std::uint32_t Elapsed) {
  // A socket freed during the loop is skipped because its lookup now fails.
  for (ws::SOCKET H : Handles())
    if (TZolvDataSocket* S = FindPtr(H)) S->bsTimer(Elapsed);
}

// ---- Multi-socket control --------------------------------------------------------------

TZolvMultiSockControl::TZolvMultiSockControl(TComponent* Owner)
    : TZolvSockControl(Owner),
      FSocketList(std::make_unique<TZolvSocketList>(
          [this](std::unique_ptr<TZolvBaseSocket> S) { scRetireSocket(std::move(S)); })) {}

TZolvMultiSockControl::~TZolvMultiSockControl() {
  // The sockets report to this control (and find themselves in the list) while they
  // close; they go before it does.
  try {
    FSocketList->BroadcastClose();
  } catch (const std::exception&) {
  }
  // Once the list is reset, FSocketList is null. Lookups then fall through to the base control,
  // and the counts read zero.
  FSocketList.reset();
}

TZolvDataSocket& TZolvMultiSockControl::Sock(ws::SOCKET Socket) {
  return *static_cast<TZolvDataSocket*>(scGetSocket(Socket, true));
}

// Sockets in the list are found first. Only unknown handles reach the base control, which decides
// what Required means.
TZolvBaseSocket* TZolvMultiSockControl::scGetSocket(ws::SOCKET Socket, bool Required) {
  if (FSocketList)
    if (TZolvDataSocket* S = FSocketList->FindPtr(Socket)) return S;
  return TZolvSockControl::scGetSocket(Socket, Required);
}

void TZolvMultiSockControl::scFreeSocket(ws::SOCKET Socket) {
  if (FSocketList) FSocketList->FreeSocket(Socket);
}

// With no list, both this and GetSocketCount report no sockets.
bool TZolvMultiSockControl::GetActiveSockets() const { return FSocketList && FSocketList->GetCount() > 0; }

int TZolvMultiSockControl::GetSocketCount() const { return FSocketList ? FSocketList->GetCount() : 0; }

bool TZolvMultiSockControl::GetConnected(ws::SOCKET Socket) {
  return scGetSocket(Socket, true)->GetConnected();
}

// List sockets get the tick before the base control's own handling.
void TZolvMultiSockControl::scTimerBroadcast(std::uint32_t Elapsed) {
  if (FSocketList) FSocketList->BroadcastTimer(Elapsed);
  TZolvSockControl::scTimerBroadcast(Elapsed);
}

void TZolvMultiSockControl::msAddDataSocket(std::unique_ptr<TZolvDataSocket> Socket) {
  FSocketList->Add(std::move(Socket));
}

// bsCloseSocket may free or replace the socket through handlers. The second, non-required lookup
// frees it only if that same socket still holds the handle.
void TZolvMultiSockControl::msCloseSocket(ws::SOCKET Socket) {
  TZolvBaseSocket* S = scGetSocket(Socket, true);
  S->bsCloseSocket();
  if (scGetSocket(Socket, false) == S) FSocketList->FreeSocket(Socket);
}

void TZolvMultiSockControl::msCloseAll() { FSocketList->BroadcastClose(); }

// The base control reports first. Only connect and disconnect also post to terminals; other events
// do not.
void TZolvMultiSockControl::DoStatus(ws::SOCKET Socket, TZolvStatusType Event,
                                     const TZolvConnRec& Connection) {
  TZolvSockControl::DoStatus(Socket, Event, Connection);
  if (Event == stConnect) PostToTerminals(Socket, 1);
  if (Event == stDisconnect) PostToTerminals(Socket, 2);
}

// ---- Multi-client ----------------------------------------------------------------------

TZolvCustomMultiClient::TZolvCustomMultiClient(TComponent* Owner) : TZolvMultiSockControl(Owner) {}

TZolvCustomMultiClient::~TZolvCustomMultiClient() = default;

ws::SOCKET TZolvCustomMultiClient::scCreateSocket() {
  auto S = std::make_unique<TZolvDataSocket>(this, ws::INVALID_SOCKET, DefaultLocalSockAddr(), &SockInits,
                                             &SocksServer);
  // The handle is read before the move, because S is empty afterwards.
  const ws::SOCKET H = S->GetHandle();
  msAddDataSocket(std::move(S));
  return H;
}

ws::SOCKET TZolvCustomMultiClient::mcConnectSocket(const std::string& URL) {
  TSockAddrIn Addr;
  // The address first: a text that names no host leaves no socket behind.
  scString2SockAddr(URL, Addr, DefaultPort);
  const ws::SOCKET H = scCreateSocket();
  // A connect refused at once leaves nothing in the list either.
  const TZolvOnFailure Undo([&] { SocketList().FreeSocket(H); });
  // The socket just added under H is found here. If this connect throws, the guard removes it from
  // the list.
  SocketList().FindPtr(H)->bsConnectSocket(Addr, URL);
  return H;
}

ws::SOCKET TZolvCustomMultiClient::mcConnectThisSocket(ws::SOCKET Socket, const std::string& URL) {
  // Sock raises for an unknown handle, and a socket that is already connected raises too.
  TZolvDataSocket* S = &Sock(Socket);
  if (S->GetConnected()) throw EZolvWinSockError(0, LoadResString(SwsaEIsConn), EZolvWinSockError::TextTag{});
  TSockAddrIn Addr;
  try {
    scString2SockAddr(URL, Addr, DefaultPort);
  } catch (const EZolvWinSockError& E) {
    // A host that does not resolve is reported on the socket, which stays unconnected.
    if (E.ErrorCode < ws::WSAHOST_NOT_FOUND || E.ErrorCode > ws::WSANO_DATA) throw;
    DoError(Socket, E.ErrorCode,
            ZolvResFormat(SWinSockErr, {E.ErrorCode, WinSockErrorMessage(E.ErrorCode),
                                        ZolvSocketEventName(ws::FD_CONNECT)}));
    return Socket;
  }
  // A socket whose connect has been tried cannot connect again on this system: a fresh one
  // takes its place in the list.
  if (!S->GetURL().empty()) {
    auto Fresh = std::make_unique<TZolvDataSocket>(this, ws::INVALID_SOCKET, DefaultLocalSockAddr(),
                                                   &SockInits, &SocksServer);
    S = Fresh.get();
    // The fresh socket takes the old one's index. The old one goes through Release, so it is
    // retired rather than destroyed if it is inside one of its own calls.
    SocketList().Put(SocketList().Find(Socket), std::move(Fresh));
  }
  S->bsConnectSocket(Addr, URL);
  // This may differ from Socket when a fresh socket was made; callers must use the returned
  // handle.
  return S->GetHandle();
}

}  // namespace zolv
