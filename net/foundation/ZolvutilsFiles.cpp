// Zolvutils: the temporary folder, temporary files and folder tests.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "net/foundation/Zolvutils.h"

namespace zolv {

std::string GetTemporaryPath() {
  const char* Env = std::getenv("TMPDIR");
  const std::string Folder = Env && Env[0] == '/' ? std::string(Env) : std::string("/tmp");
  return AppendSlash(Folder);
}

TZolvTempFile ZolvCreateTemporaryFile(std::string_view Folder) {
  if (Folder.empty()) RaiseOSError(ENOENT);
  // mkostemps opens with O_CREAT | O_EXCL and mode 0600: the name cannot be taken over.
  std::string Name = AppendSlash(Folder) + "ZV_XXXXXX.tmp";
  const int Fd = ::mkostemps(Name.data(), 4, O_CLOEXEC);
  if (Fd < 0) RaiseLastOSError();
  return {Fd, std::move(Name)};
}

std::string GetTemporaryFile(std::string_view Folder) {
  try {
    const TZolvTempFile File = ZolvCreateTemporaryFile(Folder);
    ::close(File.Handle);
    return File.FileName;
  } catch (const EOSError&) {
    return {};
  }
}

bool DirExists(const std::string& Path) {
  struct stat St {};
  return !Path.empty() && ::stat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

}  // namespace zolv
