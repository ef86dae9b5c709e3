/*
 * Lists the Windows error numbers the emulated machine raises and the exception that carries one.
 * The code travels alongside a readable message.
 */
#pragma once
// Failures of the emulated machine carry the Windows error code a caller of the real
// system would see, so callers can branch on the same numbers.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform::machine {

inline constexpr std::uint32_t ERROR_SUCCESS = 0;
inline constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::uint32_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr std::uint32_t ERROR_INVALID_DATA = 13;
inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::uint32_t ERROR_REGISTRY_IO_FAILED = 1016;
inline constexpr std::uint32_t ERROR_DEPENDENT_SERVICES_RUNNING = 1051;
inline constexpr std::uint32_t ERROR_INVALID_SERVICE_CONTROL = 1052;
inline constexpr std::uint32_t ERROR_SERVICE_ALREADY_RUNNING = 1056;
inline constexpr std::uint32_t ERROR_SERVICE_DISABLED = 1058;
inline constexpr std::uint32_t ERROR_SERVICE_DOES_NOT_EXIST = 1060;
inline constexpr std::uint32_t ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
inline constexpr std::uint32_t ERROR_SERVICE_NOT_ACTIVE = 1062;
inline constexpr std::uint32_t ERROR_SERVICE_DEPENDENCY_FAIL = 1068;
inline constexpr std::uint32_t ERROR_SERVICE_DEPENDENCY_DELETED = 1075;

class BladWindows : public std::runtime_error {
 public:
  // The message gets the code appended, so BladWindows(5, "x") has what() "x (błąd 5)".
  BladWindows(std::uint32_t kod, const std::string& opis)
      : std::runtime_error(opis + " (błąd " + std::to_string(kod) + ")"), kod_(kod) {}
  // Callers branch on this number, not on the message text.
  std::uint32_t kod() const { return kod_; }

 private:
  std::uint32_t kod_;
};

}  // namespace platform::machine
