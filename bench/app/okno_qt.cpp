// The reference for start-up: a bare Qt program showing one 800x600 frameless window,
// timed the same way as bench_start (main() to the window shown in ms, and the
// steady clock at that moment for bench_porownanie).
#include <QApplication>
#include <QWidget>
#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  const auto poczatek = std::chrono::steady_clock::now();
  QApplication aplikacja(argc, argv);
  QWidget okno;
  okno.setWindowFlags(Qt::FramelessWindowHint);
  okno.resize(800, 600);
  okno.show();
  QApplication::processEvents();
  const auto pokazane = std::chrono::steady_clock::now();
  const auto ms = std::chrono::duration<double, std::milli>(pokazane - poczatek).count();
  // The clock's own nanoseconds too, so that a driver times the whole process to this moment.
  std::printf("%.1f %lld\n", ms,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(pokazane.time_since_epoch()).count()));
  std::fflush(stdout);
  return 0;
}
