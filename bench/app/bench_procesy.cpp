// Filling the processes page: the program started as usual (run from a prepared working
// folder, see porownanie_startu.sh), then "Odśwież listę" pressed N times. Prints the
// median milliseconds of one refresh and the number of rows.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/shell/Okno1.h"
#include "platform/dialogi/Dialogi.h"

int main(int argc, char** argv) {
  QApplication aplikacja(argc, argv);
  platform::DialogiNagrane dialogi;
  platform::ZamianaDialogow zamiana(dialogi);
  TForm1 okno;
  if (okno.ZakonczonoPodczasStartu()) return 1;
  const int ile = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  std::vector<double> czasy;
  for (int i = 0; i < ile; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    okno.OdswiezProcesyClick();
    czasy.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(czasy.begin(), czasy.end());
  std::printf("%.2f %d\n", czasy[czasy.size() / 2], okno.StringGrid3->rowCount() - 1);
  return 0;
}
