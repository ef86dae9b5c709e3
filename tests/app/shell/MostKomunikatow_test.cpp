// The library's messages and timers reach their windows from Qt's event loop alone.
#include "app/shell/MostKomunikatow.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <vector>

#include "platform/winmsg/Komunikaty.h"

namespace {

namespace wm = platform::winmsg;

void petlaQt(int ms) {
  QEventLoop petla;
  QTimer::singleShot(ms, &petla, &QEventLoop::quit);
  petla.exec();
}

TEST(MostKomunikatow, WiadomosciICzasomierzePrzezPetleQt) {
  UruchomMostKomunikatow();
  UruchomMostKomunikatow();  // once only: a second notifier would run rounds twice
  std::vector<wm::UINT> odebrane;
  const wm::HWND okno = wm::CreateWindow([&](wm::HWND w, wm::UINT m, wm::WPARAM, wm::LPARAM) -> wm::LRESULT {
    odebrane.push_back(m);
    // A message posted from a handler is run in a later round, not lost.
    if (m == wm::WM_USER) wm::PostMessage(w, wm::WM_USER + 1, 0, 0);
    if (m == wm::WM_TIMER) wm::KillTimer(w, 7);
    return 0;
  });
  wm::PostMessage(okno, wm::WM_USER, 0, 0);
  wm::SetTimer(okno, 7, 1);
  const auto koniec = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (odebrane.size() < 3 && std::chrono::steady_clock::now() < koniec) petlaQt(10);
  EXPECT_EQ(odebrane.size(), 3u);
  EXPECT_EQ(std::count(odebrane.begin(), odebrane.end(), wm::WM_USER + 1), 1);
  EXPECT_EQ(std::count(odebrane.begin(), odebrane.end(), wm::WM_TIMER), 1);
  wm::DestroyWindow(okno);
}

}  // namespace
