/*
 * Tests an emulated Windows Sockets layer built on host sockets: start-up and clean-up counting,
 * WSAAsyncSelect notifications delivered as window messages, asynchronous host and service lookups
 * that fill a buffer the caller supplies, option and error-number mapping, and module tables whose
 * exports GetProcAddress looks up by name. The fixture starts version 2.2 and creates one window.
 * That window unpacks lParam into socket events in Events and lookup replies in Replies.
 * Notifications arrive only when ProcessReady dispatches them, so tests pump with PumpUntil or
 * Settle before they check. Every socket passed through Track is closed in TearDown, before the
 * window and Winsock go away.
 */
#include "platform/winsock/Winsock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <tuple>
#include <vector>

namespace {

namespace w = platform::winsock;
namespace m = platform::winmsg;

// The two message numbers only need to differ, so the window procedure can tell a socket event
// from a lookup reply.
constexpr m::UINT kSockMsg = m::WM_USER + 0x91;
constexpr m::UINT kLookupMsg = m::WM_USER + 0x90;

// For socket events, S is the socket and Kind is the FD_ bit. For lookup replies, S is the request
// handle and Kind is the buffer length used or needed.
struct Event {
  w::SOCKET S;
  int Kind;
  int Error;
};

// A window that records socket events and look-up replies; waits are bounded.
class WinsockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w::WSADATA Data;
    ASSERT_EQ(w::WSAStartup(w::MAKEWORD(2, 2), &Data), 0);
    Wnd = m::CreateWindow([this](m::HWND, m::UINT Msg, m::WPARAM W, m::LPARAM L) {
      // For socket events, wParam is the socket; lParam is split into the event bit and the error
      // code.
      if (Msg == kSockMsg) Events.push_back({w::SOCKET(W), w::WSAGETSELECTEVENT(L), w::WSAGETSELECTERROR(L)});
      // For lookups, wParam is the request handle and lParam packs the buffer length with an error
      // code.
      if (Msg == kLookupMsg)
        Replies.push_back({w::SOCKET(W), w::WSAGETASYNCBUFLEN(L), w::WSAGETASYNCERROR(L)});
      return m::LRESULT(0);
    });
  }
  void TearDown() override {
    // Sockets are closed while Winsock is still started, because after WSACleanup calls fail with
    // WSANOTINITIALISED.
    for (w::SOCKET S : Open) w::closesocket(S);
    m::DestroyWindow(Wnd);
    w::WSACleanup();
  }

  // Up to 100 rounds of dispatch then check, with a wait of at most 50 ms between rounds, so about
  // five seconds in all; the predicate is tried once more after the last round.
  bool PumpUntil(const std::function<bool()>& Done) {
    for (int I = 0; I < 100; ++I) {
      m::ProcessReady();
      if (Done()) return true;
      m::WaitReady(50);
    }
    return Done();
  }
  // Lets everything that is ready now arrive.
  void Settle() {
    // Five rounds of a wait of up to 20 ms and a dispatch let events already under way arrive, so
    // a count taken afterwards also shows that no extra event came.
    for (int I = 0; I < 5; ++I) {
      m::WaitReady(20);
      m::ProcessReady();
    }
  }
  int Count(w::SOCKET S, int Kind) const {
    int N = 0;
    for (const Event& E : Events) N += E.S == S && E.Kind == Kind;
    return N;
  }
  const Event* Find(w::SOCKET S, int Kind) const {
    for (const Event& E : Events)
      if (E.S == S && E.Kind == Kind) return &E;
    return nullptr;
  }

  // Open lists what TearDown closes; a test that closes a socket itself must remove it from Open,
  // or it is closed twice.
  w::SOCKET Track(w::SOCKET S) {
    Open.push_back(S);
    return S;
  }
  w::SOCKET NewSocket() {
    const w::SOCKET S = w::socket(w::AF_INET, w::SOCK_STREAM, 0);
    EXPECT_NE(S, w::INVALID_SOCKET);
    return Track(S);
  }
  // Port 0 lets bind choose any free port; PortOf reads the chosen port back with getsockname.
  static w::sockaddr_in Loopback(w::u_short Port) {
    w::sockaddr_in A{};
    A.sin_family = w::AF_INET;
    A.sin_port = w::htons(Port);
    A.sin_addr.s_addr = w::htonl(w::INADDR_LOOPBACK);
    return A;
  }
  static w::u_short PortOf(w::SOCKET S) {
    w::sockaddr_in A{};
    int Len = sizeof A;
    EXPECT_EQ(w::getsockname(S, reinterpret_cast<w::sockaddr*>(&A), &Len), 0);
    return w::ntohs(A.sin_port);
  }
  w::SOCKET Listener() {
    const w::SOCKET L = NewSocket();
    const w::sockaddr_in A = Loopback(0);
    EXPECT_EQ(w::bind(L, reinterpret_cast<const w::sockaddr*>(&A), sizeof A), 0);
    // The listener is selected before listen, so an incoming connection already finds FD_ACCEPT
    // enabled.
    EXPECT_EQ(w::WSAAsyncSelect(L, Wnd, kSockMsg, w::FD_ACCEPT | w::FD_CLOSE), 0);
    EXPECT_EQ(w::listen(L, 5), 0);
    return L;
  }
  // A connected pair: the client selected for its usual events, the accepted end too.
  std::pair<w::SOCKET, w::SOCKET> Pair() {
    const w::SOCKET L = Listener();
    const w::SOCKET C = NewSocket();
    // Once a socket is selected it does not block, so connect returns at once, either with success
    // or with WSAEWOULDBLOCK.
    EXPECT_EQ(w::WSAAsyncSelect(C, Wnd, kSockMsg, w::FD_READ | w::FD_WRITE | w::FD_CONNECT | w::FD_CLOSE), 0);
    const w::sockaddr_in A = Loopback(PortOf(L));
    const int R = w::connect(C, reinterpret_cast<const w::sockaddr*>(&A), sizeof A);
    EXPECT_TRUE(R == 0 || w::WSAGetLastError() == w::WSAEWOULDBLOCK);
    // Waiting for both the listener's FD_ACCEPT and the client's FD_WRITE means the connection is
    // up on both ends before accept is called.
    EXPECT_TRUE(PumpUntil([&] { return Find(L, w::FD_ACCEPT) && Find(C, w::FD_WRITE); }));
    const w::SOCKET S = Track(w::accept(L, nullptr, nullptr));
    EXPECT_NE(S, w::INVALID_SOCKET);
    // The accepted socket gets its own selection, without FD_CONNECT, which has no meaning for an
    // accepted end.
    EXPECT_EQ(w::WSAAsyncSelect(S, Wnd, kSockMsg, w::FD_READ | w::FD_WRITE | w::FD_CLOSE), 0);
    return {C, S};
  }

  m::HWND Wnd = 0;
  std::vector<Event> Events;
  std::vector<Event> Replies;
  std::vector<w::SOCKET> Open;
};

TEST_F(WinsockTest, ConnectGivesOneConnectAndOneWrite) {
  auto [C, S] = Pair();
  Settle();
  const Event* Connected = Find(C, w::FD_CONNECT);
  ASSERT_NE(Connected, nullptr);
  EXPECT_EQ(Connected->Error, 0);
  // Settle ran first, so these counts also show that FD_CONNECT and FD_WRITE were each posted only
  // once.
  EXPECT_EQ(Count(C, w::FD_CONNECT), 1);
  EXPECT_EQ(Count(C, w::FD_WRITE), 1);
  EXPECT_EQ(Count(S, w::FD_WRITE), 1);  // an accepted socket is writable at once
}

TEST_F(WinsockTest, ReadIsPostedOnceUntilRecvReenablesIt) {
  w::SOCKET C, S;  // plain variables: clang 14 cannot capture structured bindings
  std::tie(C, S) = Pair();
  ASSERT_EQ(w::send(S, "abc", 3, 0), 3);
  // After one FD_READ is posted, more data brings no further FD_READ until a recv, so the second
  // send leaves the count at 1.
  ASSERT_TRUE(PumpUntil([&] { return Count(C, w::FD_READ) == 1; }));
  ASSERT_EQ(w::send(S, "def", 3, 0), 3);
  Settle();
  EXPECT_EQ(Count(C, w::FD_READ), 1);

  char Buf[2];
  ASSERT_EQ(w::recv(C, Buf, 2, 0), 2);  // data remains: the recv re-enables FD_READ
  ASSERT_TRUE(PumpUntil([&] { return Count(C, w::FD_READ) == 2; }));
  char Rest[16];
  // "abc" and "def" make 6 bytes; 2 were read, so 4 remain, and this recv leaves nothing behind,
  // which is why no third FD_READ comes.
  EXPECT_EQ(w::recv(C, Rest, sizeof Rest, 0), 4);
  Settle();
  EXPECT_EQ(Count(C, w::FD_READ), 2);
  // The data is drained, so recv fails with WSAEWOULDBLOCK instead of returning 0, which would
  // mean the peer had closed.
  EXPECT_EQ(w::recv(C, Rest, sizeof Rest, 0), w::SOCKET_ERROR);
  EXPECT_EQ(w::WSAGetLastError(), w::WSAEWOULDBLOCK);
}

TEST_F(WinsockTest, WriteComesBackOnlyAfterASendWouldBlock) {
  w::SOCKET C, S;
  std::tie(C, S) = Pair();
  Settle();
  std::vector<char> Block(65536, 'x');
  long Sent = 0;
  int R;
  while ((R = w::send(C, Block.data(), int(Block.size()), 0)) > 0) Sent += R;
  ASSERT_EQ(w::WSAGetLastError(), w::WSAEWOULDBLOCK);
  Settle();
  EXPECT_EQ(Count(C, w::FD_WRITE), 1);  // nothing while the peer reads nothing

  std::vector<char> Sink(65536);
  long Drained = 0;
  // Each round the predicate drains the peer, so the buffers empty, and the send that would have
  // blocked earns the second FD_WRITE.
  ASSERT_TRUE(PumpUntil([&] {
    int N;
    while ((N = w::recv(S, Sink.data(), int(Sink.size()), 0)) > 0) Drained += N;
    return Count(C, w::FD_WRITE) == 2;
  }));
  EXPECT_GT(Drained, 0);
  EXPECT_GT(Sent, 0);
}

TEST_F(WinsockTest, PeerCloseGivesOneCloseAndThenEndOfData) {
  w::SOCKET C, S;
  std::tie(C, S) = Pair();
  ASSERT_EQ(w::send(S, "bye", 3, 0), 3);
  ASSERT_EQ(w::closesocket(S), 0);
  // Pair tracked S last, so pop_back takes off exactly the socket closed here.
  Open.pop_back();
  // FD_CLOSE comes while "bye" is still unread, with error 0 for an orderly close. recv then gives
  // the 3 bytes, then 0 for end of data, and no second FD_CLOSE follows.
  ASSERT_TRUE(PumpUntil([&] { return Find(C, w::FD_CLOSE) != nullptr; }));
  Settle();
  EXPECT_EQ(Count(C, w::FD_CLOSE), 1);
  EXPECT_EQ(Find(C, w::FD_CLOSE)->Error, 0);
  char Buf[8];
  EXPECT_EQ(w::recv(C, Buf, sizeof Buf, 0), 3);
  EXPECT_EQ(w::recv(C, Buf, sizeof Buf, 0), 0);
  Settle();
  EXPECT_EQ(Count(C, w::FD_CLOSE), 1);
}

TEST_F(WinsockTest, RefusedConnectIsReportedThroughConnectEvent) {
  const w::SOCKET Probe = NewSocket();
  const w::sockaddr_in Any = Loopback(0);
  ASSERT_EQ(w::bind(Probe, reinterpret_cast<const w::sockaddr*>(&Any), sizeof Any), 0);
  const w::u_short Port = PortOf(Probe);  // bound, never listening: connects are refused

  const w::SOCKET C = NewSocket();
  ASSERT_EQ(w::WSAAsyncSelect(C, Wnd, kSockMsg, w::FD_READ | w::FD_WRITE | w::FD_CONNECT | w::FD_CLOSE), 0);
  const w::sockaddr_in A = Loopback(Port);
  // The refusal does not come from connect itself: connect reports WSAEWOULDBLOCK, and the refusal
  // then arrives in FD_CONNECT's error field.
  EXPECT_EQ(w::connect(C, reinterpret_cast<const w::sockaddr*>(&A), sizeof A), w::SOCKET_ERROR);
  EXPECT_EQ(w::WSAGetLastError(), w::WSAEWOULDBLOCK);
  ASSERT_TRUE(PumpUntil([&] { return Find(C, w::FD_CONNECT) != nullptr; }));
  Settle();
  EXPECT_EQ(Find(C, w::FD_CONNECT)->Error, w::WSAECONNREFUSED);
  // The refused socket gets exactly one event: no FD_WRITE or FD_CLOSE follows the failed connect.
  EXPECT_EQ(Events.size(), 1u);
}

TEST_F(WinsockTest, AcceptIsReenabledByAccept) {
  const w::SOCKET L = Listener();
  const w::sockaddr_in A = Loopback(PortOf(L));
  const w::SOCKET C1 = NewSocket();
  const w::SOCKET C2 = NewSocket();
  // The clients are not selected, so only the listener reports events; two pending connections
  // still give a single FD_ACCEPT until accept is called.
  w::connect(C1, reinterpret_cast<const w::sockaddr*>(&A), sizeof A);
  w::connect(C2, reinterpret_cast<const w::sockaddr*>(&A), sizeof A);
  ASSERT_TRUE(PumpUntil([&] { return Count(L, w::FD_ACCEPT) == 1; }));
  Settle();
  EXPECT_EQ(Count(L, w::FD_ACCEPT), 1);
  w::sockaddr_in Peer{};
  int Len = sizeof Peer;
  Track(w::accept(L, reinterpret_cast<w::sockaddr*>(&Peer), &Len));
  EXPECT_EQ(Peer.sin_addr.s_addr, w::htonl(w::INADDR_LOOPBACK));
  // One connection was accepted and the other is still pending, so accept enables FD_ACCEPT again
  // and a second one is posted.
  ASSERT_TRUE(PumpUntil([&] { return Count(L, w::FD_ACCEPT) == 2; }));
}

TEST_F(WinsockTest, APeerResetBeforeAcceptStillGivesClose) {
  const w::SOCKET L = Listener();
  const w::sockaddr_in A = Loopback(PortOf(L));
  const w::SOCKET C = NewSocket();
  w::connect(C, reinterpret_cast<const w::sockaddr*>(&A), sizeof A);
  ASSERT_TRUE(PumpUntil([&] { return Count(L, w::FD_ACCEPT) == 1; }));
  // Linger on with a zero timeout makes closesocket reset the connection instead of closing it in
  // order.
  const w::linger Reset{1, 0};
  ASSERT_EQ(
      w::setsockopt(C, w::SOL_SOCKET, w::SO_LINGER, reinterpret_cast<const char*>(&Reset), sizeof Reset), 0);
  ASSERT_EQ(w::closesocket(C), 0);
  Open.erase(std::find(Open.begin(), Open.end(), C));
  // This gives the reset time to reach the connection still waiting in the listener's queue.
  m::WaitReady(50);
  // The reset connection can still be accepted; selecting FD_CLOSE on it afterwards gives exactly
  // one close.
  const w::SOCKET S = Track(w::accept(L, nullptr, nullptr));
  ASSERT_NE(S, w::INVALID_SOCKET);
  ASSERT_EQ(w::WSAAsyncSelect(S, Wnd, kSockMsg, w::FD_READ | w::FD_CLOSE), 0);
  ASSERT_TRUE(PumpUntil([&] { return Find(S, w::FD_CLOSE) != nullptr; }));
  Settle();
  EXPECT_EQ(Count(S, w::FD_CLOSE), 1);
}

TEST_F(WinsockTest, HandlesAreNeverReusedAndClosedOnesAreNotSockets) {
  // A is not tracked, because it is closed here and must stay closed.
  const w::SOCKET A = w::socket(w::AF_INET, w::SOCK_STREAM, 0);
  ASSERT_EQ(w::closesocket(A), 0);
  const w::SOCKET B = NewSocket();
  // Handles are not reused, so A stays invalid: recv on it fails with WSAENOTSOCK, and closing it
  // a second time fails.
  EXPECT_NE(A, B);
  char C;
  EXPECT_EQ(w::recv(A, &C, 1, 0), w::SOCKET_ERROR);
  EXPECT_EQ(w::WSAGetLastError(), w::WSAENOTSOCK);
  EXPECT_EQ(w::closesocket(A), w::SOCKET_ERROR);
}

TEST_F(WinsockTest, OptionsUseWinsockNumbers) {
  const w::SOCKET S = NewSocket();
  int Value = 0;
  int Len = sizeof Value;
  ASSERT_EQ(w::getsockopt(S, w::SOL_SOCKET, w::SO_TYPE, reinterpret_cast<char*>(&Value), &Len), 0);
  EXPECT_EQ(Value, w::SOCK_STREAM);
  // Any non-zero value turns a boolean option on; reading it back gives a non-zero value, not
  // necessarily -1.
  const int On = -1;
  ASSERT_EQ(w::setsockopt(S, w::SOL_SOCKET, w::SO_KEEPALIVE, reinterpret_cast<const char*>(&On), 4), 0);
  ASSERT_EQ(w::getsockopt(S, w::SOL_SOCKET, w::SO_KEEPALIVE, reinterpret_cast<char*>(&Value), &Len), 0);
  EXPECT_NE(Value, 0);
  ASSERT_EQ(w::setsockopt(S, w::IPPROTO_TCP, w::TCP_NODELAY, reinterpret_cast<const char*>(&On), 4), 0);
  // An option number the layer does not know fails with WSAENOPROTOOPT.
  EXPECT_EQ(w::setsockopt(S, w::SOL_SOCKET, 0x7777, reinterpret_cast<const char*>(&On), 4), w::SOCKET_ERROR);
  EXPECT_EQ(w::WSAGetLastError(), w::WSAENOPROTOOPT);
  // A length of 2 is shorter than the int that SO_TYPE needs, so the call fails with WSAEFAULT.
  Len = 2;
  EXPECT_EQ(w::getsockopt(S, w::SOL_SOCKET, w::SO_TYPE, reinterpret_cast<char*>(&Value), &Len),
            w::SOCKET_ERROR);
  EXPECT_EQ(w::WSAGetLastError(), w::WSAEFAULT);
}

TEST_F(WinsockTest, AsyncLookupOfLocalhostFillsTheCallersBuffer) {
  // The reply places a hostent at the start of Buf, so Buf is aligned for one.
  alignas(w::hostent) char Buf[w::MAXGETHOSTSTRUCT];
  const w::HANDLE H = w::WSAAsyncGetHostByName(Wnd, kLookupMsg, "localhost", Buf, sizeof Buf);
  ASSERT_NE(H, 0u);
  ASSERT_TRUE(PumpUntil([&] { return !Replies.empty(); }));
  EXPECT_EQ(Replies[0].S, H);
  EXPECT_EQ(Replies[0].Error, 0);
  const auto* Host = reinterpret_cast<const w::hostent*>(Buf);
  EXPECT_EQ(Host->h_addrtype, w::AF_INET);
  EXPECT_EQ(Host->h_length, 4);
  ASSERT_NE(Host->h_addr_list[0], nullptr);
  w::u_long Addr;
  std::memcpy(&Addr, Host->h_addr_list[0], 4);
  EXPECT_EQ(Addr, w::htonl(w::INADDR_LOOPBACK));
  // For a successful lookup, Kind is the number of bytes used, which must fit in Buf.
  EXPECT_LE(Replies[0].Kind, int(sizeof Buf));
  EXPECT_EQ(w::WSACancelAsyncRequest(H), w::SOCKET_ERROR);  // finished already
}

TEST_F(WinsockTest, AsyncLookupIntoASmallBufferSaysHowMuchIsNeeded) {
  alignas(w::hostent) char Buf[16];
  const w::HANDLE H = w::WSAAsyncGetHostByName(Wnd, kLookupMsg, "localhost", Buf, sizeof Buf);
  ASSERT_NE(H, 0u);
  ASSERT_TRUE(PumpUntil([&] { return !Replies.empty(); }));
  // With 16 bytes the lookup fails with WSAENOBUFS, and Kind reports the size it would need, which
  // is more than 16.
  EXPECT_EQ(Replies[0].Error, w::WSAENOBUFS);
  EXPECT_GT(Replies[0].Kind, 16);
}

TEST_F(WinsockTest, AsyncServiceLookupsFillTheCallersBuffer) {
  alignas(w::servent) char ByName[w::MAXGETHOSTSTRUCT];
  alignas(w::servent) char ByPort[w::MAXGETHOSTSTRUCT];
  alignas(w::servent) char Unknown[w::MAXGETHOSTSTRUCT];
  alignas(w::servent) char Small[8];
  // Four requests are in flight at once, so replies are matched by handle and not by arrival
  // order.
  const w::HANDLE H1 = w::WSAAsyncGetServByName(Wnd, kLookupMsg, "http", "tcp", ByName, sizeof ByName);
  const w::HANDLE H2 = w::WSAAsyncGetServByPort(Wnd, kLookupMsg, w::htons(25), "tcp", ByPort, sizeof ByPort);
  const w::HANDLE H3 =
      w::WSAAsyncGetServByName(Wnd, kLookupMsg, "no-such-service-here", "tcp", Unknown, sizeof Unknown);
  const w::HANDLE H4 = w::WSAAsyncGetServByName(Wnd, kLookupMsg, "http", "tcp", Small, sizeof Small);
  for (w::HANDLE H : {H1, H2, H3, H4}) ASSERT_NE(H, 0u);
  ASSERT_TRUE(PumpUntil([&] { return Replies.size() >= 4; }));
  // With no reply for a handle, a failure is recorded and a dummy with Error -1 is returned, so
  // later checks fail instead of crashing.
  auto ReplyTo = [&](w::HANDLE H) {
    for (const Event& E : Replies)
      if (E.S == H) return E;
    ADD_FAILURE() << "no reply to " << H;
    return Event{0, 0, -1};
  };

  EXPECT_EQ(ReplyTo(H1).Error, 0);
  EXPECT_LE(ReplyTo(H1).Kind, int(sizeof ByName));
  const auto* Http = reinterpret_cast<const w::servent*>(ByName);
  // s_port is stored in network order, hence ntohs.
  EXPECT_EQ(w::ntohs(w::u_short(Http->s_port)), 80);
  EXPECT_STREQ(Http->s_name, "http");
  EXPECT_STREQ(Http->s_proto, "tcp");
  ASSERT_NE(Http->s_aliases, nullptr);

  EXPECT_EQ(ReplyTo(H2).Error, 0);
  const auto* Smtp = reinterpret_cast<const w::servent*>(ByPort);
  EXPECT_STREQ(Smtp->s_name, "smtp");
  EXPECT_EQ(w::ntohs(w::u_short(Smtp->s_port)), 25);

  // A service the lookup does not know gives WSANO_DATA, not a buffer error.
  EXPECT_EQ(ReplyTo(H3).Error, w::WSANO_DATA);
  EXPECT_EQ(ReplyTo(H4).Error, w::WSAENOBUFS);
  EXPECT_GT(ReplyTo(H4).Kind, int(sizeof Small));
  EXPECT_EQ(ReplyTo(H1).Kind, ReplyTo(H4).Kind);  // the size needed is the size used
}

TEST_F(WinsockTest, ACancelledServiceLookupNeverReplies) {
  alignas(w::servent) char Buf[w::MAXGETHOSTSTRUCT];
  // The 0x5A fill is a marker: if it survives, nothing wrote to Buf.
  std::memset(Buf, 0x5A, sizeof Buf);
  const w::HANDLE Gone = w::WSAAsyncGetServByName(Wnd, kLookupMsg, "http", "tcp", Buf, sizeof Buf);
  ASSERT_NE(Gone, 0u);
  ASSERT_EQ(w::WSACancelAsyncRequest(Gone), 0);
  alignas(w::servent) char Other[w::MAXGETHOSTSTRUCT];
  // Requests run in order on one worker, so once this one is answered the first is settled.
  const w::HANDLE Next =
      w::WSAAsyncGetServByPort(Wnd, kLookupMsg, w::htons(80), nullptr, Other, sizeof Other);
  ASSERT_NE(Next, 0u);
  ASSERT_TRUE(PumpUntil([&] { return !Replies.empty(); }));
  Settle();
  // Only Next has answered, after Settle too, so the cancelled request sent no reply.
  ASSERT_EQ(Replies.size(), 1u);
  EXPECT_EQ(Replies[0].S, Next);
  EXPECT_EQ(Buf[0], 0x5A);  // the cancelled request left the buffer alone
  // A request that was already cancelled cannot be cancelled again.
  EXPECT_EQ(w::WSACancelAsyncRequest(Gone), w::SOCKET_ERROR);
}

TEST_F(WinsockTest, BlockingLookupsAndAddressTexts) {
  const w::hostent* Host = w::gethostbyname("localhost");
  ASSERT_NE(Host, nullptr);
  ASSERT_NE(Host->h_addr_list[0], nullptr);
  w::in_addr In;
  std::memcpy(&In.s_addr, Host->h_addr_list[0], 4);
  EXPECT_STREQ(w::inet_ntoa(In), "127.0.0.1");

  struct Case {
    const char* Text;
    w::u_long Addr;
  };
  for (const Case& C :
       {Case{"127.0.0.1", w::htonl(0x7F000001)}, Case{"10.1.2.3", w::htonl(0x0A010203)},
        Case{"255.255.255.255", w::INADDR_NONE}, Case{"no.such", w::INADDR_NONE}, Case{"", w::INADDR_NONE}})
    EXPECT_EQ(w::inet_addr(C.Text), C.Addr) << C.Text;
}

TEST_F(WinsockTest, ErrnoMapsToWinsockCodes) {
  struct Case {
    int Errno, Wsa;
  };
  // Each errno maps to its Winsock number, and 0 stays 0.
  for (const Case& C :
       {Case{EAGAIN, 10035}, Case{ECONNREFUSED, 10061}, Case{ECONNRESET, 10054}, Case{ENOTCONN, 10057},
        Case{ETIMEDOUT, 10060}, Case{EPIPE, 10058}, Case{EADDRINUSE, 10048}, Case{0, 0}})
    EXPECT_EQ(w::ErrnoToWsa(C.Errno), C.Wsa) << C.Errno;
}

TEST(WinsockModules, ExportsAreBoundByNameAndMissingOnesFail) {
  const w::HMODULE Ws2 = w::LoadLibraryA("WS2_32.DLL");
  ASSERT_NE(Ws2, 0u);
  // GetProcAddress gives the layer's own function, and names are matched case by case, so
  // "Connect" is not found.
  EXPECT_EQ(w::GetProcAddress(Ws2, "connect"), reinterpret_cast<w::FARPROC>(&w::connect));
  EXPECT_EQ(w::GetProcAddress(Ws2, "Connect"), nullptr);  // export names keep their case
  EXPECT_EQ(w::GetLastError(), w::ERROR_PROC_NOT_FOUND);

  // The wsock32 table lacks the Windows Sockets 2 export but has recv; both modules export the
  // asynchronous service lookups.
  const w::HMODULE Ws1 = w::LoadLibraryA("wsock32.dll");
  EXPECT_EQ(w::GetProcAddress(Ws1, "WSAHtons"), nullptr);  // a Windows Sockets 2 export
  EXPECT_NE(w::GetProcAddress(Ws1, "recv"), nullptr);
  for (w::HMODULE M : {Ws2, Ws1}) {
    EXPECT_EQ(w::GetProcAddress(M, "WSAAsyncGetServByName"),
              reinterpret_cast<w::FARPROC>(&w::WSAAsyncGetServByName));
    EXPECT_EQ(w::GetProcAddress(M, "WSAAsyncGetServByPort"),
              reinterpret_cast<w::FARPROC>(&w::WSAAsyncGetServByPort));
  }

  // DefaultExports(2) is the version 2 export list; registering it without connect changes what
  // later loads of that name get, while a handle loaded earlier keeps its table.
  std::vector<w::Export> Lacking = w::DefaultExports(2);
  std::erase_if(Lacking, [](const w::Export& E) { return E.Name == "connect"; });
  w::RegisterModule("ws2_32.dll", Lacking);
  const w::HMODULE Altered = w::LoadLibraryA("ws2_32.dll");
  EXPECT_EQ(w::GetProcAddress(Altered, "connect"), nullptr);
  EXPECT_NE(w::GetProcAddress(Ws2, "connect"), nullptr);  // loaded before the change
  // This puts the default tables back, so later loads, in this test or others, see them again.
  w::RestoreDefaultModules();

  EXPECT_EQ(w::LoadLibraryA("nosuch.dll"), 0u);
  EXPECT_EQ(w::GetLastError(), w::ERROR_MOD_NOT_FOUND);
  // Each of the three loads is freed once; a second free of Ws2 fails, and the freed handle then
  // gives ERROR_INVALID_HANDLE.
  for (w::HMODULE H : {Ws2, Ws1, Altered}) EXPECT_TRUE(w::FreeLibrary(H));
  EXPECT_FALSE(w::FreeLibrary(Ws2));
  EXPECT_EQ(w::GetProcAddress(Ws2, "recv"), nullptr);
  EXPECT_EQ(w::GetLastError(), w::ERROR_INVALID_HANDLE);
}

TEST(WinsockStartup, VersionsAndCleanup) {
  w::WSADATA D;
  // Version 1.1 is accepted and reported as wVersion 0x0101, with 0x0202 as the highest version.
  ASSERT_EQ(w::WSAStartup(w::MAKEWORD(1, 1), &D), 0);
  EXPECT_EQ(D.wVersion, 0x0101);
  EXPECT_EQ(D.wHighVersion, 0x0202);
  ASSERT_EQ(w::WSAStartup(w::MAKEWORD(2, 2), &D), 0);
  EXPECT_EQ(D.wVersion, 0x0202);
  // Version 0.9 is refused with WSAVERNOTSUPPORTED and does not count as a start-up.
  EXPECT_EQ(w::WSAStartup(w::MAKEWORD(0, 9), &D), w::WSAVERNOTSUPPORTED);
  // Two successful start-ups take two clean-ups; the third clean-up fails, which also shows that
  // the refused 0.9 call was not counted, and socket fails until the next start-up.
  EXPECT_EQ(w::WSACleanup(), 0);
  EXPECT_EQ(w::WSACleanup(), 0);
  EXPECT_EQ(w::WSACleanup(), w::SOCKET_ERROR);
  EXPECT_EQ(w::WSAGetLastError(), w::WSANOTINITIALISED);
  EXPECT_EQ(w::socket(w::AF_INET, w::SOCK_STREAM, 0), w::INVALID_SOCKET);
  EXPECT_EQ(w::WSAGetLastError(), w::WSANOTINITIALISED);
}

}  // namespace
