// The VT100 (with VT52 mode) and TTY emulators: any host output and any keys, in pieces of
// any size, keep the cursor on the screen.
#include "FuzzPomoc.h"
#include "net/terminal/Zolvterm.h"

namespace {

using namespace zolv;

class Cichy : public TZolvTerminalSite {
 public:
  bool tsGetIsMasterTerminal() const override { return true; }
  void tsSend(std::string_view) override {}
};

void sprawdz(TZolvTerminalEmulator& E) {
  const TZolvTerminalBuffer& B = *E.GetBuffer();
  fuzz::wymagaj(B.tbGetAbsRow() >= 1 && B.tbGetAbsRow() <= B.tbGetRowCount(),
                "the cursor row is on the screen");
  fuzz::wymagaj(B.tbGetAbsCol() >= 1 && B.tbGetAbsCol() <= B.tbGetColCount(),
                "the cursor column is on the screen");
}

template <class Emulator>
void karm(std::string_view T, std::uint8_t Kawalek) {
  Cichy Site;
  Emulator E;
  E.teSetTerminal(&Site);
  const std::size_t Krok = 1 + Kawalek % 17;
  for (std::size_t I = 0; I < T.size(); I += Krok) {
    E.ProcessBlock(T.substr(I, Krok));
    sprawdz(E);
    if (T[I] == '\x01' && I + 1 < T.size()) {  // now and then a key
      std::uint16_t Key = static_cast<unsigned char>(T[I + 1]);
      E.KeyDown(Key, TZolvShiftState(Kawalek & 7));
      char C = T[I + 1];
      E.KeyPress(C);
      sprawdz(E);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dane, std::size_t rozmiar) {
  if (rozmiar == 0) return 0;
  const std::string_view T = fuzz::tekst(dane + 1, rozmiar - 1);
  if (dane[0] & 0x80)
    karm<TZolvTTYEmulator>(T, dane[0]);
  else
    karm<TZolvVT100Emulator>(T, dane[0]);
  return 0;
}
