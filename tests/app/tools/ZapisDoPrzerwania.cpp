// One change as the registry page makes it (history record, then the registry), then the
// options saved: the crash test kills this process at each write, fsync and rename.
#include <string>

#include "app/core/Historia.h"
#include "app/core/Opcje.h"
#include "app/tools/RejestrTweaki.h"
#include "platform/dialogi/Dialogi.h"
#include "platform/machine/Maszyna.h"

int main(int argc, char** argv) {
  if (argc != 2) return 64;
  const std::filesystem::path folder = argv[1];
  platform::DialogiNagrane dialogi;
  platform::ZamianaDialogow zamiana(dialogi);
  const auto maszyna = platform::machine::Maszyna::otworz(folder / "machine");

  narzedzia::ElementRejestru e;
  e.znaleziony = e.zatwierdzAktywny = true;
  e.nazwa = "Zmiana do przerwania";
  e.klucz = "Software\\Velkord\\Awaria";
  e.nazwaWartosci = "Wartość";
  e.korzen = 2;
  e.staraWartosc = "stara";
  const auto w = narzedzia::ZatwierdzElementRejestru(
      maszyna, e, "nowa", {1, 0, 0}, TerazDoHistorii,
      [&](const WpisHistorii& wpis, std::string& blad) { return DopiszWpisHistorii(folder, wpis, blad); });
  if (w.wynik != narzedzia::Zatwierdzenie::Zapisano) return 2;

  Opcje opcje;
  opcje.zaawansowane = 1;
  std::string blad;
  return ZapiszPlikOpcji(folder, opcje, blad) ? 0 : 3;
}
