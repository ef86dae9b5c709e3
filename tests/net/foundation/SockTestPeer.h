#pragma once
// Peers for the socket tests, on 127.0.0.1 only: a scripted TCP peer on a thread of its own
// and outside programs started and stopped by the test. Kept apart from the Winsock names
// (this header includes no system socket header).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zolv::test {

// Accepts connections on a free port; keeps what the latest one sent and sends what it is
// given. Stopped (and the port closed) when it goes.
class ScriptedPeer {
 public:
  ScriptedPeer();
  ~ScriptedPeer();
  std::uint16_t Port() const { return FPort; }
  std::string Received() const;
  std::size_t Accepted() const { return FAccepted.load(); }
  void Send(std::string Data);
  // Closes the current connection once everything given to Send has gone out.
  void CloseClient();
  // With echo on, every received byte goes straight back.
  void SetEcho(bool On) { FEcho = On; }

 private:
  void Run();
  int FListen = -1;
  int FWake[2] = {-1, -1};
  std::uint16_t FPort = 0;
  mutable std::mutex FLock;
  std::string FReceived, FOut;
  bool FCloseWanted = false;
  std::atomic<bool> FStop{false}, FEcho{false};
  std::atomic<std::size_t> FAccepted{0};
  std::thread FThread;
};

// A port on 127.0.0.1 that nothing listens on, reserved for the whole test process.
std::uint16_t RefusedPort();
// A port that was free a moment ago, for programs that take one on their command line.
std::uint16_t FreePort();
// True once something accepts connections on 127.0.0.1:Port (bounded wait).
bool WaitListening(std::uint16_t Port, int TimeoutMs);

// An outside program with an argv vector; killed (SIGTERM, then SIGKILL) and reaped at the end.
class ChildProcess {
 public:
  explicit ChildProcess(std::vector<std::string> Argv);
  ~ChildProcess();
  bool Running() const { return FPid > 0; }

 private:
  int FPid = -1;
};

}  // namespace zolv::test
