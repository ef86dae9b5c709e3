// Zolvsmtp: the SMTP client.
#include "net/mail/Zolvsmtp.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "net/foundation/Zolvguard.h"

namespace zolv {

// Built once, on the first call, from the texts file: each ZOLV_MESSAGE entry there becomes one
// {Id, "Name", Text} record.
TZolvStringModule& ZolvSmtpStrings() {
  static TZolvStringModule Module({
#define ZOLV_MESSAGE(Name, Id, Text) {Id, #Name, Text},
#include "net/mail/ZolvsmtpTexts.inc"
#undef ZOLV_MESSAGE
  });
  return Module;
}

namespace {

// Indexed by the numeric value of a TZolvSmtpStates (see StateToStr), so the order of these 18
// texts must follow the enum's order; kStateNames is indexed the same way and must stay in step.
constexpr std::array<const char*, 18> kStateTexts = {"No operation",
                                                     "Connecting",
                                                     "Logging on with EHLO",
                                                     "Logging on with HELO",
                                                     "Sending sender's info",
                                                     "Sending MailTo info",
                                                     "Sending CC info",
                                                     "Sending BCC info",
                                                     "Sending Data",
                                                     "Resetting server",
                                                     "Help",
                                                     "Sending Envelope",
                                                     "Sending Message",
                                                     "Sending special command",
                                                     "Quit",
                                                     "Requesting authentication",
                                                     "Authenticating username",
                                                     "Authenticating password"};
constexpr std::array<const char*, 18> kStateNames = {
    " (ssNoOp)",        " (ssConnect)", " (ssEhlo)", " (ssHelo)",      " (ssMailFrom)", " (ssRcptTo)",
    " (ssRcptCc)",      " (ssRcptBcc)", " (ssData)", " (ssRSet)",      " (ssHelp)",     " (ssSendEnvelope)",
    " (ssSendMessage)", " (ssSpecial)", " (ssQuit)", " (ssAuthLogin)", " (ssAuthUser)", " (ssAuthPass)"};
// Indexed by the numeric value of a TZolvSmtpTasks; the fourth name is empty, so a log line for
// that task carries no parenthesised suffix.
constexpr std::array<const char*, 4> kTaskTexts = {"None", "Logging on", "Sending mail",
                                                   "An error has occured during this task."};
constexpr std::array<const char*, 4> kTaskNames = {" (stNoTask)", " (stLogon)", " (stSendMail)", ""};

// Debug-log tags of the client's own entries.
enum : std::uint32_t {
  // Tags passed to AddDebugEntry and matched again in SmtpLogString; a tag with ZolvLogDataBit set
  // would be sent to the base class formatter instead (GetLogString), so these must stay clear of
  // that bit.
  kLogTaskComplete = 1,
  kLogState = 2,
  kLogMultiLine = 3,
  kLogResponse = 4,
  kLogNextMessage = 5,
  kLogEncodeAction = 6,
  kLogStartTask = 7,
  kLogPasswordHidden = 8,
};

// An out-of-range value gives an empty suffix, never an out-of-bounds read.
std::string StateName(std::uint32_t S) { return S < kStateNames.size() ? kStateNames[S] : ""; }
std::string TaskName(std::uint32_t T) { return T < kTaskNames.size() ? kTaskNames[T] : ""; }

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// A reply line: three digits, then nothing, a blank or "-".
bool ParseReplyCode(const std::string& Line, std::int32_t& Code) {
  // Code is left untouched on failure. "250-SIZE" and "354" pass; "25" and "250x" fail.
  if (Line.size() < 3 || !IsDigit(Line[0]) || !IsDigit(Line[1]) || !IsDigit(Line[2])) return false;
  if (Line.size() > 3 && Line[3] != ' ' && Line[3] != '-') return false;
  // "421 closing" gives 4*100 + 2*10 + 1 = 421.
  Code = (Line[0] - '0') * 100 + (Line[1] - '0') * 10 + (Line[2] - '0');
  return true;
}

// Which positive replies a state accepts: a reply class (2 or 3), or 0 for any.
int ExpectedClass(TZolvSmtpStates State) {
  // Checked by HandleReply only after replies of 400 and above are dealt with, so a 1xx, or a 3xx
  // to MAIL FROM, counts as unexpected. States returning 0 (EHLO, AUTH, QUIT, HELP, special, NoOp)
  // take any code below 400.
  switch (State) {
    case ssConnect:
    case ssHelo:
    case ssMailFrom:
    case ssRcptTo:
    case ssRcptCC:
    case ssRcptBcc:
    case ssSendMessage:
    case ssRSet: return 2;
    case ssData: return 3;
    default: return 0;
  }
}

void Wipe(std::string& S) {
  // Overwrites the characters before clearing, because clear alone only sets the length and leaves
  // the old bytes in the buffer.
  std::fill(S.begin(), S.end(), '\0');
  S.clear();
}

}  // namespace

// ---- The DATA block ----------------------------------------------------------------------

// Reads the message text line by line and gives it dot-stuffed and closed by ".", at the pace
// the socket's send queue asks for it: the user interface stays alive without the client's
// code running again inside its own reply handling.
class TZolvCustomSmtpClient::TDataBlockStream : public TStream {
 public:
  // Rewinds the message, so the block always starts at its first line.
  explicit TDataBlockStream(TZolvMailMessage& Message) : FMessage(Message) { FMessage.SetPosition(0); }

  // Produces whole lines until at least Count bytes wait or the end marker is added, so a short
  // read happens only at the end. With Count 4096, lines are added until 4096 or more are pending;
  // 4096 are copied and the rest waits for the next call.
  std::int64_t Read(void* Buffer, std::int64_t Count) override {
    while (std::int64_t(FPending.size()) < Count && !FDone) Produce();
    const std::int64_t N = std::min<std::int64_t>(Count, std::int64_t(FPending.size()));
    std::memcpy(Buffer, FPending.data(), std::size_t(N));
    FPending.erase(0, std::size_t(N));
    FPosition += N;
    return N;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  // Only the queries the send queue makes: where it is, and whether a whole chunk is left.
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override {
    // Until the end marker is produced, the reported size is the bytes handed out and pending plus
    // 2^30, so the queue always sees more to read; afterwards it is the true total. Any other seek
    // changes nothing and returns the position.
    if (Origin == soFromEnd && Offset == 0)
      return FPosition + std::int64_t(FPending.size()) + (FDone ? 0 : (std::int64_t(1) << 30));
    return FPosition;
  }

 private:
  void Produce() {
    // The first call always reads a line, even when the message already reports its end.
    if (!FStarted || !FMessage.AtEndOfStream()) {
      FStarted = true;
      std::string Line = FMessage.ReadLineCRLF();
      // Dot-stuffing: a line starting with "." gets one more, so ".x" goes out as "..x" and cannot
      // be taken for the closing ".".
      if (!Line.empty() && Line.front() == '.') FPending += '.';
      FPending += Line;
    } else {
      FPending += ".\r\n";
      FDone = true;
    }
  }

  // A reference, not a copy: the message must outlive the block, which is why the client keeps
  // FSentMessage and FPrevious.
  TZolvMailMessage& FMessage;
  std::string FPending;
  // Counts the bytes already returned by Read.
  std::int64_t FPosition = 0;
  bool FStarted = false;
  bool FDone = false;
};

// ---- Construction ----------------------------------------------------------------------

TZolvCustomSmtpClient::TZolvCustomSmtpClient(TComponent* Owner) : TZolvCustomEmailClass(Owner) {
  DefaultPort = 25;
  XMailer = "Zolvnet " + GetVersion();
  // Creates the first message here, so FMessage is never null when SetOnCodingProgress or SendMail
  // use it.
  NewMessageObject();
}

// Clears the password's bytes before the string's memory is released.
TZolvCustomSmtpClient::~TZolvCustomSmtpClient() { Wipe(Password); }

void TZolvCustomSmtpClient::NewMessageObject() {
  FMessage = std::make_unique<TZolvMailMessage>();
  // Each new message object gets the current handler, so replacing the message after each delivery
  // keeps the progress callback.
  FMessage->OnCodingProgress = FOnCodingProgress;
}

void TZolvCustomSmtpClient::SetOnCodingProgress(TZolvCodingProgressEvent Value) {
  FOnCodingProgress = std::move(Value);
  FMessage->OnCodingProgress = FOnCodingProgress;
}

void TZolvCustomSmtpClient::SetIdleTimeout(std::uint32_t Value) {
  FIdleTimeout = Value;
  // Only stored while disconnected; DoStatus applies the stored value on stConnect.
  if (GetConnected()) TZolvCustomClient::SetIdleTimeout(Value);
}

// ---- Texts -----------------------------------------------------------------------------

std::string TZolvCustomSmtpClient::StateToStr(TZolvSmtpStates State) {
  return State < kStateTexts.size() ? kStateTexts[State] : "";
}

std::string TZolvCustomSmtpClient::TaskToStr(TZolvSmtpTasks Task) {
  return Task < kTaskTexts.size() ? kTaskTexts[Task] : "";
}

std::string TZolvCustomSmtpClient::ResultMsg(std::int32_t Code) {
  // Codes below 99 or above 999 throw. 99 passes this check, has class 0, and gives "Unknown
  // response code".
  if (Code < 99 || Code > 999) throw EZolvBaseException(LoadResString(SSmtpInvalidCode));
  static const std::array<std::vector<const char*>, 8> Details = {{
      {},
      {"Other address status", "Bad destination mailbox address", "Bad destination system address",
       "Bad destination mailbox address syntax", "Destination mailbox address ambiguous",
       "Destination mailbox address valid", "Mailbox has moved", "Bad sender's mailbox address syntax",
       "Bad sender's system address"},
      {"Other or undefined mailbox status", "Mailbox disabled, not accepting messages", "Mailbox full",
       "Message length exceeds administrative limit.", "Mailing list expansion problem"},
      {"Other or undefined mail system status", "Mail system full", "System not accepting network messages",
       "System not capable of selected features", "Message too big for system"},
      {"Other or undefined network or routing status", "No answer from host", "Bad connection",
       "Routing server failure", "Unable to route", "Network congestion", "Routing loop detected",
       "Delivery time expired"},
      {"Other or undefined protocol status", "Invalid command", "Syntax error", "Too many recipients",
       "Invalid command arguments", "Wrong protocol version"},
      {"Other or undefined media error", "Media not supported", "Conversion required and prohibited",
       "Conversion required but not supported", "Conversion with loss performed", "Conversion failed"},
      {"Other or undefined security status", "Delivery not authorized, message refused",
       "Mailing list expansion prohibited", "Security conversion required but not possible",
       "Security features not supported", "Cryptographic failure", "Cryptographic algorithm not supported",
       "Message integrity failure"},
  }};
  // 552 splits into class 5 ("Persistent, "), subject 5 (the protocol row) and detail 2, giving
  // "Persistent, Syntax error".
  const int Class = Code / 100, Subject = Code / 10 % 10, Detail = Code % 10;
  std::string Result;
  switch (Class) {
    case 2: Result = "Success, "; break;
    case 4: Result = "Transient, "; break;
    case 5: Result = "Persistent, "; break;
    default: return "Unknown response code";
  }
  // Subjects 8 and 9 fall back to row 0, which is empty, so they, like any subject-0 code, end in
  // "Unknown subcode".
  const auto& Row = Details[std::size_t(Subject) < Details.size() ? std::size_t(Subject) : 0];
  return Result + (std::size_t(Detail) < Row.size() ? Row[std::size_t(Detail)] : "Unknown subcode");
}

bool TZolvCustomSmtpClient::IsValidAddress(std::string_view Text) {
  if (std::count(Text.begin(), Text.end(), '@') != 1) return false;
  const std::size_t At = Text.find('@');
  if (At == 0) return false;
  // A "." after at least one character that follows the "@".
  return At + 2 < Text.size() && Text.find('.', At + 2) != std::string_view::npos;
}

std::string TZolvCustomSmtpClient::ExtractAddress(std::string_view Text) {
  while (!Text.empty() && Text.front() == ' ') Text.remove_prefix(1);
  std::string Result(Text);
  if (const std::size_t Open = Text.find('<'); Open != std::string_view::npos) {
    const std::size_t Close = Text.find('>', Open);
    Result =
        Close == std::string_view::npos ? std::string() : std::string(Text.substr(Open, Close - Open + 1));
  }
  // Control characters end the address like a blank: nothing after them reaches the command.
  const std::size_t Cut = Result.find_first_of(std::string_view(" \t\r\n\0", 5));
  if (Cut != std::string::npos) Result.resize(Cut);
  if (Result.empty()) return Result;
  if (Result.front() != '<') Result.insert(0, 1, '<');
  if (Result.back() != '>') Result += '>';
  return Result;
}

// ---- Debug log -------------------------------------------------------------------------

std::string TZolvCustomSmtpClient::SmtpLogString(std::uint32_t Tag, std::uint32_t Data1) {
  std::string Text;
  switch (Tag) {
    case kLogTaskComplete:
      Text = "Generating OnTaskComplete event " + TaskToStr(TZolvSmtpTasks(Data1)) + TaskName(Data1);
      break;
    case kLogStartTask: Text = "Starting task: " + TaskToStr(TZolvSmtpTasks(Data1)) + TaskName(Data1); break;
    case kLogState: Text = "State change: " + StateToStr(TZolvSmtpStates(Data1)) + StateName(Data1); break;
    case kLogMultiLine: Text = "Generating OnMultiLineResponse event"; break;
    case kLogResponse: Text = "Generating OnResponse event, Code = " + std::to_string(Data1); break;
    case kLogNextMessage: Text = Data1 ? "Next message ready" : "Next message not ready"; break;
    case kLogEncodeAction:
      Text = Data1 ? "Generating OnEncodeAction(Start)" : "Generating OnEncodeAction(Stop)";
      break;
    case kLogPasswordHidden: Text = "AUTH LOGIN password sent (not logged)"; break;
    default: return {};
  }
  return "[SMTP] " + Text + "\r\n";
}

std::uint32_t TZolvCustomSmtpClient::SmtpLogClass() {
  // Registered once, on the first call; the callback uses only the tag and the first data value.
  static const std::uint32_t Class =
      ZolvRegisterLogClass([](std::uint32_t, std::uint32_t Tag, std::uint32_t P1, std::uint32_t,
                              std::string_view) { return SmtpLogString(Tag, P1); });
  return Class;
}

std::string TZolvCustomSmtpClient::GetLogString(std::uint32_t Socket, std::uint32_t Tag, std::uint32_t Data1,
                                                std::uint32_t Data2) const {
  // Tags with the data bit set are traffic entries, formatted by the base class.
  if (Tag & ZolvLogDataBit) return TZolvCustomEmailClass::GetLogString(Socket, Tag, Data1, Data2);
  return SmtpLogString(Tag, Data1);
}

void TZolvCustomSmtpClient::Log(std::uint32_t Tag, std::uint32_t Data1) {
  DebugLog.AddDebugEntry(SmtpLogClass(), GetSocketHandle(), Tag, Data1, 0);
}

// ---- State, task and events ------------------------------------------------------------

void TZolvCustomSmtpClient::SetState(TZolvSmtpStates State) {
  // Every state change clears FTaskEnded, so that flag holds only while the QUIT sent by
  // QuitAfterFailure is pending. OnStateChange is not called here: the posted message reaches
  // WndProc later.
  FState = State;
  FTaskEnded = false;
  Log(kLogState, State);
  wm::PostMessage(GetHandle(), CM_ZOLV_SMTP, ZolvSmtpStateChange, State);
}

void TZolvCustomSmtpClient::SetTask(TZolvSmtpTasks Task) {
  Log(kLogStartTask, Task);
  FTask = Task;
}

// Posts the task value before resetting FTask, so OnTaskComplete later receives the task that
// ended, stError included.
void TZolvCustomSmtpClient::DoTaskComplete() {
  Log(kLogTaskComplete, FTask);
  if (FState != ssNoOp) SetState(ssNoOp);
  wm::PostMessage(GetHandle(), CM_ZOLV_SMTP, ZolvSmtpTaskComplete, FTask);
  FTask = stNoTask;
}

void TZolvCustomSmtpClient::DoResponse(const std::string& Line) {
  std::int32_t Code = 0;
  // A line that does not parse leaves Code at 0; the text passed on is what follows the
  // four-character "250 " prefix.
  ParseReplyCode(Line, Code);
  Log(kLogResponse, std::uint32_t(Code));
  if (OnResponse) OnResponse(this, FState, Code, Line.size() > 4 ? Line.substr(4) : std::string());
}

void TZolvCustomSmtpClient::DoMultiLineResponse(const TZolvStrings& List) {
  Log(kLogMultiLine, 0);
  if (OnMultiLineResponse) OnMultiLineResponse(this, FState, List);
  FMultiLine = false;
}

bool TZolvCustomSmtpClient::DoNextMessage() {
  // With no handler, no further message is sent.
  bool Ready = false;
  if (OnNextMessage) OnNextMessage(this, Ready);
  Log(kLogNextMessage, Ready);
  return Ready;
}

void TZolvCustomSmtpClient::DoEncodeAction(bool Start) {
  Log(kLogEncodeAction, Start);
  if (OnEncodeAction) OnEncodeAction(this, Start);
}

wm::LRESULT TZolvCustomSmtpClient::WndProc(wm::UINT Msg, wm::WPARAM WParam, wm::LPARAM LParam) {
  if (Msg == CM_ZOLV_SMTP) {
    // The posted state or task value comes back in LParam and is cast back to its enum for the
    // handler.
    HandleGuarded([&] {
      if (WParam == ZolvSmtpStateChange && OnStateChange) OnStateChange(this, TZolvSmtpStates(LParam));
      if (WParam == ZolvSmtpTaskComplete && OnTaskComplete) OnTaskComplete(this, TZolvSmtpTasks(LParam));
    });
    return 0;
  }
  // Answers 1 instead of passing the message on to the base class.
  if (Msg == wm::WM_QUERYENDSESSION) return 1;
  return TZolvCustomEmailClass::WndProc(Msg, WParam, LParam);
}

// ---- Public operations -----------------------------------------------------------------

void TZolvCustomSmtpClient::SendMail(const std::string& Server, bool QuitWhenDone) {
  // Both checks come before SetTask, so a refused call leaves the task untouched.
  if (FState != ssNoOp) throw EZolvBaseException(LoadResString(SSmtpWrongState));
  if (FMessage->MailTo().empty() && FMessage->CC.empty() && FMessage->BCC.empty())
    throw EZolvBaseException(LoadResString(SSmtpNoRecipients));
  SetTask(stSendMail);
  FQuitWhenDone = QuitWhenDone;
  // If a step below throws while the state is still ssNoOp (for example, Connect's own guard has
  // already put it back there), the task is cleared again, so a later call is not refused.
  const TZolvOnFailure Undo([&] {
    if (FState == ssNoOp) FTask = stNoTask;
  });
  // Not connected: the greeting's reply leads on to EHLO and logon. Connected without
  // authentication while it is enabled: AUTH LOGIN first. Otherwise: MAIL FROM straight away.
  if (!GetConnected())
    Connect(Server);
  else if (EnableAuth && !FAuthenticated)
    SendAuthLogin();
  else
    SendMailFrom();
}

void TZolvCustomSmtpClient::ConnectAndLogon(const std::string& Server) {
  if (FState != ssNoOp) throw EZolvBaseException(LoadResString(SSmtpWrongState));
  SetTask(stLogon);
  const TZolvOnFailure Undo([&] {
    if (FState == ssNoOp) FTask = stNoTask;
  });
  // When already connected, logon repeats EHLO on the open connection.
  if (!GetConnected())
    Connect(Server);
  else
    SendEhlo();
}

void TZolvCustomSmtpClient::Reset() {
  // In these states RSET is sent and its reply leads to QUIT (the ssRSet case of HandleReply); in
  // any other state nothing is sent.
  switch (FState) {
    case ssMailFrom:
    case ssRcptTo:
    case ssRcptCC:
    case ssData:
    case ssRSet:
    case ssHelp:
      SetState(ssRSet);
      PutCommand("RSET");
      break;
    default: break;
  }
}

// No state check. With MultiLine set, the reply goes to OnMultiLineResponse even if only one line
// arrives; its reply then returns the client to ssNoOp.
void TZolvCustomSmtpClient::SendSpecial(const std::string& Command, bool MultiLine) {
  SetState(ssSpecial);
  FMultiLine = MultiLine;
  PutCommand(Command);
}

void TZolvCustomSmtpClient::Connect(const std::string& Server) {
  SetState(ssConnect);
  // Without a task, the greeting's reply only returns to ssNoOp (see HandleReply) instead of
  // starting EHLO.
  FConnectOnly = FTask == stNoTask;
  FMultiLine = false;
  FMultiLineList.clear();
  FFaulted = false;
  // If opening the socket throws, the state goes back to ssNoOp, which SendMail's and
  // ConnectAndLogon's guards rely on.
  const TZolvOnFailure Undo([&] { SetState(ssNoOp); });
  ccConnectSocket(Server);
}

// ---- Commands --------------------------------------------------------------------------

void TZolvCustomSmtpClient::PutCommand(std::string_view Text) {
  // Each command first restores logging that was masked for the password, once the queue no longer
  // holds it.
  RestoreLogOptions();
  std::string Line(Text);
  // One command per line, whatever a caller or a message field holds.
  std::replace_if(
      Line.begin(), Line.end(), [](char C) { return C == '\r' || C == '\n'; }, ' ');
  // "MAIL FROM:<a>\r\nRSET" leaves here as one line, "MAIL FROM:<a>  RSET\r\n".
  Line += "\r\n";
  scPutString(GetSocketHandle(), Line, false);
}

void TZolvCustomSmtpClient::RestoreLogOptions() {
  // Called before every command and every reply line; the mask stays while any queued data might
  // be the password.
  if (!FLogMasked) return;
  TZolvDataSocket* S = Socket();
  if (S && S->GetQueueCount() != 0) return;  // the password may still be in the queue
  if (S) S->SetLogOptions(FSavedLogOptions);
  FLogMasked = false;
}

void TZolvCustomSmtpClient::SendEhlo() {
  SetState(ssEhlo);
  PutCommand("EHLO " + (Domain.empty() ? GetLocalHost() : Domain));
}

void TZolvCustomSmtpClient::SendHelo() {
  SetState(ssHelo);
  PutCommand("HELO " + (Domain.empty() ? GetLocalHost() : Domain));
}

void TZolvCustomSmtpClient::SendAuthLogin() {
  SetState(ssAuthLogin);
  PutCommand("AUTH LOGIN");
}

void TZolvCustomSmtpClient::SendAuthUser() {
  SetState(ssAuthUser);
  // Sent through PutCommand; Base64 text holds no CR or LF, so it goes unchanged.
  PutCommand(ZolvBase64EncodeString(UserID));
}

void TZolvCustomSmtpClient::SendAuthPass() {
  SetState(ssAuthPass);
  RestoreLogOptions();
  // The saved options are taken only when not already masked; otherwise the masked options would
  // be saved and later restored as if they were the originals.
  if (TZolvDataSocket* S = Socket(); S && !FLogMasked) {
    FSavedLogOptions = S->GetLogOptions();
    S->SetLogOptions(FSavedLogOptions & TZolvLogOptions(~(ZolvLogOpt(loHighData) | ZolvLogOpt(loLowData))));
    FLogMasked = true;
  }
  Log(kLogPasswordHidden, 0);
  // Sent with scPutString rather than PutCommand, and the local copy is wiped on leaving, whatever
  // happens.
  std::string Line = ZolvBase64EncodeString(Password) + "\r\n";
  const TZolvOnExit WipeLine([&] { Wipe(Line); });
  scPutString(GetSocketHandle(), Line, false);
}

void TZolvCustomSmtpClient::SendMailFrom() {
  TZolvMailMessage& M = *FMessage;
  // Checked again because this is also reached from Next and after OnNextMessage without
  // SendMail's check; a throw here, during reply handling, is caught in DoReadLine.
  if (M.MailTo().empty() && M.CC.empty() && M.BCC.empty())
    throw EZolvBaseException(LoadResString(SSmtpNoRecipients));
  // Recipients in order To, then CC, then BCC; BCC addresses always get a RCPT TO, whatever
  // IncludeBCC says.
  FRecipients = M.MailTo();
  FRecipients.insert(FRecipients.end(), M.CC.begin(), M.CC.end());
  FRecipients.insert(FRecipients.end(), M.BCC.begin(), M.BCC.end());
  {
    // Moved back, so the undo cannot fail.
    const TZolvOnExit RestoreBcc([&M, SavedBcc = M.BCC]() mutable { M.BCC = std::move(SavedBcc); });
    // The BCC list is copied on entry and moved back when the block closes, so without IncludeBCC
    // it is empty only while EncodeMessage writes the headers.
    if (!IncludeBCC) M.BCC.clear();
    for (const std::string& File : Attachments) M.AddDefaultAttachment(File);
    // Compares the first nine characters without regard to case: "x-mailer: abc" counts, so no
    // second X-Mailer header is added.
    const bool HasMailer = std::any_of(M.UserFields.begin(), M.UserFields.end(), [](const std::string& F) {
      std::string Head = F.substr(0, 9);
      for (char& C : Head)
        if (C >= 'a' && C <= 'z') C = char(C - 'a' + 'A');
      return Head == "X-MAILER:";
    });
    if (!XMailer.empty() && !HasMailer) M.UserFields.push_back("X-Mailer: " + XMailer);
    M.EncodeMessage();
  }
  // Stays false until the server accepts the message text (the ssSendMessage reply).
  FDelivered = false;
  SetState(ssMailFrom);
  PutCommand("MAIL FROM:" + ExtractAddress(M.From));
}

void TZolvCustomSmtpClient::SendRcptTo() {
  // Only the first RCPT TO moves the state on; later ones stay in ssRcptTo. With two recipients:
  // MAIL FROM's reply sends the first, its reply the second, and the third reply finds the list
  // empty and sends DATA.
  if (FState == ssMailFrom) SetState(ssRcptTo);
  // Needs a non-empty list; HandleReply checks that before calling.
  const std::string To = ExtractAddress(FRecipients.front());
  FRecipients.erase(FRecipients.begin());
  PutCommand("RCPT TO:" + To);
}

void TZolvCustomSmtpClient::SendData() {
  SetState(ssData);
  PutCommand("DATA");
}

void TZolvCustomSmtpClient::SendMessageBlock() {
  SetState(ssSendMessage);
  RestoreLogOptions();
  const ws::SOCKET S = GetSocketHandle();
  // Resets the socket counters, so stProgress reports bytes of this block only.
  scResetStats(S);
  // A block is freed only once nothing of it can be in the send queue any more.
  if (Socket()->GetQueueCount() == 0) {
    FPrevious.clear();
    FDataBlock.reset();
    FSentMessage.reset();
  }
  auto Block = std::make_unique<TDataBlockStream>(*FMessage);
  // Only a raw pointer is handed over; the block stays owned here, in FDataBlock.
  scPutStream(S, Block.get(), false);
  if (FDataBlock) {
    // An earlier block still queued (the server answered before taking it all): it goes
    // with the socket, so its message must stay too.
    std::unique_ptr<TZolvMailMessage> Keep = std::move(FSentMessage);
    // The previous block and the message it refers to are kept together until the queue drains or
    // the connection ends.
    FPrevious.emplace_back(std::move(Keep), std::move(FDataBlock));
  }
  FDataBlock = std::move(Block);
}

void TZolvCustomSmtpClient::SendHelp() {
  SetState(ssHelp);
  PutCommand("HELP");
}

void TZolvCustomSmtpClient::SendNoOp() {
  // The state is ssNoOp when the reply comes, so without a task HandleReply ignores it.
  SetState(ssNoOp);
  PutCommand("NOOP");
}

void TZolvCustomSmtpClient::SendQuit() {
  // Not connected: only the state is reset, and QuitAfterFailure then leaves FTaskEnded false.
  if (!GetConnected()) {
    SetState(ssNoOp);
    return;
  }
  SetState(ssQuit);
  PutCommand("QUIT");
}

// ---- Replies ---------------------------------------------------------------------------

void TZolvCustomSmtpClient::DoReadLine(ws::SOCKET Socket, const std::string& Line) {
  // Lines from an older socket, or read after a fault, are dropped.
  if (Socket != GetSocketHandle() || FFaulted) return;
  std::string L = Line;
  while (!L.empty() && (L.back() == '\n' || L.back() == '\r')) L.pop_back();
  if (L.size() > ZolvSmtpMaxReplyLine) {
    // Only the first ZolvSmtpMaxReplyLine characters are kept for reporting.
    FLastResponse = L.substr(0, ZolvSmtpMaxReplyLine);
    Fault(ZolvSmtpLineTooLongError, LoadResString(SSmtpReplyTooLong));
    return;
  }
  FLastResponse = L;
  RestoreLogOptions();
  std::int32_t Code = 0;
  if (!ParseReplyCode(L, Code)) {
    Fault(ZolvSmtpMalformedError, ZolvResFormat(SSmtpMalformedReply, {L}));
    return;
  }
  // "250-SIZE" style continuation lines are only collected; the final line, without "-", triggers
  // the event and the reply handling.
  if (L.size() > 3 && L[3] == '-') {
    if (FMultiLineList.size() >= ZolvSmtpMaxReplyLines) {
      Fault(ZolvSmtpTooManyLinesError, LoadResString(SSmtpTooManyLines));
      return;
    }
    FMultiLine = true;
    FMultiLineList.push_back(L);
    return;
  }
  // Any exception from an event handler or from the next step ends the task as an error and sends
  // QUIT if it was asked for.
  try {
    if (!FMultiLine) {
      DoResponse(L);
    } else {
      DoMultiLineResponse(FMultiLineList);
      FMultiLineList.clear();
      FMultiLine = false;
    }
    HandleReply(Code);
  } catch (const std::exception& E) {
    // A step that could not be taken (no recipients, an attachment that cannot be read):
    // the task ends as the error rule ends it.
    if (FFaulted || Socket != GetSocketHandle()) return;
    TZolvSockControl::DoError(Socket, ZolvSmtpTaskError, ZolvResFormat(SSmtpTaskFailed, {E.what()}));
    FTask = stError;
    DoTaskComplete();
    QuitAfterFailure();
  }
}

void TZolvCustomSmtpClient::QuitAfterFailure() {
  if (!FQuitWhenDone) return;
  SendQuit();
  // Set after SendQuit, whose SetState cleared it, so it marks this QUIT as belonging to a task
  // already completed.
  FTaskEnded = FState == ssQuit;
}

void TZolvCustomSmtpClient::HandleReply(std::int32_t Code) {
  // A reply nothing asked for (a server's "421 idle timeout" after the task ended): there is
  // no task it could end, and one task has one completion.
  if (FState == ssNoOp && FTask == stNoTask) return;
  // EHLO and AUTH failures are not errors: they reach the switch below, where EHLO falls back to
  // HELO and AUTH is given up. A 550 to RCPT TO ends the task as stError and then sends QUIT if
  // FQuitWhenDone.
  if (Code >= 400 && FState != ssEhlo && FState != ssAuthLogin && FState != ssAuthUser &&
      FState != ssAuthPass) {
    const bool WasQuit = FState == ssQuit;
    // The QUIT that follows a failed task belongs to that task, already completed.
    if (!(WasQuit && FTaskEnded)) {
      FTask = stError;
      DoTaskComplete();
    }
    // A refused QUIT is not asked again: the connection is simply closed.
    if (WasQuit) {
      FFaulted = true;
      ccCloseSocket(GetSocketHandle());
    } else {
      QuitAfterFailure();
    }
    return;
  }
  // Connect without a task: any reply below 400 returns to ssNoOp.
  if (FConnectOnly) {
    SetState(ssNoOp);
    return;
  }
  if (const int Class = ExpectedClass(FState); Class != 0 && Code / 100 != Class) {
    Fault(ZolvSmtpUnexpectedError, ZolvResFormat(SSmtpUnexpectedReply, {FLastResponse}));
    return;
  }
  switch (FState) {
    case ssNoOp:
    case ssSendEnvelope: break;
    case ssConnect: SendEhlo(); break;
    case ssEhlo:
      // Any code other than 250 to EHLO, a 500 included, falls back to HELO; authentication is
      // tried only during a task.
      if (Code != 250)
        SendHelo();
      else if (EnableAuth && FTask != stNoTask)
        SendAuthLogin();
      else
        Next();
      break;
    case ssHelo: Next(); break;
    case ssMailFrom:
    case ssRcptTo:
    case ssRcptCC:
    case ssRcptBcc:
      if (FRecipients.empty())
        SendData();
      else
        SendRcptTo();
      break;
    case ssData: SendMessageBlock(); break;
    case ssRSet: SendQuit(); break;
    case ssHelp:
    case ssSpecial: SetState(ssNoOp); break;
    case ssSendMessage: {
      // The message object is moved aside only while a block refers to it, then replaced by a
      // fresh one; the OnNextMessage handler is expected to fill that new object before MAIL FROM
      // goes out again on the same connection.
      FDelivered = true;
      if (OnProgress) OnProgress(this, std::uint32_t(FMessage->GetSize()));
      // The sent message lives on beside its block until the queue is done with it.
      if (FDataBlock) FSentMessage = std::move(FMessage);
      NewMessageObject();
      if (DoNextMessage())
        SendMailFrom();
      else if (FQuitWhenDone)
        SendQuit();
      else
        DoTaskComplete();
      break;
    }
    case ssQuit:
      // Each QUIT drops the authentication, so the next connection authenticates again.
      FAuthenticated = false;
      if (FTask == stSendMail)
        EndSendTask();
      else
        SetState(ssNoOp);
      break;
    case ssAuthLogin:
      if (Code == 334) {
        SendAuthUser();
      } else {
        EnableAuth = false;
        Next();
      }
      break;
    case ssAuthUser:
      if (Code == 334) {
        SendAuthPass();
      } else {
        EnableAuth = false;
        Next();
      }
      break;
    case ssAuthPass:
      // 235 keeps authentication on and marks it done; any other code turns it off and the task
      // goes on unauthenticated.
      EnableAuth = FAuthenticated = Code == 235;
      Next();
      break;
  }
}

// A QUIT that ends a send task: a success only when the server took the message (a
// caller's Quit while the dialogue ran is no delivery).
void TZolvCustomSmtpClient::EndSendTask() {
  // A QUIT before the message text was accepted ends the send task as stError.
  if (!FDelivered) FTask = stError;
  DoTaskComplete();
}

void TZolvCustomSmtpClient::Next() {
  // Called once logon is done: a logon task completes, a send task goes on with MAIL FROM, and
  // without a task the state is left as it is.
  switch (FTask) {
    case stLogon: DoTaskComplete(); break;
    case stSendMail: SendMailFrom(); break;
    default: break;
  }
}

void TZolvCustomSmtpClient::Fault(std::int32_t Code, const std::string& Text) {
  // The handle is taken before anything else; FFaulted is set before the report, so lines arriving
  // meanwhile are dropped until the disconnect status clears it.
  const ws::SOCKET S = GetSocketHandle();
  FFaulted = true;
  TZolvSockControl::DoError(S, Code, Text);
  SetState(ssNoOp);
  if (FTask != stNoTask) {
    FTask = stError;
    DoTaskComplete();
  }
  ccCloseSocket(S);
}

// ---- Socket events ---------------------------------------------------------------------

void TZolvCustomSmtpClient::DoIdleTimeout(ws::SOCKET Socket, bool& Reset) {
  // A timeout ends a task only if one is running on the current socket and it has not already
  // faulted.
  TZolvCustomEmailClass::DoIdleTimeout(Socket, Reset);
  if (FTask != stNoTask && !FFaulted && Socket == GetSocketHandle())
    Fault(ZolvSmtpNoReplyError, LoadResString(SSmtpNoReply));
}

void TZolvCustomSmtpClient::DoError(ws::SOCKET Socket, std::int32_t ErrCode, const std::string& ErrStr) {
  // The QUIT after a completed task meeting a server already gone (a reset, a broken pipe):
  // the task had its one completion and its report; the connection just closes.
  if (FState == ssQuit && FTaskEnded) {
    FFaulted = true;
    if (scGetSocket(Socket, false)) ccCloseSocket(Socket);
    return;
  }
  if (FState == ssConnect) {
    if (OnConnectError) OnConnectError(this, ErrCode, ErrStr);
    // What the socket still holds of this connection is not read: one fault, one report.
    FFaulted = true;
    // Set only around the close, so a disconnect status raised during it skips the task ending
    // already done below.
    FConnectFailed = true;
    ccCloseSocket(Socket);
    FConnectFailed = false;
  } else {
    TZolvCustomEmailClass::DoError(Socket, ErrCode, ErrStr);
  }
  SetState(ssNoOp);
  if (FTask != stNoTask) {
    FTask = stError;
    DoTaskComplete();
  }
  // An endless line is a broken server: nothing more is read from it.
  if (ErrCode == ZolvLineTooLongError && scGetSocket(Socket, false)) {
    FFaulted = true;
    ccCloseSocket(Socket);
  }
}

void TZolvCustomSmtpClient::DoStatus(ws::SOCKET Socket, TZolvStatusType Event,
                                     const TZolvConnRec& Connection) {
  TZolvCustomEmailClass::DoStatus(Socket, Event, Connection);
  switch (Event) {
    // Applies the idle timeout stored while disconnected.
    case stConnect: SetIdleTimeout(FIdleTimeout); break;
    case stDisconnect:
      if (FConnectFailed) break;  // the error handling that closed it ends the task
      if (FState == ssQuit) {
        // The server went before answering QUIT; what the task did stands.
        FAuthenticated = false;
        // A send task ends by FDelivered: success only if the message was accepted.
        if (FTask == stSendMail) EndSendTask();
      } else if (FTask != stNoTask) {
        TZolvSockControl::DoError(Socket, ZolvSmtpConnectionLostError, LoadResString(SSmtpConnectionLost));
        FTask = stError;
        DoTaskComplete();
      }
      // Everything tied to the connection is reset here, so the next Connect or SendMail starts
      // clean.
      FAuthenticated = false;
      FMultiLine = false;
      FMultiLineList.clear();
      FRecipients.clear();
      FLogMasked = false;
      // The socket's queue is empty now: no block is read any more.
      FPrevious.clear();
      FDataBlock.reset();
      FSentMessage.reset();
      SetState(ssNoOp);
      // Also logs a start entry for "no task".
      SetTask(stNoTask);
      FFaulted = false;
      break;
    case stProgress:
      // By enum value, the range MailFrom through SendMessage; BytesWritten counts from the last
      // scResetStats.
      if (FState >= ssMailFrom && FState <= ssSendMessage && OnProgress) {
        TZolvSockStatRec Stats{};
        scStatusSnapshot(Socket, Stats);
        OnProgress(this, Stats.BytesWritten);
      }
      break;
  }
}

}  // namespace zolv
