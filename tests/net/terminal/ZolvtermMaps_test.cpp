// The key map and the character-set map: built-in resources, the stored format, the texts.
#include "net/terminal/ZolvtermMaps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace zolv;
using namespace std::literals;

namespace {

// Returns whatever Get leaves in the output; since Get empties it on a miss (see
// AddKeepsTheFirstEntry), an absent key reads as an empty string.
std::string Value(const TZolvKeyboardMapping& M, std::string_view aKey) {
  std::string V;
  M.Get(aKey, V);
  return V;
}

// Joins the font that Lookup reports with the glyph as two hex digits, so "Terminal" with 0xC4
// compares as "Terminal C4"; an unmapped character comes back as "<Default>" with its own code.
std::string Glyph(const TZolvCharSetMapping& M, std::string_view aSet, std::uint8_t aCh) {
  std::string Font;
  std::uint8_t G;
  M.Lookup(aSet, aCh, Font, G);
  return Font + Format(" %.2x", {unsigned(G)});
}

// Concatenates the pieces of a stored image; the pieces are string_views, so the zero bytes inside
// the count field survive where a plain C string would end at the first NUL.
std::string Stored(std::initializer_list<std::string_view> aParts) {
  std::string S;
  for (auto P : aParts) S += P;
  return S;
}

}  // namespace

TEST(TerminalMaps, BuiltInResources) {
  TZolvKeyboardMapping Keys;
  Keys.LoadFromRes(ZolvProgramModule(), "zolvvt100keymap");  // names are found in any case
  // The counts pin the size of the shipped tables, 221 key entries and 603 character entries, so
  // any edit to the resources shows here.
  EXPECT_EQ(Keys.Count(), 221u);
  // One flat map holds every step: a virtual-key code names a key ("\x25" to VK_LEFT), a key names
  // a DEC key (VK_LEFT to DEC_LEFTc), and a DEC name such as DEC_LEFT2 gives the bytes to send.
  EXPECT_EQ(Value(Keys, "\\x25"), "VK_LEFT");
  EXPECT_EQ(Value(Keys, "\\x2B"), "VK_EXECUTE");
  EXPECT_EQ(Value(Keys, "\\x60"), "VK_NUMPAD0");
  EXPECT_EQ(Value(Keys, "VK_LEFT"), "DEC_LEFTc");
  EXPECT_EQ(Value(Keys, "ctrl+VK_DECIMAL"), "DEC_KP,k");
  EXPECT_EQ(Value(Keys, "DEC_LEFT2"), "\\eOD");
  EXPECT_EQ(Value(Keys, "DEC_KP74"), "\\e?w");
  EXPECT_EQ(Value(Keys, "DEC_KPE5"), "\\x0D");
  EXPECT_EQ(Value(Keys, "DEC_PF46"), "\\eOS");

  TZolvCharSetMapping Sets;
  Sets.LoadFromRes(ZolvProgramModule(), "ZolvVT100CharSet");
  EXPECT_EQ(Sets.Count(), 603u);
  EXPECT_EQ(Glyph(Sets, "VT100-USASCII", 'A'), "<Default> 41");
  EXPECT_EQ(Glyph(Sets, "VT100-USASCII", 0xE0), "Terminal E0");
  EXPECT_EQ(Glyph(Sets, "VT100-UK", '#'), "<Default> A3");
  EXPECT_EQ(Glyph(Sets, "VT100-linedraw", 'q'), "Terminal C4");
  EXPECT_EQ(Glyph(Sets, "VT100-linedraw", 0x5F), "Terminal 20");
  EXPECT_EQ(Glyph(Sets, "VT100-ROM2", 0x7E), "Terminal FA");
  EXPECT_EQ(Glyph(Sets, "VT100-ROM1", 0x7F), "<Default> 7F") << "unmapped";
  std::vector<std::string> Fonts;
  // The names are sorted first, so the check does not depend on the order GetFontNames gives them
  // in.
  Sets.GetFontNames(Fonts);
  std::sort(Fonts.begin(), Fonts.end());
  EXPECT_EQ(Fonts, (std::vector<std::string>{"<Default>", "Terminal"}));
}

TEST(TerminalMaps, StoredFormatRoundTrip) {
  TZolvKeyboardMapping Keys;
  Keys.Add("abc", "x");
  // The stored image traced: the mark "AHT3", the entry count 1 as four bytes with the lowest
  // first, each text as a length byte and its characters ("\x03abc", then "\x01x"), and the mark
  // again at the end.
  EXPECT_EQ(Keys.StoreToBin(),
            "AHT3\x01\x00\x00\x00\x03"
            "abc\x01x"
            "AHT3"sv);
  TZolvCharSetMapping Sets;
  Sets.Add("S", 'a', 'a', "F", 0xC4);
  // A character-set entry stores the set name and the font as length-prefixed texts, then the
  // character and the glyph as single bytes: "\x01S", "\x01F", 'a', 0xC4.
  EXPECT_EQ(Sets.StoreToBin(),
            "AHT3\x01\x00\x00\x00\x01S\x01"
            "Fa\xc4"
            "AHT3"sv);

  TZolvKeyboardMapping Builtin, Again;
  Builtin.LoadFromRes(ZolvProgramModule(), "ZolvVT100KeyMap");
  const auto Folder = std::filesystem::path(testing::TempDir()) / "zolvterm-maps";
  std::filesystem::create_directories(Folder);
  // The built-in map goes to a file and comes back as raw bytes in a separate resource module, so
  // what StoreToBinFile writes must be what LoadFromRes reads.
  Builtin.StoreToBinFile((Folder / "keys.bin").string());
  TZolvResourceModule Module;
  TFileStream In((Folder / "keys.bin").string(), fmOpenRead);
  std::string Bytes(std::size_t(In.GetSize()), '\0');
  In.ReadBuffer(Bytes.data(), std::int64_t(Bytes.size()));
  Module.AddRCData("Keys", Bytes);
  // The data is added as "Keys" but loaded as "KEYS", so resource names match in any case.
  Again.LoadFromRes(Module, "KEYS");
  EXPECT_EQ(Again.List(), Builtin.List());

  TZolvCharSetMapping SetsAgain, BuiltinSets;
  BuiltinSets.LoadFromRes(ZolvProgramModule(), "ZolvVT100CharSet");
  // LoadFromStored reads an image straight from memory, with no resource module in between.
  SetsAgain.LoadFromStored(BuiltinSets.StoreToBin(), "copy");
  EXPECT_EQ(SetsAgain.List(), BuiltinSets.List());
  std::filesystem::remove_all(Folder);
}

// Each message names where reading stopped. In the third case the mark (4 bytes), the count (4),
// "\x01k" (2) and "\x01v" (2) bring the reader to offset 12, where "AHT4" sits instead of the end
// mark. Entries are numbered from 0. A count of 0xFFFFFFFF fails only at the first entry that runs
// out of bytes. A length byte of 0x40 is 64, one past the limit.
TEST(TerminalMaps, MalformedResourcesAreRefused) {
  struct Case {
    std::string Data;
    const char* Message;
  } Cases[] = {
      {"", "Terminal map resource BAD: no AHT3 mark at offset 0"},
      {"AHT2\x00\x00\x00\x00"
       "AHT3"s,
       "Terminal map resource BAD: no AHT3 mark at offset 0"},
      {Stored({"AHT3\x01\x00\x00\x00\x01k\x01v"sv, "AHT4"}),
       "Terminal map resource BAD: no AHT3 mark at offset 12"},
      {Stored({"AHT3\x02\x00\x00\x00\x01k\x01v\x01"sv}), "Terminal map resource BAD: entry 1 cut short"},
      {Stored({"AHT3\xff\xff\xff\xff\x01k\x01v"sv}), "Terminal map resource BAD: entry 1 cut short"},
      {Stored({"AHT3\x01\x00\x00\x00\x05k"sv}), "Terminal map resource BAD: entry 0 cut short"},
      {Stored({"AHT3\x01\x00\x00\x00\x40"sv, std::string(64, 'k'), "\x01vAHT3"}),
       "Terminal map resource BAD: entry 0 has a text longer than 63 characters"},
      {Stored({"AHT3\x01\x00\x00\x00\x01k\x01v"sv, "AHT3!"}),
       "Terminal map resource BAD: 1 bytes after the end mark"},
  };
  TZolvResourceModule Module;
  for (const Case& C : Cases) {
    // Each pass stores this case's bytes under the same name, so the load below reads this case's
    // data.
    Module.AddRCData("Bad", C.Data);
    TZolvKeyboardMapping Keys;
    // An entry is added first, so the count check after the load shows that a refused load leaves
    // the map empty instead of keeping its old contents.
    Keys.Add("old", "entry");
    try {
      Keys.LoadFromRes(Module, "Bad");
      ADD_FAILURE() << C.Message;
    } catch (const EZolvTerminalError& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
    EXPECT_EQ(Keys.Count(), 0u) << C.Message;
  }
  TZolvCharSetMapping Sets;
  EXPECT_THROW(Sets.LoadFromStored("AHT3\x01\x00\x00\x00\x01S\x01"
                                   "Fa"sv,
                                   "short"),
               EZolvTerminalError);
  EXPECT_EQ(Sets.Count(), 0u);
  try {
    Sets.LoadFromRes(Module, "Missing");
    ADD_FAILURE();
  } catch (const EZolvTerminalError& E) {
    // Resource names appear upper-cased in the messages, as "BAD" did above.
    EXPECT_EQ(E.Message(), "Terminal map resource MISSING not found");
  }
}

TEST(TerminalMaps, AddKeepsTheFirstEntry) {
  TZolvKeyboardMapping Keys;
  EXPECT_TRUE(Keys.Add("k", "one"));
  // A duplicate key is refused with false, and the first value stays.
  EXPECT_FALSE(Keys.Add("k", "two"));
  EXPECT_TRUE(Keys.Add("K", "three")) << "keys are case-sensitive";
  EXPECT_EQ(Value(Keys, "k"), "one");
  std::string V = "stale";
  EXPECT_FALSE(Keys.Get("absent", V));
  EXPECT_EQ(V, "");
  Keys.Add(std::string(70, 'a'), std::string(70, 'b'));
  // Both the key and the value are cut, so the 63-character prefix finds the 63-character value.
  EXPECT_EQ(Value(Keys, std::string(63, 'a')), std::string(63, 'b')) << "short strings are cut to 63";

  TZolvCharSetMapping Sets;
  EXPECT_TRUE(Sets.Add("VT100-UK", '#', '#', "<Default>", 0xA3));
  // A range that covers an existing character (' ' to '~' includes '#') is refused whole; nothing
  // from it is added, so the count stays 1.
  EXPECT_FALSE(Sets.Add("VT100-UK", ' ', '~', "<Default>", ' '));
  EXPECT_EQ(Sets.Count(), 1u);
  // A range whose start lies past its end is accepted but adds no entry.
  EXPECT_TRUE(Sets.Add("VT100-UK", 'z', 'a', "X", 0));
  EXPECT_EQ(Sets.Count(), 1u);
  EXPECT_TRUE(Sets.Add("S", 0xFE, 0xFF, "F", 0x10));
  // Within a range the glyph steps with the character: 0xFE maps to 0x10, so 0xFF maps to 0x11.
  // The range may end at the last byte value.
  EXPECT_EQ(Glyph(Sets, "S", 0xFF), "F 11");
}

// A line that starts with '*' and an empty line are skipped. The key and value are the first two
// words, and later words are ignored. A line with no value adds nothing. The later "VK_B y" loses
// to "VK_B x". Both CRLF and LF end a line.
TEST(TerminalMaps, KeyMapText) {
  TZolvKeyboardMapping Keys;
  Keys.LoadFromText(
      "* a comment\r\n"
      "\r\n"
      "   VK_A   \\e[A   ignored\r\n"
      "VK_B x   \n"
      "VK_C\n"
      "VK_D    \n"
      "VK_B y\n");
  EXPECT_EQ(Keys.List(), (std::vector<std::string>{"VK_A \\e[A", "VK_B x"}));
}

TEST(TerminalMaps, CharSetText) {
  TZolvCharSetMapping Sets;
  // Only lines that start with a blank and hold five valid fields give entries here: "B a a F1 x"
  // has every field but no leading blank. Quotes of either kind group words, "\x41" names a byte
  // and trailing words are ignored. An unclosed quote, an empty font, a two-letter character, a
  // bad escape or a missing glyph drops the line. The range a..b gives two entries, with glyphs x
  // and y.
  Sets.LoadFromText(
      "header line\r\n"
      " A a b F1 x\r\n"
      "B a a F1 x\r\n"
      " 'two words' \\x41 \\x41 \"Font Name\" \\xC4 trailing text\n"
      " C a a 'F1 x\n"
      " C a a '' x\n"
      " C ab c F x\n"
      " C \\xZZ c F x\n"
      " C a a F\n");
  EXPECT_EQ(Sets.List(), (std::vector<std::string>{"A 61 F1 78", "A 62 F1 79", "two words 41 Font Name C4"}));
}

TEST(TerminalMaps, DrawScript) {
  TZolvCharSetMapping Sets;
  Sets.Add("S", 'b', 'c', "Terminal", 0xC4);
  // The text is split into runs by font: 'a' stays in the default font, "bc" becomes glyphs C4 C5
  // in Terminal, and "ad" is one more default run.
  Sets.GenerateDrawScript("S", "abcad");
  std::string Font, Text, Got;
  while (Sets.GetNextDrawCommand(Font, Text)) Got += Font + ":" + Text + "|";
  EXPECT_EQ(Got, "<Default>:a|Terminal:\xc4\xc5|<Default>:ad|");
  Sets.GenerateDrawScript("S", "b");
  Sets.GenerateDrawScript("S", "");  // nothing happens: the old script stays
  // The empty text left the script for "b" in place, which yields one command and then false.
  ASSERT_TRUE(Sets.GetNextDrawCommand(Font, Text));
  EXPECT_EQ(Text, "\xc4");
  EXPECT_FALSE(Sets.GetNextDrawCommand(Font, Text));
}

TEST(TerminalMaps, MissingTextFileRaises) {
  TZolvKeyboardMapping Keys;
  // A text file that cannot be opened raises EFOpenError.
  EXPECT_THROW(Keys.LoadFromFile("/nonexistent/keys.txt"), EFOpenError);
}
