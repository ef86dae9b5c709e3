#pragma once
// Small readers the host files share.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::host::detail {

// "MemTotal:  16318480 kB" -> 16318480 for the key "MemTotal"; nothing when absent.
std::optional<std::uint64_t> poleLiczbowe(std::string_view tekst, std::string_view klucz);

}  // namespace platform::host::detail
