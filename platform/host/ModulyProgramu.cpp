/*
 * Lists the loaded ELF objects through dl_iterate_phdr. The first callback is the program itself,
 * whose path is read from /proc/self/exe. Each size is the span from the lowest PT_LOAD address to
 * the highest segment end.
 */
#include <link.h>

#include <algorithm>
#include <limits>

#include "platform/host/Host.h"

namespace platform::host {

namespace {

int dodajModul(dl_phdr_info* info, std::size_t, void* dane) {
  auto& w = *static_cast<std::vector<Modul>*>(dane);
  // dl_iterate_phdr reports the main program first, so an empty vector marks it.
  const bool program = w.empty();
  std::string sciezka = info->dlpi_name ? info->dlpi_name : "";
  if (program) {
    std::error_code ec;
    sciezka = fs::read_symlink("/proc/self/exe", ec).string();
  } else if (sciezka.empty() || sciezka.front() != '/') {
    return 0;  // the vDSO: mapped by the kernel, no file
  }
  std::uint64_t od = std::numeric_limits<std::uint64_t>::max(), dokad = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    od = std::min<std::uint64_t>(od, ph.p_vaddr);
    dokad = std::max<std::uint64_t>(dokad, ph.p_vaddr + ph.p_memsz);
  }
  // For example, segments at 0 (size 0x1000) and 0x3000 (size 0x500) span 0x3500. With no PT_LOAD
  // the size is 0.
  w.push_back({fs::path(sciezka).filename().string(), dokad > od ? dokad - od : 0, sciezka});
  return 0;
}

}  // namespace

std::vector<Modul> modulyProgramu() {
  std::vector<Modul> w;
  ::dl_iterate_phdr(dodajModul, &w);
  return w;
}

}  // namespace platform::host
