#pragma once
// The socket tests' bounded message pump.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/winmsg/Komunikaty.h"

namespace zolv::test {

// Runs the message loop until Done holds (bounded by real time), waking at least every
// StepMs.
inline bool Pump(const std::function<bool()>& Done, int TimeoutMs = 5000, int StepMs = 10) {
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > End) return false;
    platform::winmsg::WaitReady(StepMs);
    platform::winmsg::ProcessReady();
  }
  return true;
}

inline std::string Url(std::uint16_t Port) { return "127.0.0.1:" + std::to_string(Port); }

}  // namespace zolv::test
