#pragma once
// Opening a document, folder, web page or mail link the way the desktop does it: through
// /usr/bin/xdg-open with an argv vector, never a shell string. Nothing waits for the
// viewer; false only when xdg-open could not be started.
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

inline const std::filesystem::path kXdgOpen = "/usr/bin/xdg-open";

bool otworzPlik(const std::filesystem::path& plik);  // a document or a folder
bool otworzAdres(std::string_view url);              // http:, https:, mailto: (ASCII)
// "mailto:" + adres + "?subject=" + the subject (CP1250) percent-encoded as UTF-8.
bool otworzPoczte(std::string_view adres, std::string_view tematCp1250);

// The mail link alone, for the above and its tests.
std::string adresPoczty(std::string_view adres, std::string_view tematCp1250);

}  // namespace platform
