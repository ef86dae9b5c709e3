// The server over real sockets on 127.0.0.1: many clients sending lines, the client limit,
// the host lists, clients dropping mid-line, loading, and a flood of connections.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <thread>

#include "net/foundation/SockMultiTestSupport.h"
#include "net/foundation/SockTestClients.h"
#include "net/foundation/SockTestPeer.h"
#include "support/FolderRoboczy.h"

namespace zolv {
namespace {

using test::MultiRecorder;
using test::Pump;
using test::RawClient;

// The recorders outlive the server: it reports the closes of its clients as it goes.
struct Listening {
  MultiRecorder Rec;
  std::vector<std::pair<TZolvRejectType, std::string>> Rejects;
  TZolvServer Server;
  std::uint16_t Port = test::FreePort();
  // Setup runs after the address and port are set but before SetActive, so limits, host lists and
  // handlers it changes are already in place when listening starts. An empty function skips it.
  explicit Listening(const std::function<void(TZolvServer&)>& Setup = {}) {
    Rec.Attach(Server);
    // The default handler records each refusal with its reason and text and leaves Msg as the
    // server passed it.
    Server.OnReject = [this](TZolvSockControl*, TZolvRejectType Why, std::string& Msg) {
      Rejects.emplace_back(Why, Msg);
    };
    Server.ListenAddress = "127.0.0.1";
    Server.SetListenPort(Port);
    if (Setup) Setup(Server);
    Server.SetActive(true);
  }
};

TEST(NetSockServer, ManyClientsSendLinesThatArriveWholeAndInOrder) {
  // Fifty clients of twenty lines each give 1000 lines. MaxClients is raised to 100 because the
  // default of 10, checked in the next test, would refuse most of them.
  constexpr int Clients = 50, Lines = 20;
  Listening L([](TZolvServer& S) {
    S.MaxClients = 100;
    S.SockInits.StripLineTerminator = true;
  });
  // The clients are let in one by one; the sending is what runs side by side.
  std::vector<std::unique_ptr<RawClient>> All;
  for (int C = 0; C < Clients; ++C) {
    All.push_back(std::make_unique<RawClient>(L.Port));
    // Waiting for each connect before opening the next keeps the expected count exact at every
    // step.
    ASSERT_TRUE(Pump([&] { return L.Rec.Connects.size() == std::size_t(C + 1); }));
  }
  std::vector<std::thread> Crowd;
  // Five threads own ten clients each. Thread T moves entries T*10 to T*10+9 out of All, so each
  // client is used by one thread only.
  for (int T = 0; T < 5; ++T)
    Crowd.emplace_back([&, T] {
      std::vector<std::unique_ptr<RawClient>> Mine;
      for (int C = T * 10; C < T * 10 + 10; ++C) Mine.push_back(std::move(All[std::size_t(C)]));
      // Lines form the outer loop, so one thread's clients interleave. Each client still sends its
      // own lines in order J = 0..19.
      for (int J = 0; J < Lines; ++J)
        for (int C = 0; C < 10; ++C) {
          const std::string Line =
              "client " + std::to_string(T * 10 + C) + " line " + std::to_string(J) + "\r\n";
          // Split across sends, so lines arrive in pieces.
          Mine[std::size_t(C)]->Send(Line.substr(0, 5));
          Mine[std::size_t(C)]->Send(Line.substr(5));
        }
      // Destroying the clients closes their sockets, and those closes are the disconnects the main
      // thread waits for.
      Mine.clear();
    });
  // The wait result is kept and asserted only after the join. An ASSERT failing before the join
  // would destroy joinable threads, and std::thread then calls std::terminate.
  const bool AllIn = Pump([&] { return L.Rec.Disconnects.size() == Clients; }, 20000);
  for (auto& T : Crowd) T.join();
  ASSERT_TRUE(AllIn);
  // Lines can still be counted after the last disconnect, so a second wait covers all 50 × 20.
  ASSERT_TRUE(Pump([&] { return L.Rec.LineCount() == Clients * Lines; }));
  EXPECT_EQ(L.Rec.Connects.size(), std::size_t(Clients));
  EXPECT_TRUE(L.Rejects.empty());
  ASSERT_EQ(L.Rec.Lines.size(), std::size_t(Clients));
  for (const auto& [Socket, Got] : L.Rec.Lines) {
    ASSERT_EQ(Got.size(), std::size_t(Lines));
    const std::string Who = Got[0].substr(0, Got[0].find(" line "));
    for (int J = 0; J < Lines; ++J) EXPECT_EQ(Got[std::size_t(J)], Who + " line " + std::to_string(J));
  }
  // No client remains, but the listening socket does, so GetActiveSockets stays true.
  EXPECT_EQ(L.Server.GetSocketCount(), 0);
  EXPECT_TRUE(L.Server.GetActiveSockets());  // still listening
}

TEST(NetSockServer, TheClientBeyondTheLimitGetsTheRejectTextAndIsClosed) {
  // One case has a handler that sets the reply text. In the other the handler is removed, and the
  // refused client reads nothing before the close.
  struct Case {
    const char* Text;  // set by the handler; null: no handler
    std::string Received;
  } Cases[] = {{"busy, try later\r\n", "busy, try later\r\n"}, {nullptr, ""}};
  for (const Case& K : Cases) {
    Listening L;
    EXPECT_EQ(L.Server.MaxClients, 10u);
    if (!K.Text)
      L.Server.OnReject = nullptr;
    else
      L.Server.OnReject = [&](TZolvSockControl*, TZolvRejectType Why, std::string& Msg) {
        L.Rejects.emplace_back(Why, Msg);
        Msg = K.Text;
      };
    std::vector<std::unique_ptr<RawClient>> Ten;
    // Ten clients fill the default limit exactly. The eleventh is the first over it.
    for (int I = 0; I < 10; ++I) {
      Ten.push_back(std::make_unique<RawClient>(L.Port));
      ASSERT_TRUE(Pump([&] { return L.Rec.Connects.size() == std::size_t(I + 1); }));
    }
    RawClient Eleventh(L.Port);
    std::string Got;
    std::atomic<bool> Read{false};
    // ReadUntilClose blocks for up to 5000 ms, so it runs on its own thread while this thread
    // stays in Pump. The 6000 ms bound outlasts the read, and Read ends the pump early.
    std::thread Reader([&] {
      Got = Eleventh.ReadUntilClose(5000);
      Read = true;
    });
    Pump([&] { return Read.load(); }, 6000);
    Reader.join();
    EXPECT_EQ(Got, K.Received);
    if (K.Text) {
      ASSERT_EQ(L.Rejects.size(), 1u);
      // rtCount is the reason the server gives for a client refused over the limit.
      EXPECT_EQ(L.Rejects[0].first, rtCount);
    }
    // The refused socket is not counted, so the ten accepted ones remain.
    EXPECT_TRUE(Pump([&] { return L.Server.GetSocketCount() == 10; }));
    EXPECT_EQ(L.Rec.Connects.size(), 10u);
    // One goes, and a new client is taken again.
    L.Server.CloseSocket(L.Rec.Connects[0]);
    RawClient Next(L.Port);
    EXPECT_TRUE(Pump([&] { return L.Rec.Connects.size() == 11; }));
  }
}

TEST(NetSockServer, HostListsDecideWhoIsTaken) {
  struct Case {
    std::vector<std::string> Allow, Deny;
    const char* Address;
    bool Taken;
  } Cases[] = {
      {{"ALL"}, {"10."}, "10.1.2.3", true},        // the defaults take everyone
      {{"all"}, {}, "1.2.3.4", true},              // "ALL" in any case
      {{}, {"192.168.1."}, "192.168.1.7", false},  // a prefix ending in a dot
      {{}, {"192.168.1."}, "192.168.10.7", true},  // ...covers whole parts only
      {{}, {"192.168.1."}, "192.168.2.7", true},
      {{"10.0.0.5"}, {"10.0.0.5"}, "10.0.0.5", true},  // listed in both: taken
      {{"10.0.0.5"}, {"10.0.0."}, "10.0.0.6", false},
      {{}, {"10.0.0.", "10.0.0.1"}, "10.0.0.5", false},  // an entry sorting between
      {{}, {"10.0.0.1"}, "10.0.0.10", true},             // an exact entry is no prefix
      {{}, {}, "10.0.0.1", true},
  };
  for (const Case& K : Cases) {
    TZolvSortedStrings Allow, Deny;
    for (const auto& S : K.Allow) Allow.Add(S);
    for (const auto& S : K.Deny) Deny.Add(S);
    // A client is taken if its address matches Allow, or else if it matches nothing in Deny. Allow
    // therefore wins, as in the case listed in both.
    const bool Taken =
        TZolvCustomServer::cdMatchList(K.Address, Allow) || !TZolvCustomServer::cdMatchList(K.Address, Deny);
    EXPECT_EQ(Taken, K.Taken) << K.Address;
  }
  TZolvSortedStrings S;
  // Adds that differ only in case are dropped and the first spelling stays. "a" falls to "A" and
  // "B" to "b", leaving three entries that read "Abc" in order.
  for (const char* T : {"b", "A", "a", "c", "B"}) S.Add(T);
  ASSERT_EQ(S.GetCount(), 3);
  EXPECT_EQ(S[0] + S[1] + S[2], "Abc");

  // Over real sockets: the loopback prefix refused, then allowed as well.
  for (bool AlsoAllowed : {false, true}) {
    Listening L([&](TZolvServer& Srv) {
      // Clearing Allow removes the default entry that takes everyone. Otherwise the deny of
      // "127.0.0." would never apply.
      Srv.HostsAllow().Clear();
      if (AlsoAllowed) Srv.HostsAllow().Add("127.0.0.1");
      Srv.HostsDeny().Add("127.0.0.");
    });
    RawClient C(L.Port);
    if (AlsoAllowed) {
      EXPECT_TRUE(Pump([&] { return L.Rec.Connects.size() == 1; }));
    } else {
      EXPECT_TRUE(Pump([&] { return L.Rejects.size() == 1; }));
      EXPECT_EQ(L.Rejects[0].first, rtDenied);
      // The refused client reads no text before the close, and no connect is ever reported for it.
      EXPECT_EQ(C.ReadUntilClose(3000), "");
      EXPECT_TRUE(L.Rec.Connects.empty());
    }
  }
}

TEST(NetSockServer, ClientsDroppingMidLine) {
  Listening L([](TZolvServer& S) { S.SockInits.StripLineTerminator = true; });
  struct Case {
    std::string Sent;
    bool Abort;
  } Cases[] = {{"whole\r\nhalf a li", false}, {"\r\n\r\nno end", false}, {"cut hard", true}};
  for (const Case& K : Cases) {
    RawClient C(L.Port);
    const std::size_t Before = L.Rec.Disconnects.size();
    ASSERT_TRUE(Pump([&] { return L.Rec.Connects.size() == Before + 1; }));
    C.Send(K.Sent);
    // The predicate is never true, so this only waits 30 ms for the server to take in the bytes
    // before the close.
    Pump([] { return false; }, 30);
    C.Close(K.Abort);
    EXPECT_TRUE(Pump([&] { return L.Rec.Disconnects.size() == Before + 1; })) << K.Sent;
  }
  const auto& By = L.Rec.Lines;
  // An unterminated tail is still delivered as a line when its client goes, e.g. "half a li". The
  // third case's lines are not checked.
  EXPECT_EQ(By.at(L.Rec.Connects[0]), (std::vector<std::string>{"whole", "half a li"}));
  EXPECT_EQ(By.at(L.Rec.Connects[1]), (std::vector<std::string>{"", "", "no end"}));
  EXPECT_EQ(L.Server.GetSocketCount(), 0);
}

TEST(NetSockServer, ActiveSetWhileLoadingStartsOnLoaded) {
  TZolvServer S;
  S.ListenAddress = "127.0.0.1";
  S.SetListenPort(test::FreePort());
  S.BeginLoading();
  // Activating during loading only records the request. No listening socket exists and connects
  // fail until Loaded.
  S.SetActive(true);
  EXPECT_TRUE(S.GetActive());
  EXPECT_EQ(S.GetListenHandle(), ws::INVALID_SOCKET);
  EXPECT_FALSE(RawClient(S.GetListenPort()).Connected());
  S.Loaded();
  EXPECT_NE(S.GetListenHandle(), ws::INVALID_SOCKET);
  EXPECT_TRUE(RawClient(S.GetListenPort()).Connected());
  // Deactivating closes the listening socket, so a new connect fails again.
  S.SetActive(false);
  EXPECT_FALSE(S.GetActiveSockets());
  EXPECT_FALSE(RawClient(S.GetListenPort()).Connected());
}

TEST(NetSockServer, AFloodOfConnectionsLeavesTheServerServing) {
  Listening L;
  std::atomic<bool> Over{false}, Release{false};
  std::thread Flood([&] {
    std::vector<std::unique_ptr<RawClient>> Kept;
    for (int I = 0; I < 42; ++I) {
      // Some are held open meanwhile: the server keeps at most MaxClients of them.
      if (I % 3 == 0) {
        Kept.push_back(std::make_unique<RawClient>(L.Port));
        continue;
      }
      RawClient C(L.Port);
      if (I % 4 == 1) C.Send("junk without end");
      C.Close(I % 2 == 0);
    }
    Over = true;
    // The kept clients stay open for up to 24000 × 5 ms, about two minutes, until Release. This
    // lets the main thread check the counts while they are held.
    for (int I = 0; I < 24000 && !Release; ++I) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  // Bounded generously: on a busy machine a dropped connect waits for its retry.
  const bool Ended = Pump([&] { return Over.load(); }, 60000);
  EXPECT_TRUE(Pump([&] { return L.Server.GetSocketCount() == 10; }));
  // Ten of the fourteen held clients are live. Every other accepted connect has been matched by a
  // disconnect.
  EXPECT_EQ(L.Rec.Connects.size() - L.Rec.Disconnects.size(), 10u);
  Release = true;  // the held clients go
  Flood.join();
  ASSERT_TRUE(Ended);
  EXPECT_TRUE(Pump([&] { return L.Server.GetSocketCount() == 0; }, 10000));
  RawClient Last(L.Port);
  Last.Send("still here\r\n");
  EXPECT_TRUE(Pump([&] {
    for (const auto& [S, Lines] : L.Rec.Lines)
      if (!Lines.empty() && Lines.back() == "still here\r\n") return true;
    return false;
  }));
  L.Server.CloseAll();
  EXPECT_EQ(L.Server.GetSocketCount(), 0);
  // CloseAll drops every client but leaves the server active and listening.
  EXPECT_TRUE(L.Server.GetActive());
}

TEST(NetSockServer, OutOfDescriptorsTheServerWaitsQuietlyAndServesAgain) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' type checks open descriptors of their own and fail without them.
  GTEST_SKIP() << "needs a process without sanitizers";
#endif
  Listening L([](TZolvServer& S) { S.MaxClients = 100; });
  // Connected in the kernel's backlog, waiting to be accepted.
  std::vector<std::unique_ptr<RawClient>> Waiting;
  // These five connect before the descriptor limit is lowered, so they wait in the backlog for
  // accept.
  for (int I = 0; I < 5; ++I) Waiting.push_back(std::make_unique<RawClient>(L.Port));
  rlimit Old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &Old), 0);
  rlimit Low = Old;
  // The soft limit is capped at 1024 so that the filler loop ends after a bounded number of opens.
  Low.rlim_cur = std::min<rlim_t>(Old.rlim_cur, 1024);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &Low), 0);
  std::vector<int> Filler;
  // /dev/null is opened until open fails, which leaves accept no descriptor to use.
  for (int Fd; (Fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) Filler.push_back(Fd);
  // For 2200 ms every accept fails. The expected one to three WSAEMFILE reports follow from at
  // most one report a second over that time.
  Pump([] { return false; }, 2200);
  // Once descriptors are freed and the old limit restored, the five waiting clients must be
  // accepted.
  for (int Fd : Filler) ::close(Fd);
  ::setrlimit(RLIMIT_NOFILE, &Old);
  const auto Reports = std::count_if(L.Rec.Errors.begin(), L.Rec.Errors.end(),
                                     [](const auto& E) { return E.second == ws::WSAEMFILE; });
  EXPECT_GE(Reports, 1);  // said, and at most once a second
  EXPECT_LE(Reports, 3);
  EXPECT_TRUE(Pump([&] { return L.Rec.Connects.size() == 5; }));
}

TEST(NetSockServer, AThousandSimultaneousConnectsAreAllAnsweredAtOnce) {
  Listening L([](TZolvServer& S) {
    S.OnStatus = [&S](TZolvSockControl*, std::uint32_t Socket, TZolvStatusType E, const TZolvConnRec&,
                      const TZolvSockStatRec&) {
      // Each accepted client is greeted, and each refused one gets "busy\r\n" from the reject
      // handler. Every one of the 1000 connects therefore has something to read.
      if (E == stConnect) S.PutString(Socket, "hello\r\n");
    };
  });
  L.Server.OnReject = [](TZolvSockControl*, TZolvRejectType, std::string& Msg) { Msg = "busy\r\n"; };
  const ::test::FolderTymczasowy Folder;
  const std::string Result = (Folder / "answered").string();
  // Every client connects at once and waits for the greeting or the refusal.
  const char* Script = R"(
import os, selectors, socket, sys, time
port, count, out, limit = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], float(sys.argv[4])
sel = selectors.DefaultSelector()
start = time.monotonic()
for _ in range(count):
    s = socket.socket()
    s.setblocking(False)
    try:
        s.connect(("127.0.0.1", port))
    except BlockingIOError:
        pass
    sel.register(s, selectors.EVENT_READ)
answered, worst = 0, 0.0
while answered < count and time.monotonic() - start < limit:
    for key, _ in sel.select(0.5):
        try:
            key.fileobj.recv(64)
        except OSError:
            pass
        sel.unregister(key.fileobj)
        answered += 1
        worst = max(worst, time.monotonic() - start)
with open(out + ".part", "w") as f:
    f.write("%d %.1f\n" % (answered, worst))
os.rename(out + ".part", out)
)";
  {
    // The arguments are the port, the count of 1000, the result path and a 30 s limit. The script
    // writes "answered worst" to a .part file and renames it, so the result file only ever appears
    // whole.
    test::ChildProcess Clients(
        {"/usr/bin/python3", "-c", Script, std::to_string(L.Port), "1000", Result, "30"});
    ASSERT_TRUE(Clients.Running());
    EXPECT_TRUE(Pump([&] { return ::access(Result.c_str(), F_OK) == 0; }, 60000));
  }
  // The file is read only after the child's scope has closed.
  std::ifstream In(Result);
  int Answered = 0;
  double Worst = 0;
  In >> Answered >> Worst;
  EXPECT_EQ(Answered, 1000) << "the slowest answer came after " << Worst << " s";
}

}  // namespace
}  // namespace zolv
