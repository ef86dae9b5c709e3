// The single-connection client over real sockets on 127.0.0.1: lines, sends, status,
// errors, idle time-outs, terminal notices, and bounds against a hostile peer.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <utility>

#include "net/foundation/SockPump.h"
#include "net/foundation/SockTestPeer.h"
#include "net/foundation/Zolvsock.h"

namespace zolv {
namespace {

using test::ScriptedPeer;
namespace wm = platform::winmsg;

using test::Pump;

using test::Url;

// Recorder keeps every event the client raises in arrival order, so a test can poll the vectors
// from a Pump predicate and compare them afterwards; the sender and socket arguments are ignored.
struct Recorder {
  std::vector<std::string> Lines;
  std::vector<std::pair<int, std::string>> Errors;
  std::vector<TZolvStatusType> Status;
  std::vector<std::uint32_t> Sent;
  // Attach overwrites these four handlers on the control, so a handler set later on the same
  // control replaces the recording of that event, as the status-event test below does.
  void Attach(TZolvSockControl& C) {
    C.OnReadLine = [this](TZolvSockControl*, std::uint32_t, const std::string& L) { Lines.push_back(L); };
    C.OnError = [this](TZolvSockControl*, std::uint32_t, std::int32_t Code, const std::string& T) {
      Errors.emplace_back(Code, T);
    };
    C.OnStatus = [this](TZolvSockControl*, std::uint32_t, TZolvStatusType E, const TZolvConnRec&,
                        const TZolvSockStatRec&) { Status.push_back(E); };
    C.OnItemSent = [this](TZolvSockControl*, std::uint32_t, std::uint32_t H, std::uint32_t) {
      Sent.push_back(H);
    };
  }
  // A linear search, so the order and any repeats of status events don't matter here.
  bool Has(TZolvStatusType E) const { return std::find(Status.begin(), Status.end(), E) != Status.end(); }
};

struct Connected {
  ScriptedPeer Peer;
  TZolvClient Client;
  Recorder Rec;
  // Setup runs after Attach and before ConnectSocket, so SockInits settings are in place when the
  // socket is made; the constructor then pumps until stConnect is recorded, so each test starts on
  // a connected client and a failed connect shows as a failed expectation.
  explicit Connected(const std::function<void(TZolvClient&)>& Setup = {}) {
    Rec.Attach(Client);
    if (Setup) Setup(Client);
    Client.ConnectSocket(Url(Peer.Port()));
    EXPECT_TRUE(Pump([&] { return Rec.Has(stConnect); }));
  }
};

TEST(NetSockClient, LinesAreCutTheSameWhateverTheChunks) {
  // Term and Strip set how lines are cut, Chunks are sent one after another with a pump between
  // them so each tends to arrive in its own read, and Lines is the expected output; the cases
  // cover a bare LF inside a CRLF line and a CRLF split across two chunks.
  struct Case {
    TZolvLineTerminator Term;
    bool Strip;
    std::vector<std::string> Chunks;
    std::vector<std::string> Lines;
  } Cases[] = {
      {ltCRLF, false, {"abc\r\n"}, {"abc\r\n"}},
      {ltCRLF, true, {"abc\r\n"}, {"abc"}},
      {ltCRLF, true, {"ab\nc\r\n"}, {"ab\nc"}},
      {ltCRLF, true, {"he", "llo\r", "\nwor", "ld\r\n"}, {"hello", "world"}},
      {ltLF, true, {"a\nb\n"}, {"a", "b"}},
      {ltCR, false, {"a\rb\r"}, {"a\r", "b\r"}},
      {ltOther, true, {"x;y", ";"}, {"x", "y"}},
  };
  for (const Case& C : Cases) {
    // A fresh peer and client for each case, so bytes buffered by one case never carry over into
    // the next; LineTermChar only matters for ltOther.
    Connected T([&](TZolvClient& Cl) {
      Cl.SockInits.LineTerminator = C.Term;
      Cl.SockInits.StripLineTerminator = C.Strip;
      Cl.SockInits.LineTermChar = ';';
    });
    for (const std::string& Chunk : C.Chunks) {
      T.Peer.Send(Chunk);
      // The predicate is never true, so this only runs the loop for a while, letting this chunk be
      // read before the next is sent.
      Pump([] { return false; }, 30);
    }
    // Waiting for at least the expected count, then comparing exactly, catches extra lines too;
    // the first chunk names the failing case.
    EXPECT_TRUE(Pump([&] { return T.Rec.Lines.size() >= C.Lines.size(); }));
    EXPECT_EQ(T.Rec.Lines, C.Lines) << C.Chunks.front();
  }
}

TEST(NetSockClient, EndToEndSendReceiveAndPeerClose) {
  Connected T;
  EXPECT_TRUE(T.Client.GetConnected());
  EXPECT_EQ(T.Client.GetRemoteAddress(), 0x0100007Fu);  // network order as stored
  // A return of 0 means the text was written at once; a queued send would return a nonzero handle,
  // as the stream test shows.
  EXPECT_EQ(T.Client.PutString("HELO x\r\n"), 0u);      // went out at once
  EXPECT_TRUE(Pump([&] { return T.Peer.Received() == "HELO x\r\n"; }));
  // The second line has no terminator; the expected list shows it is still delivered as a line
  // once the peer closes.
  T.Peer.Send("250 ok\r\nlast without end");
  T.Peer.CloseClient();
  // Both conditions are awaited together because the disconnect and the last line may be reported
  // in either order.
  EXPECT_TRUE(Pump([&] { return T.Rec.Has(stDisconnect) && T.Rec.Lines.size() == 2; }));
  EXPECT_EQ(T.Rec.Lines, (std::vector<std::string>{"250 ok\r\n", "last without end"}));
  // After the peer's close the client holds no socket and its handle is back to INVALID_SOCKET.
  EXPECT_FALSE(T.Client.GetActiveSockets());
  EXPECT_EQ(T.Client.GetSocketHandle(), ws::INVALID_SOCKET);
}

TEST(NetSockClient, StreamIsSentInChunksAndReportedSent) {
  Connected T;
  // 300000 bytes is more than the kernel may take in one write, so either branch below can happen.
  std::string Big(300000, 'q');
  TMemoryStream S(Big);
  // A handle means the stream was queued and its end is reported; 0 means the kernel took it
  // all at once, which a fast reader can allow, and nothing is reported.
  const std::uint32_t H = T.Client.PutStream(&S);
  EXPECT_TRUE(Pump([&] { return T.Peer.Received().size() == Big.size(); }));
  if (H != 0) {
    EXPECT_TRUE(Pump([&] { return !T.Rec.Sent.empty(); }));
    // Exactly one handle, so the queued stream is reported once and nothing else was reported as
    // sent.
    EXPECT_EQ(T.Rec.Sent, std::vector<std::uint32_t>{H});
  } else {
    EXPECT_TRUE(T.Rec.Sent.empty());
  }
  TZolvSockStatRec Stats;
  T.Client.StatusSnapshot(Stats);
  // TotalBytesWritten counts every byte, whichever branch was taken.
  EXPECT_EQ(Stats.TotalBytesWritten, Big.size());
}

TEST(NetSockClient, CloseWhenDoneSendsThenCloses) {
  Connected T;
  // The true argument asks for a close once the text has gone out; the test then checks the close
  // happened and the peer still got every byte.
  T.Client.PutString("bye\r\n", true);
  EXPECT_TRUE(Pump([&] { return T.Rec.Has(stDisconnect) && !T.Client.GetActiveSockets(); }));
  EXPECT_TRUE(Pump([&] { return T.Peer.Received() == "bye\r\n"; }));
}

// A refused connect comes as an OnError event with code 10061 from Fd_Connect, not as an
// exception; the same client then connects to a live peer and the error count stays at one, so the
// failed attempt leaves nothing that blocks or reports again.
TEST(NetSockClient, RefusedConnectIsAnErrorEventAndTheClientConnectsAgain) {
  TZolvClient C;
  Recorder R;
  R.Attach(C);
  C.ConnectSocket(Url(test::RefusedPort()));
  ASSERT_TRUE(Pump([&] { return !R.Errors.empty(); }));
  EXPECT_EQ(R.Errors[0].first, 10061);
  EXPECT_EQ(R.Errors[0].second, "WinSock Error (10061): Connection refused, on API 'Fd_Connect'");
  EXPECT_FALSE(C.GetConnected());
  ScriptedPeer Peer;
  C.ConnectSocket(Url(Peer.Port()));
  EXPECT_TRUE(Pump([&] { return R.Has(stConnect); }));
  EXPECT_EQ(R.Errors.size(), 1u);
}

TEST(NetSockClient, SynchronousFailuresRaiseTableTexts) {
  TZolvClient C;
  // Returns the message of an EZolvBaseException, or an empty string when nothing is thrown; any
  // other exception type escapes and fails the test.
  auto Raises = [](const std::function<void()>& F) -> std::string {
    try {
      F();
    } catch (const EZolvBaseException& E) {
      return E.Message();
    }
    return "";
  };
  EXPECT_EQ(C.GetSocketHandle(), ws::INVALID_SOCKET);
  EXPECT_EQ(Raises([&] { C.GetRemotePort(); }), "Socket not assigned");
  EXPECT_EQ(Raises([&] { C.PutString("x"); }), "Socket not assigned");
  // The text carries a port but no host.
  EXPECT_EQ(Raises([&] { C.ConnectSocket(":2525"); }), "Destination address required");
  EXPECT_FALSE(C.GetActiveSockets());
  C.CloseSocket();  // nothing to close
  Connected T;
  // On a connected client a second connect raises, and so does changing the protocol of the live
  // socket.
  EXPECT_EQ(Raises([&] { T.Client.ConnectSocket(Url(T.Peer.Port())); }), "Socket is already connected");
  EXPECT_EQ(Raises([&] { T.Client.SetSockProtocol(spUdp); }), "Cannot set property on an active socket");
}

TEST(NetSockClient, AddressesFromText) {
  TZolvClient C;
  TSockAddrIn A;
  // The port after the colon wins; without one the third argument is used, and sin_port is kept in
  // network order, hence ntohs.
  C.scString2SockAddr("127.0.0.1:2525", A, 25);
  EXPECT_EQ(C.ntohs(A.sin_port), 2525);
  C.scString2SockAddr("127.0.0.1", A, 25);
  EXPECT_EQ(C.ntohs(A.sin_port), 25);
  EXPECT_EQ(A.sin_addr.s_addr, 0x0100007Fu);
  C.scString2SockAddr("255.255.255.255", A, 1);
  // Checks that the all-ones address comes through as an address rather than being lost.
  EXPECT_EQ(A.sin_addr.s_addr, 0xFFFFFFFFu);
}

TEST(NetSockClient, AsyncLookupsReplyThroughTheirEvents) {
  TZolvClient C;
  std::vector<std::pair<std::uint32_t, std::int32_t>> Ports;
  std::vector<std::pair<std::uint32_t, std::string>> Services;
  std::vector<std::pair<std::uint32_t, std::int32_t>> Errors;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> Addresses;
  C.OnAddressReply = [&](TZolvSockControl*, std::uint32_t H, std::uint32_t A) {
    Addresses.emplace_back(H, A);
  };
  C.OnPortReply = [&](TZolvSockControl*, std::uint32_t H, std::int32_t P) { Ports.emplace_back(H, P); };
  C.OnServiceReply = [&](TZolvSockControl*, std::uint32_t H, const std::string& S) {
    Services.emplace_back(H, S);
  };
  C.OnErrorReply = [&](TZolvSockControl*, std::uint32_t H, std::int32_t Code, const std::string&) {
    Errors.emplace_back(H, Code);
  };
  // Each request returns a handle at once and the answer arrives later through the matching event
  // with that handle, so each reply is matched to its request by handle; the expected values rely
  // on the system's services table.
  const std::uint32_t Http = C.RequestPortLookup("http");
  const std::uint32_t Smtp = C.RequestServiceLookup(25);
  const std::uint32_t Unknown = C.RequestPortLookup("no-such-service-here");
  const std::uint32_t Local = C.RequestAddressLookup("localhost");
  // Waits for four replies in total, in whatever order they come.
  ASSERT_TRUE(Pump([&] { return Ports.size() + Services.size() + Errors.size() + Addresses.size() >= 4; }));
  ASSERT_EQ(Addresses.size(), 1u);
  EXPECT_EQ(Addresses[0], std::make_pair(Local, std::uint32_t(0x0100007Fu)));
  ASSERT_EQ(Ports.size(), 1u);
  EXPECT_EQ(Ports[0], std::make_pair(Http, std::int32_t(80)));
  ASSERT_EQ(Services.size(), 1u);
  EXPECT_EQ(Services[0], std::make_pair(Smtp, std::string("smtp")));
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0], std::make_pair(Unknown, std::int32_t(ws::WSANO_DATA)));
}

TEST(NetSockClient, IdleTimeoutFollowsTheTimerOnAFakeClock) {
  // SetClock returns the clock it replaces; the inner block destroys the client before the old
  // clock is restored, while the fake one is still alive.
  wm::FakeClock Clock(1000);
  wm::Clock* Old = wm::SetClock(&Clock);
  {
    Connected T([](TZolvClient& C) { C.SockInits.IdleTimeout = 30000; });
    T.Client.SetTimerInterval(0);
    T.Client.SetTimerInterval(500);
    int Fired = 0;
    bool ResetIt = false;
    T.Client.OnIdleTimeout = [&](TZolvSockControl*, std::uint32_t, bool& Reset) {
      ++Fired;
      Reset = ResetIt;
    };
    // 60 steps of 500 ms add up to 30000 ms, exactly IdleTimeout, and nothing fires; the next 501
    // ms brings the idle time to 30501 and it fires once, so the time-out needs idle time strictly
    // above the setting.
    for (int I = 0; I < 60; ++I) {  // 30 s of silence
      Clock.Advance(500);
      Pump([] { return false; }, 5);
    }
    EXPECT_EQ(Fired, 0);
    Clock.Advance(501);
    EXPECT_TRUE(Pump([&] { return Fired == 1; }));
    // Without a reset it fires again on the next tick, since the idle time keeps growing.
    Clock.Advance(500);
    EXPECT_TRUE(Pump([&] { return Fired == 2; }));
    // This time the handler asks for a reset: after 500 ms more nothing fires and GetIdleTime
    // reads 500, so the reset put the idle time back to zero when the handler returned.
    ResetIt = true;
    Clock.Advance(500);
    EXPECT_TRUE(Pump([&] { return Fired == 3; }));
    Clock.Advance(500);
    Pump([] { return false; }, 30);
    EXPECT_EQ(Fired, 3);
    EXPECT_EQ(T.Client.GetIdleTime(), 500u);
  }
  wm::SetClock(Old);
}

TEST(NetSockClient, TerminalsLearnOfConnectAndClose) {
  std::vector<std::pair<wm::UINT, wm::LPARAM>> Got;
  // Each window records the message number and LPARAM of every notice posted to it; Before is
  // registered before the connect, After only once connected.
  const wm::HWND Before = wm::CreateWindow([&](wm::HWND, wm::UINT M, wm::WPARAM, wm::LPARAM L) {
    Got.emplace_back(M, L);
    return 0;
  });
  std::vector<wm::LPARAM> Late;
  const wm::HWND After = wm::CreateWindow([&](wm::HWND, wm::UINT, wm::WPARAM, wm::LPARAM L) {
    Late.push_back(L);
    return 0;
  });
  {
    Connected T([&](TZolvClient& C) { C.RegisterTerminal(Before); });
    T.Client.RegisterTerminal(After);
    T.Client.CloseSocket();
    Pump([&] { return Got.size() >= 2 && !Late.empty(); });
  }
  // Before sees the same message twice, one LPARAM for the connect and the next for the close,
  // while After, registered late, still got the connect notice first, so a terminal added to a
  // live connection is told of it.
  EXPECT_EQ(Got, (std::vector<std::pair<wm::UINT, wm::LPARAM>>{{4754, 0x00010001}, {4754, 0x00010002}}));
  EXPECT_EQ(Late.front(), 0x00010001);
  wm::DestroyWindow(Before);
  wm::DestroyWindow(After);
}

TEST(NetSockClient, OverlongLineIsReportedAndTheNextLineIsIntact) {
  Connected T([](TZolvClient& C) { C.SockInits.StripLineTerminator = true; });
  // MaxLineBuf + 20000 bytes with no terminator, then the terminator and a normal line; the long
  // wait allows for the volume.
  T.Peer.Send(std::string(TZolvDataSocket::MaxLineBuf + 20000, 'z'));
  T.Peer.Send("\r\nnext\r\n");
  EXPECT_TRUE(Pump([&] { return !T.Rec.Lines.empty() && T.Rec.Lines.back() == "next"; }, 15000));
  ASSERT_FALSE(T.Rec.Errors.empty());
  EXPECT_EQ(T.Rec.Errors[0].first, 8001);
  EXPECT_EQ(T.Rec.Errors[0].second, "Received line too long, exceeds MaxLineBuf");
  for (const std::string& L : T.Rec.Lines) EXPECT_LE(L.size(), TZolvDataSocket::MaxLineBuf);
  // The tail of the overlong line is no line of its own that could pass for a command.
  EXPECT_EQ(T.Rec.Lines, std::vector<std::string>{"next"});
  EXPECT_TRUE(T.Client.GetConnected());
}

TEST(NetSockClient, HandlerClosingTheClientInsideAStatusEventIsSafe) {
  Connected T;
  // This replaces the recorder's status handler, so only this closing handler runs for status
  // events.
  T.Client.OnStatus = [&](TZolvSockControl*, std::uint32_t, TZolvStatusType E, const TZolvConnRec&,
                          const TZolvSockStatRec&) {
    if (E == stProgress) T.Client.CloseSocket();
  };
  T.Peer.Send("x\r\n");
  EXPECT_TRUE(Pump([&] { return !T.Rec.Lines.empty(); }));
  // A tick reports progress; the handler frees the socket in the middle of its own call.
  T.Client.scTimer();
  EXPECT_FALSE(T.Client.GetActiveSockets());
  Pump([] { return false; }, 50);
}

TEST(NetSockClient, TrafficLogTexts) {
  // The second argument picks the form: 0x80000001 gives a read header and a hex dump, 0x80000004
  // a send header with the socket in brackets, and 5 gives an empty string; rows hold 16 bytes, so
  // the 17th byte opens row 000010 and a non-printing byte shows as a dot.
  EXPECT_EQ(TZolvSockControl::LogString(7, 0x80000001u, "A"),
            "Read - 1 byte read from socket 7\r\n"
            "  000000: 41                                               : A               \r\n");
  const std::string Two = TZolvSockControl::LogString(7, 0x80000004u, std::string(16, 'b') + "\x01");
  EXPECT_EQ(Two.substr(0, Two.find('\n') + 1), "[7] Send API: 17 bytes written\r\n");
  EXPECT_NE(Two.find("  000010: 01                                               : .               \r\n"),
            std::string::npos);
  EXPECT_EQ(TZolvSockControl::LogString(7, 5, "x"), "");
}

TEST(NetSockClient, BufferSizesAreTheKernelsUnlessOneIsAskedFor) {
  Connected Default;
  // The kernel's own receive buffer is far above the 2 x 4096 a fixed size of 4096 gives.
  EXPECT_GT(Default.Client.GetReceiveBufferSize(), 16384);
  Connected Asked([](TZolvClient& C) { C.SockInits.ReceiveBufferSize = 4096; });
  // Asking for 4096 reads back 8192 because Linux doubles a requested SO_RCVBUF.
  EXPECT_EQ(Asked.Client.GetReceiveBufferSize(), 8192);
}

TEST(NetSockClient, BurstsOfShortLinesArriveWholeAndInOrder) {
  struct Case {
    TZolvLineTerminator Term;
    bool Strip;
    std::string End;
  } Cases[] = {
      {ltCRLF, false, "\r\n"}, {ltCRLF, true, "\r\n"}, {ltLF, true, "\n"},
      {ltCR, false, "\r"},     {ltOther, true, ";"},
  };
  for (const Case& C : Cases) {
    // The first line ends with its first terminator byte as the last byte of a full input
    // buffer; 10,000 short lines follow in one burst.
    std::vector<std::string> Want{std::string(TZolvDataSocket::InputBufferSize - 1, 'e')};
    for (int I = 0; I < 10000; ++I) Want.push_back("L" + std::to_string(I) + std::string(I % 23, 'x'));
    std::string Burst;
    for (const std::string& L : Want) Burst += L + C.End;
    // When the terminator is not stripped the client delivers it with each line, so it is put back
    // on the expected lines.
    if (!C.Strip)
      for (std::string& L : Want) L += C.End;
    // A new connection per case, so the previous burst never carries over.
    Connected T([&](TZolvClient& Cl) {
      Cl.SockInits.LineTerminator = C.Term;
      Cl.SockInits.StripLineTerminator = C.Strip;
      Cl.SockInits.LineTermChar = ';';
    });
    T.Peer.Send(Burst);
    EXPECT_TRUE(Pump([&] { return T.Rec.Lines.size() >= Want.size(); }, 20000));
    EXPECT_EQ(T.Rec.Lines.size(), Want.size()) << int(C.Term);
    EXPECT_TRUE(T.Rec.Lines == Want) << int(C.Term);
  }
}

TEST(NetSockClient, AHostOrProxyThatDoesNotResolveNeverReachesThisMachine) {
  ScriptedPeer Local;
  const std::string Port = ":" + std::to_string(Local.Port());
  // Returns the EZolvWinSockError code, or 0 when nothing is thrown.
  auto Code = [](const std::function<void()>& F) {
    try {
      F();
    } catch (const EZolvWinSockError& E) {
      return int(E.ErrorCode);
    }
    return 0;
  };
  // Accepts the resolver error codes from WSAHOST_NOT_FOUND up to WSANO_DATA.
  auto IsLookupError = [](int C) { return C >= ws::WSAHOST_NOT_FOUND && C <= ws::WSANO_DATA; };
  TZolvClient C;
  Recorder R;
  R.Attach(C);
  // The .invalid name never resolves, so the connect raises at once.
  EXPECT_PRED1(IsLookupError, Code([&] { C.ConnectSocket("no-such-host.invalid" + Port); }));
  // The unspecified address raises WSAEADDRNOTAVAIL instead of being taken as this machine.
  EXPECT_EQ(Code([&] { C.ConnectSocket("0.0.0.0" + Port); }), ws::WSAEADDRNOTAVAIL);
  C.SocksServer.SetAddress("no-such-proxy.invalid");
  C.SocksServer.SetPort(Local.Port());
  // The proxy's port is the local peer, but its name doesn't resolve, so the connect raises before
  // any socket reaches the peer.
  EXPECT_PRED1(IsLookupError, Code([&] { C.ConnectSocket(test::Url(Local.Port())); }));
  Pump([] { return false; }, 200);
  // After a pump the local peer has accepted nothing and no connect was reported, so no failed
  // lookup fell back to this machine.
  EXPECT_EQ(Local.Accepted(), 0u);
  EXPECT_FALSE(R.Has(stConnect));
}

TEST(NetSockClient, EverythingSentBeforeThePeerClosedIsDelivered) {
  test::ManualPeer Peer;
  TZolvClient C;
  Recorder R;
  R.Attach(C);
  // A 4 MB receive buffer lets the peer push a large amount before it blocks.
  C.SockInits.ReceiveBufferSize = 4 * 1024 * 1024;
  C.ConnectSocket(Url(Peer.Port()));
  ASSERT_TRUE(Peer.Accept());
  ASSERT_TRUE(Pump([&] { return R.Has(stConnect); }));
  // The client does not read while the peer fills its receive buffer and closes.
  std::string Data;
  for (int I = 0; Data.size() < 3000000; ++I) Data += "line " + std::to_string(I) + "\r\n";
  // SendSome reports how many bytes went out; more than 1.5 MB must be in flight for the test to
  // mean anything.
  const std::size_t Sent = Peer.SendSome(Data);
  ASSERT_GT(Sent, 1500000u);
  Peer.Close();
  ASSERT_TRUE(Pump([&] { return R.Has(stDisconnect); }, 20000));
  EXPECT_TRUE(Pump([&] {
    std::size_t Got = 0;
    for (const std::string& L : R.Lines) Got += L.size();
    return Got >= Sent;
  }));
  std::string Got;
  for (const std::string& L : R.Lines) Got += L;
  // The joined lines must equal exactly the bytes sent before the close, and no error may be
  // reported for a close with unread data.
  EXPECT_TRUE(Got == Data.substr(0, Sent)) << Got.size() << " of " << Sent;
  EXPECT_TRUE(R.Errors.empty());
}

TEST(NetSockClient, DisconnectHandlerMayConnectAgain) {
  std::vector<std::string> Raised;
  // The application exception handler is process-wide; the old one comes back at the end, and
  // Raised collects anything thrown from inside event handlers.
  auto Old = ZolvSetApplicationExceptionHandler([&](const std::exception& E) { Raised.push_back(E.what()); });
  ScriptedPeer First, Second;
  TZolvClient C;
  int Connects = 0;
  std::string Next = Url(Second.Port());
  C.OnStatus = [&](TZolvSockControl*, std::uint32_t, TZolvStatusType E, const TZolvConnRec&,
                   const TZolvSockStatRec&) {
    if (E == stConnect) ++Connects;
    // std::exchange empties Next, so each address set is used for one reconnect only.
    if (E == stDisconnect && !Next.empty()) C.ConnectSocket(std::exchange(Next, ""));
  };
  C.ConnectSocket(Url(First.Port()));
  ASSERT_TRUE(Pump([&] { return Connects == 1; }));
  First.CloseClient();  // the peer closes: the handler connects to the second peer
  // The handler connects from inside the disconnect report of the peer's close.
  EXPECT_TRUE(Pump([&] { return Connects == 2 && Second.Accepted() == 1; }));
  Next = Url(First.Port());
  EXPECT_NO_THROW(C.CloseSocket());  // this side closes: the handler connects back
  // First has now accepted twice, the second time from a reconnect made inside the report of this
  // side's own close.
  EXPECT_TRUE(Pump([&] { return Connects == 3 && First.Accepted() == 2; }));
  EXPECT_TRUE(C.GetConnected());
  // The message is only built when the check fails, which is when Raised is not empty.
  EXPECT_TRUE(Raised.empty()) << Raised.front();
  ZolvSetApplicationExceptionHandler(Old);
}

TEST(NetSockClient, ASecondConnectWhileOneIsUnderWayIsRefused) {
  ScriptedPeer First, Second;
  TZolvClient C;
  Recorder R;
  R.Attach(C);
  C.ConnectSocket(Url(First.Port()));
  try {
    // The first connect is still under way, since nothing was pumped, so this raises WSAEALREADY
    // at once.
    C.ConnectSocket(Url(Second.Port()));
    ADD_FAILURE() << "the second connect was taken";
  } catch (const EZolvWinSockError& E) {
    EXPECT_EQ(E.ErrorCode, ws::WSAEALREADY);
  }
  EXPECT_TRUE(Pump([&] { return R.Has(stConnect) && First.Accepted() == 1; }));
  EXPECT_EQ(Second.Accepted(), 0u);
}

TEST(NetSockClient, EveryQueuedItemIsReportedTheSocketsOwnToo) {
  test::ManualPeer Peer(4096);
  TZolvClient C;
  Recorder R;
  R.Attach(C);
  // A 4096-byte send buffer keeps the kernel from taking the 2,000,000-byte block, so PutString
  // queues it and returns a handle.
  C.SockInits.SendBufferSize = 4096;
  // soEchoReceived makes the client send received lines back; the echo queues behind the stalled
  // block with its own handle.
  C.SockInits.SocketOptions = ZolvOpt(soEchoReceived);
  C.ConnectSocket(Url(Peer.Port()));
  ASSERT_TRUE(Peer.Accept());
  ASSERT_TRUE(Pump([&] { return R.Has(stConnect); }));
  // The peer does not read: the big block stalls and everything after it is queued.
  const std::string Big(2000000, 'b');
  const std::uint32_t First = C.PutString(Big);
  EXPECT_NE(First, 0u);
  Peer.SendSome("echo me\r\n");
  ASSERT_TRUE(Pump([&] { return !R.Lines.empty(); }));
  const std::uint32_t Last = C.PutString("after\r\n");
  std::string Got;
  EXPECT_TRUE(Pump(
      [&] {
        // The peer reads only inside the predicate, so the queue drains while the pump waits for
        // the last handle to be reported.
        Got += Peer.ReadAvailable();
        return !R.Sent.empty() && R.Sent.back() == Last;
      },
      20000));
  std::vector<std::uint32_t> Every;
  for (std::uint32_t H = First; H <= Last; ++H) Every.push_back(H);
  EXPECT_GT(Last, First + 1);  // the echo had a handle of its own between them
  // Handles are consecutive, so every queued item, the echo included, is reported once and in
  // order.
  EXPECT_EQ(R.Sent, Every);
  Got += Peer.ReadAvailable();
  // The peer got the block, the echo and the last line whole and in queue order.
  EXPECT_TRUE(Got == Big + "echo me\r\nafter\r\n");
}

}  // namespace
}  // namespace zolv
