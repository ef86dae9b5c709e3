#pragma once
// Opening a document, folder, web page or mail link the way the desktop does it: through
// /usr/bin/xdg-open with an argv vector, never a shell string. Nothing waits for the
// viewer; the result tells, once xdg-open has ended, whether the desktop could open it
// (exit status 0), and is nullptr when xdg-open could not be started at all.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/process/Proces.h"

namespace platform {

inline const std::filesystem::path kXdgOpen = "/usr/bin/xdg-open";

using Otwarcie = std::shared_ptr<const KoniecProgramu>;

Otwarcie otworzPlik(const std::filesystem::path& plik);  // a document or a folder
Otwarcie otworzAdres(std::string_view url);              // http:, https:, file:, mailto: (ASCII)
// "mailto:" + adres + "?subject=" + the subject (CP1250) percent-encoded as UTF-8.
Otwarcie otworzPoczte(std::string_view adres, std::string_view tematCp1250);

// The mail link alone, for the above and its tests.
std::string adresPoczty(std::string_view adres, std::string_view tematCp1250);

}  // namespace platform
