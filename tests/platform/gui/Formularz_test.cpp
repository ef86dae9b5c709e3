// Sorted lists in Polish order.
#include "platform/gui/Formularz.h"

#include <gtest/gtest.h>

#include <QListWidget>

namespace {

TEST(DodajPoPolsku, PosortowanaListaWKolejnosciPolskiej) {
  QListWidget lista;
  lista.setSortingEnabled(true);
  for (const char* t : {"Zapora", "Czyszczenie", "Łączenie przycisków", "Lista", "Częstotliwość", "Mysz", "ćma", "Cel",
                        "Ekran 10", "Ekran 9", "żółw", "źródło", "Zegar"})
    platform::dodajPoPolsku(lista, QString::fromUtf8(t));
  QStringList kolejnosc;
  for (int i = 0; i < lista.count(); ++i) kolejnosc << lista.item(i)->text();
  const QStringList oczekiwana = QString::fromUtf8(
                                     "Cel|Częstotliwość|Czyszczenie|ćma|Ekran 9|Ekran 10|Lista|Łączenie przycisków|Mysz|"
                                     "Zapora|Zegar|źródło|żółw")
                                     .split('|');
  EXPECT_EQ(kolejnosc, oczekiwana) << kolejnosc.join('|').toStdString();
}

}  // namespace
