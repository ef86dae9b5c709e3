#pragma once
// Helpers of the SMTP client tests: the message loop driven until a condition holds
// (bounded), and a client whose events are recorded.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "net/foundation/SockPump.h"
#include "net/mail/Zolvsmtp.h"

namespace zolv::test {

// SMTP dialogues get a longer bound than the socket tests.
inline bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs = 10000) {
  return Pump(Done, TimeoutMs);
}

struct SmtpSession {
  TZolvSmtpClient Client;
  std::vector<TZolvSmtpStates> States;
  std::vector<TZolvSmtpTasks> Tasks;
  std::vector<std::pair<int, std::string>> Errors;
  std::vector<std::pair<int, std::string>> ConnectErrors;
  std::vector<TZolvStrings> MultiLines;
  std::vector<std::pair<TZolvSmtpStates, int>> Responses;

  SmtpSession() {
    Client.Domain = "test.local";
    Client.OnStateChange = [this](TZolvCustomSmtpClient*, TZolvSmtpStates S) { States.push_back(S); };
    Client.OnTaskComplete = [this](TZolvCustomSmtpClient*, TZolvSmtpTasks T) { Tasks.push_back(T); };
    Client.OnError = [this](TZolvSockControl*, std::uint32_t, std::int32_t Code, const std::string& Text) {
      Errors.emplace_back(Code, Text);
    };
    Client.OnConnectError = [this](TZolvCustomSmtpClient*, std::int32_t Code, const std::string& Text) {
      ConnectErrors.emplace_back(Code, Text);
    };
    Client.OnMultiLineResponse = [this](TZolvCustomSmtpClient*, TZolvSmtpStates, const TZolvStrings& L) {
      MultiLines.push_back(L);
    };
    Client.OnResponse = [this](TZolvCustomSmtpClient*, TZolvSmtpStates S, std::int32_t Code,
                               const std::string&) { Responses.emplace_back(S, Code); };
  }

  void Fill(const TZolvStrings& Body = {"Hello", ".hidden", "end"}) {
    TZolvMailMessage& M = Client.Message();
    M.NewMessage();
    M.From = "Sender <sender@test.local>";
    M.MailTo() = {"Anna <anna@test.local>", "bob@test.local (Bob)"};
    M.CC = {"cc@test.local"};
    M.BCC = {"hidden@test.local"};
    M.Subject = "Raport";
    M.EncodeBodyStrings(Body, "");
  }

  // Sends and drives the loop until the task completion arrives; the completed task.
  TZolvSmtpTasks Send(std::uint16_t Port, bool QuitWhenDone = true) {
    const std::size_t Before = Tasks.size();
    Client.SendMail("127.0.0.1:" + std::to_string(Port), QuitWhenDone);
    EXPECT_TRUE(PumpUntil([&] { return Tasks.size() > Before; })) << "no task completion";
    return Tasks.size() > Before ? Tasks.back() : stNoTask;
  }
};

}  // namespace zolv::test
