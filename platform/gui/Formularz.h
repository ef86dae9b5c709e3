#pragma once
// Glue between a form layout made by uic and the program's controls.
#include <functional>

class QListWidget;
class QString;
class QWidget;

namespace platform {

// Image buttons take their hint from the layout's "hint" property (UTF-8 there, CP1250 in
// the program).
void ZastosujPodpowiedzi(QWidget* korzen);

// Calls `akcja` on a left-button click of `kontrolka` (labels used as links).
void PoKliknieciu(QWidget* kontrolka, std::function<void()> akcja);

// Adds `tekst` to `lista` as an item that a sorted list orders by Polish collation
// ("Częstotliwość" before "Czyszczenie", "Ł..." between "L..." and "M...").
void dodajPoPolsku(QListWidget& lista, const QString& tekst);

}  // namespace platform
