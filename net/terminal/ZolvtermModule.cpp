// The program's own module: the maps compiled into the library.
#include "net/terminal/ZolvtermMaps.h"

namespace zolv {

extern const TZolvBuiltInResource ZolvBuiltInResources[];
extern const std::size_t ZolvBuiltInResourceCount;

const TZolvResourceModule& ZolvProgramModule() {
  static const TZolvResourceModule Module = [] {
    TZolvResourceModule M;
    for (std::size_t I = 0; I < ZolvBuiltInResourceCount; ++I) {
      const TZolvBuiltInResource& R = ZolvBuiltInResources[I];
      M.AddRCData(R.Name, std::string(reinterpret_cast<const char*>(R.Data), R.Size));
    }
    return M;
  }();
  return Module;
}

}  // namespace zolv
