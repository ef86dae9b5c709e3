// The cleaning page: the run over the machine's folders and the default choices. The run
// and its rules live in app/tools/Czyszczenie.
#include <QCheckBox>
#include <QPlainTextEdit>

#include "app/core/Globalne.h"
#include "app/core/Opcje.h"
#include "app/shell/Okno1.h"
#include "app/tools/Czyszczenie.h"
#include "platform/gui/TekstQt.h"

void TForm1::CzyszczenieSciezekRozpocznijClick() {
  // A click while g_TrwaCzyszczenie is 1 does nothing. The same flag is handed to the run below.
  if (g_TrwaCzyszczenie == 1) return;
  // The options are saved before g_Stan.opcje.czyszczenie is read for the run.
  ZapiszOpcje();
  // The callback uses pierwsza to clear the memo and grey buttons 58–59 only when the first line
  // arrives. A run that never reports keeps the old memo text.
  bool pierwsza = true;
  const auto wynik =
      narzedzia::CzyszczenieSciezekRozpocznij(*maszyna_, g_Stan.opcje.czyszczenie, g_WersjaSystemu,
                                              g_TrwaCzyszczenie, [this, &pierwsza](const std::string& linia) {
                                                // The memo keeps its text unless a run really starts.
                                                if (pierwsza) {
                                                  pierwsza = false;
                                                  RysujPrzycisk(58, 59, 3);
                                                  Memo8->clear();
                                                }
                                                Memo8->appendPlainText(platform::naQString(linia));
                                                Memo8->repaint();
                                              });
  // When no run started, the buttons stay as they were.
  if (wynik.uruchomiono) RysujPrzycisk(58, 59, 1);
}

void TForm1::CzyszczenieSciezekDomyslneClick() {
  const auto wybor = narzedzia::CzyszczenieSciezekDomyslne(g_WersjaSystemu, g_TrwaCzyszczenie, g_ZawszePytaj);
  // An empty choice leaves every check box and the saved options untouched.
  if (!wybor) return;
  QCheckBox* const sciezki[7] = {NarzedziaSciezka1, NarzedziaSciezka2, NarzedziaSciezka3, NarzedziaSciezka4,
                                 NarzedziaSciezka5, NarzedziaSciezka6, NarzedziaSciezka7};
  // A nonzero entry i checks box i+1. The choice must hold at least seven entries.
  for (std::size_t i = 0; i < 7; ++i) sciezki[i]->setChecked((*wybor)[i] != 0);
  ZapiszOpcje();
}
