// Zolvmsg: header items, the header collection and the header line routines; the unit's
// message table.
#include <algorithm>

#include "net/mail/Zolvmsg.h"
#include "net/mail/ZolvmsgPrivate.h"

namespace zolv {

TZolvStringModule& ZolvMsgStrings() {
  // Built once on first call from the same table as the message constants, so each constant's Id
  // finds its text here.
  static TZolvStringModule Module({
#define ZOLV_MESSAGE(Name, Id, Text) {Id, #Name, Text},
#include "net/mail/ZolvmsgTexts.inc"
#undef ZOLV_MESSAGE
  });
  return Module;
}

namespace detail {

std::string LowerAscii(std::string_view S) {
  std::string R(S);
  // Only ASCII letters change. Bytes above 127 are compared as they are.
  for (char& C : R)
    if (C >= 'A' && C <= 'Z') C = char(C - 'A' + 'a');
  return R;
}

bool StartsTextI(std::string_view S, std::string_view Prefix) {
  // The size test comes first, so a short S is never sliced past its end.
  return S.size() >= Prefix.size() && LowerAscii(S.substr(0, Prefix.size())) == LowerAscii(Prefix);
}

bool SameTextI(std::string_view A, std::string_view B) {
  return A.size() == B.size() && LowerAscii(A) == LowerAscii(B);
}

// Blanks and control characters off both ends.
std::string TrimCtl(std::string_view S) {
  // Every byte up to 32, space included, counts as trimmable. A string of such bytes only becomes
  // empty.
  std::size_t B = 0, E = S.size();
  while (B < E && static_cast<unsigned char>(S[B]) <= 32) ++B;
  while (E > B && static_cast<unsigned char>(S[E - 1]) <= 32) --E;
  return std::string(S.substr(B, E - B));
}

}  // namespace detail

using detail::LowerAscii;
using detail::StartsTextI;
using detail::TrimCtl;

// ---- Items and collection --------------------------------------------------------------

void TZolvHeaderItem::SetName(std::string_view Value) {
  FName = Value;
  // The lowercase copy is kept beside the name so HasHeader compares without converting every item
  // on each search.
  FNameL = LowerAscii(Value);
}

TZolvHeaderItem* TZolvHeaderCollection::Add() {
  FItems.push_back(std::make_unique<TZolvHeaderItem>(this));
  return FItems.back().get();
}

TZolvHeaderItem* TZolvHeaderCollection::GetItem(int Index) const {
  return Index >= 0 && Index < GetCount() ? FItems[std::size_t(Index)].get() : nullptr;
}

void TZolvHeaderCollection::SetItem(int Index, const TZolvHeaderItem& Item) {
  TZolvHeaderItem* Target = GetItem(Index);
  // An index out of range is ignored, and copying an item onto itself is skipped.
  if (!Target || Target == &Item) return;
  Target->SetName(Item.Name());
  Target->SetValue(Item.Value());
  Target->IsProperty = Item.IsProperty;
}

void TZolvHeaderCollection::Delete(int Index) {
  if (Index >= 0 && Index < GetCount()) FItems.erase(FItems.begin() + Index);
}

void TZolvHeaderCollection::Assign(const TZolvHeaderCollection& Source) {
  if (&Source == this) return;
  Clear();
  // The comma operator adds an empty item first, and its index is then passed, so each source item
  // is copied into a new last item.
  for (const auto& Item : Source.FItems) SetItem((Add(), GetCount() - 1), *Item);
}

// Returns the index of the first item with that name, in any case, or -1. Later duplicates are not
// seen.
int TZolvHeaderCollection::HasHeader(std::string_view Name) const {
  const std::string Key = LowerAscii(Name);
  for (int I = 0; I < GetCount(); ++I)
    if (FItems[std::size_t(I)]->NameL() == Key) return I;
  return -1;
}

void TZolvHeaderCollection::HeaderByName(std::string_view Name, TZolvStrings& List) const {
  List.clear();
  if (const int I = HasHeader(Name); I >= 0) List = FItems[std::size_t(I)]->Value();
}

void TZolvHeaderCollection::LoadHeaders(const TZolvStrings& Lines, bool Append) {
  if (!Append) Clear();
  std::size_t I = 0;
  while (I < Lines.size()) {
    const std::string& Line = Lines[I++];
    std::size_t N = 0;
    // The name is the run of printable non-blank characters before a colon.
    while (N < Line.size() && Line[N] != ':' && static_cast<unsigned char>(Line[N]) >= 33 &&
           static_cast<unsigned char>(Line[N]) <= 126)
      ++N;
    // A line that starts with a colon or a blank has no name and is skipped. This also drops
    // continuation lines that follow no header.
    if (N == 0) continue;
    TZolvHeaderItem* Item = Add();
    Item->SetName(std::string_view(Line).substr(0, N));
    // A line without a colon, such as `Junk`, gets N = 4 = size, so V stays within the line and
    // the value is empty.
    std::size_t V = std::min(N + 1, Line.size());  // past the colon or the ending character
    while (V < Line.size() && (Line[V] == ' ' || Line[V] == '\t')) ++V;
    std::string Value = Line.substr(V);
    std::string Unfolded = Value;
    // Following lines that start with a blank belong to this field. For example, `Subject: a` then
    // ` b` gives Value `a\tb` and Unfolded `a b`.
    while (I < Lines.size() && !Lines[I].empty() && (Lines[I][0] == ' ' || Lines[I][0] == '\t')) {
      Unfolded += Lines[I];
      Value += '\t' + TrimCtl(Lines[I++]);
    }
    // The value list is replaced, not added to, so a header loaded again holds one entry.
    Item->Value().assign(1, TrimCtl(Value));
    Item->Unfolded = TrimCtl(Unfolded);
  }
}

// ---- Line routines ---------------------------------------------------------------------

void SplitAtChar(std::string_view Text, char Separator, TZolvStrings& List) {
  std::size_t Start = 0;
  // Splits on each Separator without regard to quotes, trims each piece and skips empty ones. List
  // is appended to, not cleared.
  for (std::size_t P; (P = Text.find(Separator, Start)) != std::string_view::npos; Start = P + 1)
    if (P > Start) List.push_back(TrimCtl(Text.substr(Start, P - Start)));
  if (Start < Text.size()) List.push_back(TrimCtl(Text.substr(Start)));
}

void GetParamValue(std::string_view Name, const TZolvStrings& List, std::string& Value) {
  Value.clear();
  for (const std::string& Entry : List) {
    if (!StartsTextI(Entry, Name)) continue;
    const std::string_view Rest = std::string_view(Entry).substr(Name.size());
    // A quoted value ends at the first unescaped quote, and anything after it is dropped.
    if (Rest.size() >= 2 && Rest.front() == '"') {
      // A quoted string: up to its closing quote, backslash pairs undone.
      for (std::size_t I = 1; I < Rest.size() && Rest[I] != '"'; ++I) {
        if (Rest[I] == '\\' && I + 1 < Rest.size()) ++I;
        Value += Rest[I];
      }
    } else {
      // An unquoted value keeps everything after the name except quote characters.
      for (char C : Rest)
        if (C != '"') Value += C;
    }
    return;
  }
}

// Value is the first matching line after the prefix plus each following line that is empty or
// starts with a blank. Those lines are joined raw with their leading blank. A missing header
// leaves Value empty.
void GetUnfoldedHeader(std::string_view Prefix, const TZolvStrings& Lines, std::string& Value) {
  Value.clear();
  for (std::size_t I = 0; I < Lines.size(); ++I) {
    if (!StartsTextI(Lines[I], Prefix)) continue;
    Value = Lines[I].substr(Prefix.size());
    while (++I < Lines.size() && (Lines[I].empty() || Lines[I][0] == '\t' || Lines[I][0] == ' '))
      Value += Lines[I];
    return;
  }
}

void AddHeaderLine(std::string_view Prefix, TZolvStrings& List, std::string_view Value) {
  // An empty value adds no line, so optional headers can be passed through unchecked.
  if (!Value.empty()) List.push_back(std::string(Prefix) + std::string(Value));
}

void AddListHeader(std::string_view Prefix, TZolvStrings& List, const TZolvStrings& Items, bool FoldEach,
                   std::string_view Separator) {
  if (Items.empty()) return;
  std::string Line(Prefix);
  for (std::size_t I = 0; I < Items.size(); ++I) {
    // No line may pass 998 octets (RFC 5322 2.1.1).
    if (Line.size() + Items[I].size() + Separator.size() > 998) List.push_back(std::exchange(Line, "\t"));
    Line += Items[I];
    if (I + 1 < Items.size()) {
      Line += Separator;
      // FoldEach puts each item after the first on its own continuation line.
      if (FoldEach) List.push_back(std::exchange(Line, "\t"));
    }
  }
  List.push_back(Line);
}

void AddMultiLineHeader(std::string_view Prefix, TZolvStrings& List, const TZolvStrings& Items, bool Split,
                        char Ch) {
  // Without Split each entry becomes one line. With Split each entry is cut at Ch, and each
  // continuation line begins with Ch itself.
  for (const std::string& Entry : Items) {
    if (!Split) {
      List.push_back(std::string(Prefix) + Entry);
      continue;
    }
    TZolvStrings Pieces;
    SplitAtChar(Entry, Ch, Pieces);
    std::string Line(Prefix);
    for (std::size_t I = 0; I < Pieces.size(); ++I) {
      Line += Pieces[I];
      if (I + 1 < Pieces.size()) List.push_back(std::exchange(Line, std::string(1, Ch)));
    }
    List.push_back(Line);
  }
}

// Each run of CR and LF becomes a single space, so `a\r\nb` gives `a b` and a value cannot start a
// header line of its own.
std::string ZolvHeaderLineSafe(std::string_view Line) {
  std::string R;
  R.reserve(Line.size());
  for (std::size_t I = 0; I < Line.size(); ++I) {
    if (Line[I] != '\r' && Line[I] != '\n') {
      R += Line[I];
      continue;
    }
    while (I + 1 < Line.size() && (Line[I + 1] == '\r' || Line[I + 1] == '\n')) ++I;
    R += ' ';
  }
  return R;
}

void ZolvFoldHeaderLine(std::string_view Line, TZolvStrings& List) {
  constexpr std::size_t Aim = 78;
  auto IsBlank = [](char C) { return C == ' ' || C == '\t'; };
  // The field name keeps the value's first word on its line: readers take a blank that
  // follows the name on a line of its own as text.
  std::size_t Start = Line.find_first_not_of(" \t", std::min(Line.find_first_of(" \t"), Line.size()));
  // A line with nothing after the name gets a Start at its end, so it is never broken.
  if (Start == std::string_view::npos) Start = Line.size();
  while (Line.size() > Aim) {
    // A break before a blank that has text after it; the last one within the aim, else the
    // first one after it.
    std::size_t Best = std::string_view::npos;
    // A blank after the last text would leave a continuation line holding only blanks, so breaks
    // stop before LastText.
    const std::size_t LastText = Line.find_last_not_of(" \t");
    for (std::size_t I = Start; I < Line.size() && I < LastText; ++I) {
      // A break goes only at the first blank of a run, so a run of blanks is carried whole to the
      // next piece.
      if (!IsBlank(Line[I]) || I == 0 || IsBlank(Line[I - 1])) continue;
      // For example, with blanks at 50 and 90 in a 100-octet line, 50 is chosen. When the first
      // blank is at 90, 90 is chosen, and the scan stops there.
      if (I <= Aim || Best == std::string_view::npos) Best = I;
      if (I > Aim) break;
    }
    // A line with no usable blank is left over the aim rather than cut inside a word.
    if (Best == std::string_view::npos) break;
    List.emplace_back(Line.substr(0, Best));
    // The blank stays at the head of the rest, where it marks the continuation.
    Line.remove_prefix(Best);
    Start = Line.find_first_not_of(" \t");
    if (Start == std::string_view::npos) Start = Line.size();
  }
  List.emplace_back(Line);
}

namespace {

// Encoded words may have 75 characters (RFC 2047 2); shorter ones keep the field name's
// line within 76 as well.
constexpr std::size_t MaxEncodedWord = 60;

// Text that already holds `=?` is encoded so that a reader cannot take it for an encoded word.
bool NeedsEncoding(std::string_view Text) {
  if (Text.find("=?") != std::string_view::npos) return true;
  std::size_t Word = 0;
  for (char Ch : Text) {
    const auto C = static_cast<unsigned char>(Ch);
    if (C > 126 || (C < 32 && C != '\t')) return true;
    Word = (C == ' ' || C == '\t') ? 0 : Word + 1;
    if (Word > 900) return true;  // no fold could bring its line under 998 octets
  }
  return false;
}

// The text of one encoded word; false when it is not one this code page can show.
bool DecodeWord(std::string_view Word, std::string& Out) {
  // `=?` plus a charset, a kind letter, two question marks and `?=` need at least 8 characters.
  // The test at 935 also requires the kind to be a single letter.
  if (Word.size() < 8 || Word.substr(0, 2) != "=?" || Word.substr(Word.size() - 2) != "?=") return false;
  const std::string_view Inner = Word.substr(2, Word.size() - 4);
  const std::size_t Q1 = Inner.find('?');
  if (Q1 == std::string_view::npos || Q1 + 2 >= Inner.size() || Inner[Q1 + 2] != '?') return false;
  std::string_view Charset = Inner.substr(0, Q1);
  // Text from a `*` on in the charset name is dropped before the charset is compared.
  Charset = Charset.substr(0, Charset.find('*'));  // an RFC 2231 language tag
  // Words in other charsets are left as they are and shown raw by the caller.
  if (!detail::SameTextI(Charset, "windows-1250") && !detail::SameTextI(Charset, "cp1250") &&
      !detail::SameTextI(Charset, "us-ascii"))
    return false;
  const char Kind = Inner[Q1 + 1];
  const std::string_view Data = Inner.substr(Q1 + 3);
  std::string Text;
  // Q form: an underscore is a space, and `=` with two hex digits is a byte. A malformed `=` is
  // kept literally.
  if (Kind == 'Q' || Kind == 'q') {
    for (std::size_t I = 0; I < Data.size(); ++I) {
      if (Data[I] == '_') {
        Text += ' ';
      } else if (Data[I] == '=' && I + 2 < Data.size() && ZolvHexValue(Data[I + 1]) >= 0 &&
                 ZolvHexValue(Data[I + 2]) >= 0) {
        Text += char(ZolvHexValue(Data[I + 1]) * 16 + ZolvHexValue(Data[I + 2]));
        I += 2;
      } else {
        Text += Data[I];
      }
    }
  } else if (Kind == 'B' || Kind == 'b') {
    // B form: every six bits are gathered, and a byte is emitted whenever eight are ready. Padding
    // and any character outside the alphabet are skipped.
    std::uint32_t Group = 0;
    int Bits = 0;
    for (char C : Data) {
      const std::size_t V =
          std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/").find(C);
      if (V == std::string_view::npos) continue;
      Group = (Group << 6) | std::uint32_t(V);
      if ((Bits += 6) >= 8) Text += char((Group >> (Bits -= 8)) & 0xFF);
    }
  } else {
    return false;
  }
  Out += Text;
  return true;
}

}  // namespace

// Everything but plain printable characters outside the listed specials becomes `=` and two hex
// digits, and a space becomes `_`. Text that needs no encoding is returned as it is.
std::string ZolvEncodeHeaderText(std::string_view Text, std::string_view Charset) {
  if (!NeedsEncoding(Text)) return std::string(Text);
  const std::string Open = "=?" + std::string(Charset) + "?Q?";
  std::string Result, Word = Open;
  for (char Ch : Text) {
    const auto C = static_cast<unsigned char>(Ch);
    std::string Piece;
    if (C == ' ')
      Piece = "_";
    else if (C > 32 && C < 127 && std::string_view("=?_\"(),.:;<>@[\\]").find(Ch) == std::string_view::npos)
      Piece = std::string(1, Ch);
    else
      Piece = {'=', ZolvHexDigits[C >> 4], ZolvHexDigits[C & 15]};
    // A word is closed when the next piece and the closing `?=` would pass MaxEncodedWord. For
    // example, with the 17-character opening `=?windows-1250?Q?`, at most 41 octets of pieces fit
    // in one word.
    if (Word.size() + Piece.size() + 2 > MaxEncodedWord) {
      // Words are separated by a single space, which the decoder drops between encoded words.
      Result += (Result.empty() ? "" : " ") + Word + "?=";
      Word = Open;
    }
    Word += Piece;
  }
  return Result + (Result.empty() ? "" : " ") + Word + "?=";
}

std::string ZolvDecodeHeaderText(std::string_view Text) {
  std::string Out;
  std::size_t I = 0;
  bool AfterWord = false;  // blanks between two encoded words are not text
  while (I < Text.size()) {
    const std::size_t BlankEnd = std::min(Text.find_first_not_of(" \t", I), Text.size());
    const std::string_view Blanks = Text.substr(I, BlankEnd - I);
    I = BlankEnd;
    // Blanks at the very end are kept as text.
    if (I >= Text.size()) {
      Out += Blanks;
      break;
    }
    std::size_t End = std::min(Text.find_first_of(" \t", I), Text.size());
    const std::string_view Token = Text.substr(I, End - I);
    std::string Decoded;
    if (DecodeWord(Token, Decoded)) {
      // For example, `=?us-ascii?Q?a?= =?us-ascii?Q?b?= c` gives `ab c`: the blank between the two
      // words is dropped, and the blank before `c` is kept.
      if (!AfterWord) Out += Blanks;
      Out += Decoded;
      AfterWord = true;
    } else {
      Out += Blanks;
      Out += Token;
      AfterWord = false;
    }
    I = End;
  }
  return Out;
}

}  // namespace zolv
