#pragma once
// Windows' case-insensitive comparison of names (registry keys and values, service keys,
// file names) over CP1250 text: A-Z and the accented capitals of code page 1250 fold to
// their small letters, every other byte compares as it is.
#include <string>
#include <string_view>
#include <vector>

namespace platform::machine {

char malaLitera(char c);
std::string maleLitery(std::string_view s);
bool rowneBezWielkosci(std::string_view a, std::string_view b);
// Bad input quoted for the user: at most `najwyzej` bytes in quotes, "..." when cut.
std::string fragmentTekstu(std::string_view tekst, std::size_t najwyzej = 80);

// "SYSTEM\\CurrentControlSet\\" -> {"SYSTEM", "CurrentControlSet"}: empty parts dropped.
std::vector<std::string> podzielSciezke(std::string_view sciezka, std::string_view separatory = "\\");

// Windows wildcard match without regard to case: '*' any run, '?' one character, and
// "*.*" (or "*") takes every name, with a dot or without.
bool pasujeDoWzorca(std::string_view nazwa, std::string_view wzorzec);

}  // namespace platform::machine
