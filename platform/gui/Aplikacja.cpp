/*
 * Sets the locale, the font and the dialogs service on every call, then installs Qt's Polish
 * translator only once, tagged with an object name so a repeat call finds it among the
 * application's children.
 */
#include "platform/gui/Aplikacja.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "platform/gui/DialogiQt.h"

namespace platform {

bool PrzygotujAplikacje(QApplication& aplikacja) {
  const QLocale polski(QLocale::Polish, QLocale::Poland);
  QLocale::setDefault(polski);
  QFont czcionka(kCzcionkaProgramu);
  czcionka.setStyleHint(QFont::SansSerif);
  czcionka.setPointSize(kRozmiarCzcionki);
  QApplication::setFont(czcionka);
  static DialogiQt dialogiQt;
  ustawDialogiProgramu(&dialogiQt);
  // One translator for the life of the application, also when called again.
  auto* tlumacz = aplikacja.findChild<QTranslator*>("qtbase_pl");
  if (tlumacz) return true;
  tlumacz = new QTranslator(&aplikacja);
  tlumacz->setObjectName("qtbase_pl");
  if (!tlumacz->load(polski, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // A translator that failed to load is deleted, so a later call tries again.
    delete tlumacz;
    return false;
  }
  QCoreApplication::installTranslator(tlumacz);
  return true;
}

}  // namespace platform
