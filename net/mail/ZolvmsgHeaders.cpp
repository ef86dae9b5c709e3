// Zolvmsg: header items, the header collection and the header line routines; the unit's
// message table.
#include <algorithm>

#include "net/mail/Zolvmsg.h"
#include "net/mail/ZolvmsgPrivate.h"

namespace zolv {

TZolvStringModule& ZolvMsgStrings() {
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
  for (char& C : R)
    if (C >= 'A' && C <= 'Z') C = char(C - 'A' + 'a');
  return R;
}

bool StartsTextI(std::string_view S, std::string_view Prefix) {
  return S.size() >= Prefix.size() && LowerAscii(S.substr(0, Prefix.size())) == LowerAscii(Prefix);
}

bool SameTextI(std::string_view A, std::string_view B) {
  return A.size() == B.size() && LowerAscii(A) == LowerAscii(B);
}

// Blanks and control characters off both ends.
std::string TrimCtl(std::string_view S) {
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
  for (const auto& Item : Source.FItems) SetItem((Add(), GetCount() - 1), *Item);
}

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
    while (N < Line.size() && Line[N] != ':' && static_cast<unsigned char>(Line[N]) >= 33 &&
           static_cast<unsigned char>(Line[N]) <= 126)
      ++N;
    if (N == 0) continue;
    TZolvHeaderItem* Item = Add();
    Item->SetName(std::string_view(Line).substr(0, N));
    std::size_t V = std::min(N + 1, Line.size());  // past the colon or the ending character
    while (V < Line.size() && (Line[V] == ' ' || Line[V] == '\t')) ++V;
    std::string Value = Line.substr(V);
    while (I < Lines.size() && !Lines[I].empty() && (Lines[I][0] == ' ' || Lines[I][0] == '\t'))
      Value += '\t' + TrimCtl(Lines[I++]);
    Item->Value().assign(1, TrimCtl(Value));
  }
}

// ---- Line routines ---------------------------------------------------------------------

void SplitAtChar(std::string_view Text, char Separator, TZolvStrings& List) {
  std::size_t Start = 0;
  for (std::size_t P; (P = Text.find(Separator, Start)) != std::string_view::npos; Start = P + 1)
    if (P > Start) List.push_back(TrimCtl(Text.substr(Start, P - Start)));
  if (Start < Text.size()) List.push_back(TrimCtl(Text.substr(Start)));
}

void GetParamValue(std::string_view Name, const TZolvStrings& List, std::string& Value) {
  Value.clear();
  for (const std::string& Entry : List) {
    if (!StartsTextI(Entry, Name)) continue;
    const std::string_view Rest = std::string_view(Entry).substr(Name.size());
    if (Rest.size() >= 2 && Rest.front() == '"') {
      // A quoted string: up to its closing quote, backslash pairs undone.
      for (std::size_t I = 1; I < Rest.size() && Rest[I] != '"'; ++I) {
        if (Rest[I] == '\\' && I + 1 < Rest.size()) ++I;
        Value += Rest[I];
      }
    } else {
      for (char C : Rest)
        if (C != '"') Value += C;
    }
    return;
  }
}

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
  if (!Value.empty()) List.push_back(std::string(Prefix) + std::string(Value));
}

void AddListHeader(std::string_view Prefix, TZolvStrings& List, const TZolvStrings& Items,
                   bool FoldEach, std::string_view Separator) {
  if (Items.empty()) return;
  std::string Line(Prefix);
  for (std::size_t I = 0; I < Items.size(); ++I) {
    if (Line.size() + Items[I].size() > 1000) List.push_back(std::exchange(Line, "\t"));
    Line += Items[I];
    if (I + 1 < Items.size()) {
      Line += Separator;
      if (FoldEach) List.push_back(std::exchange(Line, "\t"));
    }
  }
  List.push_back(Line);
}

void AddMultiLineHeader(std::string_view Prefix, TZolvStrings& List, const TZolvStrings& Items,
                        bool Split, char Ch) {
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

}  // namespace zolv
