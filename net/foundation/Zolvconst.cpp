/*
 * Keeps string tables of numbered messages and looks each text up by id, with translations laid
 * over them under a lock. The constructor sorts the entries by id and rejects duplicates so that
 * LoadString can binary-search. Translate and ClearTranslations edit a map that LoadString checks
 * first. ZolvLibraryStrings builds the library's table once from the included message list.
 */
#include "net/foundation/Zolvconst.h"

#include <algorithm>
#include <stdexcept>

namespace zolv {

TZolvStringModule::TZolvStringModule(std::vector<TZolvMessageDef> Entries) : FEntries(std::move(Entries)) {
  std::sort(FEntries.begin(), FEntries.end(),
            [](const TZolvMessageDef& A, const TZolvMessageDef& B) { return A.Id < B.Id; });
  // Sorting puts equal ids side by side, so one adjacent pass finds any duplicate; ids 7, 3, 7
  // sort to 3, 7, 7 and the last pair matches.
  const auto Dup =
      std::adjacent_find(FEntries.begin(), FEntries.end(),
                         [](const TZolvMessageDef& A, const TZolvMessageDef& B) { return A.Id == B.Id; });
  if (Dup != FEntries.end())
    throw std::invalid_argument("message id " + std::to_string(Dup->Id) + " given twice");
}

std::string TZolvStringModule::LoadString(std::uint32_t Id) const {
  {
    std::lock_guard Guard(FLock);
    if (auto It = FTranslations.find(Id); It != FTranslations.end()) return It->second;
  }
  // Falls back to the table, read without the lock, since only the constructor writes FEntries.
  const auto It = std::lower_bound(FEntries.begin(), FEntries.end(), Id,
                                   [](const TZolvMessageDef& E, std::uint32_t Key) { return E.Id < Key; });
  return It != FEntries.end() && It->Id == Id ? std::string(It->Text) : std::string();
}

void TZolvStringModule::Translate(std::uint32_t Id, std::string Text) {
  const bool Known =
      std::any_of(FEntries.begin(), FEntries.end(), [Id](const TZolvMessageDef& E) { return E.Id == Id; });
  if (!Known) throw std::out_of_range("no message with id " + std::to_string(Id));
  std::lock_guard Guard(FLock);
  FTranslations[Id] = std::move(Text);
}

void TZolvStringModule::ClearTranslations() {
  std::lock_guard Guard(FLock);
  FTranslations.clear();
}

TZolvStringModule& ZolvLibraryStrings() {
  static TZolvStringModule Module({
#define ZOLV_MESSAGE(Name, Id, Text) {Id, #Name, Text},
#include "net/foundation/ZolvconstTexts.inc"
#undef ZOLV_MESSAGE
  });
  return Module;
}

std::string LoadResString(const TZolvResString& Rec) { return Rec.Module().LoadString(Rec.Identifier); }

std::string ZolvResFormat(const TZolvResString& Rec, std::initializer_list<TVarRec> Args) {
  return Format(LoadResString(Rec), Args);
}

}  // namespace zolv
