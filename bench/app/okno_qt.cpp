// The reference for start-up: a bare Qt program showing one 800x600 frameless window,
// timed the same way as bench_start (main() to the window shown, printed in ms).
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
  const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - poczatek).count();
  std::printf("%.1f\n", ms);
  return 0;
}
