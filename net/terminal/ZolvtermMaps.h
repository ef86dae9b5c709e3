#pragma once
// Unit Zolvterm, the key map and the character-set map, their text and stored ("AHT3")
// formats, and the resource modules the stored maps are loaded from.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "net/foundation/Rtl.h"
#include "net/terminal/ZolvtermBuffer.h"

namespace zolv {

// Keys, values, character-set and font names are short strings: longer input is cut.
inline constexpr std::size_t ZolvShortStringMax = 63;
inline constexpr char ZolvDefaultFontName[] = "<Default>";

// The hash of the ELF object-file format, started from aSeed.
std::uint32_t ZolvElfHash(std::string_view aText, std::uint32_t aSeed = 0);

// ---- Resource modules ------------------------------------------------------------------

// A module's RCDATA resources by name; names are compared upper-cased, as Windows does.
class TZolvResourceModule {
 public:
  void AddRCData(std::string_view aName, std::string aData);
  // Null when the module has no such resource.
  const std::string* FindRCData(std::string_view aName) const;

 private:
  std::map<std::string, std::string> FData;
};

// One resource compiled into the library (generated from data/terminal at build time).
struct TZolvBuiltInResource {
  const char* Name;
  const unsigned char* Data;
  std::size_t Size;
};

// The program's own module: the resources compiled into the library.
const TZolvResourceModule& ZolvProgramModule();

// The loading and storing both maps share: text files, resources and stored files. A
// missing or malformed resource raises EZolvTerminalError and leaves the map empty.
template <class TMap>
class TZolvMapFormats : public TObject {
 public:
  void LoadFromFile(const std::string& aFileName);
  void LoadFromRes(const TZolvResourceModule& aInstance, std::string_view aResName);
  void StoreToBinFile(const std::string& aFileName) const;

 protected:
  // Reads the stored form: the marks and the count here, each entry by aEntry(reader, index).
  template <class TEntryReader>
  void ReadStored(std::string_view aData, std::string_view aName, TEntryReader aEntry);

 private:
  TMap& Self() { return static_cast<TMap&>(*this); }
  const TMap& Self() const { return static_cast<const TMap&>(*this); }
};

// ---- Key map ---------------------------------------------------------------------------

class TZolvKeyboardMapping : public TZolvMapFormats<TZolvKeyboardMapping> {
 public:
  static constexpr std::size_t BucketCount = 57;

  bool Add(std::string_view aKey, std::string_view aValue);  // false when the key exists
  // The value, or the empty string when absent; the result says whether it was found.
  bool Get(std::string_view aKey, std::string& aValue) const;
  void Clear();
  std::size_t Count() const { return FCount; }
  // Every entry as "key value", sorted: two maps with the same entries list the same.
  std::vector<std::string> List() const;

  void LoadFromText(std::string_view aText);
  void LoadFromStored(std::string_view aData, std::string_view aName);
  std::string StoreToBin() const;

 private:
  struct TEntry {
    std::string Key, Value;
  };
  // Each chain is kept newest last; its head is the back.
  std::array<std::vector<TEntry>, BucketCount> FBuckets;
  std::size_t FCount = 0;
};

// ---- Character-set map -----------------------------------------------------------------

class TZolvCharSetMapping : public TZolvMapFormats<TZolvCharSetMapping> {
 public:
  static constexpr std::size_t BucketCount = 199;

  bool Add(std::string_view aCharSet, std::uint8_t aFromCh, std::uint8_t aToCh, std::string_view aFont,
           std::uint8_t aGlyph);
  // The font and glyph of a character; false (with "<Default>" and the character) when the
  // character is not mapped.
  bool Lookup(std::string_view aCharSet, std::uint8_t aCh, std::string& aFont, std::uint8_t& aGlyph) const;
  void Clear();
  std::size_t Count() const { return FCount; }
  // Every entry as "set character font glyph" (bytes in hexadecimal), sorted.
  std::vector<std::string> List() const;

  void GenerateDrawScript(std::string_view aCharSet, std::string_view aText);
  bool GetNextDrawCommand(std::string& aFont, std::string& aText);
  void GetFontNames(std::vector<std::string>& aList) const;

  void LoadFromText(std::string_view aText);
  void LoadFromStored(std::string_view aData, std::string_view aName);
  std::string StoreToBin() const;

 private:
  struct TEntry {
    std::string CharSet, Font;
    std::uint8_t Ch, Glyph;
  };
  struct TDrawCommand {
    std::string Font, Text;
  };
  const TEntry* Find(std::string_view aCharSet, std::uint8_t aCh) const;

  std::array<std::vector<TEntry>, BucketCount> FBuckets;
  std::size_t FCount = 0;
  std::deque<TDrawCommand> FScript;
};

}  // namespace zolv
