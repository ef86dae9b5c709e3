/*
 * Support for the multi-socket tests, which record events per socket. MultiRecorder replaces a
 * socket control's line, error and status callbacks and files each event under the socket number
 * it arrives with, so a test can check order per socket after pumping. TerminalWindow is a
 * message-loop window that keeps only CM_ZOLV_SOCKSTATUS notices with both parameters, and Count
 * tallies those whose LPARAM matches. Attach must run before the control produces events, and the
 * recorder must outlive the control's use of the callbacks, since each lambda captures this.
 */
#pragma once
// What the multi-socket tests share: the bounded message pump and a recorder of events by
// socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "net/foundation/SockPump.h"
#include "net/foundation/Zolvsock.h"

namespace zolv::test {

namespace wm = platform::winmsg;

struct MultiRecorder {
  std::map<std::uint32_t, std::vector<std::string>> Lines;
  std::vector<std::pair<std::uint32_t, int>> Errors;
  std::vector<std::uint32_t> Connects, Disconnects;
  void Attach(TZolvSockControl& C) {
    C.OnReadLine = [this](TZolvSockControl*, std::uint32_t S, const std::string& L) {
      Lines[S].push_back(L);
    };
    C.OnError = [this](TZolvSockControl*, std::uint32_t S, std::int32_t Code, const std::string&) {
      Errors.emplace_back(S, Code);
    };
    C.OnStatus = [this](TZolvSockControl*, std::uint32_t S, TZolvStatusType E, const TZolvConnRec&,
                        const TZolvSockStatRec&) {
      if (E == stConnect) Connects.push_back(S);
      if (E == stDisconnect) Disconnects.push_back(S);
    };
  }
  std::size_t LineCount() const {
    std::size_t N = 0;
    // Sums the lines over every socket; it is 0 when no socket has sent a line.
    for (const auto& [S, L] : Lines) N += L.size();
    return N;
  }
};

// A window that keeps the connection notices (message 4754) it is posted.
struct TerminalWindow {
  std::vector<std::pair<wm::WPARAM, wm::LPARAM>> Notices;
  wm::HWND Wnd = wm::CreateWindow([this](wm::HWND, wm::UINT Msg, wm::WPARAM W, wm::LPARAM L) {
    if (Msg == CM_ZOLV_SOCKSTATUS) Notices.emplace_back(W, L);
    return wm::LRESULT(0);
  });
  ~TerminalWindow() { wm::DestroyWindow(Wnd); }
  std::size_t Count(wm::LPARAM L) const {
    return std::size_t(
        std::count_if(Notices.begin(), Notices.end(), [&](const auto& N) { return N.second == L; }));
  }
};

}  // namespace zolv::test
