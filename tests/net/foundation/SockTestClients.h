#pragma once
// Plain blocking TCP clients of 127.0.0.1 for the server tests, usable from any thread.
// Kept apart from the Winsock names (this header includes no system socket header).
#include <cstdint>
#include <string>
#include <string_view>

namespace zolv::test {

class RawClient {
 public:
  // Connects at once (bounded wait); Connected() tells whether it worked.
  explicit RawClient(std::uint16_t Port);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  bool Connected() const { return FFd >= 0; }
  bool Send(std::string_view Data);
  // Everything received until the server closes, or until TimeoutMs have passed.
  std::string ReadUntilClose(int TimeoutMs);
  // What has arrived within TimeoutMs, at least Want bytes when they come.
  std::string Read(std::size_t Want, int TimeoutMs);
  // An orderly close, or an abortive one (a reset) with Abort.
  void Close(bool Abort = false);

 private:
  int FFd = -1;
};

}  // namespace zolv::test
