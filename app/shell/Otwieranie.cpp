/*
 * Turns a failed opening of a document or address into a message for the user without blocking the
 * GUI thread. OtworzDokument and OtworzAdres hand the target to the platform opener and pass its
 * Otwarcie handle to PilnujOtwarcia. PilnujOtwarcia polls that handle every 100 ms until the
 * process ends or kCzasOtwierania has passed.
 */
#include "app/shell/Otwieranie.h"

#include <QString>
#include <QTimer>

#include "platform/dialogi/Dialogi.h"
#include "platform/fs/Pliki.h"
#include "platform/gui/TekstQt.h"

std::string KomunikatNieOtwarto(std::string_view co, int kodWyjscia) {
  std::string tekst = "Nie udało się otworzyć \"" + std::string(co) + "\".";
  // xdg-open's 3: no program for it; -1: xdg-open itself could not be started.
  if (kodWyjscia == 3 || kodWyjscia == -1)
    tekst += " Na tym komputerze nie ma programu, który potrafi to otworzyć.";
  return tekst;
}

std::string KomunikatBrakDokumentu(std::string_view nazwa) {
  return "Nie udało się otworzyć \"" + std::string(nazwa) + "\": brak tego pliku w folderze programu.";
}

void PilnujOtwarcia(QObject* wlasciciel, const platform::Otwarcie& otwarcie, std::string co) {
  // An empty handle means the opener never started; it is reported as -1 so that the no-program
  // sentence is added.
  if (!otwarcie) {
    platform::informacja(KomunikatNieOtwarto(co, -1));
    return;
  }
  auto* zegar = new QTimer(wlasciciel);
  zegar->setObjectName("PilnowanieOtwarcia");
  const auto koniec = std::chrono::steady_clock::now() + kCzasOtwierania;
  // The lambda holds its own copies of the handle, the name and the deadline, so they outlive this
  // call; the timer is a child of wlasciciel and is destroyed with it.
  QObject::connect(zegar, &QTimer::timeout, zegar, [zegar, otwarcie, co = std::move(co), koniec] {
    if (otwarcie->zakonczony) {
      zegar->stop();
      zegar->deleteLater();
      // Exit code 0 ends the watch silently; any other code is reported, e.g. 3 adds the
      // no-program sentence.
      if (const int kod = otwarcie->kodWyjscia; kod != 0) platform::informacja(KomunikatNieOtwarto(co, kod));
    } else if (std::chrono::steady_clock::now() >= koniec) {
      zegar->stop();
      zegar->deleteLater();
    }
  });
  zegar->start(100);
}

void OtworzDokument(QObject* wlasciciel, const std::filesystem::path& folder, std::string_view nazwa) {
  auto plik = platform::znajdzBezWielkosci(folder, nazwa);
  // The working folder is searched first, then the "docs" folder under the data folder.
  if (!plik) plik = platform::znajdzBezWielkosci(platform::folderDanych() / "docs", nazwa);
  if (!plik) {
    platform::informacja(KomunikatBrakDokumentu(nazwa));
    return;
  }
  // The message names the absolute path, converted to program text.
  const std::string sciezka = std::filesystem::absolute(*plik).string();
  PilnujOtwarcia(wlasciciel, platform::otworzPlik(*plik),
                 platform::zQString(QString::fromStdString(sciezka)));
}

void OtworzAdres(QObject* wlasciciel, const std::string& adres) {
  PilnujOtwarcia(wlasciciel, platform::otworzAdres(adres), adres);
}
