// The SMTP client against a real server (Debian's aiosmtpd) on 127.0.0.1: each message it
// receives is saved with its envelope, and AUTH LOGIN is checked against a test account.
#include <gtest/gtest.h>

#include <filesystem>

#include "net/foundation/SockTestPeer.h"
#include "tests/net/foundation/FoundationTestSupport.h"
#include "tests/net/mail/PythonEmail.h"
#include "tests/net/mail/SerwerSmtp.h"
#include "tests/net/mail/SmtpTestSupport.h"

namespace zolv::test {
namespace {

// The test account; the password holds code-page 1250 letters.
const std::string kUser = "raport";
// This is both the server's account password and the string the debug-log test searches for.
const std::string kPassword = "Tajne*Hasło:42";

// Members are initialized in declaration order, and the constructor relies on it: FFolder must
// exist before FScript writes server.py into it, and FProcess is started with FPort and FScript.
class RealServer {
 public:
  RealServer()
      : FPort(FreePort()),
        FScript((WriteWholeFile(FFolder.File("server.py"), kSkryptSerweraSmtp), FFolder.File("server.py"))),
        FProcess(
            {"/usr/bin/python3", FScript, std::to_string(FPort), FFolder.Path().string(), kUser, kPassword}) {
    // Throwing here makes the test fail at once instead of with later connection errors.
    if (!WaitListening(FPort, 10000)) throw std::runtime_error("the SMTP server did not start");
  }
  std::uint16_t Port() const { return FPort; }
  // The saved message number N (1-based), waited for (bounded).
  std::string Saved(int N) const {
    // The server numbers saved messages msg1, msg2 and so on in arrival order.
    const std::string Path = FFolder.File("msg" + std::to_string(N));
    // The file can appear after the client has seen the server's reply, so this polls for up to
    // 5000 before reading.
    PumpUntil([&] { return std::filesystem::exists(Path); }, 5000);
    return ReadWholeFile(Path);
  }
  std::string File(const std::string& Name) const { return FFolder.File(Name); }

 private:
  TempFolder FFolder;
  std::uint16_t FPort;
  std::string FScript;
  ChildProcess FProcess;
};

TEST(NetSmtpPeer, SendsEnvelopeAndTextTheServerStores) {
  RealServer Server;
  SmtpSession S;
  // ".hidden" and "..two" test dot-stuffing. The server stores the text unstuffed, so it must
  // match the lines as given.
  S.Fill({"Zażółć gęślą jaźń", ".hidden", "..two", "last line without break"});
  EXPECT_EQ(S.Send(Server.Port()), stSendMail);
  const std::string Saved = Server.Saved(1);
  // The saved file holds the envelope, then a blank line, then the text. The hidden recipient
  // appears as RCPT but must not appear in the headers.
  EXPECT_EQ(Saved.substr(0, Saved.find("\n\n")),
            "FROM sender@test.local\nRCPT anna@test.local\nRCPT bob@test.local\n"
            "RCPT cc@test.local\nRCPT hidden@test.local\nAUTH False");
  const std::string Text = Saved.substr(Saved.find("\n\n") + 2);
  EXPECT_NE(Text.find("\r\nSubject: Raport\r\n"), std::string::npos) << Text;
  EXPECT_NE(Text.find("X-Mailer: =?windows-1250?Q?Zolvnet_v"), std::string::npos) << Text;
  EXPECT_EQ(Text.find("hidden@test.local"), std::string::npos);  // no BCC header
  EXPECT_NE(Text.find("\r\n.hidden\r\n..two\r\n"), std::string::npos) << Text;
  EXPECT_EQ(S.Client.GetState(), ssNoOp);
  EXPECT_TRUE(PumpUntil([&] { return !S.Client.GetConnected(); }));
  EXPECT_TRUE(S.Errors.empty());
}

TEST(NetSmtpPeer, AuthLoginWithRightAndWrongPassword) {
  struct Case {
    std::string Password;
    bool Authenticated;
  } Cases[] = {{kPassword, true}, {"wrong", false}};
  for (const Case& C : Cases) {
    RealServer Server;
    SmtpSession S;
    S.Client.EnableAuth = true;
    S.Client.UserID = kUser;
    S.Client.Password = C.Password;
    S.Fill();
    EXPECT_EQ(S.Send(Server.Port(), false), stSendMail) << C.Password;
    EXPECT_EQ(S.Client.GetAuthenticated(), C.Authenticated);
    // A refused login turns EnableAuth off, and the message is still sent; the server records it
    // as AUTH False.
    EXPECT_EQ(S.Client.EnableAuth, C.Authenticated);  // a refused login goes on without AUTH
    EXPECT_NE(Server.Saved(1).find(C.Authenticated ? "AUTH True\n" : "AUTH False\n"), std::string::npos);
    // The connection stays: the next message starts straight with MAIL FROM.
    S.States.clear();
    S.Fill({"second"});
    EXPECT_EQ(S.Send(Server.Port(), true), stSendMail);
    // The first recorded state must be ssMailFrom: the second message reuses the session without a
    // new greeting.
    EXPECT_TRUE(PumpUntil([&] { return S.States.size() >= 2; }));
    EXPECT_EQ(S.States.front(), ssMailFrom);
    EXPECT_NE(Server.Saved(2).find("second"), std::string::npos);
  }
}

TEST(NetSmtpPeer, DebugLogShowsTheExchangeWithoutThePassword) {
  RealServer Server;
  SmtpSession S;
  S.Client.EnableAuth = true;
  S.Client.UserID = kUser;
  S.Client.Password = kPassword;
  // Both data levels are logged, so the raw exchange, including the AUTH lines, reaches the log.
  S.Client.SockInits.LogOptions = ZolvLogOpt(loHighData) | ZolvLogOpt(loLowData);
  S.Client.DebugLog.SetFileName(Server.File("debug.log"));
  S.Client.DebugLog.SetEnabled(true);
  S.Fill();
  EXPECT_EQ(S.Send(Server.Port()), stSendMail);
  EXPECT_NE(Server.Saved(1).find("AUTH True\n"), std::string::npos);
  S.Client.DebugLog.DumpLog();
  const std::string Log = ReadWholeFile(Server.File("debug.log"));
  EXPECT_NE(Log.find("AUTH LOGIN"), std::string::npos);
  EXPECT_NE(Log.find("[SMTP] AUTH LOGIN password sent (not logged)"), std::string::npos);
  EXPECT_NE(Log.find("[SMTP] State change: Sending Message (ssSendMessage)"), std::string::npos);
  EXPECT_NE(Log.find("MAIL FROM"), std::string::npos);  // logging is back on after the password
  // The base64 form and its first 8 characters are also searched for, so even part of an encoded
  // password in the log fails the test.
  const std::string Encoded = ZolvBase64EncodeString(kPassword);
  for (const std::string& Secret : {kPassword, Encoded, Encoded.substr(0, 8)})
    EXPECT_EQ(Log.find(Secret), std::string::npos) << Secret;
}

// Lines over 998 octets make a server refuse the whole DATA block: long header fields are
// folded (or go in encoded words), long text lines go quoted-printable (base64 when the text
// is data), and python's email reads every field and part back whole.
TEST(NetSmtpPeer, LongLinesAndFieldsAcceptedAndReadWhole) {
  RealServer Server;
  std::string Words, Polish;
  while (Words.size() < 1200) Words += "word" + std::to_string(Words.size()) + " ";
  while (Polish.size() < 1200) Polish += "Zażółć gęślą jaźń ";
  // LongLine needs quoted-printable; Data, control bytes and NULs, goes base64 even as text/plain;
  // Short stays 8bit.
  const std::string LongLine = std::string(5000, 'k') + "\r\nkoniec\r\n";
  const std::string Data = std::string(1500, '\x01') + "\r\n" + std::string(10, '\0');
  const std::string Short = "krótki tekst\r\n";
  for (const auto& [Name, Content] :
       {std::pair{"kreska.txt", LongLine}, {"dane.txt", Data}, {"krotki.txt", Short}})
    WriteWholeFile(Server.File(Name), Content);
  struct Case {
    const char* Name;
    std::string Subject;
    TZolvStrings Body;
    TZolvStrings Attachments;
    std::string Parts;  // the parts python reads
  } Cases[] = {
      {"1,200-octet subject of words", Words, {"short"}, {}, PartLine("text/plain", "7bit", "short\r\n")},
      {"1,200-octet subject in Polish", Polish, {"short"}, {}, PartLine("text/plain", "7bit", "short\r\n")},
      {"1,200-octet subject without a blank",
       std::string(1200, 's'),
       {"short"},
       {},
       PartLine("text/plain", "7bit", "short\r\n")},
      {"5,000-octet body line",
       "body",
       {std::string(5000, 'b'), "end"},
       {},
       PartLine("text/plain", "quoted-printable", std::string(5000, 'b') + "\r\nend\r\n")},
      {"text attachments",
       "files",
       {"see the files"},
       {Server.File("kreska.txt"), Server.File("dane.txt"), Server.File("krotki.txt")},
       PartLine("text/plain", "8bit", "see the files\r\n") +
           PartLine("text/plain", "quoted-printable", LongLine) + PartLine("text/plain", "base64", Data) +
           PartLine("text/plain", "8bit", Short)},
  };
  WriteWholeFile(Server.File("czytaj.py"), kPythonEmail);
  // One server serves every case, so the messages are saved as msg1, msg2 and so on in case order,
  // and this counter follows them.
  int Saved = 0;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    SmtpSession S;
    S.Fill(C.Body);
    S.Client.Message().Subject = C.Subject;
    S.Client.Attachments = C.Attachments;
    ASSERT_EQ(S.Send(Server.Port(), false), stSendMail);
    const std::string Stored = Server.Saved(++Saved);
    const std::string Text = Stored.substr(Stored.find("\n\n") + 2);
    // No line passes 998 octets; the subject's lines keep within 78.
    bool InSubject = false;
    // Continuation lines start with a blank, so InSubject stays true across a folded subject and
    // each of its lines is held to 78 octets; End - At is the length without CR LF.
    for (std::size_t At = 0, End; (End = Text.find("\r\n", At)) != std::string::npos; At = End + 2) {
      InSubject = Text.compare(At, 9, "Subject: ") == 0 || (InSubject && Text[At] == ' ');
      EXPECT_LE(End - At, InSubject ? 78u : 998u) << Text.substr(At, 100);
    }
    WriteWholeFile(Server.File("received.eml"), Text);
    std::string BodyText;
    for (const std::string& L : C.Body) BodyText += L + "\n";
    // The trailing "Subject" makes the script print that header. The body MD5 is taken over LF
    // line ends because python decodes 7bit text that way.
    EXPECT_EQ(RunPythonEmail({Server.File("czytaj.py"), "read", Server.File("received.eml"), "Subject"}),
              "defects 0\n" + HeaderLine("Subject", C.Subject) + "text None " + MD5SumOfString(BodyText) +
                  "\n" + C.Parts);
  }
}

}  // namespace
}  // namespace zolv::test
