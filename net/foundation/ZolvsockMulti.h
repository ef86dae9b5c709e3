#pragma once
// Unit Zolvsock, many sockets: the socket list, the multi-socket control, the multi-client
// and the server. Included at the end of ZolvsockLayer.h.
//
// A socket is freed only when none of its own calls is running: one asked to go from inside
// such a call (an event handler closing it) is handed to the control and freed on a later
// message.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "net/foundation/ZolvsockLayer.h"

namespace zolv {

// ---- Socket list -----------------------------------------------------------------------

// Owned data sockets in insertion order, indexed by handle through 127 bucket chains that
// run through the sockets' NextInBucket links.
class TZolvSocketList : public TObject {
 public:
  static constexpr std::uint32_t BucketCount = 127;
  // Takes a socket that is inside one of its own calls and cannot be freed now.
  using TRetireHook = std::function<void(std::unique_ptr<TZolvBaseSocket>)>;

  explicit TZolvSocketList(TRetireHook Retire = {});
  ~TZolvSocketList() override;

  void Add(std::unique_ptr<TZolvDataSocket> Socket);
  // The list index of the socket with that handle, or -1.
  int Find(ws::SOCKET Handle) const;
  TZolvDataSocket* FindPtr(ws::SOCKET Handle) const;
  // None for an index outside the list (-1 included).
  TZolvDataSocket* Get(int Index) const;
  int GetCount() const;
  void Put(int Index, std::unique_ptr<TZolvDataSocket> Socket);
  void Delete(int Index);
  void DeleteIndexEntry(int Index);
  void FreeSocket(ws::SOCKET Handle);
  // Closes and frees every socket present when it starts, last first.
  void BroadcastClose();
  void BroadcastTimer(std::uint32_t Elapsed);
  void LockList() const { FLock.lock(); }
  void UnlockList() const { FLock.unlock(); }
  static std::uint32_t GenerateHash(ws::SOCKET Handle) { return std::uint32_t(Handle % BucketCount); }
  // The number of sockets chained in a bucket.
  std::size_t BucketLength(std::uint32_t Bucket) const;

 private:
  void Link(TZolvDataSocket* Socket);
  void Release(std::unique_ptr<TZolvDataSocket> Socket);
  std::vector<ws::SOCKET> Handles() const;

  std::vector<std::unique_ptr<TZolvDataSocket>> FList;
  std::array<TZolvBaseSocket*, BucketCount> FBuckets{};
  mutable std::recursive_mutex FLock;
  TRetireHook FRetire;
};

// ---- Multi-socket control --------------------------------------------------------------

class TZolvMultiSockControl : public TZolvSockControl {
 public:
  explicit TZolvMultiSockControl(TComponent* Owner = nullptr);
  ~TZolvMultiSockControl() override;

  ws::SOCKET scCreateSocket() override { return ws::INVALID_SOCKET; }
  void scFreeSocket(ws::SOCKET Socket) override;
  bool GetActiveSockets() const override;
  void DoStatus(ws::SOCKET Socket, TZolvStatusType Event, const TZolvConnRec& Connection) override;
  void scTimerBroadcast(std::uint32_t Elapsed) override;
  TZolvBaseSocket* scGetSocket(ws::SOCKET Socket, bool Required) override;
  virtual void msCloseAll();
  virtual void msCloseSocket(ws::SOCKET Socket);

  void msAddDataSocket(std::unique_ptr<TZolvDataSocket> Socket);
  int GetSocketCount() const;
  bool GetConnected(ws::SOCKET Socket);
  TZolvSocketList& SocketList() const { return *FSocketList; }

  std::uint32_t GetFixedLineLength(ws::SOCKET S) { return Sock(S).GetFixedLineLength(); }
  void SetFixedLineLength(ws::SOCKET S, std::uint32_t V) { Sock(S).SetFixedLineLength(V); }
  std::uint32_t GetIdleTime(ws::SOCKET S) { return Sock(S).GetIdleTime(); }
  std::uint32_t GetIdleTimeout(ws::SOCKET S) { return Sock(S).GetIdleTimeout(); }
  void SetIdleTimeout(ws::SOCKET S, std::uint32_t V) { Sock(S).SetIdleTimeout(V); }
  char GetLineTermChar(ws::SOCKET S) { return Sock(S).GetLineTermChar(); }
  void SetLineTermChar(ws::SOCKET S, char V) { Sock(S).SetLineTermChar(V); }
  TZolvLineTerminator GetLineTerminator(ws::SOCKET S) { return Sock(S).GetLineTerminator(); }
  void SetLineTerminator(ws::SOCKET S, TZolvLineTerminator V) { Sock(S).SetLineTerminator(V); }
  std::uint32_t GetLocalAddress(ws::SOCKET S) { return Sock(S).GetLocalAddress(); }
  std::uint16_t GetLocalPort(ws::SOCKET S) { return Sock(S).GetLocalPort(); }
  TZolvLogOptions GetLogOptions(ws::SOCKET S) { return Sock(S).GetLogOptions(); }
  void SetLogOptions(ws::SOCKET S, TZolvLogOptions V) { Sock(S).SetLogOptions(V); }
  std::int32_t GetReceiveBufferSize(ws::SOCKET S) { return Sock(S).GetReceiveBufferSize(); }
  void SetReceiveBufferSize(ws::SOCKET S, std::int32_t V) { Sock(S).SetReceiveBufferSize(V); }
  TZolvReceiveMode GetReceiveMode(ws::SOCKET S) { return Sock(S).GetReceiveMode(); }
  void SetReceiveMode(ws::SOCKET S, TZolvReceiveMode V) { Sock(S).SetReceiveMode(V); }
  TStream* GetReceiveStream(ws::SOCKET S) { return Sock(S).GetReceiveStream(); }
  void SetReceiveStream(ws::SOCKET S, TStream* V) { Sock(S).SetReceiveStream(V); }
  std::uint32_t GetRemoteAddress(ws::SOCKET S) { return Sock(S).GetRemoteAddress(); }
  std::uint16_t GetRemotePort(ws::SOCKET S) { return Sock(S).GetRemotePort(); }
  std::int32_t GetSendBufferSize(ws::SOCKET S) { return Sock(S).GetSendBufferSize(); }
  void SetSendBufferSize(ws::SOCKET S, std::int32_t V) { Sock(S).SetSendBufferSize(V); }
  TZolvSockOptions GetSocketOptions(ws::SOCKET S) { return Sock(S).GetSocketOptions(); }
  void SetSocketOptions(ws::SOCKET S, TZolvSockOptions V) { Sock(S).SetSocketOptions(V); }
  bool GetStripLineTerminator(ws::SOCKET S) { return Sock(S).GetStripLineTerminator(); }
  void SetStripLineTerminator(ws::SOCKET S, bool V) { Sock(S).SetStripLineTerminator(V); }
  std::string GetURL(ws::SOCKET S) { return Sock(S).GetURL(); }
  void ResetStats(ws::SOCKET S) { scResetStats(S); }
  void StatusSnapshot(ws::SOCKET S, TZolvSockStatRec& Rec) { scStatusSnapshot(S, Rec); }

 protected:
  // The socket with that handle; raises EZolvNoSocketError without one.
  TZolvDataSocket& Sock(ws::SOCKET Socket);

 private:
  std::unique_ptr<TZolvSocketList> FSocketList;
};

// ---- Multi-client ----------------------------------------------------------------------

class TZolvCustomMultiClient : public TZolvMultiSockControl {
 public:
  explicit TZolvCustomMultiClient(TComponent* Owner = nullptr);
  ~TZolvCustomMultiClient() override;

  std::uint16_t DefaultPort = 0;
  TZolvSocksServerInfo SocksServer;

  // A new unconnected data socket in the list.
  ws::SOCKET scCreateSocket() override;
  // One more connection on every call; returns its handle.
  virtual ws::SOCKET mcConnectSocket(const std::string& URL);
  // Connects a socket of the list again; returns the handle that now carries the connect
  // (a socket that has tried before is replaced by a fresh one in its place).
  ws::SOCKET mcConnectThisSocket(ws::SOCKET Socket, const std::string& URL);
};

class TZolvMultiClient : public TZolvCustomMultiClient {
 public:
  using TZolvCustomMultiClient::TZolvCustomMultiClient;
  ws::SOCKET ConnectSocket(const std::string& URL) { return mcConnectSocket(URL); }
  void CloseSocket(ws::SOCKET Socket) { msCloseSocket(Socket); }
  void CloseAll() { msCloseAll(); }
  std::uint32_t PutString(ws::SOCKET Socket, std::string_view S, bool CloseWhenDone = false) {
    return scPutString(Socket, S, CloseWhenDone);
  }
  std::uint32_t PutBlock(ws::SOCKET Socket, const void* Buffer, std::int32_t Count,
                         bool CloseWhenDone = false) {
    return scPutBlock(Socket, Buffer, Count, CloseWhenDone);
  }
  std::uint32_t PutStream(ws::SOCKET Socket, TStream* Stream, bool CloseWhenDone = false) {
    return scPutStream(Socket, Stream, CloseWhenDone);
  }
};

// ---- Server ----------------------------------------------------------------------------

enum TZolvRejectType { rtCount, rtDenied };

// A sorted list of texts without duplicates; order and equality ignore ASCII letter case.
class TZolvSortedStrings {
 public:
  // False when an equal text is already there.
  bool Add(std::string_view S);
  void Delete(int Index);
  void Clear() { FItems.clear(); }
  int GetCount() const { return int(FItems.size()); }
  const std::string& operator[](int Index) const { return FItems.at(std::size_t(Index)); }
  // True when found; Index is where S is or would be.
  bool Find(std::string_view S, int& Index) const;
  int IndexOf(std::string_view S) const;
  void Assign(const TZolvSortedStrings& Source) { FItems = Source.FItems; }
  static int Compare(std::string_view A, std::string_view B);

 private:
  std::vector<std::string> FItems;
};

class TZolvCustomServer : public TZolvMultiSockControl {
 public:
  using TRejectEvent = std::function<void(TZolvSockControl*, TZolvRejectType, std::string&)>;

  explicit TZolvCustomServer(TComponent* Owner = nullptr);
  ~TZolvCustomServer() override;

  std::uint32_t MaxClients = 10;
  TRejectEvent OnReject;

  // Until Loaded, setting Active only records it (a component read from its stored form).
  void BeginLoading() { FLoading = true; }
  virtual void Loaded();

  void scAccept(ws::SOCKET Socket) override;
  void scClose(ws::SOCKET Socket) override;
  void scConnect(ws::SOCKET Socket) override;
  void scRead(ws::SOCKET Socket) override;
  void scWrite(ws::SOCKET Socket) override;
  void scFreeSocket(ws::SOCKET Socket) override;
  bool GetActiveSockets() const override;
  // A refused client never connected: its close is not reported.
  void DoStatus(ws::SOCKET Socket, TZolvStatusType Event, const TZolvConnRec& Connection) override;
  virtual void cdAcceptConnection();
  virtual void DoReject(TZolvRejectType Reason, std::string& Msg);
  wm::LRESULT WndProc(wm::UINT Msg, wm::WPARAM WParam, wm::LPARAM LParam) override;
  // Out of descriptors, accepting pauses this long before it is tried again; the error is
  // reported at most once in the report interval.
  static constexpr std::uint32_t AcceptRetryMs = 100;
  static constexpr std::uint32_t AcceptReportMs = 1000;
  virtual void SetActive(bool Value);

  bool GetActive() const { return FActive; }
  const TZolvSortedStrings& GetHostsAllow() const { return FHostsAllow; }
  TZolvSortedStrings& HostsAllow() { return FHostsAllow; }
  void SetHostsAllow(const TZolvSortedStrings& List) { FHostsAllow.Assign(List); }
  const TZolvSortedStrings& GetHostsDeny() const { return FHostsDeny; }
  TZolvSortedStrings& HostsDeny() { return FHostsDeny; }
  void SetHostsDeny(const TZolvSortedStrings& List) { FHostsDeny.Assign(List); }
  std::uint16_t GetListenPort() const { return GetDefaultLocalPort(); }
  void SetListenPort(std::uint16_t Port) { SetDefaultLocalPort(Port); }
  // The dotted address the listen socket binds to; empty: the control's default local
  // address.
  std::string ListenAddress;
  // The listen socket's handle, all ones while not listening.
  ws::SOCKET GetListenHandle() const;

  static bool cdMatchList(std::string_view Address, const TZolvSortedStrings& List);

 private:
  void StartListening();

  bool FActive = false;
  bool FLoading = false;
  TZolvSortedStrings FHostsAllow, FHostsDeny;
  std::unique_ptr<TZolvListenSocket> FListenSocket;
  std::set<ws::SOCKET> FRefused;  // refused clients still sending their text
  bool FAcceptReported = false;
  std::uint32_t FAcceptReportTick = 0;
};

class TZolvServer : public TZolvCustomServer {
 public:
  using TZolvCustomServer::TZolvCustomServer;
  void CloseAll() { msCloseAll(); }
  void CloseSocket(ws::SOCKET Socket) { msCloseSocket(Socket); }
  std::uint32_t PutString(ws::SOCKET Socket, std::string_view S, bool CloseWhenDone = false) {
    return scPutString(Socket, S, CloseWhenDone);
  }
  std::uint32_t PutBlock(ws::SOCKET Socket, const void* Buffer, std::int32_t Count,
                         bool CloseWhenDone = false) {
    return scPutBlock(Socket, Buffer, Count, CloseWhenDone);
  }
  std::uint32_t PutStream(ws::SOCKET Socket, TStream* Stream, bool CloseWhenDone = false) {
    return scPutStream(Socket, Stream, CloseWhenDone);
  }
};

}  // namespace zolv
