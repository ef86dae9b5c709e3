#pragma once
// Unit Zolvsmtp: the SMTP client of the network library. A reply-driven state machine on the
// single-connection client: each command goes out when the reply to the previous one has
// arrived, nothing blocks and no thread is started. State changes and task completions are
// posted to the component's own window (message 4773), so their handlers run later from the
// message loop.
//
// Guards against a broken or hostile server: reply lines and multi-line replies are bounded,
// a reply that is not one or does not fit the command ends the task with an error event and
// closes the connection, and a connection lost during a task completes it with stError.
// The AUTH LOGIN password never reaches the debug log.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/foundation/Zolvsock.h"
#include "net/mail/Zolvmsg.h"
#include "net/mail/ZolvsmtpConst.h"

namespace zolv {

inline constexpr wm::UINT CM_ZOLV_SMTP = 4773;
inline constexpr wm::WPARAM ZolvSmtpStateChange = 1;
inline constexpr wm::WPARAM ZolvSmtpTaskComplete = 2;

// Error codes of the error events the client raises itself (beside Winsock's).
inline constexpr int ZolvSmtpMalformedError = 8101;
inline constexpr int ZolvSmtpUnexpectedError = 8102;
inline constexpr int ZolvSmtpLineTooLongError = 8103;
inline constexpr int ZolvSmtpTooManyLinesError = 8104;
inline constexpr int ZolvSmtpConnectionLostError = 8105;
inline constexpr int ZolvSmtpTaskError = 8106;
inline constexpr int ZolvSmtpNoReplyError = 8107;

// Bounds of a reply: one line without its terminator, and the continuation lines of one
// multi-line reply.
inline constexpr std::size_t ZolvSmtpMaxReplyLine = 1024;
inline constexpr std::size_t ZolvSmtpMaxReplyLines = 128;

enum TZolvSmtpStates : std::uint8_t {
  ssNoOp,
  ssConnect,
  ssEhlo,
  ssHelo,
  ssMailFrom,
  ssRcptTo,
  ssRcptCC,
  ssRcptBcc,
  ssData,
  ssRSet,
  ssHelp,
  ssSendEnvelope,
  ssSendMessage,
  ssSpecial,
  ssQuit,
  ssAuthLogin,
  ssAuthUser,
  ssAuthPass,
};
enum TZolvSmtpTasks : std::uint8_t { stNoTask, stLogon, stSendMail, stError };

class TZolvCustomSmtpClient;

using TZolvSmtpEncodeActionEvent = std::function<void(TZolvCustomSmtpClient*, bool Start)>;
using TZolvSmtpConnectErrorEvent =
    std::function<void(TZolvCustomSmtpClient*, std::int32_t ErrCode, const std::string& ErrStr)>;
using TZolvSmtpStateChangeEvent = std::function<void(TZolvCustomSmtpClient*, TZolvSmtpStates)>;
using TZolvSmtpResponseEvent = std::function<void(TZolvCustomSmtpClient*, TZolvSmtpStates ResponseTo,
                                                  std::int32_t Code, const std::string& Response)>;
using TZolvSmtpMultiLineResponseEvent =
    std::function<void(TZolvCustomSmtpClient*, TZolvSmtpStates ResponseTo, const TZolvStrings& Response)>;
using TZolvSmtpProgressEvent = std::function<void(TZolvCustomSmtpClient*, std::uint32_t CharsTransferred)>;
using TZolvSmtpNextMessageEvent = std::function<void(TZolvCustomSmtpClient*, bool& NextMsgReady)>;
using TZolvSmtpTaskCompleteEvent = std::function<void(TZolvCustomSmtpClient*, TZolvSmtpTasks)>;

class TZolvCustomEmailClass : public TZolvCustomClient {
 public:
  using TZolvCustomClient::TZolvCustomClient;
};

class TZolvCustomSmtpClient : public TZolvCustomEmailClass {
 public:
  explicit TZolvCustomSmtpClient(TComponent* Owner = nullptr);
  ~TZolvCustomSmtpClient() override;

  // Sends Message (and the further ones OnNextMessage offers) to Server ("host", "host:port"
  // or a URL; port 25 by default). Raises "Can not comply, wrong state" unless idle, and
  // "No recipients specified" when the message has none; both change nothing.
  void SendMail(const std::string& Server, bool QuitWhenDone);
  void ConnectAndLogon(const std::string& Server);
  void Quit() { SendQuit(); }
  void Help() { SendHelp(); }
  void NoOp() { SendNoOp(); }
  void Reset();
  void SendSpecial(const std::string& Command, bool MultiLine);

  static std::string StateToStr(TZolvSmtpStates State);
  static std::string TaskToStr(TZolvSmtpTasks Task);
  // The text of an enhanced status code c.s.d written as csd (550 is 5.5.0).
  static std::string ResultMsg(std::int32_t Code);
  static bool IsValidAddress(std::string_view Text);
  static std::string ExtractAddress(std::string_view Text);

  TZolvMailMessage& Message() { return *FMessage; }
  TZolvSmtpStates GetState() const { return FState; }
  TZolvSmtpTasks GetTask() const { return FTask; }
  bool GetAuthenticated() const { return FAuthenticated; }
  const std::string& GetLastResponse() const { return FLastResponse; }
  std::uint32_t GetIdleTimeout() const { return FIdleTimeout; }
  void SetIdleTimeout(std::uint32_t Value);
  TZolvCodingProgressEvent GetOnCodingProgress() const { return FOnCodingProgress; }
  void SetOnCodingProgress(TZolvCodingProgressEvent Value);

  // Published settings.
  std::string Domain;  // EHLO/HELO argument; empty: the local host name
  bool IncludeBCC = false;
  std::string UserID;
  std::string Password;
  std::string XMailer;
  bool EnableAuth = false;
  TZolvStrings Attachments;  // files attached to every message sent

  TZolvSmtpEncodeActionEvent OnEncodeAction;  // never fired
  TZolvSmtpConnectErrorEvent OnConnectError;
  TZolvSmtpStateChangeEvent OnStateChange;
  TZolvSmtpResponseEvent OnResponse;
  TZolvSmtpMultiLineResponseEvent OnMultiLineResponse;
  TZolvSmtpProgressEvent OnProgress;
  TZolvSmtpNextMessageEvent OnNextMessage;
  TZolvSmtpTaskCompleteEvent OnTaskComplete;

  std::string GetLogString(std::uint32_t Socket, std::uint32_t Tag, std::uint32_t Data1,
                           std::uint32_t Data2) const override;
  // The debug-log text of the client's own entries.
  static std::string SmtpLogString(std::uint32_t Tag, std::uint32_t Data1);
  static std::uint32_t SmtpLogClass();

  void DoError(ws::SOCKET Socket, std::int32_t ErrCode, const std::string& ErrStr) override;
  void DoReadLine(ws::SOCKET Socket, const std::string& Line) override;
  // While a task waits on the server, the idle time-out ends it (the server fell silent).
  void DoIdleTimeout(ws::SOCKET Socket, bool& Reset) override;
  void DoStatus(ws::SOCKET Socket, TZolvStatusType Event, const TZolvConnRec& Connection) override;
  wm::LRESULT WndProc(wm::UINT Msg, wm::WPARAM WParam, wm::LPARAM LParam) override;

 protected:
  void Connect(const std::string& Server);
  void SetState(TZolvSmtpStates State);
  void SetTask(TZolvSmtpTasks Task);
  void DoTaskComplete();
  void DoResponse(const std::string& Line);
  void DoMultiLineResponse(const TZolvStrings& List);
  bool DoNextMessage();
  void DoEncodeAction(bool Start);

  void SendEhlo();
  void SendHelo();
  void SendAuthLogin();
  void SendAuthUser();
  void SendAuthPass();
  void SendMailFrom();
  void SendRcptTo();
  void SendData();
  void SendMessageBlock();
  void SendHelp();
  void SendNoOp();
  void SendQuit();

 private:
  class TDataBlockStream;
  void PutCommand(std::string_view Text);
  void HandleReply(std::int32_t Code);
  void EndSendTask();
  // QUIT after a task that failed, when the caller asked for it.
  void QuitAfterFailure();
  void Next();
  // Ends the running task on a fault of the dialogue: error event, connection closed.
  void Fault(std::int32_t Code, const std::string& Text);
  void Log(std::uint32_t Tag, std::uint32_t Data1);
  void RestoreLogOptions();
  void NewMessageObject();

  bool FAuthenticated = false;
  std::unique_ptr<TZolvMailMessage> FMessage;
  // The message whose DATA block is in the send queue, and its dot-stuffing reader.
  std::unique_ptr<TZolvMailMessage> FSentMessage;
  std::unique_ptr<TDataBlockStream> FDataBlock;
  // Blocks the server answered before they had all been sent, with their messages.
  std::vector<std::pair<std::unique_ptr<TZolvMailMessage>, std::unique_ptr<TDataBlockStream>>> FPrevious;
  TZolvSmtpStates FState = ssNoOp;
  TZolvSmtpTasks FTask = stNoTask;
  bool FMultiLine = false;
  bool FQuitWhenDone = false;
  bool FConnectOnly = false;
  bool FFaulted = false;        // closing after a fault: later lines are not replies
  bool FConnectFailed = false;  // closing after a failed connect, already reported
  bool FDelivered = false;      // the server accepted the task's last message
  bool FTaskEnded = false;      // the QUIT under way follows a task already completed
  TZolvStrings FMultiLineList;
  TZolvStrings FRecipients;
  std::string FLastResponse;
  std::uint32_t FIdleTimeout = 0;
  TZolvCodingProgressEvent FOnCodingProgress;
  // The socket's log options while the password is on its way (it is not logged).
  bool FLogMasked = false;
  TZolvLogOptions FSavedLogOptions = 0;
};

// The published component.
class TZolvSmtpClient : public TZolvCustomSmtpClient {
 public:
  using TZolvCustomSmtpClient::TZolvCustomSmtpClient;
};

}  // namespace zolv
