// The program's start-up as WinMain runs it, ending once the window is shown; run from a
// prepared working folder (see czas_startu.sh). Prints the milliseconds from main() to
// the window shown; the script times the whole process.
#include <QApplication>
#include <chrono>
#include <cstdio>

#include "app/shell/Okno1.h"
#include "platform/gui/Dialogi.h"

int main(int argc, char** argv) {
  const auto poczatek = std::chrono::steady_clock::now();
  QApplication aplikacja(argc, argv);
  platform::DialogiNagrane dialogi;  // a notice must not stop the clock
  platform::ZamianaDialogow zamiana(dialogi);
  TForm1 okno;
  if (okno.ZakonczonoPodczasStartu()) return 1;
  okno.show();
  QApplication::processEvents();
  const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - poczatek).count();
  std::printf("%.1f\n", ms);
  return 0;
}
