// The program's start-up as WinMain runs it, ending once the window is shown; run from a
// prepared working folder (see czas_startu.sh). Prints the milliseconds from main() to
// the window shown and the steady clock at that moment, from which bench_porownanie times
// the whole process. With "--bezczynnie S" the window
// then stays up S seconds and the processor time it took meanwhile is printed as well.
#include <sys/resource.h>

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Pokazane.h"
#include "app/shell/Okno1.h"
#include "platform/dialogi/Dialogi.h"
#include "platform/gui/Aplikacja.h"

int main(int argc, char** argv) {
  const auto poczatek = std::chrono::steady_clock::now();
  g_PracaStartu = PracaStartu::zacznij();  // as WinMain begins it
  QApplication aplikacja(argc, argv);
  // As WinMain prepares the application: the program's font and the Polish translation.
  QApplication::setApplicationName("Velkord");
  platform::PrzygotujAplikacje(aplikacja);
  std::setlocale(LC_NUMERIC, "C");
  platform::DialogiNagrane dialogi;  // a notice must not stop the clock
  platform::ZamianaDialogow zamiana(dialogi);
  TForm1 okno;
  if (okno.ZakonczonoPodczasStartu()) return 1;
  if (const QScreen* ekran = QGuiApplication::primaryScreen())
    okno.move(ekran->availableGeometry().center() - okno.rect().center());
  okno.show();
  QApplication::processEvents();
  wypiszPokazane(poczatek);
  if (argc > 2 && std::strcmp(argv[1], "--bezczynnie") == 0) {
    const auto cpu = [] {
      rusage r{};
      ::getrusage(RUSAGE_SELF, &r);
      return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000.0 +
             (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000.0;
    };
    const double przed = cpu();
    QTimer::singleShot(std::atoi(argv[2]) * 1000, &aplikacja, &QApplication::quit);
    QApplication::exec();
    std::printf("processor time while idle: %.1f ms in %s s\n", cpu() - przed, argv[2]);
  }
  return 0;
}
