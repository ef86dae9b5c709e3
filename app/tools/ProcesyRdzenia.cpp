#include "app/tools/ProcesyRdzenia.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace narzedzia {
namespace {

namespace fs = std::filesystem;

// Names as the kernel keeps them (comm, at most 15 characters) or as the executable is called.
constexpr std::string_view kRdzen[] = {
    "init",
    "systemd",
    "systemd-journald",
    "systemd-journal",
    "systemd-udevd",
    "udevd",
    "systemd-logind",
    "dbus-daemon",
    "dbus-broker",
    "dbus-broker-lau",
    "dbus-broker-launch",
    "Xorg",
    "X",
    "Xwayland",
    "Xvfb",
    "Xvnc",
    "gdm",
    "gdm3",
    "gdm-session-wor",
    "gdm-session-worker",
    "lightdm",
    "sddm",
    "xdm",
    "lxdm",
    "slim",
    "gnome-shell",
    "gnome-session-b",
    "gnome-session-binary",
    "plasmashell",
    "xfce4-session",
    "sshd",
    "login",
    "agetty",
};

bool nazwaRdzenia(std::string_view nazwa) {
  if (nazwa.empty()) return false;
  return std::find(std::begin(kRdzen), std::end(kRdzen), nazwa) != std::end(kRdzen);
}

// The kernel's short name of the process: still there when its executable cannot be read.
std::string nazwaJadra(int pid, const fs::path& proc) {
  std::ifstream in(proc / std::to_string(pid) / "comm");
  std::string nazwa;
  std::getline(in, nazwa);
  return nazwa;
}

// A login shell is started with its argv[0] led by "-".
bool powlokaLogowania(int pid, const fs::path& proc) {
  std::ifstream in(proc / std::to_string(pid) / "cmdline", std::ios::binary);
  return in.get() == '-';
}

}  // namespace

bool ProcesRdzenia(int pid, std::string_view nazwa, const fs::path& proc) {
  if (pid <= 2) return true;
  if (nazwaRdzenia(nazwa)) return true;
  if (const auto p = platform::host::czytajProces(pid, proc)) {
    if (p->watekJadra || p->rodzic == 2) return true;
    if (nazwaRdzenia(p->nazwa)) return true;
  }
  if (nazwaRdzenia(nazwaJadra(pid, proc))) return true;
  if (powlokaLogowania(pid, proc)) return true;
  return proc == platform::host::kProc && ::getsid(0) == pid;
}

}  // namespace narzedzia
