#pragma once
// Glue between a form layout made by uic and the program's controls.
#include <functional>
#include <string>
#include <vector>

class QListWidget;
class QPlainTextEdit;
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

// A memo opens at its first line: the caret goes to the start (where collapsing a selection
// scrolls to) and the view with it.
void naPoczatek(QPlainTextEdit& memo);
// The memo holds exactly these CP1250 lines, shown from the first.
void wypiszLinie(QPlainTextEdit& memo, const std::vector<std::string>& linie);
// The same as appending each line as a paragraph of its own, with one layout of the
// memo's text instead of one per line.
void dopiszLinie(QPlainTextEdit& memo, const std::vector<std::string>& linie);

}  // namespace platform
