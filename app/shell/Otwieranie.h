#pragma once
// Documents and addresses handed to the desktop. What the desktop could not open is named
// to the user, as the disk tools name the command they would run.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/process/Powloka.h"

class QObject;

// A failing xdg-open ends at once; one still running after this has its viewer open (it
// waits for the viewer when no desktop environment is running).
inline constexpr std::chrono::milliseconds kCzasOtwierania{20000};

// CP1250 texts of the message box; kodWyjscia is xdg-open's, -1 when it did not start.
std::string KomunikatNieOtwarto(std::string_view co, int kodWyjscia);
std::string KomunikatBrakDokumentu(std::string_view nazwa);

// Watches the opening from the GUI thread without blocking it; when xdg-open could not be
// started or ends in failure within kCzasOtwierania, tells the user that `co` (CP1250)
// could not be opened. The watch is a timer named "PilnowanieOtwarcia", a child of
// `wlasciciel`, that stops when the watch ends.
void PilnujOtwarcia(QObject* wlasciciel, const platform::Otwarcie& otwarcie, std::string co);

// A document of the working folder (else of the data folder), found case-insensitively.
void OtworzDokument(QObject* wlasciciel, const std::filesystem::path& folder, std::string_view nazwa);
// A web, file or mail address (ASCII).
void OtworzAdres(QObject* wlasciciel, const std::string& adres);
