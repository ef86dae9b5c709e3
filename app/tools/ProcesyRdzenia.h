#pragma once
// The host's core processes: those that keep Linux, its devices, its bus, its display and the
// user's session alive. Ending one of them is refused as ending a standard Windows process is.
#include <filesystem>
#include <string_view>

#include "platform/host/Host.h"

namespace narzedzia {

// True for pid 1 and 2, a kernel thread, systemd and its journald/udevd/logind, the message
// bus, a display server or display manager, a desktop session, sshd, and the login shell of a
// session (argv[0] begins with "-", or the leader of this program's own session). `nazwa` is
// the name the list showed; the live process under <proc> is asked as well, so a process
// whose executable cannot be read is judged by its kernel name.
bool ProcesRdzenia(int pid, std::string_view nazwa,
                   const std::filesystem::path& proc = platform::host::kProc);

}  // namespace narzedzia
