#pragma once
// Window handles, posted messages, timers and the message loop of the Windows platform,
// over one epoll set per thread.
//
// A window belongs to the thread that made it; its messages queue in that thread's FIFO
// and run there. Handles are integers never reused. Other threads may post (an eventfd
// wakes the owner); every other call is made on the owner thread.
//
// Timers behave like WM_TIMER: a due timer raises a flag, and one WM_TIMER is made from the
// flag when the queue holds no posted message, so at most one is ever pending per timer and
// a late loop never receives a burst. KillTimer drops a pending one.
//
// Sockets: SelectSocket turns readiness of a file descriptor into posted socket-event
// messages under the Winsock rules: each event is posted once and then waits for its
// re-enabling call (Reenable after recv, after accept, after a send that would block);
// FD_CONNECT and FD_CLOSE come once.
//
// Host look-ups run getaddrinfo on one worker thread per message thread (the only thread
// this layer starts); the result is handed back on the owner thread.
//
// A loop of another framework drives this one through the epoll descriptor (readable when
// anything may be ready, timers included) and ProcessReady.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::winmsg {

using HWND = std::uint32_t;
using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_QUERYENDSESSION = 0x0011;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;

inline constexpr UINT PM_NOREMOVE = 0;
inline constexpr UINT PM_REMOVE = 1;

constexpr LPARAM MAKELPARAM(std::uint16_t Low, std::uint16_t High) {
  return LPARAM(std::uint32_t(Low) | (std::uint32_t(High) << 16));
}
constexpr std::uint16_t LOWORD(LPARAM V) { return std::uint16_t(std::uint32_t(V) & 0xFFFF); }
constexpr std::uint16_t HIWORD(LPARAM V) { return std::uint16_t(std::uint32_t(V) >> 16); }

struct MSG {
  HWND hwnd = 0;
  UINT message = WM_NULL;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::uint32_t time = 0;  // GetTickCount when it was queued
};

using WNDPROC = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// ---- Clock -----------------------------------------------------------------------------

// Milliseconds of a monotonic clock. Timers and GetTickCount read the clock in force.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t NowMs() const = 0;
};

// A clock that moves only when told to.
class FakeClock : public Clock {
 public:
  explicit FakeClock(std::uint64_t Start = 0) : Now_(Start) {}
  std::uint64_t NowMs() const override;
  void Advance(std::uint64_t Ms);

 private:
  std::atomic<std::uint64_t> Now_;
};

// Puts a clock in force for the whole process (null: the real monotonic clock) and returns
// the previous one. The caller keeps the clock alive while it is in force.
Clock* SetClock(Clock* NewClock);
std::uint64_t NowMs();
std::uint32_t GetTickCount();  // wraps after 49.7 days, as on Windows

// ---- Windows and messages --------------------------------------------------------------

// A hidden window of the calling thread with the procedure; never 0.
HWND CreateWindow(WNDPROC Proc);
// Drops the window, its timers and its queued messages. False for an unknown handle or a
// call from another thread.
bool DestroyWindow(HWND Wnd);
bool IsWindow(HWND Wnd);

// Queues a message for the window's thread; safe from any thread. False when the window
// does not exist (any more).
bool PostMessage(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
// Calls the window procedure at once. Only on the window's own thread; 0 otherwise.
LRESULT SendMessage(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
// Queues WM_QUIT for the calling thread.
void PostQuitMessage(int ExitCode);

// Starts or restarts timer Id of the window with the period (0 is taken as 1 ms). The id
// is returned; 0 when the window is unknown or not the caller's.
std::uintptr_t SetTimer(HWND Wnd, std::uintptr_t Id, UINT PeriodMs);
bool KillTimer(HWND Wnd, std::uintptr_t Id);

// Waits for a message of the calling thread (of the window when Filter is not 0); false
// when it is WM_QUIT.
bool GetMessage(MSG& Msg, HWND Filter = 0);
// Looks without waiting; PM_REMOVE takes the message off the queue.
bool PeekMessage(MSG& Msg, HWND Filter = 0, UINT RemoveMsg = PM_REMOVE);
// Runs the window procedure of the message's window; 0 when the window is gone.
LRESULT DispatchMessage(const MSG& Msg);

// Processes at most one pending message and returns its number in the low 16 bits and the
// low 16 bits of its window in the high 16 bits (0 when nothing was pending). A WM_QUIT is
// put back rather than run. The signature fits the network library's SafeYield hook.
std::uint32_t ProcessOneMessage();

// The loop bridge: a descriptor that turns readable when something may be ready, and the
// call that then runs the messages ready now, not those they post (returns how many ran).
// A WM_QUIT ends the round: it is taken off the queue and *Quit (when given) set to true.
// Both are the calling thread's.
int GetReadyFd();
int ProcessReady(bool* Quit = nullptr);
// Blocks up to TimeoutMs (real time) until GetReadyFd is readable or a message is queued.
bool WaitReady(int TimeoutMs);

// ---- Sockets ---------------------------------------------------------------------------

// The Winsock event bits.
inline constexpr std::uint32_t kFdRead = 1;
inline constexpr std::uint32_t kFdWrite = 2;
inline constexpr std::uint32_t kFdOob = 4;
inline constexpr std::uint32_t kFdAccept = 8;
inline constexpr std::uint32_t kFdConnect = 16;
inline constexpr std::uint32_t kFdClose = 32;

// Turns an errno value into the code the message carries in its high word.
using ErrorTranslator = int (*)(int Errno);

// Posts Msg to Wnd with WParam and MAKELPARAM(event, error) for the events in Mask; Mask 0
// (or a window of another thread) ends the watch. The descriptor stays the caller's.
bool SelectSocket(int Fd, HWND Wnd, UINT Msg, WPARAM WParam, std::uint32_t Mask, ErrorTranslator Translate);
// The socket began to connect; an Errno other than 0 is an outcome known at once, posted
// as FD_CONNECT with that error. True when the outcome will come (or came) as FD_CONNECT.
bool SocketConnecting(int Fd, int Errno = 0);
void SocketListening(int Fd);
// An accepted socket is connected even when its peer is already gone (getpeername then
// fails): its FD_CLOSE must still come.
void SocketAccepted(int Fd);
// A re-enabling call for one event: recv (kFdRead, kFdOob), accept (kFdAccept), a send
// that would block (kFdWrite).
void Reenable(int Fd, std::uint32_t Event);
// The descriptor is about to be closed.
void ForgetSocket(int Fd);

// ---- Host look-ups ---------------------------------------------------------------------

struct HostLookupResult {
  int AddrInfoError = 0;  // getaddrinfo's result (EAI_*), 0 on success
  int Errno = 0;          // for EAI_SYSTEM
  std::string CanonicalName;
  std::vector<std::uint32_t> Addresses;  // IPv4, network byte order, in the order given
};

// The same look-up done at once, blocking the caller.
HostLookupResult LookupHostNow(const std::string& Name);

// Looks Name up (IPv4) on the worker thread of Wnd's thread and calls Done there with the
// request handle when the result is back, unless cancelled first. Returns the request
// handle, never 0 and never reused; 0 when Wnd is not a window of the calling thread.
std::uint32_t AsyncHostLookup(HWND Wnd, std::string Name,
                              std::function<void(std::uint32_t, const HostLookupResult&)> Done);
// General form: Work runs on the worker thread and returns what to run on the owner thread.
std::uint32_t AsyncCall(HWND Wnd, std::function<std::function<void()>()> Work);
// False when the request is unknown or already finished.
bool CancelAsync(std::uint32_t Request);

}  // namespace platform::winmsg
