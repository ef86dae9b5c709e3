#include "app/shell/MostKomunikatow.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include "platform/winmsg/Komunikaty.h"

void UruchomMostKomunikatow() {
  static QPointer<QSocketNotifier> most;
  if (most || !QCoreApplication::instance()) return;
  most = new QSocketNotifier(platform::winmsg::GetReadyFd(), QSocketNotifier::Read,
                             QCoreApplication::instance());
  QObject::connect(most.data(), &QSocketNotifier::activated, [] {
    bool koniec = false;
    platform::winmsg::ProcessReady(&koniec);
    // A quit posted to the library's loop ends the program as it would have ended that loop.
    if (koniec) QCoreApplication::quit();
  });
}
