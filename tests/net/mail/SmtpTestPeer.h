#pragma once
// A scripted SMTP server on 127.0.0.1 for exact fault injection, on a thread of its own. It
// greets, answers each command line through the script, collects a DATA block up to its
// "." line and keeps every byte the client sent. Kept apart from the Winsock names.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace zolv::test {

class SmtpScriptPeer {
 public:
  // What to send for a command line (without CR LF); "." stands for the end of a DATA block.
  // The text is sent as it stands; Close after it ends the connection.
  struct Answer {
    std::string Text;
    bool Close = false;
    bool Endless = false;  // then send Text over and over until the client goes
  };
  using Script = std::function<Answer(const std::string& Command)>;

  SmtpScriptPeer(std::string Greeting, Script Replies);
  ~SmtpScriptPeer();
  std::uint16_t Port() const { return FPort; }
  std::string Received() const;
  // Drop the connection once this many bytes of a DATA block have arrived (0: never).
  void DropDuringData(std::size_t Bytes) { FDropAfter = Bytes; }

 private:
  void Run();
  bool SendAll(int Fd, const std::string& Data);
  int FListen = -1;
  std::uint16_t FPort = 0;
  std::string FGreeting;
  Script FReplies;
  mutable std::mutex FLock;
  std::string FReceived;
  std::atomic<std::size_t> FDropAfter{0};
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

}  // namespace zolv::test
