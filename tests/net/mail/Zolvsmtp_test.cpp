// The SMTP client: its texts and address rules, the exact dialogue, and every fault a broken
// or hostile server can put in it, against a scripted server on 127.0.0.1.
#include <gtest/gtest.h>

#include <map>

#include "net/foundation/SockTestPeer.h"
#include "tests/net/foundation/FoundationTestSupport.h"
#include "tests/net/mail/SmtpTestPeer.h"
#include "tests/net/mail/SmtpTestSupport.h"

namespace zolv::test {
namespace {

using Answer = SmtpScriptPeer::Answer;

// A well-behaved server, with the answers to some commands (by first word, "." for the end
// of DATA, "LOGIN" for the two AUTH LOGIN lines) replaced.
SmtpScriptPeer::Script Server(const std::map<std::string, Answer>& Overrides = {}) {
  // The count sits behind a shared_ptr because the lambda below is not mutable, so it cannot
  // change a captured int. Every copy of the returned callable also shares this one count.
  auto Logins = std::make_shared<int>(0);
  return [Overrides, Logins](const std::string& Line) -> Answer {
    std::string Verb = Line.substr(0, Line.find(' '));
    // The table is static, so it is built once and shared by every callable that Server returns;
    // only Overrides and the login count differ between them.
    static const std::map<std::string, std::string> Normal = {
        {"EHLO", "250-test.local\r\n250 AUTH LOGIN\r\n"},
        {"HELO", "250 hello\r\n"},
        {"AUTH", "334 VXNlcm5hbWU6\r\n"},
        {"MAIL", "250 ok\r\n"},
        {"RCPT", "250 ok\r\n"},
        {"DATA", "354 go on\r\n"},
        {".", "250 queued\r\n"},
        {"QUIT", "221 bye\r\n"},
        {"RSET", "250 ok\r\n"},
        {"NOOP", "250 ok\r\n"}};
    // A line that matches no known verb is taken for one of the two AUTH LOGIN credential lines.
    // Unless "LOGIN" is overridden, the first such line gets the password prompt and every later
    // one gets 235.
    if (!Normal.count(Verb)) {
      Verb = "LOGIN";
      if (!Overrides.count(Verb)) return {++*Logins == 1 ? "334 UGFzc3dvcmQ6\r\n" : "235 welcome\r\n"};
    }
    // The lookup comes after the remap, so one "LOGIN" override answers both credential lines, and
    // an override for any verb replaces its normal answer whole.
    if (auto It = Overrides.find(Verb); It != Overrides.end()) return It->second;
    // Only the text is given, so the other Answer fields keep their defaults.
    return {Normal.at(Verb)};
  };
}

// Counts matches that do not overlap, because the search resumes past each match: "aaaa" holds
// "aa" twice, not three times.
std::size_t Count(const std::string& S, const std::string& Sub) {
  std::size_t N = 0;
  for (std::size_t P = 0; (P = S.find(Sub, P)) != std::string::npos; P += Sub.size()) ++N;
  return N;
}

// The first argument of SmtpLogString picks which kind of line is built: 2 gives a state-change
// line and 1 gives a task-completion line.
TEST(NetSmtp, TextsOfStatesTasksAndResultCodes) {
  EXPECT_EQ(TZolvSmtpClient::StateToStr(ssConnect), "Connecting");
  EXPECT_EQ(TZolvSmtpClient::StateToStr(ssAuthLogin), "Requesting authentication");
  EXPECT_EQ(TZolvSmtpClient::StateToStr(ssSendMessage), "Sending Message");
  EXPECT_EQ(TZolvSmtpClient::StateToStr(ssAuthPass), "Authenticating password");
  EXPECT_EQ(TZolvSmtpClient::TaskToStr(stError), "An error has occured during this task.");
  EXPECT_EQ(TZolvSmtpClient::SmtpLogString(2, ssRcptCC),
            "[SMTP] State change: Sending CC info (ssRcptCc)\r\n");
  EXPECT_EQ(TZolvSmtpClient::SmtpLogString(1, stError),
            "[SMTP] Generating OnTaskComplete event An error has occured during this task.\r\n");
  // These expectations read the first digit as the class (2 Success, 4 Transient, 5 Persistent)
  // and the last two digits as the detail. Details such as 580 and 599 are unknown subcodes, and a
  // 3xx code gets no class text at all.
  const std::pair<int, const char*> Codes[] = {
      {550, "Persistent, Other or undefined protocol status"},
      {211, "Success, Bad destination mailbox address"},
      {300, "Unknown response code"},
      {422, "Transient, Mailbox full"},
      {599, "Persistent, Unknown subcode"},
      {580, "Persistent, Unknown subcode"},
      {577, "Persistent, Message integrity failure"},
  };
  for (const auto& [Code, Text] : Codes) EXPECT_EQ(TZolvSmtpClient::ResultMsg(Code), Text) << Code;
  // Any value that is not three digits throws: 1000 is above the range, 98 is below it and -5 is
  // negative.
  for (int Bad : {1000, 98, -5})
    EXPECT_EQ(MessageOf<EZolvBaseException>([&] { TZolvSmtpClient::ResultMsg(Bad); }),
              "Invalid response code");
}

TEST(NetSmtp, AddressRules) {
  // A found address always comes back in angle brackets, whether it came from a display name, a
  // trailing comment or a bare address. An unclosed bracket or empty input yields an empty string.
  const std::pair<const char*, const char*> Extract[] = {
      {"Anna Nowak <anna@x.pl>", "<anna@x.pl>"},
      {"anna@x.pl (Anna)", "<anna@x.pl>"},
      {"anna@x.pl", "<anna@x.pl>"},
      {"<anna@x.pl", ""},
      {"", ""},
      {"  anna@x.pl", "<anna@x.pl>"},
      {"x <a@b.c\r\nRSET>", "<a@b.c>"},  // no second command through an address
  };
  for (const auto& [In, Out] : Extract) EXPECT_EQ(TZolvSmtpClient::ExtractAddress(In), Out) << In;
  // These cases need a non-empty local part, exactly one @, and a dot in the domain that is not
  // its first character. A trailing dot, as in "a@b.", is accepted.
  const std::pair<const char*, bool> Valid[] = {
      {"a@b.c", true}, {"@b.c", false}, {"a@@b.c", false}, {"a@.c", false},
      {"a@bc", false}, {"a@b.", true},  {"abc", false},
  };
  for (const auto& [In, Ok] : Valid) EXPECT_EQ(TZolvSmtpClient::IsValidAddress(In), Ok) << In;
}

// Both refusals are exceptions thrown before the client changes. The first leaves no task and no
// socket; the second leaves the running task as it was.
TEST(NetSmtp, RefusedBeforeAnythingChanges) {
  SmtpSession S;
  EXPECT_EQ(MessageOf<EZolvBaseException>([&] { S.Client.SendMail("127.0.0.1:1", true); }),
            "No recipients specified");
  EXPECT_EQ(S.Client.GetTask(), stNoTask);
  EXPECT_FALSE(S.Client.GetActiveSockets());
  // A script that answers nothing keeps the first task waiting, so that task is still running when
  // the second SendMail comes.
  SmtpScriptPeer Peer("220 hi\r\n", [](const std::string&) { return Answer{}; });  // silent
  S.Fill();
  S.Client.SendMail("127.0.0.1:" + std::to_string(Peer.Port()), true);
  EXPECT_EQ(MessageOf<EZolvBaseException>([&] { S.Client.SendMail("127.0.0.1:1", true); }),
            "Can not comply, wrong state");
  EXPECT_EQ(S.Client.GetTask(), stSendMail);
}

TEST(NetSmtp, WholeDialogueWithAuthMultiLineEhloAndDotStuffing) {
  // This EHLO reply lists no AUTH, yet with EnableAuth set the expected dialogue still holds AUTH
  // LOGIN. Its three lines also exercise the parsing of multi-line replies.
  SmtpScriptPeer Peer("220 ready\r\n", Server({{"EHLO", {"250-PIPELINING\r\n250-SIZE\r\n250 HELP\r\n"}}}));
  SmtpSession S;
  std::vector<std::string> Order;
  // Order interleaves state changes and completions, so the test can check which of the two comes
  // last.
  S.Client.OnStateChange = [&](TZolvCustomSmtpClient*, TZolvSmtpStates St) {
    S.States.push_back(St);
    Order.push_back("state " + std::to_string(St));
  };
  S.Client.OnTaskComplete = [&](TZolvCustomSmtpClient*, TZolvSmtpTasks T) {
    S.Tasks.push_back(T);
    Order.push_back("task " + std::to_string(T));
  };
  S.Client.EnableAuth = true;
  S.Client.UserID = "raport";
  S.Client.Password = "sekret";
  TZolvStrings Body = {"first"};
  // Each of these 400 lines starts with a dot, so each must go out with a second dot. At about 70
  // bytes a line, the body comes to about 28 KB.
  for (int I = 0; I < 400; ++I) Body.push_back(".line " + std::to_string(I) + std::string(60, 'x'));
  // This line has no break of its own. The expected ending "\r\n.\r\nQUIT\r\n" shows that the
  // client ends the last line before the terminating dot.
  Body.push_back("last without break");
  S.Fill(Body);
  EXPECT_EQ(S.Send(Peer.Port()), stSendMail);
  // Waiting for QUIT means the whole message and its terminator have already reached the server.
  EXPECT_TRUE(PumpUntil([&] { return Count(Peer.Received(), "QUIT\r\n") == 1; }));
  const std::string R = Peer.Received();
  // The comparison covers everything up to and including "DATA\r\n", which is 6 characters from
  // its start. That span holds EHLO, AUTH LOGIN, both base64 credentials, the sender, then one
  // RCPT for each recipient in the order shown.
  EXPECT_EQ(
      R.substr(0, R.find("DATA\r\n") + 6),
      "EHLO test.local\r\nAUTH LOGIN\r\n" + ZolvBase64EncodeString("raport") + "\r\n" +
          ZolvBase64EncodeString("sekret") +
          "\r\nMAIL FROM:<sender@test.local>\r\nRCPT TO:<anna@test.local>\r\n"
          "RCPT TO:<bob@test.local>\r\nRCPT TO:<cc@test.local>\r\nRCPT TO:<hidden@test.local>\r\nDATA\r\n");
  // There are 400 stuffed lines, each sent as "..line" after a line break, and exactly one
  // terminator in the whole stream.
  EXPECT_EQ(Count(R, "\r\n..line "), 400u);
  EXPECT_EQ(Count(R, "\r\n.\r\n"), 1u);
  // The last 11 characters are the terminator's 5 and QUIT's 6, so nothing follows QUIT.
  EXPECT_EQ(R.substr(R.size() - 11), "\r\n.\r\nQUIT\r\n");
  // The hidden recipient receives a RCPT, but no header line names it.
  EXPECT_EQ(R.find("Bcc:"), std::string::npos);
  // MultiLines gets one entry per multi-line reply, holding only the continuation lines; the final
  // "250 HELP" line is not in it.
  ASSERT_EQ(S.MultiLines.size(), 1u);
  EXPECT_EQ(S.MultiLines[0], (TZolvStrings{"250-PIPELINING", "250-SIZE"}));
  EXPECT_EQ(S.States,
            (std::vector<TZolvSmtpStates>{ssConnect, ssEhlo, ssAuthLogin, ssAuthUser, ssAuthPass, ssMailFrom,
                                          ssRcptTo, ssData, ssSendMessage, ssQuit, ssNoOp}));
  ASSERT_GE(Order.size(), 2u);
  // Here 0 is ssNoOp, the last state listed in S.States.
  EXPECT_EQ(Order[Order.size() - 2], "state 0");  // the state change goes before the completion
  EXPECT_EQ(Order.back(), "task 2");
  EXPECT_TRUE(S.Errors.empty());
}

TEST(NetSmtp, FaultsEndTheTaskAndLeaveNothingHanging) {
  const std::string Endless(64 * 1024, 'z');
  // Each case names a refused or broken step and what must follow it. A refusal by reply code ends
  // the task as stError, with no error event and with QUIT sent. Broken replies, overlong lines
  // and lost connections raise the listed error code and leave the client with no socket.
  struct Case {
    const char* Name;
    std::string Greeting;
    std::map<std::string, Answer> Overrides;
    TZolvSmtpTasks Task;
    int Error;            // error event code, 0: none, -1: any
    const char* Sent;     // sent by the client
    const char* NotSent;  // never sent
    bool Closed;          // the client closed the connection
    // A non-zero value makes the peer drop the connection during DATA, and it also lengthens the
    // body to 20000 lines.
    std::size_t DropAfter = 0;
  } Cases[] = {
      {"greeting 554", "554 go away\r\n", {}, stError, 0, "QUIT\r\n", "EHLO", false},
      {"EHLO 502 falls back to HELO",
       "220 hi\r\n",
       {{"EHLO", {"502 unknown\r\n"}}},
       stSendMail,
       0,
       "HELO test.local\r\nMAIL FROM:",
       "AUTH",
       false},
      {"bare code is a reply",
       "220 hi\r\n",
       {{"EHLO", {"250\r\n"}}},
       stSendMail,
       0,
       "MAIL FROM:",
       "HELO",
       false},
      {"MAIL 451", "220 hi\r\n", {{"MAIL", {"451 later\r\n"}}}, stError, 0, "QUIT\r\n", "RCPT", false},
      {"RCPT 550", "220 hi\r\n", {{"RCPT", {"550 no such user\r\n"}}}, stError, 0, "QUIT\r\n", "DATA", false},
      {"DATA 554", "220 hi\r\n", {{"DATA", {"554 no\r\n"}}}, stError, 0, "QUIT\r\n", "Subject:", false},
      {"end of data 552",
       "220 hi\r\n",
       {{".", {"552 too big\r\n"}}},
       stError,
       0,
       "\r\n.\r\nQUIT\r\n",
       "RSET",
       false},
      {"QUIT refused once",
       "220 hi\r\n",
       {{"QUIT", {"500 no\r\n"}}},
       stError,
       0,
       "QUIT\r\n",
       "QUIT\r\nQUIT",
       true},
      {"malformed reply",
       "220 hi\r\n",
       {{"EHLO", {"hello there\r\n"}}},
       stError,
       ZolvSmtpMalformedError,
       "EHLO",
       "MAIL",
       true},
      {"positive reply of the wrong kind",
       "220 hi\r\n",
       {{"DATA", {"250 sure\r\n"}}},
       stError,
       ZolvSmtpUnexpectedError,
       "DATA\r\n",
       "Subject:",
       true},
      {"reply line over the limit",
       "220 hi\r\n",
       {{"EHLO", {"250 " + std::string(5000, 'x') + "\r\n"}}},
       stError,
       ZolvSmtpLineTooLongError,
       "EHLO",
       "MAIL",
       true},
      {"endless multi-line reply",
       "220 hi\r\n",
       {{"EHLO", {"250-more\r\n", false, true}}},
       stError,
       ZolvSmtpTooManyLinesError,
       "EHLO",
       "MAIL",
       true},
      {"endless line",
       "220 hi\r\n",
       {{"EHLO", {Endless, false, true}}},
       stError,
       ZolvLineTooLongError,
       "EHLO",
       "MAIL",
       true},
      {"server gone after MAIL",
       "220 hi\r\n",
       {{"MAIL", {"", true}}},
       stError,
       ZolvSmtpConnectionLostError,
       "MAIL FROM:",
       "RCPT",
       true},
      {"connection dropped mid-DATA", "220 hi\r\n", {}, stError, -1, "DATA\r\n", "\r\n.\r\n", true, 20000},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    SmtpScriptPeer Peer(C.Greeting, Server(C.Overrides));
    Peer.DropDuringData(C.DropAfter);
    SmtpSession S;
    TZolvStrings Body;
    // The body has 20000 short lines when a drop is planned, so the terminator is never reached;
    // otherwise it has one line.
    for (int I = 0; I < (C.DropAfter ? 20000 : 1); ++I) Body.push_back("line " + std::to_string(I));
    S.Fill(Body);
    EXPECT_EQ(S.Send(Peer.Port()), C.Task);
    // There must be exactly one completion, whether the task ended by a reply code, an error event
    // or a lost connection.
    EXPECT_EQ(S.Tasks.size(), 1u);
    if (C.Error == 0) {
      // gtest evaluates the text after << only when the expectation fails, so front() is read only
      // when Errors is not empty.
      EXPECT_TRUE(S.Errors.empty()) << S.Errors.front().second;
    }
    if (C.Error == -1) {
      EXPECT_FALSE(S.Errors.empty());
    }
    if (C.Error > 0) {
      // ASSERT stops this case on an empty list, so front() below is never read from an empty
      // vector.
      ASSERT_FALSE(S.Errors.empty());
      EXPECT_EQ(S.Errors.front().first, C.Error) << S.Errors.front().second;
    }
    if (C.Closed) {
      // The client must be left with no socket before the pump's time limit runs out.
      EXPECT_TRUE(PumpUntil([&] { return !S.Client.GetActiveSockets(); }));
    }
    // The predicate is never true, so the pump simply runs out its time limit before the idle
    // state is checked.
    PumpUntil([] { return false; }, 50);  // anything the server still sends changes nothing
    EXPECT_EQ(S.Client.GetState(), ssNoOp);
    EXPECT_EQ(S.Client.GetTask(), stNoTask);
    const std::string R = Peer.Received();
    // Only the first 300 characters are printed on failure, which keeps the 20000-line case
    // readable.
    EXPECT_NE(R.find(C.Sent), std::string::npos) << R.substr(0, 300);
    EXPECT_EQ(R.find(C.NotSent), std::string::npos) << R.substr(0, 300);
  }
}

TEST(NetSmtp, ConnectFailureAndSilentServer) {
  SmtpSession S;
  S.Fill();
  // A refused connect is reported once, through the connect error list, with 10061 (the Windows
  // sockets code for a refused connection), and not through Errors.
  EXPECT_EQ(S.Send(RefusedPort()), stError);
  ASSERT_EQ(S.ConnectErrors.size(), 1u);
  EXPECT_EQ(S.ConnectErrors[0].first, 10061);
  EXPECT_TRUE(S.Errors.empty());
  EXPECT_EQ(S.Client.GetState(), ssNoOp);

  // A server that stops answering: the idle time-out ends the task.
  SmtpScriptPeer Peer("220 hi\r\n", Server({{"RCPT", {""}}}));
  // The same client is reused after the failed connect, so a finished task leaves it ready for
  // another. RCPT gets no answer at all, and the idle time-out of 300 ends the task with
  // ZolvSmtpNoReplyError as the latest error.
  S.Client.SetIdleTimeout(300);
  S.Fill();
  EXPECT_EQ(S.Send(Peer.Port()), stError);
  ASSERT_FALSE(S.Errors.empty());
  EXPECT_EQ(S.Errors.back().first, ZolvSmtpNoReplyError);
  // The time-out also closes the socket.
  EXPECT_TRUE(PumpUntil([&] { return !S.Client.GetActiveSockets(); }));
}

// One task, one completion, one error report: a reply after the task ended is no second
// completion, nor is what the server does to the QUIT that follows a failed task, and a
// fault while connecting is reported once.
TEST(NetSmtp, OneCompletionAndOneReportPerTask) {
  const std::string Endless(2 * 1024 * 1024, 'z');  // past the socket's line buffer
  // A refused greeting, a refused command, or a 421 after the message has been accepted each end
  // with one completion and no report; the 421 case still counts as stSendMail. An endless,
  // overlong or malformed greeting, or an endless EHLO reply, gives exactly one report, from
  // either list.
  struct Case {
    const char* Name;
    std::string Greeting;
    std::map<std::string, Answer> Overrides;
    TZolvSmtpTasks Task;
    std::size_t Reports;  // error events of either kind
    // This is passed to Send as its second argument; the cases with a refused or hung-up QUIT set
    // it.
    bool QuitWhenDone = false;
  } Cases[] = {
      {"greeting 421, QUIT refused", "421 busy\r\n", {{"QUIT", {"421 closing\r\n", true}}}, stError, 0, true},
      {"greeting 421, hang-up at QUIT", "421 busy\r\n", {{"QUIT", {"", true}}}, stError, 0, true},
      {"HELO 550, QUIT refused",
       "220 hi\r\n",
       {{"EHLO", {"502 no\r\n"}}, {"HELO", {"550 no\r\n"}}, {"QUIT", {"550 no\r\n"}}},
       stError,
       0,
       true},
      {"MAIL 550, QUIT refused, hang-up",
       "220 hi\r\n",
       {{"MAIL", {"550 no\r\n"}}, {"QUIT", {"550 no\r\n", true}}},
       stError,
       0,
       true},
      {"MAIL 550 and hang-up", "220 hi\r\n", {{"MAIL", {"550 no\r\n", true}}}, stError, 0, true},
      {"end of data 554, QUIT refused",
       "220 hi\r\n",
       {{".", {"554 no\r\n"}}, {"QUIT", {"500 no\r\n"}}},
       stError,
       0,
       true},
      {"421 after the message, connection kept",
       "220 hi\r\n",
       {{".", {"250 queued\r\n421 4.4.2 idle timeout\r\n"}}},
       stSendMail,
       0},
      {"421 after the message, then closed",
       "220 hi\r\n",
       {{".", {"250 queued\r\n421 4.4.2 idle timeout\r\n", true}}},
       stSendMail,
       0},
      {"endless greeting", Endless, {}, stError, 1},
      {"endless reply to EHLO", "220 hi\r\n", {{"EHLO", {std::string(65536, 'z'), false, true}}}, stError, 1},
      {"greeting over the limit", "220 " + std::string(5000, 'x') + "\r\n", {}, stError, 1},
      {"malformed greeting", "hello there\r\n", {}, stError, 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    SmtpScriptPeer Peer(C.Greeting, Server(C.Overrides));
    SmtpSession S;
    S.Fill();
    EXPECT_EQ(S.Send(Peer.Port(), C.QuitWhenDone), C.Task);
    // The QUIT that may follow settles first (a busy machine may take its time), then
    // whatever else comes changes nothing.
    PumpUntil([&] { return S.Client.GetState() == ssNoOp; });
    PumpUntil([] { return false; }, 300);
    // There must be exactly one completion, and it must carry the expected task.
    EXPECT_EQ(S.Tasks, std::vector<TZolvSmtpTasks>{C.Task});
    // Reports are summed over both lists, so a fault while connecting may land in either list but
    // must not land in both.
    EXPECT_EQ(S.Errors.size() + S.ConnectErrors.size(), C.Reports);
    EXPECT_EQ(S.Client.GetState(), ssNoOp);
  }
}

// Through a SOCKS 5 proxy that refuses or says nothing, then hangs up (the client's
// request meeting a closed peer, so the close comes with a reset): one completion, one
// report, one disconnect.
TEST(NetSmtp, AProxyFailureIsOneCompletionAndOneReport) {
  // The first proxy sends nothing before closing. The second sends a SOCKS 5 method reply whose
  // second byte, 0xFF, means no acceptable method.
  const std::pair<const char*, std::string> Cases[] = {{"gone without a word", ""},
                                                       {"no acceptable method", std::string("\x05\xff", 2)}};
  for (const auto& [Name, Reply] : Cases) {
    SCOPED_TRACE(Name);
    ManualPeer Proxy;
    SmtpSession S;
    int Disconnects = 0;
    // A bool adds as 0 or 1, so this counts stDisconnect events only.
    S.Client.OnStatus = [&](TZolvSockControl*, std::uint32_t, TZolvStatusType E, const TZolvConnRec&,
                            const TZolvSockStatRec&) { Disconnects += E == stDisconnect; };
    S.Client.SocksServer.SetAddress("127.0.0.1");
    S.Client.SocksServer.SetPort(Proxy.Port());
    S.Client.SocksServer.SetSocksVersion(svSocks5);
    S.Fill();
    S.Client.SendMail("127.0.0.1:25", true);
    ASSERT_TRUE(Proxy.Accept());
    // With the empty reply nothing is sent, and the close comes straight after the accept.
    Proxy.SendSome(Reply);
    Proxy.Close();
    // The test waits for the completion, then lets time pass so that a second completion or report
    // would show up.
    ASSERT_TRUE(PumpUntil([&] { return !S.Tasks.empty(); }));
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(S.Tasks, std::vector<TZolvSmtpTasks>{stError});
    // These texts are collected only to show, on failure, which reports came in.
    std::string Reports;
    for (const auto& [Code, Text] : S.Errors) Reports += Text + "\n";
    for (const auto& [Code, Text] : S.ConnectErrors) Reports += "connect: " + Text + "\n";
    EXPECT_EQ(S.Errors.size() + S.ConnectErrors.size(), 1u) << Reports;
    EXPECT_EQ(Disconnects, 1);
  }
}

// A caller's Quit while the server has not yet taken the message ends the task as an
// error, whether the server answers the QUIT or just goes.
TEST(NetSmtp, QuitBeforeTheMessageIsNoDelivery) {
  // Answers chooses whether the server replies 221 before hanging up or hangs up silently. Either
  // way RCPT gets no reply, so the message is never sent.
  for (const bool Answers : {true, false}) {
    SCOPED_TRACE(Answers ? "221 to QUIT" : "gone after QUIT");
    SmtpScriptPeer Peer("220 hi\r\n",
                        Server({{"RCPT", {""}}, {"QUIT", {Answers ? "221 bye\r\n" : "", true}}}));
    SmtpSession S;
    S.Fill();
    S.Client.SendMail("127.0.0.1:" + std::to_string(Peer.Port()), false);
    // Quit is called only once RCPT has reached the server, while its reply is still outstanding.
    ASSERT_TRUE(PumpUntil([&] { return Peer.Received().find("RCPT TO:") != std::string::npos; }));
    S.Client.Quit();
    ASSERT_TRUE(PumpUntil([&] { return !S.Tasks.empty(); }));
    PumpUntil([] { return false; }, 200);
    // Even a 221 to the QUIT leaves the task as an error, since no message was accepted.
    EXPECT_EQ(S.Tasks, std::vector<TZolvSmtpTasks>{stError});
  }
}

}  // namespace
}  // namespace zolv::test
