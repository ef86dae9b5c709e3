#pragma once
// What the application object needs before the first window or box: Qt's own texts in
// Polish, Polish number formats in Qt's controls, the program's one font everywhere, and
// the Qt message boxes as the program's dialogs service.
class QApplication;

namespace platform {

// The program's font: Liberation Sans (Arial's metrics), 9 points.
inline constexpr const char* kCzcionkaProgramu = "Liberation Sans";
inline constexpr int kRozmiarCzcionki = 9;

// Loads Qt's Polish translation (qtbase_pl) from Qt's translations folder, makes Polish the
// default locale, the program's font the application's font and DialogiQt the program's
// dialogs service (a test's scripted one still comes first). Returns false when the
// translation is missing (the boxes then read in English). The application name stays the
// only title Qt adds nothing to: no display name is set, so the window system shows the
// window's own caption.
bool PrzygotujAplikacje(QApplication& aplikacja);

}  // namespace platform
