// The reference for start-up: a bare Qt program showing one 800x600 frameless window,
// timed the same way as bench_start (main() to the window shown in ms, and the
// steady clock at that moment for bench_porownanie).
#include <QApplication>
#include <QWidget>
#include <chrono>
#include <cstdio>

#include "Pokazane.h"

int main(int argc, char** argv) {
  const auto poczatek = std::chrono::steady_clock::now();
  QApplication aplikacja(argc, argv);
  QWidget okno;
  okno.setWindowFlags(Qt::FramelessWindowHint);
  okno.resize(800, 600);
  okno.show();
  QApplication::processEvents();
  wypiszPokazane(poczatek);
  return 0;
}
