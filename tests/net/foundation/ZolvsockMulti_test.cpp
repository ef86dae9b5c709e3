// The socket list and the multi-client over real sockets on 127.0.0.1: bucket chains under
// churn, several connections at once, terminal notices, closing from inside a handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "net/foundation/SockMultiTestSupport.h"
#include "net/foundation/SockTestPeer.h"

namespace zolv {
namespace {

using test::MultiRecorder;
using test::Pump;
using test::ScriptedPeer;
using test::TerminalWindow;
using test::Url;

// Every socket of the list is found by its handle at its index, and the bucket chains hold
// exactly the list.
void ExpectIndexConsistent(const TZolvSocketList& L) {
  // Chain lengths summed over all buckets must equal the count, so no socket is chained twice or
  // left out; then each socket must be found by its handle both ways.
  std::size_t Chained = 0;
  for (std::uint32_t B = 0; B < TZolvSocketList::BucketCount; ++B) Chained += L.BucketLength(B);
  ASSERT_EQ(Chained, std::size_t(L.GetCount()));
  for (int I = 0; I < L.GetCount(); ++I) {
    TZolvDataSocket* S = L.Get(I);
    ASSERT_EQ(L.FindPtr(S->GetHandle()), S);
    ASSERT_EQ(L.Find(S->GetHandle()), I);
  }
}

// Six rounds each add 60 sockets and remove 40 in shuffled order, 20 more per round, so 120
// remain; the fixed seed repeats the same order on every run.
TEST(NetSockMulti, SocketListStaysIndexedUnderChurn) {
  TZolvMultiClient C;
  TZolvSocketList& L = C.SocketList();
  std::vector<ws::SOCKET> Live, Gone;
  std::mt19937 Rng(7);
  for (int Round = 0; Round < 6; ++Round) {
    for (int I = 0; I < 60; ++I) Live.push_back(C.scCreateSocket());
    std::shuffle(Live.begin(), Live.end(), Rng);
    for (int I = 0; I < 40; ++I) {
      const ws::SOCKET H = Live.back();
      Live.pop_back();
      // Both ways of going: by handle, and by index.
      if (I % 2)
        L.FreeSocket(H);
      else
        L.Delete(L.Find(H));
      Gone.push_back(H);
    }
    ExpectIndexConsistent(L);
  }
  EXPECT_EQ(L.GetCount(), int(Live.size()));
  for (ws::SOCKET H : Gone) EXPECT_EQ(L.FindPtr(H), nullptr);
  // Out-of-range indexes on either side give nullptr.
  EXPECT_EQ(L.Get(-1), nullptr);
  EXPECT_EQ(L.Get(L.GetCount()), nullptr);
  const int Before = L.GetCount();
  L.FreeSocket(Gone.front());  // not in the list: nothing happens
  EXPECT_EQ(L.GetCount(), Before);
  // CloseAll empties the list and every chain.
  C.CloseAll();
  EXPECT_EQ(C.GetSocketCount(), 0);
  EXPECT_FALSE(C.GetActiveSockets());
  ExpectIndexConsistent(L);
}

TEST(NetSockMulti, HandlesSharingABucketStayFindable) {
  TZolvMultiClient C;
  TZolvSocketList& L = C.SocketList();
  const ws::SOCKET First = C.scCreateSocket();
  ws::SOCKET Same = First;
  // New sockets are made until one leaves the same remainder mod 127 as First; the test takes such
  // handles to share First's bucket, as the chain lengths below require, and frees the others at
  // once, giving up after 300 tries.
  for (int I = 0; I < 300 && (Same == First || Same % 127 != First % 127); ++I) {
    const ws::SOCKET H = C.scCreateSocket();
    if (H % 127 == First % 127)
      Same = H;
    else
      L.FreeSocket(H);
  }
  ASSERT_NE(Same, First);
  const ws::SOCKET Third = C.scCreateSocket();
  struct Case {
    const char* Name;
    std::function<void()> Step;
  } Cases[] = {
      {"delete the head of the chain", [&] { L.FreeSocket(Same); }},
      {"delete the tail of the chain", [&] { L.FreeSocket(First); }},
  };
  for (const Case& K : Cases) {
    // Same was chained after First, so freeing it removes the head and then freeing First the
    // tail; each step shortens the bucket by one.
    const std::size_t Chain = L.BucketLength(TZolvSocketList::GenerateHash(First));
    K.Step();
    EXPECT_EQ(L.BucketLength(TZolvSocketList::GenerateHash(First)), Chain - 1) << K.Name;
    ExpectIndexConsistent(L);
  }
  // Put replaces a socket in place: the old handle goes, the new one is found there.
  const int At = L.Find(Third);
  auto Fresh =
      std::make_unique<TZolvDataSocket>(&C, ws::INVALID_SOCKET, C.DefaultLocalSockAddr(), nullptr, nullptr);
  const ws::SOCKET FreshHandle = Fresh->GetHandle();
  L.Put(At, std::move(Fresh));
  // The old handle is no longer indexed and the new one is found at the same index.
  EXPECT_EQ(L.FindPtr(Third), nullptr);
  EXPECT_EQ(L.Find(FreshHandle), At);
  ExpectIndexConsistent(L);
}

TEST(NetSockMulti, UnknownHandlesRaiseSocketNotAssigned) {
  TZolvMultiClient C;
  // A handle this client never made.
  const ws::SOCKET Unknown = 0x7FFF0000u;
  const std::function<void()> Calls[] = {
      [&] { C.CloseSocket(Unknown); },   [&] { C.PutString(Unknown, "x"); },
      [&] { C.GetRemotePort(Unknown); }, [&] { C.SetLineTerminator(Unknown, ltLF); },
      [&] { C.GetConnected(Unknown); },  [&] { C.mcConnectThisSocket(Unknown, "127.0.0.1:1"); },
  };
  // Each call must raise EZolvNoSocketError; any other exception escapes and fails the test.
  for (const auto& Call : Calls) {
    try {
      Call();
      ADD_FAILURE() << "no exception";
    } catch (const EZolvNoSocketError& E) {
      EXPECT_EQ(E.Message(), "Socket not assigned");
    }
  }
  // A text that names no host raises and leaves no socket behind.
  EXPECT_THROW(C.ConnectSocket(":25"), EZolvWinSockError);
  EXPECT_EQ(C.GetSocketCount(), 0);
  // With false, an unknown handle gives nullptr instead of raising.
  EXPECT_EQ(C.scGetSocket(Unknown, false), nullptr);
}

TEST(NetSockMulti, ConnectsToSeveralPeersAtOnce) {
  ScriptedPeer Peers[3];
  MultiRecorder R;  // outlives the client, which reports its closes as it goes
  TZolvMultiClient C;
  C.SockInits.StripLineTerminator = true;
  R.Attach(C);
  TerminalWindow Term;
  C.RegisterTerminal(Term.Wnd);
  std::vector<ws::SOCKET> Handles;
  // ConnectSocket returns the new socket's handle at once, before the connect completes.
  for (ScriptedPeer& P : Peers) Handles.push_back(C.ConnectSocket(Url(P.Port())));
  const ws::SOCKET Refused = C.ConnectSocket(Url(test::RefusedPort()));
  ASSERT_TRUE(Pump([&] { return R.Connects.size() == 3 && R.Errors.size() == 1; }));
  // The refused socket counts until closed, so four sockets are listed.
  EXPECT_EQ(C.GetSocketCount(), 4);
  EXPECT_EQ(R.Errors[0], std::make_pair(std::uint32_t(Refused), 10061));
  EXPECT_FALSE(C.GetConnected(Refused));
  for (std::size_t I = 0; I < 3; ++I) {
    EXPECT_TRUE(C.GetConnected(Handles[I]));
    // The port is returned in network order, hence htons.
    EXPECT_EQ(C.GetRemotePort(Handles[I]), C.htons(Peers[I].Port()));
    EXPECT_EQ(C.GetURL(Handles[I]), Url(Peers[I].Port()));
    C.PutString(Handles[I], "to " + std::to_string(I) + "\r\n");
    Peers[I].Send("from " + std::to_string(I) + "\r\n");
  }
  ASSERT_TRUE(Pump([&] { return R.LineCount() == 3; }));
  for (std::size_t I = 0; I < 3; ++I) {
    // Lines are kept per handle, stripped by the setting above, and each peer's line arrives only
    // on its own socket.
    EXPECT_EQ(R.Lines[Handles[I]], std::vector<std::string>{"from " + std::to_string(I)});
    EXPECT_TRUE(Pump([&] { return Peers[I].Received() == "to " + std::to_string(I) + "\r\n"; }));
  }
  // The refused socket stays until it is closed.
  C.CloseSocket(Refused);
  EXPECT_EQ(C.GetSocketCount(), 3);
  Peers[1].CloseClient();
  ASSERT_TRUE(Pump([&] { return R.Disconnects.size() >= 2; }));
  // A socket whose peer closed is removed without being closed here.
  EXPECT_EQ(C.scGetSocket(Handles[1], false), nullptr);
  C.CloseAll();
  EXPECT_EQ(C.GetSocketCount(), 0);
  EXPECT_FALSE(C.GetActiveSockets());
  // Three connect notices and four close notices: the refused socket, peer 1, and the two closed
  // by CloseAll.
  ASSERT_TRUE(Pump([&] { return Term.Notices.size() >= 3 + 4; }));
  EXPECT_EQ(Term.Count(1), 3u);
  EXPECT_EQ(Term.Count(2), 4u);  // the refused socket's close is a disconnect too
}

TEST(NetSockMulti, ConnectThisSocketReconnectsAndRefusesAConnectedOne) {
  ScriptedPeer Peer;
  MultiRecorder R;
  TZolvMultiClient C;
  R.Attach(C);
  // The socket is made without connecting; mcConnectThisSocket connects that socket and returns
  // its handle.
  const ws::SOCKET Made = C.scCreateSocket();
  EXPECT_EQ(C.mcConnectThisSocket(Made, Url(test::RefusedPort())), Made);
  ASSERT_TRUE(Pump([&] { return R.Errors.size() == 1; }));
  // After the refusal the same list entry is reused, so the count stays at one; the handle is
  // taken from the return.
  const ws::SOCKET Again = C.mcConnectThisSocket(Made, Url(Peer.Port()));
  ASSERT_TRUE(Pump([&] { return R.Connects.size() == 1; }));
  EXPECT_EQ(R.Connects[0], Again);
  EXPECT_EQ(C.GetSocketCount(), 1);
  try {
    C.mcConnectThisSocket(Again, Url(Peer.Port()));
    ADD_FAILURE() << "no exception";
  } catch (const EZolvWinSockError& E) {
    EXPECT_EQ(E.Message(), "Socket is already connected");
  }
}

TEST(NetSockMulti, HandlersMayCloseTheirOwnSocket) {
  ScriptedPeer Peer;
  int Closed = 0;
  TZolvMultiClient C;
  C.OnStatus = [&](TZolvSockControl*, std::uint32_t S, TZolvStatusType E, const TZolvConnRec&,
                   const TZolvSockStatRec&) {
    // The socket is closed inside its own connect report, and its disconnect is reported once.
    if (E == stConnect) C.CloseSocket(S);  // from inside the socket's own connect report
    if (E == stDisconnect) ++Closed;
  };
  // IdleTimeout 1 with a 10 ms timer makes every socket time out; the first time-out closes all
  // sockets while the timer is still going through the list.
  C.OnIdleTimeout = [&](TZolvSockControl*, std::uint32_t, bool&) { C.CloseAll(); };
  C.ConnectSocket(Url(Peer.Port()));
  ASSERT_TRUE(Pump([&] { return Closed == 1; }));
  EXPECT_EQ(C.GetSocketCount(), 0);
  // Idle time-outs closing everything from inside the timer broadcast.
  C.OnStatus = nullptr;
  C.SockInits.IdleTimeout = 1;
  C.SetTimerInterval(10);
  for (int I = 0; I < 3; ++I) C.ConnectSocket(Url(Peer.Port()));
  ASSERT_TRUE(Pump([&] { return C.GetSocketCount() == 0; }));
  // The extra pump lets pending ticks run on the now empty list.
  Pump([] { return false; }, 50);
}

}  // namespace
}  // namespace zolv
