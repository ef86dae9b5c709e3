// Skins: any bitmap value names a file inside Skins/ or nothing, and any skin file loads or
// is reported without harm.
#include "FuzzPomoc.h"
#include "app/skorki/Skorki.h"
#include "platform/dialogi/Dialogi.h"
#include "platform/fs/Pliki.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dane, std::size_t rozmiar) {
  static const fs::path katalog = [] {
    const fs::path k = fuzz::folderProcesu() / "program";
    fs::create_directories(k / "Skins" / "Standart");
    fs::create_directories(k / "poza");
    platform::zapiszAtomowo(k / "Skins" / "Standart" / "Top.bmp", "BM");
    platform::zapiszAtomowo(k / "poza" / "sekret.bmp", "BM");
    platform::zapiszAtomowo(k / "Velkord.ini", "[x]");
    std::error_code ec;
    fs::create_directory_symlink(k / "poza", k / "Skins" / "link", ec);
    return k;
  }();
  const std::string_view T = fuzz::tekst(dane, rozmiar);
  const fs::path skorki = fs::canonical(katalog / "Skins");
  if (const auto p = SciezkaWSkorkach(katalog / "Skins", T)) {
    std::error_code ec;
    const fs::path prawdziwa = fs::weakly_canonical(*p, ec);
    const auto wzgledna = prawdziwa.lexically_relative(skorki);
    fuzz::wymagaj(!ec && !wzgledna.empty() && *wzgledna.begin() != "..", "a skin path stays in Skins/");
  }
  // The faults found are reported in one message box; here it only records.
  static platform::DialogiNagrane dialogi;
  static platform::ZamianaDialogow zamiana(dialogi);
  dialogi.pokazane.clear();
  platform::zapiszAtomowo(katalog / "Skins" / "fuzz.ini", T);
  RekordSkorki rekord;
  WczytajSkorke(katalog, "fuzz.ini", rekord);
  return 0;
}
