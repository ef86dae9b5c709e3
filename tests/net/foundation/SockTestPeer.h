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
  void Send(const std::string& Data);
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

// A peer driven by the test itself, step by step, on its own thread: it listens on a free
// port, and the test accepts, reads and writes (non-blocking) when it chooses, so it can
// stop reading or fill the pipe on purpose.
class ManualPeer {
 public:
  // A receive buffer size other than 0 is set on the listening socket (and so on the
  // accepted one) to make a peer that does not read stall the sender soon.
  explicit ManualPeer(int ReceiveBuffer = 0);
  ~ManualPeer();
  std::uint16_t Port() const { return FPort; }
  // The next connection (bounded wait); false when none came.
  bool Accept(int TimeoutMs = 5000);
  // Sends what the kernel takes now, waiting up to WaitMs for room; returns the bytes taken.
  std::size_t SendSome(const std::string& Data, int WaitMs = 200);
  // What has arrived so far, without waiting.
  std::string ReadAvailable();
  void Close();

 private:
  int FListen = -1, FConn = -1;
  std::uint16_t FPort = 0;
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
