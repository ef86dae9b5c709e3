// The key map, the character-set map and their formats.
#include "net/terminal/ZolvtermMaps.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "net/foundation/Zolvguard.h"

namespace zolv {

namespace {

constexpr std::string_view StoredMark = "AHT3";

// Cuts text to its first ZolvShortStringMax (63) bytes and leaves shorter text unchanged, so a
// 70-byte key is stored, compared and written as its first 63 bytes.
std::string Short(std::string_view aText) { return std::string(aText.substr(0, ZolvShortStringMax)); }

// The cast to unsigned char keeps std::toupper defined for bytes above 127; resource names are
// compared in this upper-cased form.
std::string UpperName(std::string_view aName) {
  std::string Name(aName);
  for (char& C : Name) C = char(std::toupper(static_cast<unsigned char>(C)));
  return Name;
}

// The buffer is sized from the stream's length and then filled by one ReadBuffer call, so the
// result holds the file's bytes exactly, with no text translation.
std::string ReadWholeFile(const std::string& aFileName) {
  TFileStream Stream(aFileName, fmOpenRead);
  std::string Data(std::size_t(Stream.GetSize()), '\0');
  Stream.ReadBuffer(Data.data(), std::int64_t(Data.size()));
  return Data;
}

void WriteWholeFile(const std::string& aFileName, const std::string& aData) {
  TFileStream Stream(aFileName, fmCreate);
  Stream.WriteBuffer(aData.data(), std::int64_t(aData.size()));
}

// Calls aLine for every line, without its CR LF or LF.
void ForEachLine(std::string_view aText, const std::function<void(std::string_view)>& aLine) {
  // The last line is delivered even without a newline; text ending in '\n' gives no extra empty
  // line because the loop stops once the text is used up, while empty lines in the middle are
  // delivered as empty. For example, "a\r\n\nb" gives "a", "", "b".
  while (!aText.empty()) {
    std::size_t End = aText.find('\n');
    std::string_view Line = aText.substr(0, End);
    if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
    aLine(Line);
    if (End == std::string_view::npos) break;
    aText.remove_prefix(End + 1);
  }
}

// The stored format, read strictly: every fault names the resource and raises.
class TStoredReader {
 public:
  TStoredReader(std::string_view aData, std::string_view aName) : FData(aData), FName(aName) {}

  void Mark() {
    // FPos never passes the end, because Byte and Text check before advancing, so substr cannot
    // throw here; data shorter than four bytes fails the comparison instead. The error reports the
    // position of the bad mark.
    if (FData.substr(FPos, 4) != StoredMark)
      throw EZolvTerminalError(ZolvResFormat(STermResBadMark, {FName, std::int64_t(FPos)}));
    FPos += 4;
  }
  // The count is four bytes, least significant first: the bytes 01 02 00 00 give 0x0201 = 513.
  // Entry 0 is named if these bytes are cut short.
  std::uint32_t Count() {
    std::uint32_t N = 0;
    for (int I = 0; I < 4; ++I) N |= std::uint32_t(Byte(0)) << (8 * I);
    return N;
  }
  // aEntry is used only to name the entry in the truncation error.
  std::uint8_t Byte(std::uint32_t aEntry) {
    if (FPos >= FData.size())
      throw EZolvTerminalError(ZolvResFormat(STermResTruncated, {FName, std::int64_t(aEntry)}));
    return static_cast<std::uint8_t>(FData[FPos++]);
  }
  // A text field is one length byte followed by that many bytes. A length from 64 to 255 fits in
  // the byte but is refused. Comparing against size minus FPos avoids overflow in FPos plus
  // Length.
  std::string Text(std::uint32_t aEntry) {
    const std::size_t Length = Byte(aEntry);
    if (Length > ZolvShortStringMax)
      throw EZolvTerminalError(ZolvResFormat(STermResLongString, {FName, std::int64_t(aEntry)}));
    if (FData.size() - FPos < Length)
      throw EZolvTerminalError(ZolvResFormat(STermResTruncated, {FName, std::int64_t(aEntry)}));
    std::string Result(FData.substr(FPos, Length));
    FPos += Length;
    return Result;
  }
  // The closing mark must be followed by nothing; the error reports how many bytes remain after
  // it.
  void End() {
    Mark();
    if (FPos != FData.size())
      throw EZolvTerminalError(ZolvResFormat(STermResTrailing, {FName, std::int64_t(FData.size() - FPos)}));
  }

 private:
  std::string_view FData;
  std::string FName;
  std::size_t FPos = 0;
};

class TStoredWriter {
 public:
  // Lays out the same form the reader expects: the mark, then the low four bytes of aCount least
  // significant first, then the entries, and the closing mark added by Finish.
  explicit TStoredWriter(std::size_t aCount) {
    FData = StoredMark;
    for (int I = 0; I < 4; ++I) FData += char((aCount >> (8 * I)) & 0xFF);
  }
  void Text(std::string_view aText) {
    // One length byte; the maps pass only Short-cut strings, so the length stays within the
    // reader's 63-byte limit.
    FData += char(aText.size());
    FData += aText;
  }
  void Byte(std::uint8_t aByte) { FData += char(aByte); }
  std::string Finish() { return FData + std::string(StoredMark); }

 private:
  std::string FData;
};

// Reads "x", or "\xHH", as one character.
bool ParseCharField(std::string_view aField, std::uint8_t& aChar) {
  // Accepts either one literal character or a backslash, x or X, and exactly two hex digits in
  // either case. For example, "A" gives 65 and "\x4F" gives 4 * 16 + 15 = 79.
  if (aField.size() == 1) {
    aChar = static_cast<std::uint8_t>(aField[0]);
    return true;
  }
  if (aField.size() != 4 || aField[0] != '\\' || (aField[1] != 'x' && aField[1] != 'X')) return false;
  unsigned Value = 0;
  for (char C : aField.substr(2)) {
    if (!std::isxdigit(static_cast<unsigned char>(C))) return false;
    // std::toupper is safe on C here because isxdigit has already confirmed C is an ASCII hex
    // digit.
    Value = Value * 16 +
            unsigned(std::isdigit(static_cast<unsigned char>(C)) ? C - '0' : std::toupper(C) - 'A' + 10);
  }
  aChar = std::uint8_t(Value);
  return true;
}

// Splits a character-set line into its fields; false for an unterminated or empty quote.
bool SplitFields(std::string_view aLine, std::vector<std::string>& aFields) {
  // Takes at most five fields and ignores the rest of the line. Fields are separated by one or
  // more spaces. A field opened by ' or " runs to the next matching quote and may contain spaces.
  // Fields are appended to aFields, which is not cleared first.
  std::size_t I = 0;
  while (aFields.size() < 5) {
    while (I < aLine.size() && aLine[I] == ' ') ++I;
    if (I >= aLine.size()) break;
    if (aLine[I] == '\'' || aLine[I] == '"') {
      const std::size_t Close = aLine.find(aLine[I], I + 1);
      // Close == I + 1 is an empty quote such as '', which is refused like an unclosed one.
      if (Close == std::string_view::npos || Close == I + 1) return false;
      aFields.emplace_back(aLine.substr(I + 1, Close - I - 1));
      I = Close + 1;
    } else {
      // find gives npos for the last field; min clamps it to the line's end.
      const std::size_t End = std::min(aLine.find(' ', I), aLine.size());
      aFields.emplace_back(aLine.substr(I, End - I));
      I = End;
    }
  }
  return true;
}

}  // namespace

std::uint32_t ZolvElfHash(std::string_view aText, std::uint32_t aSeed) {
  // Each byte is shifted in four bits. Any bits that reach the top nibble are folded into bits 4
  // to 7 and then cleared, so the result is always below 2^28. The character-set map passes the
  // character code as the seed.
  std::uint32_t H = aSeed;
  for (char C : aText) {
    H = (H << 4) + static_cast<unsigned char>(C);
    const std::uint32_t G = H & 0xF0000000u;
    if (G != 0) H ^= G >> 24;
    H &= ~G;
  }
  return H;
}

// ---- Resource modules ------------------------------------------------------------------

void TZolvResourceModule::AddRCData(std::string_view aName, std::string aData) {
  // A name differing only in case replaces the earlier resource under the same upper-cased key.
  FData[UpperName(aName)] = std::move(aData);
}

// Returns a pointer into the module's own map, or null when no resource has that upper-cased name.
const std::string* TZolvResourceModule::FindRCData(std::string_view aName) const {
  auto It = FData.find(UpperName(aName));
  return It == FData.end() ? nullptr : &It->second;
}

// ---- Formats shared by both maps --------------------------------------------------------

template <class TMap>
void TZolvMapFormats<TMap>::LoadFromFile(const std::string& aFileName) {
  // Clearing first means a file that cannot be opened or read leaves the map empty.
  Self().Clear();
  Self().LoadFromText(ReadWholeFile(aFileName));
}

template <class TMap>
void TZolvMapFormats<TMap>::LoadFromRes(const TZolvResourceModule& aInstance, std::string_view aResName) {
  // The map is cleared before the lookup, so a missing resource leaves the map empty; the error
  // names the resource in upper case.
  Self().Clear();
  const std::string* Data = aInstance.FindRCData(aResName);
  if (!Data) throw EZolvTerminalError(ZolvResFormat(STermResNotFound, {UpperName(aResName)}));
  Self().LoadFromStored(*Data, UpperName(aResName));
}

template <class TMap>
void TZolvMapFormats<TMap>::StoreToBinFile(const std::string& aFileName) const {
  WriteWholeFile(aFileName, Self().StoreToBin());
}

template <class TMap>
template <class TEntryReader>
void TZolvMapFormats<TMap>::ReadStored(std::string_view aData, std::string_view aName, TEntryReader aEntry) {
  Self().Clear();
  // Together with the header's guarantee, this clears the map when any entry faults part way, so a
  // bad resource never leaves a half-filled map.
  const TZolvOnFailure Undo([&] { Self().Clear(); });
  TStoredReader Reader(aData, aName);
  Reader.Mark();
  const std::uint32_t N = Reader.Count();
  // The count comes from the data itself; a count larger than the entries present is caught by the
  // truncation checks in Byte and Text.
  for (std::uint32_t I = 0; I < N; ++I) aEntry(Reader, I);
  Reader.End();
}

// The template's members are defined in this file, so both maps' instantiations must be made here
// for other files to link against them.
template class TZolvMapFormats<TZolvKeyboardMapping>;
template class TZolvMapFormats<TZolvCharSetMapping>;

// ---- TZolvKeyboardMapping --------------------------------------------------------------

bool TZolvKeyboardMapping::Add(std::string_view aKey, std::string_view aValue) {
  // Cutting the key first means two keys that differ only after 63 bytes count as duplicates. A
  // duplicate is refused and the first value is kept.
  const std::string Key = Short(aKey);
  auto& Bucket = FBuckets[ZolvElfHash(Key) % BucketCount];
  if (std::any_of(Bucket.begin(), Bucket.end(), [&](const TEntry& E) { return E.Key == Key; })) return false;
  Bucket.push_back({Key, Short(aValue)});
  ++FCount;
  return true;
}

bool TZolvKeyboardMapping::Get(std::string_view aKey, std::string& aValue) const {
  // The same cut as in Add, so a long key finds the entry it was stored under.
  const std::string Key = Short(aKey);
  for (const TEntry& E : FBuckets[ZolvElfHash(Key) % BucketCount])
    if (E.Key == Key) {
      aValue = E.Value;
      return true;
    }
  aValue.clear();
  return false;
}

std::vector<std::string> TZolvKeyboardMapping::List() const {
  std::vector<std::string> Lines;
  for (const auto& Bucket : FBuckets)
    for (const TEntry& E : Bucket) Lines.push_back(E.Key + " " + E.Value);
  // Sorting makes the list independent of bucket layout and insertion order.
  std::sort(Lines.begin(), Lines.end());
  return Lines;
}

void TZolvKeyboardMapping::Clear() {
  for (auto& Bucket : FBuckets) Bucket.clear();
  FCount = 0;
}

void TZolvKeyboardMapping::LoadFromText(std::string_view aText) {
  Clear();
  ForEachLine(aText, [this](std::string_view Line) {
    while (!Line.empty() && Line.back() == ' ') Line.remove_suffix(1);
    // Blank lines, and lines whose first byte is '*', are skipped; a '*' after leading spaces is
    // not treated as a comment.
    if (Line.empty() || Line[0] == '*') return;
    const std::size_t KeyStart = Line.find_first_not_of(' ');
    const std::size_t KeyEnd = Line.find(' ', KeyStart);
    if (KeyEnd == std::string_view::npos) return;  // a key without a value
    const std::size_t ValueStart = Line.find_first_not_of(' ', KeyEnd);
    const std::size_t ValueEnd = std::min(Line.find(' ', ValueStart), Line.size());
    // The key is the first word and the value the second, and any further words are ignored; "  F1
    // abc extra" gives key F1 and value abc. For a repeated key, Add refuses the later line and
    // the first one wins.
    Add(Line.substr(KeyStart, KeyEnd - KeyStart), Line.substr(ValueStart, ValueEnd - ValueStart));
  });
}

void TZolvKeyboardMapping::LoadFromStored(std::string_view aData, std::string_view aName) {
  ReadStored(aData, aName, [this](TStoredReader& Reader, std::uint32_t I) {
    std::string Key = Reader.Text(I);
    std::string Value = Reader.Text(I);
    // A duplicate stored key is dropped silently, so Count can end up below the stored count.
    Add(Key, Value);
  });
}

std::string TZolvKeyboardMapping::StoreToBin() const {
  // FCount equals the number of entries written, because every successful Add increments it
  // exactly once.
  TStoredWriter Writer(FCount);
  for (const auto& Bucket : FBuckets)
    for (auto It = Bucket.rbegin(); It != Bucket.rend(); ++It) {
      Writer.Text(It->Key);
      Writer.Text(It->Value);
    }
  return Writer.Finish();
}

// ---- TZolvCharSetMapping ---------------------------------------------------------------

const TZolvCharSetMapping::TEntry* TZolvCharSetMapping::Find(std::string_view aCharSet,
                                                             std::uint8_t aCh) const {
  // Seeding the hash with the character spreads one set's characters over the 199 buckets; a match
  // requires both the character and the set name.
  for (const TEntry& E : FBuckets[ZolvElfHash(aCharSet, aCh) % BucketCount])
    if (E.Ch == aCh && E.CharSet == aCharSet) return &E;
  return nullptr;
}

bool TZolvCharSetMapping::Add(std::string_view aCharSet, std::uint8_t aFromCh, std::uint8_t aToCh,
                              std::string_view aFont, std::uint8_t aGlyph) {
  const std::string CharSet = Short(aCharSet);
  // Every character in the range is checked before any is added, so a range overlapping an
  // existing entry adds nothing. If aFromCh is above aToCh, neither loop runs and the call returns
  // true with nothing added.
  for (unsigned C = aFromCh; C <= aToCh; ++C)
    if (Find(CharSet, std::uint8_t(C))) return false;
  // The counter is unsigned rather than uint8_t, so a range ending at 255 terminates instead of
  // wrapping.
  for (unsigned C = aFromCh; C <= aToCh; ++C) {
    auto& Bucket = FBuckets[ZolvElfHash(CharSet, C) % BucketCount];
    // Glyphs follow the characters in step and wrap modulo 256. From 0x41 to 0x43 with glyph 0x61
    // maps 0x41 to 0x61, 0x42 to 0x62 and 0x43 to 0x63.
    Bucket.push_back({CharSet, Short(aFont), std::uint8_t(C), std::uint8_t(aGlyph + (C - aFromCh))});
    ++FCount;
  }
  return true;
}

bool TZolvCharSetMapping::Lookup(std::string_view aCharSet, std::uint8_t aCh, std::string& aFont,
                                 std::uint8_t& aGlyph) const {
  const TEntry* E = Find(Short(aCharSet), aCh);
  aFont = E ? E->Font : ZolvDefaultFontName;
  // An unmapped character is drawn as itself in the default font.
  aGlyph = E ? E->Glyph : aCh;
  return E != nullptr;
}

std::vector<std::string> TZolvCharSetMapping::List() const {
  std::vector<std::string> Lines;
  for (const auto& Bucket : FBuckets)
    for (const TEntry& E : Bucket)
      Lines.push_back(E.CharSet + Format(" %.2x ", {unsigned(E.Ch)}) + E.Font +
                      Format(" %.2x", {unsigned(E.Glyph)}));
  std::sort(Lines.begin(), Lines.end());
  return Lines;
}

void TZolvCharSetMapping::Clear() {
  // The pending draw script is dropped with the entries.
  FScript.clear();
  for (auto& Bucket : FBuckets) Bucket.clear();
  FCount = 0;
}

void TZolvCharSetMapping::GenerateDrawScript(std::string_view aCharSet, std::string_view aText) {
  // Empty text returns without clearing, so an earlier script that has not been fully consumed
  // stays pending.
  if (aText.empty()) return;
  FScript.clear();
  std::string Font, Run;
  for (char C : aText) {
    std::string CharFont;
    std::uint8_t Glyph;
    Lookup(aCharSet, static_cast<std::uint8_t>(C), CharFont, Glyph);
    // Neighbouring characters with the same font share one command, and its text holds glyphs, not
    // the source characters. For example, a and b in font X followed by an unmapped c give (X, the
    // glyphs of a and b) and then (<Default>, c). std::exchange hands over the run and leaves Run
    // empty.
    if (!Run.empty() && CharFont != Font) FScript.push_back({Font, std::exchange(Run, {})});
    Font = std::move(CharFont);
    Run += char(Glyph);
  }
  // The text was not empty, so the final run is not empty either.
  FScript.push_back({Font, Run});
}

bool TZolvCharSetMapping::GetNextDrawCommand(std::string& aFont, std::string& aText) {
  // Commands come out in text order, front first; the result is false once the script is used up.
  if (FScript.empty()) return false;
  aFont = Short(FScript.front().Font);
  aText = std::move(FScript.front().Text);
  FScript.pop_front();
  return true;
}

void TZolvCharSetMapping::GetFontNames(std::vector<std::string>& aList) const {
  aList.clear();
  // Lists each font named by an entry once, in bucket order; the default font appears only if an
  // entry names it. The linear search makes this quadratic in the number of fonts.
  for (const auto& Bucket : FBuckets)
    for (auto It = Bucket.rbegin(); It != Bucket.rend(); ++It)
      if (std::find(aList.begin(), aList.end(), It->Font) == aList.end()) aList.push_back(It->Font);
}

void TZolvCharSetMapping::LoadFromText(std::string_view aText) {
  Clear();
  ForEachLine(aText, [this](std::string_view Line) {
    // Only lines starting with a space are entries; every other line is skipped.
    if (Line.empty() || Line[0] != ' ') return;
    std::vector<std::string> Fields;
    // Fields are the set name, the first and last characters, the font and the first glyph; lines
    // that are malformed or too short are skipped silently.
    if (!SplitFields(Line, Fields) || Fields.size() < 5) return;
    std::uint8_t First, Last, Glyph;
    if (!ParseCharField(Fields[1], First) || !ParseCharField(Fields[2], Last) ||
        !ParseCharField(Fields[4], Glyph))
      return;
    // A range that overlaps an earlier line is refused as a whole, and the refusal is ignored.
    Add(Fields[0], First, Last, Fields[3], Glyph);
  });
}

void TZolvCharSetMapping::LoadFromStored(std::string_view aData, std::string_view aName) {
  ReadStored(aData, aName, [this](TStoredReader& Reader, std::uint32_t I) {
    std::string CharSet = Reader.Text(I);
    std::string Font = Reader.Text(I);
    const std::uint8_t Ch = Reader.Byte(I);
    const std::uint8_t Glyph = Reader.Byte(I);
    // Each stored record is a single character, so it is added as a range of one.
    Add(CharSet, Ch, Ch, Font, Glyph);
  });
}

std::string TZolvCharSetMapping::StoreToBin() const {
  TStoredWriter Writer(FCount);
  // Text ranges are written as one record per character: the set, the font, the character byte and
  // the glyph byte.
  for (const auto& Bucket : FBuckets)
    for (auto It = Bucket.rbegin(); It != Bucket.rend(); ++It) {
      Writer.Text(It->CharSet);
      Writer.Text(It->Font);
      Writer.Byte(It->Ch);
      Writer.Byte(It->Glyph);
    }
  return Writer.Finish();
}

}  // namespace zolv
