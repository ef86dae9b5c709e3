// Sorted lists in Polish order; lines appended to a memo at once.
#include "platform/gui/Formularz.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPlainTextEdit>
#include <string>
#include <vector>

namespace {

TEST(DodajPoPolsku, SortedListInPolishOrder) {
  QListWidget lista;
  lista.setSortingEnabled(true);
  for (const char* t : {"Zapora", "Czyszczenie", "Łączenie przycisków", "Lista", "Częstotliwość", "Mysz",
                        "ćma", "Cel", "Ekran 10", "Ekran 9", "żółw", "źródło", "Zegar"})
    platform::dodajPoPolsku(lista, QString::fromUtf8(t));
  QStringList kolejnosc;
  for (int i = 0; i < lista.count(); ++i) kolejnosc << lista.item(i)->text();
  const QStringList oczekiwana =
      QString::fromUtf8(
          "Cel|Częstotliwość|Czyszczenie|ćma|Ekran 9|Ekran 10|Lista|Łączenie przycisków|Mysz|"
          "Zapora|Zegar|źródło|żółw")
          .split('|');
  EXPECT_EQ(kolejnosc, oczekiwana) << kolejnosc.join('|').toStdString();
}

// Appending lines at once leaves the memo as appending them one by one does, also where
// empty lines meet an empty memo.
TEST(DopiszLinie, SameAsEachLineOnItsOwn) {
  struct Przypadek {
    const char* poczatek;  // the memo's text before, nullptr: none ever set
    std::vector<std::string> linie;
  };
  const Przypadek przypadki[] = {
      {nullptr, {"a", "b", "c"}}, {nullptr, {"", "", "a", "", "b"}}, {nullptr, {"", ""}}, {nullptr, {}},
      {"x", {"", "a"}},           {"x\ny", {"a", "", ""}},           {"", {"", "a"}},
  };
  for (const auto& p : przypadki) {
    QPlainTextEdit poJednej, naRaz;
    if (p.poczatek) {
      poJednej.setPlainText(QString::fromLatin1(p.poczatek));
      naRaz.setPlainText(QString::fromLatin1(p.poczatek));
    }
    for (const auto& l : p.linie) poJednej.appendPlainText(QString::fromLatin1(l.c_str()));
    platform::dopiszLinie(naRaz, p.linie);
    EXPECT_EQ(naRaz.toPlainText(), poJednej.toPlainText()) << (p.poczatek ? p.poczatek : "(none)");
    EXPECT_EQ(naRaz.blockCount(), poJednej.blockCount()) << (p.poczatek ? p.poczatek : "(none)");
  }
}

}  // namespace
