/*
 * Tests an emulated window-message layer: windows with callbacks, a posted-message queue, timers
 * read from a replaceable clock, and worker requests whose answers come back as messages to the
 * thread that asked. The fixture installs a FakeClock before it creates its recording window. It
 * restores the previous clock only after it has destroyed the window and drained the queue, so no
 * test leaves messages or fake time behind for the next one. Each test posts, sends or schedules,
 * then drives delivery with ProcessReady, ProcessOneMessage or GetMessage, and checks Log in the
 * order the window procedure saw the messages.
 */
#include "platform/winmsg/Komunikaty.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using namespace platform::winmsg;

// One delivered message as the window procedure received it; lParam is not kept because no test
// here checks it.
struct Seen {
  HWND Wnd;
  UINT Msg;
  WPARAM W;
};

// A window that records what it is given, on a fake clock.
class WinMsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is swapped first, so any timer a test sets reads fake time from the start.
    Previous = SetClock(&Fake);
    Wnd = CreateWindow([this](HWND H, UINT M, WPARAM W, LPARAM) {
      Log.push_back({H, M, W});
      return LRESULT(0);
    });
  }
  void TearDown() override {
    DestroyWindow(Wnd);
    // Whatever a test left queued is taken off here, so the next test starts with an empty queue.
    MSG M;
    while (PeekMessage(M)) {
    }
    SetClock(Previous);
  }
  std::size_t Timers() const {
    std::size_t N = 0;
    for (const Seen& S : Log) N += S.Msg == WM_TIMER;
    return N;
  }

  // Fake time starts at 1000 and moves only through Advance, so timers fire exactly when a test
  // says.
  FakeClock Fake{1000};
  platform::winmsg::Clock* Previous = nullptr;
  HWND Wnd = 0;
  std::vector<Seen> Log;
};

TEST_F(WinMsgTest, PostedMessagesRunInOrderAndHandlesAreNeverReused) {
  for (WPARAM I = 1; I <= 3; ++I) ASSERT_TRUE(PostMessage(Wnd, WM_USER, I, 0));
  // ProcessReady returns how many messages it dispatched, so three posts give 3, handled in the
  // order they were posted.
  EXPECT_EQ(ProcessReady(), 3);
  ASSERT_EQ(Log.size(), 3u);
  for (WPARAM I = 0; I < 3; ++I) EXPECT_EQ(Log[I].W, I + 1);

  // A window with no callback still accepts posts, and destroying it throws away its queued
  // message; after that, IsWindow and PostMessage both fail for the handle.
  const HWND Other = CreateWindow(nullptr);
  PostMessage(Other, WM_USER, 9, 0);
  ASSERT_TRUE(DestroyWindow(Other));
  EXPECT_FALSE(IsWindow(Other));
  EXPECT_FALSE(PostMessage(Other, WM_USER, 0, 0));
  EXPECT_EQ(ProcessReady(), 0);  // the queued message went with its window
  const HWND Next = CreateWindow(nullptr);
  // New handles are larger than old ones, so a stale handle can never name a newer window.
  EXPECT_GT(Next, Other);
  DestroyWindow(Next);
}

TEST_F(WinMsgTest, SendMessageCallsAtOnce) {
  // SendMessage runs the procedure before it returns, with no ProcessReady needed.
  SendMessage(Wnd, WM_USER + 1, 7, 0);
  ASSERT_EQ(Log.size(), 1u);
  EXPECT_EQ(Log[0].W, 7u);
}

TEST_F(WinMsgTest, TimersAreCoalescedAndKilledTimersDropTheirMessage) {
  ASSERT_EQ(SetTimer(Wnd, 1, 500), 1u);
  // With a 500 ms timer, 499 ms gives nothing; one more millisecond brings the first tick.
  Fake.Advance(499);
  ProcessReady();
  EXPECT_EQ(Timers(), 0u);
  Fake.Advance(1);
  ProcessReady();
  EXPECT_EQ(Timers(), 1u);

  // A loop that falls far behind still finds one tick waiting, not a burst.
  Fake.Advance(5000);
  MSG M;
  // PM_NOREMOVE looks without taking, so the tick is still there for ProcessReady; the second
  // ProcessReady finds no more ticks, and the count rises by one, not by ten.
  ASSERT_TRUE(PeekMessage(M, 0, PM_NOREMOVE));
  EXPECT_EQ(M.message, WM_TIMER);
  ProcessReady();
  ProcessReady();
  EXPECT_EQ(Timers(), 2u);

  Fake.Advance(500);
  // A tick that is already due when the timer is killed goes with it; killing the same id again
  // fails because the id no longer exists.
  ASSERT_TRUE(KillTimer(Wnd, 1));
  EXPECT_FALSE(PeekMessage(M));
  EXPECT_FALSE(KillTimer(Wnd, 1));
}

TEST_F(WinMsgTest, PostedMessagesComeBeforeTimers) {
  // A due timer and a posted message are waiting together; the post is dispatched first, and the
  // tick carries the timer id in wParam.
  SetTimer(Wnd, 2, 10);
  Fake.Advance(10);
  PostMessage(Wnd, WM_USER, 1, 0);
  ProcessReady();
  ASSERT_EQ(Log.size(), 2u);
  EXPECT_EQ(Log[0].Msg, WM_USER);
  EXPECT_EQ(Log[1].Msg, WM_TIMER);
  EXPECT_EQ(Log[1].W, 2u);
}

TEST_F(WinMsgTest, PostsFromAnotherThreadWakeTheLoop) {
  // Posts made on another thread keep their order and make WaitReady on this thread return true.
  std::thread Poster([W = Wnd] {
    for (WPARAM I = 0; I < 100; ++I) PostMessage(W, WM_USER, I, 0);
  });
  Poster.join();
  ASSERT_TRUE(WaitReady(5000));
  EXPECT_EQ(ProcessReady(), 100);
  for (WPARAM I = 0; I < 100; ++I) EXPECT_EQ(Log[I].W, I);
}

TEST_F(WinMsgTest, ARoundRunsOnlyWhatWasReadyAndKeepsTheDescriptorReadable) {
  // Each dispatch posts the next value, up to 3. A round dispatches only what was queued when it
  // began, so each ProcessReady runs one message, and WaitReady(0) already sees the message posted
  // during the previous round.
  const HWND Chain = CreateWindow([&](HWND H, UINT M, WPARAM W, LPARAM) {
    Log.push_back({H, M, W});
    if (W < 3) PostMessage(H, M, W + 1, 0);
    return LRESULT(0);
  });
  PostMessage(Chain, WM_USER, 1, 0);
  EXPECT_EQ(ProcessReady(), 1);
  EXPECT_TRUE(WaitReady(0));
  EXPECT_EQ(ProcessReady(), 1);
  EXPECT_EQ(ProcessReady(), 1);
  EXPECT_EQ(ProcessReady(), 0);
  DestroyWindow(Chain);
}

TEST_F(WinMsgTest, ProcessOneMessageReportsTheMessageAndKeepsQuit) {
  PostMessage(Wnd, WM_USER + 5, 0, 0);
  // The result has the message number in the low 16 bits and the low 16 bits of the window handle
  // above them; with the queue empty it is 0.
  EXPECT_EQ(ProcessOneMessage(), (WM_USER + 5) | ((Wnd & 0xFFFF) << 16));
  EXPECT_EQ(ProcessOneMessage(), 0u);

  PostQuitMessage(3);
  // WM_QUIT is reported but left in the queue, so GetMessage still ends the loop and gives the
  // exit code 3.
  EXPECT_EQ(ProcessOneMessage(), WM_QUIT);
  MSG M;
  EXPECT_FALSE(GetMessage(M));  // still there for the real loop
  EXPECT_EQ(M.wParam, 3u);
}

TEST_F(WinMsgTest, GetMessageLoopRunsUntilQuit) {
  PostMessage(Wnd, WM_USER, 1, 0);
  PostQuitMessage(0);
  MSG M;
  int Ran = 0;
  // GetMessage returns false at WM_QUIT, so only the one WM_USER post is dispatched; ProcessReady
  // reports a quit through its out flag instead.
  while (GetMessage(M)) {
    DispatchMessage(M);
    ++Ran;
  }
  EXPECT_EQ(Ran, 1);
  bool Quit = false;
  PostQuitMessage(0);
  ProcessReady(&Quit);
  EXPECT_TRUE(Quit);
}

TEST_F(WinMsgTest, WindowsOfAnotherThreadAreNotOurs) {
  HWND Foreign = 0;
  // A window belongs to the thread that created it; here it ends up invalid, and SetTimer on it
  // returns 0.
  std::thread([&] { Foreign = CreateWindow(nullptr); }).join();
  // Its thread ended: the window went with it.
  EXPECT_FALSE(IsWindow(Foreign));
  EXPECT_EQ(SetTimer(Foreign, 1, 10), 0u);
}

TEST_F(WinMsgTest, HostLookupOfLocalhostAnswersOnThisThread) {
  bool Done = false;
  HostLookupResult Got;
  std::uint32_t GotId = 0;
  // The answer comes through ProcessReady on this thread, with the id the request returned and the
  // addresses in network byte order.
  const std::uint32_t Id = AsyncHostLookup(Wnd, "localhost", [&](std::uint32_t R, const HostLookupResult& L) {
    Done = true;
    GotId = R;
    Got = L;
  });
  ASSERT_NE(Id, 0u);
  for (int I = 0; I < 100 && !Done; ++I) {
    WaitReady(100);
    ProcessReady();
  }
  ASSERT_TRUE(Done);
  EXPECT_EQ(GotId, Id);
  EXPECT_EQ(Got.AddrInfoError, 0);
  ASSERT_FALSE(Got.Addresses.empty());
  EXPECT_EQ(Got.Addresses[0], 0x0100007Fu);  // 127.0.0.1 in network order
  // The request has already been answered, so it can no longer be cancelled.
  EXPECT_FALSE(CancelAsync(Id));
}

TEST_F(WinMsgTest, ACancelledRequestNeverAnswers) {
  bool Done = false;
  std::thread::id Ran;
  // The work runs on a worker and returns a function that runs later on this thread; cancelling
  // the request means that function never runs.
  const std::uint32_t First = AsyncCall(Wnd, [&] { return std::function<void()>([&] { Done = true; }); });
  ASSERT_TRUE(CancelAsync(First));
  // A later request on the same worker is answered, so the cancelled one had its turn.
  bool Second = false;
  AsyncCall(Wnd, [&] { return std::function<void()>([&] { Second = true; }); });
  for (int I = 0; I < 100 && !Second; ++I) {
    WaitReady(100);
    ProcessReady();
  }
  EXPECT_TRUE(Second);
  EXPECT_FALSE(Done);
}

}  // namespace
