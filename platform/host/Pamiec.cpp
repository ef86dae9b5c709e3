/*
 * Fills StanPamieci from meminfo values in kB, multiplied by 1024. Virtual figures come from the
 * fixed address-space size minus this process's VmSize.
 */
#include <charconv>

#include "platform/fs/Pliki.h"
#include "platform/host/Czytniki.h"
#include "platform/host/Host.h"

namespace platform::host {

namespace detail {

std::optional<std::uint64_t> poleLiczbowe(std::string_view tekst, std::string_view klucz) {
  std::size_t p = 0;
  while (p < tekst.size()) {
    const std::size_t koniec = std::min(tekst.find('\n', p), tekst.size());
    const std::string_view linia = tekst.substr(p, koniec - p);
    p = koniec + 1;
    // The key must be followed directly by ':', so "Mem" does not match "MemTotal:".
    if (linia.size() <= klucz.size() || linia.substr(0, klucz.size()) != klucz || linia[klucz.size()] != ':')
      continue;
    std::string_view reszta = linia.substr(klucz.size() + 1);
    const std::size_t a = reszta.find_first_not_of(" \t");
    // A key with a blank value yields nothing rather than a later line's number.
    if (a == std::string_view::npos) return std::nullopt;
    reszta.remove_prefix(a);
    std::uint64_t v = 0;
    const auto [k, ec] = std::from_chars(reszta.data(), reszta.data() + reszta.size(), v);
    // from_chars stops at the first non-digit, so the trailing " kB" is ignored.
    if (ec != std::errc() || k == reszta.data()) return std::nullopt;
    return v;
  }
  return std::nullopt;
}

}  // namespace detail

std::optional<StanPamieci> czytajPamiec(const fs::path& proc) {
  const auto meminfo = czytajPlik(proc / "meminfo");
  if (!meminfo) return std::nullopt;
  auto kb = [&](std::string_view k) { return detail::poleLiczbowe(*meminfo, k); };
  const auto calkowita = kb("MemTotal");
  if (!calkowita || *calkowita == 0) return std::nullopt;
  // Kernels before 3.14 have no MemAvailable; free plus caches is what it estimates.
  const std::uint64_t dostepna = std::min(
      *calkowita,
      kb("MemAvailable")
          .value_or(kb("MemFree").value_or(0) + kb("Buffers").value_or(0) + kb("Cached").value_or(0)));
  StanPamieci s;
  s.fizyczna = *calkowita * 1024;
  s.wolnaFizyczna = dostepna * 1024;
  // For example, total 16000000 kB and available 4000000 kB give 12000000*100/16000000 = 75
  // percent.
  s.obciazenie = std::uint32_t((*calkowita - dostepna) * 100 / *calkowita);
  s.plikWymiany = (*calkowita + kb("SwapTotal").value_or(0)) * 1024;
  s.wolnyPlikWymiany = (dostepna + kb("SwapFree").value_or(0)) * 1024;
  s.wirtualna = kPrzestrzenAdresowa;
  const auto status = czytajPlik(proc / "self" / "status");
  // A missing status or VmSize counts as nothing used, so free virtual equals the whole space.
  const std::uint64_t uzyta = (status ? detail::poleLiczbowe(*status, "VmSize").value_or(0) : 0) * 1024;
  s.wolnaWirtualna = uzyta < s.wirtualna ? s.wirtualna - uzyta : 0;
  return s;
}

}  // namespace platform::host
