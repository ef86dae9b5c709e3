// What both start-up programs print once their window is shown: milliseconds from main(),
// and the steady clock's own nanoseconds, so that a driver times the whole process to
// this moment.
#pragma once

#include <chrono>
#include <cstdio>

inline void wypiszPokazane(std::chrono::steady_clock::time_point poczatek) {
  const auto pokazane = std::chrono::steady_clock::now();
  const auto ms = std::chrono::duration<double, std::milli>(pokazane - poczatek).count();
  std::printf("%.1f %lld\n", ms,
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::nanoseconds>(pokazane.time_since_epoch()).count()));
  std::fflush(stdout);
}
