// The SOCKS client handshake and the Telnet option negotiation of a data socket, against
// scripted peers and a real SOCKS 5 proxy (microsocks) on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "net/foundation/SockPump.h"
#include "net/foundation/SockTestPeer.h"
#include "net/foundation/Zolvsock.h"

namespace zolv {
namespace {

using test::ScriptedPeer;
namespace wm = platform::winmsg;

using test::Pump;

// Each int becomes one char, so values 0 to 255 give one byte each.
std::string B(std::initializer_list<int> L) {
  std::string S;
  for (int C : L) S += char(C);
  return S;
}

// High byte first: 0x1234 gives 0x12, then 0x34.
std::string Port16(std::uint16_t P) { return B({P >> 8, P & 0xFF}); }

struct Client {
  TZolvClient C;
  std::vector<std::string> Lines;
  std::vector<std::pair<int, std::string>> Errors;
  // Up turns true on the first stConnect and never goes back.
  bool Up = false;
  Client() {
    C.OnReadLine = [this](TZolvSockControl*, std::uint32_t, const std::string& L) { Lines.push_back(L); };
    C.OnError = [this](TZolvSockControl*, std::uint32_t, std::int32_t Code, const std::string& T) {
      Errors.emplace_back(Code, T);
    };
    C.OnStatus = [this](TZolvSockControl*, std::uint32_t, TZolvStatusType E, const TZolvConnRec&,
                        const TZolvSockStatRec&) { Up = Up || E == stConnect; };
  }
  void Proxy(std::uint16_t Port, TZolvSocksVersion V, std::string User = "", std::string Pass = "") {
    C.SocksServer.SetAddress("127.0.0.1");
    C.SocksServer.SetPort(Port);
    C.SocksServer.SetSocksVersion(V);
    C.SocksServer.SetUserCode(std::move(User));
    C.SocksServer.SetPassword(std::move(Pass));
  }
};

TEST(NetSockSocks, Socks5ThroughMicrosocks) {
  ScriptedPeer Target;
  const std::uint16_t ProxyPort = test::FreePort();
  // The real proxy runs as a child process on a free port, and the test waits up to 5000 for it to
  // listen before connecting.
  test::ChildProcess Proxy({"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(ProxyPort)});
  ASSERT_TRUE(test::WaitListening(ProxyPort, 5000));
  Client T;
  T.Proxy(ProxyPort, svSocks5);
  T.C.ConnectSocket("127.0.0.1:" + std::to_string(Target.Port()));
  ASSERT_TRUE(Pump([&] { return T.Up; }));
  // Data flows only after the handshake has reached ssConnected.
  EXPECT_EQ(T.C.Socket()->GetSocksState(), ssConnected);
  T.C.PutString("ping\r\n");
  EXPECT_TRUE(Pump([&] { return Target.Received() == "ping\r\n"; }));
  Target.Send("pong\r\n");
  EXPECT_TRUE(Pump([&] { return T.Lines == std::vector<std::string>{"pong\r\n"}; }));
  EXPECT_TRUE(T.Errors.empty());
}

// A scripted proxy: each step waits for the client's bytes, then answers.
struct Step {
  std::string Expect, Reply;
};

// Seen gathers the expected bytes of every step so far and is compared with all that the proxy
// received, so a stray byte from the client fails the step.
void RunProxy(Client&, ScriptedPeer& Proxy, const std::vector<Step>& Steps) {
  std::string Seen;
  for (const Step& S : Steps) {
    Seen += S.Expect;
    ASSERT_TRUE(Pump([&] { return Proxy.Received().size() >= Seen.size(); })) << "waiting for step";
    EXPECT_EQ(Proxy.Received(), Seen);
    // Replies go a byte at a time with a short pump after each, so the client must assemble each
    // reply from pieces.
    for (char C : S.Reply) {  // a byte at a time: replies in pieces are assembled
      Proxy.Send(std::string(1, C));
      Pump([] { return false; }, 2);
    }
  }
}

TEST(NetSockSocks, ScriptedHandshakes) {
  const std::uint16_t Dest = 0x1234;
  const std::string DestAddr = B({127, 0, 0, 1});
  struct Case {
    const char* Name;
    TZolvSocksVersion Version;
    std::string User, Pass;
    std::vector<Step> Steps;
    bool Connects;
    // On success the bytes after the handshake reply must come out as the first line; on failure
    // one error is reported whose code is the reply code, or ZolvSocksMalformedError for a
    // non-SOCKS answer, and any bytes after a refusal never become a line.
    int Error;
  } Cases[] = {
      {"socks4",
       svSocks4,
       "",
       "",
       {{B({4, 1}) + Port16(Dest) + DestAddr + B({0}), B({0, 90, 0, 0, 0, 0, 0, 0}) + "first\r\n"}},
       true,
       0},
      {"socks4 user",
       svSocks4,
       "ann",
       "",
       {{B({4, 1}) + Port16(Dest) + DestAddr + "ann" + B({0}), B({0, 90, 0, 0, 0, 0, 0, 0}) + "first\r\n"}},
       true,
       0},
      {"socks4 refused",
       svSocks4,
       "",
       "",
       {{B({4, 1}) + Port16(Dest) + DestAddr + B({0}), B({0, 91, 0, 0, 0, 0, 0, 0}) + "junk\r\n"}},
       false,
       91},
      {"socks5 no auth",
       svSocks5,
       "",
       "",
       {{B({5, 2, 0, 2}), B({5, 0})},
        {B({5, 1, 0, 1}) + DestAddr + Port16(Dest), B({5, 0, 0, 1, 1, 2, 3, 4, 0, 80}) + "first\r\n"}},
       true,
       0},
      {"socks5 auth",
       svSocks5,
       "user",
       "pa55",
       {{B({5, 2, 0, 2}), B({5, 2})},
        {B({1, 4}) + "user" + B({4}) + "pa55", B({1, 0})},
        {B({5, 1, 0, 1}) + DestAddr + Port16(Dest), B({5, 0, 0, 1, 1, 2, 3, 4, 0, 80}) + "first\r\n"}},
       true,
       0},
      {"socks5 bad password",
       svSocks5,
       "user",
       "x",
       {{B({5, 2, 0, 2}), B({5, 2})}, {B({1, 4}) + "user" + B({1}) + "x", B({1, 1})}},
       false,
       1},
      {"socks5 no method", svSocks5, "", "", {{B({5, 2, 0, 2}), B({5, 255})}}, false, 255},
      {"socks5 connect refused",
       svSocks5,
       "",
       "",
       {{B({5, 2, 0, 2}), B({5, 0})},
        {B({5, 1, 0, 1}) + DestAddr + Port16(Dest), B({5, 5, 0, 1, 0, 0, 0, 0, 0, 0})}},
       false,
       5},
      {"socks4 not socks",
       svSocks4,
       "",
       "",
       {{B({4, 1}) + Port16(Dest) + DestAddr + B({0}), "HTTP/1.0 400\r\n"}},
       false,
       ZolvSocksMalformedError},
      {"socks5 not socks",
       svSocks5,
       "",
       "",
       {{B({5, 2, 0, 2}), "HTTP/1.0 400\r\n"}},
       false,
       ZolvSocksMalformedError},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    ScriptedPeer Proxy;
    Client T;
    T.Proxy(Proxy.Port(), C.Version, C.User, C.Pass);
    T.C.ConnectSocket("127.0.0.1:" + std::to_string(Dest));
    RunProxy(T, Proxy, C.Steps);
    if (C.Connects) {
      EXPECT_TRUE(Pump([&] { return !T.Lines.empty(); }));
      EXPECT_TRUE(T.Up);
      EXPECT_EQ(T.Lines, std::vector<std::string>{"first\r\n"});
      EXPECT_TRUE(T.Errors.empty());
    } else {
      EXPECT_TRUE(Pump([&] { return !T.Errors.empty(); }));
      // The extra pump after the first error lets a second report arrive so the size check can
      // catch it.
      Pump([] { return false; }, 30);
      EXPECT_FALSE(T.Up);
      EXPECT_TRUE(T.Lines.empty());
      ASSERT_EQ(T.Errors.size(), 1u);
      EXPECT_EQ(T.Errors[0].first, C.Error);
      EXPECT_EQ(T.Errors[0].second, "SOCKS request refused - " + std::to_string(C.Error));
    }
  }
}

TEST(NetSockSocks, AProxyHangingUpMidHandshakeIsAnError) {
  ScriptedPeer Proxy;
  Client T;
  T.Proxy(Proxy.Port(), svSocks5);
  bool Down = false;
  T.C.OnStatus = [&](TZolvSockControl*, std::uint32_t, TZolvStatusType E, const TZolvConnRec&,
                     const TZolvSockStatRec&) { Down = Down || E == stDisconnect; };
  T.C.ConnectSocket("127.0.0.1:80");
  // The proxy hangs up right after the client's greeting; the client reports one WSAECONNABORTED
  // from SocksConnect and a disconnect.
  ASSERT_TRUE(Pump([&] { return Proxy.Received() == B({5, 2, 0, 2}); }));
  Proxy.CloseClient();
  EXPECT_TRUE(Pump([&] { return Down; }));
  ASSERT_EQ(T.Errors.size(), 1u);
  EXPECT_EQ(T.Errors[0].first, ws::WSAECONNABORTED);
  EXPECT_EQ(T.Errors[0].second,
            "WinSock Error (10053): Software caused connection abort, on API 'SocksConnect'");
}

// A proxy that answers and hangs up without reading: the request the client sends then
// meets a closed peer, or lies unread when it closes, and either way a reset comes with the
// close. The refusal is the one report.
TEST(NetSockSocks, ARefusalFollowedByAHangUpIsReportedOnce) {
  struct Case {
    const char* Name;
    TZolvSocksVersion Version;
    // The whole answer goes out in one write before the hang-up, since this proxy never reads.
    std::string Answer;
    int Error;  // 0: the hang-up itself, with whatever error came with it
  } Cases[] = {
      {"socks5 gone without a word", svSocks5, "", 0},
      {"socks4 refused", svSocks4, B({0, 91, 0, 0, 0, 0, 0, 0}), 91},
      {"socks4a refused", svSocks4a, B({0, 92, 0, 0, 0, 0, 0, 0}), 92},
      {"socks5 no method", svSocks5, B({5, 255}), 255},
      {"socks5 bad password", svSocks5, B({5, 2, 1, 1}), 1},
      {"socks5 connect refused", svSocks5, B({5, 0, 5, 5, 0, 1, 0, 0, 0, 0, 0, 0}), 5},
      {"socks5 not socks", svSocks5, "HTTP/1.0 400\r\n", ZolvSocksMalformedError},
  };
  // At once: the answer follows the accept straight away. Unread: the test waits until the client
  // is negotiating and its request lies unread in the proxy when the proxy closes.
  for (const bool Unread : {false, true}) {
    for (const Case& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (Unread ? ", request unread" : ", at once"));
      test::ManualPeer Proxy;
      Client T;
      T.Proxy(Proxy.Port(), C.Version, "user", "pass");
      bool Down = false;
      T.C.OnStatus = [&](TZolvSockControl*, std::uint32_t, TZolvStatusType E, const TZolvConnRec&,
                         const TZolvSockStatRec&) { Down = Down || E == stDisconnect; };
      T.C.ConnectSocket("127.0.0.1:80");
      ASSERT_TRUE(Proxy.Accept());
      if (Unread) {
        ASSERT_TRUE(Pump([&] { return T.C.Socket() && T.C.Socket()->GetSocksState() == ssNegotiating; }));
        Pump([] { return false; }, 20);
      }
      // The whole answer must be taken in one write.
      ASSERT_EQ(Proxy.SendSome(C.Answer), C.Answer.size());
      Proxy.Close();
      // Either a disconnect report or no active socket shows the connection is over.
      EXPECT_TRUE(Pump([&] { return Down || !T.C.GetActiveSockets(); }));
      Pump([] { return false; }, 50);
      EXPECT_FALSE(T.Up);
      std::string Reports;
      for (const auto& [Code, Text] : T.Errors) Reports += Text + "\n";
      // Whatever reset comes with the close, only one error may be reported; Reports lists them
      // all if not.
      EXPECT_EQ(T.Errors.size(), 1u) << Reports;
      if (C.Error != 0) {
        EXPECT_TRUE(!T.Errors.empty() && T.Errors[0].first == C.Error) << Reports;
      }
    }
  }
}

struct FixedTerminal : TZolvTelnetTerminal {
  // A fixed type and size; the four size bytes are sent as given in the window size reply.
  std::string TelnetTermType() const override { return Type; }
  std::array<std::uint8_t, 4> TelnetTermSize() const override { return {0, 80, 0, 24}; }
  std::string Type;
};

TEST(NetSockTelnet, OptionRepliesFollowThePolicy) {
  constexpr int IAC = 255, DO = 253, DONT = 254, WILL = 251, WONT = 252, SB = 250, SE = 240;
  struct Case {
    const char* Name;
    bool Terminal;
    std::vector<std::string> Sends;  // sent one after another
    std::string Replies;
  } Cases[] = {
      {"terminal type, no terminal",
       false,
       {B({IAC, DO, 24}), B({IAC, SB, 24, 1, IAC, SE})},
       B({IAC, WILL, 24, IAC, SB, 24, 0}) + "dumb" + B({IAC, SE})},
      {"terminal type of the terminal",
       true,
       {B({IAC, DO, 24}), B({IAC, SB, 24, 1, IAC, SE})},
       B({IAC, WILL, 24, IAC, SB, 24, 0}) + "vt100" + B({IAC, SE})},
      {"window size", true, {B({IAC, DO, 31})}, B({IAC, SB, 31, 0, 80, 0, 24, IAC, SE, IAC, WILL, 31})},
      {"remote echo", false, {B({IAC, WILL, 1}), B({IAC, WILL, 1})}, B({IAC, DO, 1})},
      {"refused options", false, {B({IAC, WILL, 34}), B({IAC, DO, 1})}, B({IAC, DONT, 34, IAC, WONT, 1})},
      {"disable",
       false,
       {B({IAC, DO, 3}), B({IAC, DONT, 3}), B({IAC, DONT, 3})},
       B({IAC, WILL, 3, IAC, WONT, 3})},
      {"split subnegotiation",
       false,
       {B({IAC, DO, 24}), B({IAC, SB, 24}), B({1, IAC}), B({SE})},
       B({IAC, WILL, 24, IAC, SB, 24, 0}) + "dumb" + B({IAC, SE})},
      {"status",
       false,
       {B({IAC, DO, 5}), B({IAC, WILL, 1}), B({IAC, SB, 5, 1, IAC, SE})},
       B({IAC, WILL, 5, IAC, DO, 1, IAC, SB, 5, 0, DO, 1, WILL, 5, IAC, SE})},
  };
  // Each case sends its commands one after another and compares every byte the client sent back;
  // repeating a request already in force, such as the second WILL 1 or DONT 3, gets no reply.
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    ScriptedPeer Peer;
    Client T;
    T.C.SockInits.SocketOptions = ZolvOpt(soTelnet);
    T.C.ConnectSocket("127.0.0.1:" + std::to_string(Peer.Port()));
    ASSERT_TRUE(Pump([&] { return T.Up; }));
    FixedTerminal Term;
    Term.Type = "vt100";
    // The terminal is set after the connect; without one the client names its type dumb.
    if (C.Terminal) T.C.SetMasterTerminal(T.C.GetSocketHandle(), &Term);
    for (const std::string& S : C.Sends) {
      Peer.Send(S);
      Pump([] { return false; }, 20);
    }
    EXPECT_TRUE(Pump([&] { return Peer.Received().size() >= C.Replies.size(); }, 2000));
    Pump([] { return false; }, 20);
    EXPECT_EQ(Peer.Received(), C.Replies);
  }
}

TEST(NetSockTelnet, DataAroundCommandsAndByte255) {
  ScriptedPeer Peer;
  Client T;
  T.C.SockInits.SocketOptions = ZolvOpt(soTelnet);
  T.C.ConnectSocket("127.0.0.1:" + std::to_string(Peer.Port()));
  ASSERT_TRUE(Pump([&] { return T.Up; }));
  // The IAC pair is one 255 in the data; the lone IAC at the end is completed by the next send.
  Peer.Send("a" + B({255, 255}) + "b" + B({255}));
  Pump([] { return false; }, 20);
  Peer.Send(B({241}) + "c\r\n" + B({255, 250, 24}));  // IAC NOP, then an unfinished subnegotiation
  Peer.Send(std::string(70000, 'x'));                 // that never ends: dropped, not kept
  Peer.Send("\r\nd\r\n");
  EXPECT_TRUE(Pump([&] { return !T.Lines.empty() && T.Lines.back() == "d\r\n"; }));
  // The 255 and the text on both sides of the split NOP form one line.
  EXPECT_EQ(T.Lines.front(), "a" + B({255}) + "bc\r\n");
  T.C.PutString("q" + B({255}) + "\r\n");
  // A 255 in outgoing data is doubled.
  EXPECT_TRUE(Pump([&] { return Peer.Received() == "q" + B({255, 255}) + "\r\n"; }));
}

TEST(NetSockTelnet, ASubnegotiationInOneBytePiecesIsAnsweredOnceAndDataFlows) {
  ScriptedPeer Peer;
  Client T;
  T.C.SockInits.SocketOptions = ZolvOpt(soTelnet);
  T.C.ConnectSocket("127.0.0.1:" + std::to_string(Peer.Port()));
  ASSERT_TRUE(Pump([&] { return T.Up; }));
  TZolvDataSocket& S = *T.C.Socket();
  // dsTelnetRcv is fed bytes directly and returns only their data part.
  EXPECT_EQ(S.dsTelnetRcv(B({255, 253, 24})), "");  // IAC DO TERMINAL-TYPE
  // A 60000-byte terminal type request holding an escaped 255, fed one byte at a time.
  const std::string Sub = B({255, 250, 24, 1}) + std::string(60000, 's') + B({255, 255, 255, 240});
  const std::string Stream = "a" + Sub + "b";
  std::string Data;
  for (char C : Stream) {
    Data += S.dsTelnetRcv(std::string_view(&C, 1));
    if (Data.empty()) continue;
    EXPECT_EQ(Data.substr(0, 1), "a");  // data before the subnegotiation is not held back
  }
  // Only the two data bytes come out; the subnegotiation and its escaped 255 are not delivered as
  // data.
  EXPECT_EQ(Data, "ab");
  const std::string Replies = B({255, 251, 24, 255, 250, 24, 0}) + "dumb" + B({255, 240});
  EXPECT_TRUE(Pump([&] { return Peer.Received().size() >= Replies.size(); }));
  Pump([] { return false; }, 20);
  // The request is answered by one WILL and one dumb reply, not once per piece.
  EXPECT_EQ(Peer.Received(), Replies);
}

TEST(NetSockTelnet, APeerThatAsksForeverAndNeverReadsIsCutOff) {
  // The peer never reads and the client's send buffer is small, so the client's refusals cannot
  // drain.
  test::ManualPeer Peer(4096);
  Client T;
  T.C.SockInits.SocketOptions = ZolvOpt(soTelnet);
  T.C.SockInits.SendBufferSize = 4096;
  bool Down = false;
  T.C.OnStatus = [&](TZolvSockControl*, std::uint32_t, TZolvStatusType E, const TZolvConnRec&,
                     const TZolvSockStatRec&) {
    T.Up = T.Up || E == stConnect;
    Down = Down || E == stDisconnect;
  };
  T.C.ConnectSocket("127.0.0.1:" + std::to_string(Peer.Port()));
  ASSERT_TRUE(Peer.Accept());
  ASSERT_TRUE(Pump([&] { return T.Up; }));
  std::string Asks;
  for (int I = 0; I < 20000; ++I) Asks += B({255, 253, 99});  // IAC DO 99: refused each time
  std::size_t Sent = 0, MostQueued = 0;
  const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The peer keeps sending until the client disconnects, 64 MB have gone or 30 seconds pass;
  // MostQueued tracks the deepest send queue seen.
  while (!Down && Sent < 64u * 1024 * 1024 && std::chrono::steady_clock::now() < End) {
    Sent += Peer.SendSome(Asks, 0);
    Pump([] { return false; }, 5);
    if (T.C.Socket()) MostQueued = std::max(MostQueued, T.C.Socket()->GetQueueCount());
  }
  EXPECT_TRUE(Down);
  EXPECT_LE(MostQueued, 2u);  // the refusals behind the stall join one reply
  ASSERT_FALSE(T.Errors.empty());
  // The client cuts the peer off with WSAENOBUFS from Fd_Close, as its first error report.
  EXPECT_EQ(T.Errors[0].first, ws::WSAENOBUFS);
  EXPECT_EQ(T.Errors[0].second, "WinSock Error (10055): No buffer space available, on API 'Fd_Close'");
}

}  // namespace
}  // namespace zolv
