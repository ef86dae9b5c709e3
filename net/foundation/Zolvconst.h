#pragma once
// Unit Zolvconst: the network library's message texts. Every error or log text that library
// code shows is a numbered entry of a string table, named by a record of two words (the
// module holding the table and the id) and loaded by id each time it is used, so a
// translation laid over the table changes every message without touching code. Nothing is
// cached.
//
// A unit with texts of its own keeps them in a module of its own, made like the library's
// (a function returning a static TZolvStringModule) and named by records that point to it.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "net/foundation/Rtl.h"

namespace zolv {

struct TZolvMessageDef {
  std::uint32_t Id;
  const char* Name;
  const char* Text;
};

// One string table: its entries in id order, and the translations laid over them.
class TZolvStringModule {
 public:
  // Raises std::invalid_argument when two entries share an id.
  explicit TZolvStringModule(std::vector<TZolvMessageDef> Entries);

  // The entry's text, its translation when one is set; empty for an unknown id.
  std::string LoadString(std::uint32_t Id) const;
  // Replaces the text of an entry (std::out_of_range for an unknown id).
  void Translate(std::uint32_t Id, std::string Text);
  void ClearTranslations();
  const std::vector<TZolvMessageDef>& Entries() const { return FEntries; }

 private:
  std::vector<TZolvMessageDef> FEntries;
  mutable std::mutex FLock;
  std::map<std::uint32_t, std::string> FTranslations;
};

// The module that holds the library's table.
TZolvStringModule& ZolvLibraryStrings();

// A message record: the module and the id.
struct TZolvResString {
  TZolvStringModule& (*Module)();
  std::uint32_t Identifier;
};

std::string LoadResString(const TZolvResString& Rec);
// The text of the record filled with Args by the checked formatter.
std::string ZolvResFormat(const TZolvResString& Rec, std::initializer_list<TVarRec> Args);

#define ZOLV_MESSAGE(Name, Id, Text) inline constexpr TZolvResString Name{&ZolvLibraryStrings, Id};
#include "net/foundation/ZolvconstTexts.inc"
#undef ZOLV_MESSAGE

}  // namespace zolv
