// The start page's status lines (step 23).
#include <QLabel>
#include <QListWidget>

#include "app/core/Globalne.h"
#include "app/shell/Okno1.h"
#include "app/tools/StanSystemu.h"
#include "platform/gui/TekstQt.h"

// The unknown-process count is read back from the IloscProcesow3 label, and toInt gives 0 when
// that text is not a number; unknown services are counted only when g_BazaDanych is loaded,
// otherwise the count is 0.
void TForm1::WyswietlStanSystemu() {
  const int nieznaneProcesy = IloscProcesow3->text().toInt();
  const int nieznaneUslugi = g_BazaDanych ? narzedzia::PoliczNieznaneUslugi(*g_BazaDanych, *maszyna_) : 0;
  const auto s = narzedzia::WyswietlStanSystemu(UslugiLista->count() > 0, g_PodejrzaneProcesy,
                                                nieznaneProcesy, g_WiekBazy, nieznaneUslugi);
  Label1->setText(platform::naQString(s.liniaProcesow));
  // Each optional result replaces its label or g_NieznaneElementy only when present, so an absent
  // one keeps what the previous call wrote.
  if (s.liniaSkanu) Label2->setText(platform::naQString(*s.liniaSkanu));
  if (s.wiekBazy) Label4->setText(platform::naQString(*s.wiekBazy));
  if (s.elementy) Label7->setText(platform::naQString(*s.elementy));
  if (s.nieznaneElementy) g_NieznaneElementy = *s.nieznaneElementy;
}
