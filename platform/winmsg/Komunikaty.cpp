/*
 * Emulates the Windows message loop for each thread that uses it. On first use a thread gets a
 * state whose epoll descriptor watches an eventfd for wake-ups, a timerfd for its timers and the
 * sockets selected for its windows. Windows live in a process-wide map pointing at their owner's
 * state, so any thread may post to a window, but only the owner dispatches its messages, sets its
 * timers or selects its sockets. Getting or peeking first pumps epoll, runs finished background
 * jobs and marks due timers, then takes posted messages ahead of WM_TIMER. Background work runs on
 * one worker thread per state and returns as a continuation the owner runs.
 */
#include "platform/winmsg/Komunikaty.h"

#include <netdb.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

namespace platform::winmsg {

// ---- Clock -----------------------------------------------------------------------------

std::uint64_t FakeClock::NowMs() const { return Now_.load(); }
void FakeClock::Advance(std::uint64_t Ms) { Now_ += Ms; }

namespace {

// Null means the real monotonic clock. The pointer is shared by every thread, and SetClock hands
// back the one it replaces.
std::atomic<Clock*> g_Clock{nullptr};

std::uint64_t RealNowMs() {
  timespec Ts{};
  clock_gettime(CLOCK_MONOTONIC, &Ts);
  // Example: 5 s and 250000000 ns give 5250 ms.
  return std::uint64_t(Ts.tv_sec) * 1000u + std::uint64_t(Ts.tv_nsec) / 1000000u;
}

}  // namespace

Clock* SetClock(Clock* NewClock) { return g_Clock.exchange(NewClock); }

std::uint64_t NowMs() {
  const Clock* C = g_Clock.load();
  return C ? C->NowMs() : RealNowMs();
}

// Only the low 32 bits are kept, so the count wraps after 2^32 ms, about 49.7 days.
std::uint32_t GetTickCount() { return std::uint32_t(NowMs()); }

// ---- Per-thread state ------------------------------------------------------------------

namespace {

// Due is an absolute time on the NowMs scale. Fired holds at most one pending WM_TIMER, so periods
// missed before it is taken collapse into one.
struct Timer {
  HWND Wnd;
  std::uintptr_t Id;
  std::uint64_t Period;
  std::uint64_t Due;
  bool Fired;
};

enum class SockState { Idle, Connecting, Connected, Listening };

// Mask is what the caller selected; Armed is the part of it still allowed to post, cleared per
// event as it is posted and restored by Reenable or SelectSocket; State follows the connection
// phase.
struct SocketWatch {
  HWND Wnd = 0;
  UINT Msg = 0;
  WPARAM Param = 0;
  std::uint32_t Mask = 0;
  std::uint32_t Armed = 0;
  ErrorTranslator Translate = nullptr;
  SockState State = SockState::Idle;
  bool Registered = false;
  // The kernel holds the registration armed for these events (one-shot: a report disarms).
  std::uint32_t KernelArmed = 0;
};

// Work runs on the worker thread and returns a continuation that the owning thread runs from Pump.
struct Job {
  std::uint32_t Id;
  std::function<std::function<void()>()> Work;
};

struct ThreadState {
  std::thread::id Owner = std::this_thread::get_id();
  int EpollFd = -1;
  int WakeFd = -1;
  int TimerFd = -1;

  std::mutex Lock;  // guards Queue, Completions, Jobs, Pending, Stop
  std::deque<MSG> Queue;
  std::vector<std::pair<std::uint32_t, std::function<void()>>> Completions;
  std::deque<Job> Jobs;
  // Ids of requests neither finished nor cancelled; the worker and Pump both skip any id missing
  // here, which is how cancelling works.
  std::set<std::uint32_t> Pending;
  bool Stop = false;
  std::condition_variable JobReady;
  std::thread Worker;

  // Owner thread only.
  std::vector<Timer> Timers;
  std::map<int, SocketWatch> Sockets;

  // The wake and timer descriptors stay level-triggered and carry their own fd, so Pump can tell
  // them from sockets.
  ThreadState() {
    EpollFd = epoll_create1(EPOLL_CLOEXEC);
    WakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    TimerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    for (int Fd : {WakeFd, TimerFd}) {
      epoll_event Ev{};
      Ev.events = EPOLLIN;
      Ev.data.fd = Fd;
      epoll_ctl(EpollFd, EPOLL_CTL_ADD, Fd, &Ev);
    }
  }

  void Wake() const {
    const std::uint64_t One = 1;
    // The result is ignored: the counter only has to be non-zero for epoll to report the
    // descriptor.
    [[maybe_unused]] auto R = write(WakeFd, &One, sizeof One);
  }

  void StopWorker() {
    {
      std::lock_guard G(Lock);
      // Queued jobs and pending ids are dropped under the lock, so the worker stops at its next
      // wait or before posting a result; a job already inside Work finishes before join returns.
      Stop = true;
      Jobs.clear();
      Pending.clear();
    }
    JobReady.notify_all();
    if (Worker.joinable()) Worker.join();
  }

  ~ThreadState() {
    StopWorker();
    for (int Fd : {EpollFd, WakeFd, TimerFd})
      if (Fd >= 0) close(Fd);
  }
};

struct Window {
  std::shared_ptr<ThreadState> State;
  // Proc is shared so SendMessage can call it after releasing g_WindowsLock, even if the window is
  // destroyed meanwhile.
  std::shared_ptr<WNDPROC> Proc;
};

std::mutex g_WindowsLock;
std::unordered_map<HWND, Window> g_Windows;
// Window handles and request ids count up from 1 and are never reused, leaving 0 free to mean none
// or failure.
std::atomic<HWND> g_LastWindow{0};
std::atomic<std::uint32_t> g_LastRequest{0};

void ForgetThread(const ThreadState* State);

// Tears the thread's part down when the thread ends: its windows go, its worker stops.
struct StateHolder {
  std::shared_ptr<ThreadState> State;
  ~StateHolder() {
    if (State) {
      // The thread's windows leave the map first, so no new PostMessage finds them, then the
      // worker is joined.
      ForgetThread(State.get());
      State->StopWorker();
    }
  }
};

thread_local StateHolder t_Holder;

ThreadState& Me() {
  // Created lazily; every public entry that acts on the caller's own state goes through here.
  if (!t_Holder.State) t_Holder.State = std::make_shared<ThreadState>();
  return *t_Holder.State;
}

void ForgetThread(const ThreadState* State) {
  std::lock_guard G(g_WindowsLock);
  std::erase_if(g_Windows, [&](const auto& W) { return W.second.State.get() == State; });
}

// The window's entry when it belongs to the calling thread.
std::shared_ptr<WNDPROC> OwnProc(HWND Wnd) {
  std::lock_guard G(g_WindowsLock);
  auto It = g_Windows.find(Wnd);
  // Null both for an unknown window and for one owned by another thread. A thread that never
  // called Me has a null State, and no window matches it, since CreateWindow always creates the
  // state first.
  if (It == g_Windows.end() || It->second.State.get() != t_Holder.State.get()) return nullptr;
  return It->second.Proc;
}

// A filter of 0 takes messages for every window.
bool Matches(HWND Filter, HWND Wnd) { return Filter == 0 || Filter == Wnd; }

// ---- Sockets ---------------------------------------------------------------------------

std::uint32_t Interest(const SocketWatch& W) {
  // Maps phase and armed events to epoll interest. Connecting waits for writability, which is how
  // a connect completes. Example: Connected with kFdRead and kFdClose armed gives EPOLLIN |
  // EPOLLRDHUP.
  std::uint32_t E = 0;
  switch (W.State) {
    case SockState::Idle: break;
    case SockState::Connecting:
      if (W.Mask != 0) E = EPOLLOUT;
      break;
    case SockState::Connected:
      if (W.Armed & (kFdRead | kFdOob)) E |= EPOLLIN;
      if (W.Armed & kFdWrite) E |= EPOLLOUT;
      if (W.Armed & kFdClose) E |= EPOLLRDHUP;
      break;
    case SockState::Listening:
      if (W.Armed & kFdAccept) E |= EPOLLIN;
      break;
  }
  return E;
}

// Registers the descriptor for what may be posted now. One-shot: after each report the
// descriptor stays quiet until this runs again, so a lasting condition (end of file, an
// error) that has nothing left to post cannot spin the loop.
void Update(ThreadState& S, int Fd, SocketWatch& W) {
  const std::uint32_t E = Interest(W);
  if (E == 0) {
    // Nothing left to report, so the registration is removed instead of kept quiet.
    if (W.Registered) epoll_ctl(S.EpollFd, EPOLL_CTL_DEL, Fd, nullptr);
    W.Registered = false;
    W.KernelArmed = 0;
    return;
  }
  // Re-enabling what is still armed (every recv of a read burst) needs no system call.
  if (W.Registered && W.KernelArmed == E) return;
  W.KernelArmed = E;
  epoll_event Ev{};
  Ev.events = E | EPOLLONESHOT;
  Ev.data.fd = Fd;
  if (W.Registered) {
    epoll_ctl(S.EpollFd, EPOLL_CTL_MOD, Fd, &Ev);
  } else if (epoll_ctl(S.EpollFd, EPOLL_CTL_ADD, Fd, &Ev) == 0) {
    W.Registered = true;
  }
}

void PostEvent(const SocketWatch& W, std::uint32_t Event, int Errno) {
  // The event goes in the low word of lParam and the translated error in the high word, cut to 16
  // bits.
  const int Code = Errno == 0 ? 0 : (W.Translate ? W.Translate(Errno) : Errno);
  PostMessage(W.Wnd, W.Msg, W.Param, MAKELPARAM(std::uint16_t(Event), std::uint16_t(Code)));
}

int PendingError(int Fd) {
  int Err = 0;
  socklen_t Len = sizeof Err;
  // Reading SO_ERROR also clears it; if getsockopt itself fails, its errno is returned instead.
  if (getsockopt(Fd, SOL_SOCKET, SO_ERROR, &Err, &Len) != 0) return errno;
  return Err;
}

void HandleSocket(ThreadState& S, int Fd, std::uint32_t Ev) {
  auto It = S.Sockets.find(Fd);
  if (It == S.Sockets.end()) {
    // A descriptor forgotten between the wait and this report is dropped from epoll.
    epoll_ctl(S.EpollFd, EPOLL_CTL_DEL, Fd, nullptr);
    return;
  }
  SocketWatch& W = It->second;
  W.KernelArmed = 0;  // the report disarmed it
  bool Posted = false;
  switch (W.State) {
    case SockState::Idle: break;
    case SockState::Connecting: {
      if (!(Ev & (EPOLLOUT | EPOLLERR | EPOLLHUP))) break;
      const int Err = PendingError(Fd);
      Posted = true;
      if (Err != 0) {
        W.State = SockState::Idle;  // a failed connect reports nothing further
        if (W.Armed & kFdConnect) PostEvent(W, kFdConnect, Err);
        W.Armed = 0;
        break;
      }
      // The new connection is reported as connected and, when armed, as writable.
      W.State = SockState::Connected;
      if (W.Armed & kFdConnect) PostEvent(W, kFdConnect, 0);
      if (W.Armed & kFdWrite) PostEvent(W, kFdWrite, 0);
      W.Armed &= ~(kFdConnect | kFdWrite);
      break;
    }
    case SockState::Listening:
      if ((Ev & EPOLLIN) && (W.Armed & kFdAccept)) {
        PostEvent(W, kFdAccept, 0);
        W.Armed &= ~kFdAccept;
        Posted = true;
      }
      break;
    case SockState::Connected: {
      int Avail = 0;
      // FIONREAD gives the bytes queued for reading; a readable socket with none queued has been
      // shut down by the peer.
      if (ioctl(Fd, FIONREAD, &Avail) != 0) Avail = 0;
      // Example: data still queued together with EPOLLRDHUP posts both a read and a close event.
      const bool Closed = (Ev & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) || ((Ev & EPOLLIN) && Avail == 0);
      if (Avail > 0 && (W.Armed & kFdRead)) {
        PostEvent(W, kFdRead, 0);
        W.Armed &= ~(kFdRead | kFdOob);
        Posted = true;
      }
      if ((Ev & EPOLLOUT) && !(Ev & EPOLLERR) && (W.Armed & kFdWrite)) {
        PostEvent(W, kFdWrite, 0);
        W.Armed &= ~kFdWrite;
        Posted = true;
      }
      if (Closed && (W.Armed & kFdClose)) {
        int Err = PendingError(Fd);
        if (Err == 0 && (Ev & EPOLLERR)) Err = ECONNRESET;
        PostEvent(W, kFdClose, Err);
        // After a close no further write event is posted.
        W.Armed &= ~(kFdClose | kFdWrite);
        Posted = true;
      }
      break;
    }
  }
  if (Posted) {
    // Re-registers only for events still armed; when nothing was posted, the one-shot registration
    // stays disarmed until the next Update.
    Update(S, Fd, W);
  }
}

// ---- Timers and the queue --------------------------------------------------------------

void CheckTimers(ThreadState& S) {
  const std::uint64_t Now = NowMs();
  for (Timer& T : S.Timers) {
    if (!T.Fired && Now >= T.Due) {
      T.Fired = true;
      // The next due time counts from now, not from the old due time: period 100, due at 1000 and
      // checked at 1350 gives a new due time of 1450.
      T.Due = Now + T.Period;
    }
  }
}

void ArmTimerFd(ThreadState& S) {
  itimerspec Spec{};
  // With a replaced clock, or with no unfired timer, the spec stays zero and the timerfd is
  // disarmed.
  if (g_Clock.load() == nullptr) {
    std::uint64_t Next = UINT64_MAX;
    for (const Timer& T : S.Timers)
      if (!T.Fired) Next = std::min(Next, T.Due);
    if (Next != UINT64_MAX) {
      Spec.it_value.tv_sec = time_t(Next / 1000);
      Spec.it_value.tv_nsec = long(Next % 1000) * 1000000L;
      // An all-zero time would disarm the timerfd, so a due time of 0 becomes 1 ns. Example: 5250
      // ms gives 5 s and 250000000 ns.
      if (Spec.it_value.tv_sec == 0 && Spec.it_value.tv_nsec == 0) Spec.it_value.tv_nsec = 1;
    }
  }
  timerfd_settime(S.TimerFd, TFD_TIMER_ABSTIME, &Spec, nullptr);
}

// Collects what the descriptors and the other threads have for this thread, waiting up
// to TimeoutMs (-1 for ever) when nothing is ready.
void Pump(ThreadState& S, int TimeoutMs) {
  epoll_event Events[32];
  // At most 32 events per call; any others stay ready for the next call.
  const int N = epoll_wait(S.EpollFd, Events, 32, TimeoutMs);
  for (int I = 0; I < N; ++I) {
    const int Fd = Events[I].data.fd;
    if (Fd == S.WakeFd || Fd == S.TimerFd) {
      std::uint64_t Count;
      // The descriptors are non-blocking, so this drains the counter until read fails, which stops
      // the level-triggered report.
      while (read(Fd, &Count, sizeof Count) > 0) {
      }
    } else {
      HandleSocket(S, Fd, Events[I].events);
    }
  }
  decltype(S.Completions) Done;
  {
    std::lock_guard G(S.Lock);
    // Completions are swapped out under the lock and run without it, so a continuation may post
    // messages or start jobs itself without deadlocking.
    Done.swap(S.Completions);
  }
  for (auto& [Id, Run] : Done) {
    bool Live;
    {
      std::lock_guard G(S.Lock);
      // Each completion runs only if its id was still pending, so a request cancelled after its
      // work finished is dropped here.
      Live = S.Pending.erase(Id) > 0;
    }
    if (Live && Run) Run();
  }
  CheckTimers(S);
  ArmTimerFd(S);
}

bool Take(ThreadState& S, MSG& Out, HWND Filter, bool Remove) {
  {
    std::lock_guard G(S.Lock);
    for (auto It = S.Queue.begin(); It != S.Queue.end(); ++It) {
      // WM_QUIT is taken whatever the filter, and posted messages always come before timers.
      if (It->message == WM_QUIT || Matches(Filter, It->hwnd)) {
        Out = *It;
        if (Remove) S.Queue.erase(It);
        return true;
      }
    }
  }
  CheckTimers(S);
  for (Timer& T : S.Timers) {
    if (T.Fired && Matches(Filter, T.Wnd)) {
      Out = MSG{T.Wnd, WM_TIMER, WPARAM(T.Id), 0, GetTickCount()};
      // A peek without removal leaves the timer fired, so the same WM_TIMER comes back next time.
      if (Remove) T.Fired = false;
      return true;
    }
  }
  return false;
}

bool AnyReady(ThreadState& S) {
  {
    std::lock_guard G(S.Lock);
    // Waiting completions count as ready even though Pump, not Take, runs them.
    if (!S.Queue.empty() || !S.Completions.empty()) return true;
  }
  CheckTimers(S);
  return std::any_of(S.Timers.begin(), S.Timers.end(), [](const Timer& T) { return T.Fired; });
}

int MsUntilNextTimer(const ThreadState& S) {
  // -1 means wait without end: a replaced clock only moves when it is advanced, so waiting on real
  // time would be pointless.
  if (S.Timers.empty() || g_Clock.load() != nullptr) return -1;
  const std::uint64_t Now = NowMs();
  std::uint64_t Next = UINT64_MAX;
  for (const Timer& T : S.Timers) Next = std::min(Next, T.Due);
  // Fired timers count too. The result is capped at 2^30 to fit in an int; a due time of 5250 at
  // 5000 gives 250.
  return Next <= Now ? 0 : int(std::min<std::uint64_t>(Next - Now, 1u << 30));
}

void StartJob(ThreadState& S, Job J) {
  {
    std::lock_guard G(S.Lock);
    S.Pending.insert(J.Id);
    S.Jobs.push_back(std::move(J));
    // One worker per state, started with the first job; jobs run one at a time in the order given.
    if (!S.Worker.joinable()) {
      ThreadState* Self = &S;
      // The raw pointer stays valid because the state's destructor joins the worker before the
      // state goes away.
      S.Worker = std::thread([Self] {
        for (;;) {
          Job Next;
          {
            std::unique_lock L(Self->Lock);
            Self->JobReady.wait(L, [&] { return Self->Stop || !Self->Jobs.empty(); });
            if (Self->Stop) return;
            Next = std::move(Self->Jobs.front());
            Self->Jobs.pop_front();
            if (!Self->Pending.count(Next.Id)) continue;  // cancelled while waiting
          }
          // Work runs without the lock, so the owner can post, cancel and pump meanwhile.
          std::function<void()> Then = Next.Work();
          {
            std::lock_guard G2(Self->Lock);
            // A stop during Work drops the result.
            if (Self->Stop) return;
            Self->Completions.emplace_back(Next.Id, std::move(Then));
          }
          // Wakes the owner's epoll so its next Pump runs the continuation.
          Self->Wake();
        }
      });
    }
  }
  S.JobReady.notify_one();
}

}  // namespace

// ---- Windows and messages --------------------------------------------------------------

HWND CreateWindow(WNDPROC Proc) {
  // Creates the caller's state first, so the window's entry never holds a null State.
  Me();
  const HWND Wnd = ++g_LastWindow;
  std::lock_guard G(g_WindowsLock);
  g_Windows[Wnd] = Window{t_Holder.State, std::make_shared<WNDPROC>(std::move(Proc))};
  return Wnd;
}

bool DestroyWindow(HWND Wnd) {
  {
    std::lock_guard G(g_WindowsLock);
    auto It = g_Windows.find(Wnd);
    // Only the owner may destroy a window; its timers and queued messages go with it, and later
    // PostMessage calls to it return false.
    if (It == g_Windows.end() || It->second.State.get() != t_Holder.State.get()) return false;
    g_Windows.erase(It);
  }
  ThreadState& S = Me();
  std::erase_if(S.Timers, [&](const Timer& T) { return T.Wnd == Wnd; });
  std::lock_guard G(S.Lock);
  std::erase_if(S.Queue, [&](const MSG& M) { return M.hwnd == Wnd; });
  return true;
}

bool IsWindow(HWND Wnd) {
  std::lock_guard G(g_WindowsLock);
  return g_Windows.count(Wnd) > 0;
}

bool PostMessage(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  std::shared_ptr<ThreadState> S;
  {
    std::lock_guard G(g_WindowsLock);
    auto It = g_Windows.find(Wnd);
    if (It == g_Windows.end()) return false;
    // The shared pointer keeps the owner's state alive after the global lock is released, so any
    // thread can post.
    S = It->second.State;
  }
  {
    std::lock_guard G(S->Lock);
    S->Queue.push_back(MSG{Wnd, Msg, WParam, LParam, GetTickCount()});
  }
  S->Wake();
  return true;
}

LRESULT SendMessage(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  const std::shared_ptr<WNDPROC> Proc = OwnProc(Wnd);
  // Runs the procedure at once on the calling thread; for a window of another thread, or with no
  // procedure, it returns 0.
  return Proc && *Proc ? (*Proc)(Wnd, Msg, WParam, LParam) : 0;
}

void PostQuitMessage(int ExitCode) {
  ThreadState& S = Me();
  {
    std::lock_guard G(S.Lock);
    // Handle 0 makes Take return it under any filter and keeps DispatchMessage from dispatching
    // it.
    S.Queue.push_back(MSG{0, WM_QUIT, WPARAM(ExitCode), 0, GetTickCount()});
  }
  S.Wake();
}

std::uintptr_t SetTimer(HWND Wnd, std::uintptr_t Id, UINT PeriodMs) {
  if (!OwnProc(Wnd)) return 0;
  ThreadState& S = Me();
  // A period of 0 becomes 1 ms. The same window and id restart the existing timer instead of
  // adding a second one.
  const std::uint64_t Period = std::max<UINT>(PeriodMs, 1);
  const std::uint64_t Due = NowMs() + Period;
  for (Timer& T : S.Timers) {
    if (T.Wnd == Wnd && T.Id == Id) {
      T.Period = Period;
      T.Due = Due;
      ArmTimerFd(S);
      return Id;
    }
  }
  S.Timers.push_back(Timer{Wnd, Id, Period, Due, false});
  ArmTimerFd(S);
  return Id;
}

bool KillTimer(HWND Wnd, std::uintptr_t Id) {
  ThreadState& S = Me();
  // Only the caller's own timers are searched, so another thread's timer is never removed here.
  const auto Gone = std::erase_if(S.Timers, [&](const Timer& T) { return T.Wnd == Wnd && T.Id == Id; });
  ArmTimerFd(S);
  return Gone > 0;
}

bool GetMessage(MSG& Msg, HWND Filter) {
  ThreadState& S = Me();
  for (;;) {
    // A non-blocking pump first, then a wait until the next timer or for ever; the loop goes round
    // when a wake-up brings nothing that matches the filter.
    Pump(S, 0);
    if (Take(S, Msg, Filter, true)) return Msg.message != WM_QUIT;
    Pump(S, MsUntilNextTimer(S));
    if (Take(S, Msg, Filter, true)) return Msg.message != WM_QUIT;
  }
}

bool PeekMessage(MSG& Msg, HWND Filter, UINT RemoveMsg) {
  ThreadState& S = Me();
  Pump(S, 0);
  return Take(S, Msg, Filter, (RemoveMsg & PM_REMOVE) != 0);
}

LRESULT DispatchMessage(const MSG& Msg) {
  if (Msg.hwnd == 0) return 0;
  return SendMessage(Msg.hwnd, Msg.message, Msg.wParam, Msg.lParam);
}

std::uint32_t ProcessOneMessage() {
  MSG M;
  if (!PeekMessage(M)) return 0;
  if (M.message == WM_QUIT) {
    // The quit is posted again so the caller's own loop still sees it.
    PostQuitMessage(int(M.wParam));
  } else {
    DispatchMessage(M);
  }
  // Packs the message into the low 16 bits and the window into the high 16; 0 means nothing was
  // processed. Example: message 0x0400 to window 3 gives 0x00030400.
  return (M.message & 0xFFFF) | ((M.hwnd & 0xFFFF) << 16);
}

// The descriptor an outside event loop can watch; it is readable whenever sockets, wake-ups or
// timers are ready.
int GetReadyFd() { return Me().EpollFd; }

int ProcessReady(bool* Quit) {
  ThreadState& S = Me();
  Pump(S, 0);
  std::size_t Budget;
  {
    std::lock_guard G(S.Lock);
    // The budget counts what was ready on entry, so messages posted by handlers wait for the next
    // round and the outer loop is not starved. Example: three queued messages and one fired timer
    // allow at most four dispatches.
    Budget = S.Queue.size();
  }
  Budget +=
      std::size_t(std::count_if(S.Timers.begin(), S.Timers.end(), [](const Timer& T) { return T.Fired; }));
  int Ran = 0;
  MSG M;
  while (Budget-- > 0 && Take(S, M, 0, true)) {
    if (M.message == WM_QUIT) {
      if (Quit) *Quit = true;
      break;
    }
    DispatchMessage(M);
    ++Ran;
  }
  // What is still waiting keeps the descriptor readable for the next round.
  if (AnyReady(S)) S.Wake();
  return Ran;
}

bool WaitReady(int TimeoutMs) {
  ThreadState& S = Me();
  if (AnyReady(S)) return true;
  pollfd P{S.EpollFd, POLLIN, 0};
  // The poll only looks and consumes nothing; AnyReady checks again because a timer may have come
  // due meanwhile.
  return poll(&P, 1, TimeoutMs) > 0 || AnyReady(S);
}

// ---- Sockets ---------------------------------------------------------------------------

bool SelectSocket(int Fd, HWND Wnd, UINT Msg, WPARAM WParam, std::uint32_t Mask, ErrorTranslator Translate) {
  // A mask of 0 or a foreign window removes the watch; only the first case returns true.
  if (Mask == 0 || !OwnProc(Wnd)) {
    ForgetSocket(Fd);
    return Mask == 0;
  }
  ThreadState& S = Me();
  auto [It, Fresh] = S.Sockets.try_emplace(Fd);
  SocketWatch& W = It->second;
  // A new watch takes its phase from the socket: listening if SO_ACCEPTCONN is set, connected if
  // it has a peer, else Idle.
  if (Fresh) {
    int Listening = 0;
    socklen_t Len = sizeof Listening;
    sockaddr_storage Peer{};
    socklen_t PeerLen = sizeof Peer;
    if (getsockopt(Fd, SOL_SOCKET, SO_ACCEPTCONN, &Listening, &Len) == 0 && Listening)
      W.State = SockState::Listening;
    else if (getpeername(Fd, reinterpret_cast<sockaddr*>(&Peer), &PeerLen) == 0)
      W.State = SockState::Connected;
  }
  W.Wnd = Wnd;
  W.Msg = Msg;
  W.Param = WParam;
  W.Mask = Mask;
  // Selecting re-arms every event in the mask.
  W.Armed = Mask;
  W.Translate = Translate;
  Update(S, Fd, W);
  return true;
}

bool SocketConnecting(int Fd, int Errno) {
  ThreadState& S = Me();
  // Creates a watch with an empty mask when none was selected, and with an empty mask nothing is
  // registered.
  SocketWatch& W = S.Sockets[Fd];
  const bool Reports = (W.Mask & kFdConnect) != 0;
  W.State = SockState::Connecting;
  // A connect that has already failed is reported at once and leaves the socket Idle with nothing
  // armed.
  if (Errno != 0) {
    W.State = SockState::Idle;
    if (Reports) PostEvent(W, kFdConnect, Errno);
    W.Armed = 0;
  }
  Update(S, Fd, W);
  return Reports;
}

void SocketListening(int Fd) {
  ThreadState& S = Me();
  SocketWatch& W = S.Sockets[Fd];
  W.State = SockState::Listening;
  Update(S, Fd, W);
}

// Only the phase changes; epoll interest follows at the next SelectSocket or Update.
void SocketAccepted(int Fd) { Me().Sockets[Fd].State = SockState::Connected; }

void Reenable(int Fd, std::uint32_t Event) {
  ThreadState& S = Me();
  auto It = S.Sockets.find(Fd);
  if (It == S.Sockets.end()) return;
  SocketWatch& W = It->second;
  // Read and out-of-band data share one EPOLLIN, so they re-arm together; only events in the mask
  // are re-armed, so with a mask of read and close, Reenable(kFdWrite) adds nothing.
  if (Event & (kFdRead | kFdOob)) Event |= kFdRead | kFdOob;
  W.Armed |= Event & W.Mask;
  Update(S, Fd, W);
}

void ForgetSocket(int Fd) {
  ThreadState& S = Me();
  auto It = S.Sockets.find(Fd);
  if (It == S.Sockets.end()) return;
  // Removed from epoll before the entry goes; an fd that is not watched is ignored.
  if (It->second.Registered) epoll_ctl(S.EpollFd, EPOLL_CTL_DEL, Fd, nullptr);
  S.Sockets.erase(It);
}

// ---- Host look-ups ---------------------------------------------------------------------

std::uint32_t AsyncCall(HWND Wnd, std::function<std::function<void()>()> Work) {
  // 0 for another thread's window or for empty work; otherwise ids come from the process-wide
  // counter.
  if (!OwnProc(Wnd) || !Work) return 0;
  const std::uint32_t Id = ++g_LastRequest;
  StartJob(Me(), Job{Id, std::move(Work)});
  return Id;
}

HostLookupResult LookupHostNow(const std::string& Name) {
  HostLookupResult R;
  addrinfo Hints{};
  Hints.ai_family = AF_INET;
  Hints.ai_socktype = SOCK_STREAM;
  Hints.ai_flags = AI_CANONNAME;
  addrinfo* List = nullptr;
  // A blocking IPv4-only lookup. An empty name is answered with EAI_NONAME without asking, and
  // EAI_SYSTEM also keeps errno.
  R.AddrInfoError = Name.empty() ? EAI_NONAME : getaddrinfo(Name.c_str(), nullptr, &Hints, &List);
  if (R.AddrInfoError == EAI_SYSTEM) R.Errno = errno;
  for (addrinfo* A = List; A; A = A->ai_next) {
    if (A->ai_canonname && R.CanonicalName.empty()) R.CanonicalName = A->ai_canonname;
    if (A->ai_family != AF_INET) continue;
    const std::uint32_t Addr = reinterpret_cast<const sockaddr_in*>(A->ai_addr)->sin_addr.s_addr;
    // Addresses stay in network byte order; repeats are dropped and the first order is kept.
    if (std::find(R.Addresses.begin(), R.Addresses.end(), Addr) == R.Addresses.end())
      R.Addresses.push_back(Addr);
  }
  if (List) freeaddrinfo(List);
  // Without a canonical name from the resolver, the name asked for is used.
  if (R.CanonicalName.empty()) R.CanonicalName = Name;
  return R;
}

std::uint32_t AsyncHostLookup(HWND Wnd, std::string Name,
                              std::function<void(std::uint32_t, const HostLookupResult&)> Done) {
  if (!OwnProc(Wnd)) return 0;
  const std::uint32_t Id = ++g_LastRequest;
  StartJob(Me(), Job{Id, [Id, Name = std::move(Name), Done = std::move(Done)]() {
                       // The lookup runs on the worker; Done later runs on the owner's thread from
                       // Pump with the same id, unless the request was cancelled.
                       auto R = std::make_shared<HostLookupResult>(LookupHostNow(Name));
                       return std::function<void()>([Id, R, Done] {
                         if (Done) Done(Id, *R);
                       });
                     }});
  return Id;
}

bool CancelAsync(std::uint32_t Request) {
  ThreadState& S = Me();
  std::lock_guard G(S.Lock);
  // True when the request was still pending. After that, neither a job not yet started nor a
  // finished one's continuation runs; only the calling thread's requests can be cancelled.
  return S.Pending.erase(Request) > 0;
}

}  // namespace platform::winmsg
