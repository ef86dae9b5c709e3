// Zolvutils: base classes, small routines, search and trimming, escapes, path forms and the
// header helpers. URLs, dates, temporary files and digests have files of their own.
#include "net/foundation/Zolvutils.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

namespace zolv {

namespace {

// SafeYield and GetLocalContent read these hooks at each call; the setters swap them atomically
// and return the previous hook, so a caller can put it back.
std::atomic<TZolvYieldHook> g_YieldHook{nullptr};
std::atomic<TZolvContentTypeLookup> g_ContentTypeLookup{nullptr};

// Positions here are 1-based, so 0 means no match; ToPos turns npos into 0 and a 0-based index
// into a position, e.g. index 2 gives 3.
constexpr std::int64_t kNotFound = 0;

std::int64_t Len(std::string_view S) { return std::int64_t(S.size()); }
std::int64_t ToPos(std::size_t Index) {
  return Index == std::string_view::npos ? kNotFound : std::int64_t(Index) + 1;
}

// An empty string stays empty rather than becoming the lone separator; "a" gives "a/", and "a/" is
// left as it is.
std::string WithTrailing(std::string_view S, char C) {
  std::string Out(S);
  if (!Out.empty() && Out.back() != C) Out += C;
  return Out;
}

// Only one trailing C goes: "a//" gives "a/".
std::string WithoutTrailing(std::string_view S, char C) {
  if (!S.empty() && S.back() == C) S.remove_suffix(1);
  return std::string(S);
}

// The position of the N-th C, counted from the front or from the back.
std::int64_t NthOccurrence(char C, std::string_view S, std::int64_t N, bool FromEnd) {
  // With N = 2 from the back, "a/b/c" meets '/' at index 3 then index 1, so RNthCharPos returns 2.
  if (N < 1) return kNotFound;
  for (std::size_t I = 0; I < S.size(); ++I) {
    const std::size_t At = FromEnd ? S.size() - 1 - I : I;
    if (S[At] == C && --N == 0) return ToPos(At);
  }
  return kNotFound;
}

// The framework's Trim: every character up to the blank goes at both ends.
std::string_view TrimControls(std::string_view S) {
  while (!S.empty() && static_cast<unsigned char>(S.front()) <= ' ') S.remove_prefix(1);
  while (!S.empty() && static_cast<unsigned char>(S.back()) <= ' ') S.remove_suffix(1);
  return S;
}

// The pieces of S between the separators, the piece after the last one included.
std::vector<std::string> SplitAt(std::string_view S, char Sep) {
  // An empty S gives one empty piece; "a&&b" gives "a", "" and "b", and a trailing separator adds
  // a final empty piece.
  std::vector<std::string> Pieces;
  std::size_t Start = 0;
  for (std::size_t I = S.find(Sep); I != std::string_view::npos; I = S.find(Sep, Start)) {
    Pieces.emplace_back(S.substr(Start, I - Start));
    Start = I + 1;
  }
  Pieces.emplace_back(S.substr(Start));
  return Pieces;
}

}  // namespace

// ---- Version, base classes, small routines ---------------------------------------------

std::string ZolvShortVersion() { return ZolvResFormat(sShortVersion, {ZolvLibraryVersion}); }

// Every entry gets this same fixed text; the four codes are not read.
std::string TZolvBaseComponent::GetLogString(std::uint32_t, std::uint32_t, std::uint32_t,
                                             std::uint32_t) const {
  return "!!!! Unhandled log entry\n\r";
}

TZolvYieldHook ZolvSetYieldHook(TZolvYieldHook Hook) { return g_YieldHook.exchange(Hook); }

// 0 when no hook is set, otherwise whatever the hook returns.
std::uint32_t SafeYield() {
  const TZolvYieldHook Hook = g_YieldHook.load();
  return Hook ? Hook() : 0;
}

// A Count of zero or less returns 0 without touching Buffer.
std::int64_t ZolvCharCount(const void* Buffer, std::int64_t Count, char Ch) {
  if (Count <= 0) return 0;
  const auto* P = static_cast<const char*>(Buffer);
  return std::int64_t(std::count(P, P + Count, Ch));
}

// Folds memcmp's sign into -1, 0 or 1; a Count of zero or less compares as equal without reading
// either pointer.
int ZolvCompStruct(const void* A, const void* B, std::int64_t Count) {
  if (Count <= 0) return 0;
  const int R = std::memcmp(A, B, std::size_t(Count));  // compares as unsigned bytes
  return R < 0 ? -1 : R > 0 ? 1 : 0;
}

// ---- Search and trimming ---------------------------------------------------------------

std::int64_t CharPos(char C, std::string_view S) { return ToPos(S.find(C)); }

// Idx is the 1-based start, and outside 1..length nothing is found; the result is still a position
// in all of S: 'a' in "banana" from 3 gives 4.
std::int64_t CharPosIdx(char C, std::string_view S, std::int64_t Idx) {
  if (Idx < 1 || Idx > Len(S)) return kNotFound;
  return ToPos(S.find(C, std::size_t(Idx - 1)));
}

std::int64_t NthCharPos(char C, std::string_view S, std::int64_t N) { return NthOccurrence(C, S, N, false); }

std::int64_t RCharPos(char C, std::string_view S) { return ToPos(S.rfind(C)); }

// Searches backward from Idx itself: 'a' in "banana" from 3 finds index 1, position 2.
std::int64_t RCharPosIdx(char C, std::string_view S, std::int64_t Idx) {
  if (Idx < 1 || Idx > Len(S)) return kNotFound;
  return ToPos(S.rfind(C, std::size_t(Idx - 1)));
}

std::int64_t RNthCharPos(char C, std::string_view S, std::int64_t N) { return NthOccurrence(C, S, N, true); }

// The last start of Sub as a position; an empty Sub or S, or a Sub longer than S, gives 0.
std::int64_t RPos(std::string_view Sub, std::string_view S) {
  if (Sub.empty() || S.empty() || Sub.size() > S.size()) return kNotFound;
  return ToPos(S.rfind(Sub));
}

// Unlike CharPosIdx, an Idx below 1 is raised to 1 instead of failing.
std::int64_t PosIdx(std::string_view Sub, std::string_view S, std::int64_t Idx) {
  if (Sub.empty()) return kNotFound;
  if (Idx < 1) Idx = 1;
  if (Idx > Len(S)) return kNotFound;
  return ToPos(S.find(Sub, std::size_t(Idx - 1)));
}

// Only the blank is trimmed, so tabs stay; a string of blanks gives an empty one.
std::string AllTrimSpaces(std::string_view S) {
  const std::size_t First = S.find_first_not_of(' ');
  if (First == std::string_view::npos) return {};
  return std::string(S.substr(First, S.find_last_not_of(' ') - First + 1));
}

// ---- Escapes and path forms ------------------------------------------------------------

std::string PutEscapes(std::string_view S, const TZolvCharSet& Chars) {
  // Each byte in Chars becomes '%' and two digits from ZolvHexDigits, high half first; other bytes
  // are copied as they are.
  std::string Out;
  Out.reserve(S.size());
  for (char C : S) {
    if (Chars.Contains(C)) {
      const auto B = static_cast<unsigned char>(C);
      Out += '%';
      Out += ZolvHexDigits[B >> 4];
      Out += ZolvHexDigits[B & 15];
    } else {
      Out += C;
    }
  }
  return Out;
}

std::string RemoveEscapes(std::string_view S, const TZolvCharSet& Chars) {
  // With no '%' at all, S comes back as an unchanged copy.
  if (S.find('%') == std::string_view::npos) return std::string(S);
  std::string Out;
  Out.reserve(S.size());
  for (std::size_t I = 0; I < S.size(); ++I) {
    if (S[I] != '%') {
      Out += S[I];
      continue;
    }
    // Near the end of S fewer than two characters may follow; then both halves count as invalid
    // and EConvertError is raised.
    const std::string_view Digits = S.substr(I + 1, 2);
    const int Hi = Digits.size() == 2 ? ZolvHexValue(Digits[0]) : -1;
    const int Lo = Digits.size() == 2 ? ZolvHexValue(Digits[1]) : -1;
    if (Hi < 0 || Lo < 0)
      throw EConvertError(Format("'%s' is not a valid integer value", {"$" + std::string(Digits)}));
    const char Decoded = char(Hi * 16 + Lo);
    // Only bytes in Chars are decoded; any other escape keeps its three characters, so "%2F" stays
    // unless '/' is in Chars.
    if (Chars.Contains(Decoded))
      Out += Decoded;
    else
      Out.append(S.substr(I, 3));
    // Steps past the two hex digits; the loop's own increment passes the '%'.
    I += 2;
  }
  return Out;
}

// The leading backslash goes only when a ':' is present: "/c|/dir" becomes "\c:\dir", then
// "c:\dir".
std::string NetToDOSPath(std::string_view S) {
  std::string Out(S);
  std::replace(Out.begin(), Out.end(), '/', '\\');
  std::replace(Out.begin(), Out.end(), '|', ':');
  if (!Out.empty() && Out.front() == '\\' && Out.find(':') != std::string::npos) Out.erase(0, 1);
  return Out;
}

// The reverse mapping, without restoring a leading slash: "c:\dir" becomes "c|/dir".
std::string DOSToNetPath(std::string_view S) {
  std::string Out(S);
  std::replace(Out.begin(), Out.end(), ':', '|');
  std::replace(Out.begin(), Out.end(), '\\', '/');
  return Out;
}

std::string AppendSlash(std::string_view S) { return WithTrailing(S, '/'); }
std::string AppendBackSlash(std::string_view S) { return WithTrailing(S, '\\'); }
std::string RemoveSlash(std::string_view S) { return WithoutTrailing(S, '/'); }
std::string RemoveBackSlash(std::string_view S) { return WithoutTrailing(S, '\\'); }

// The part after the last '/', kept only when it holds a '.': "a/b.txt" gives "b.txt", while "a/b"
// and "b.txt" give "".
std::string ExtractEntityName(std::string_view S) {
  const std::size_t Slash = S.rfind('/');
  if (Slash == std::string_view::npos) return {};
  const std::string_view Name = S.substr(Slash + 1);
  return Name.find('.') != std::string_view::npos ? std::string(Name) : std::string();
}

// The result keeps its trailing '/': "a/b.txt" gives "a/".
std::string ExtractEntityPath(std::string_view S) {
  const std::size_t Slash = S.rfind('/');
  return Slash == std::string_view::npos ? std::string() : std::string(S.substr(0, Slash + 1));
}

// A trailing '/' is dropped before the search, so "a/b/" and "a/b" both give "a/"; a path without
// '/' gives "".
std::string GetParentPath(std::string_view S) {
  if (S == "/") return "/";
  if (!S.empty() && S.back() == '/') S.remove_suffix(1);
  const std::size_t Slash = S.rfind('/');
  return Slash == std::string_view::npos ? std::string() : std::string(S.substr(0, Slash + 1));
}

// ---- Header helpers --------------------------------------------------------------------

void SplitParams(std::string_view S, TZolvStrings* List) {
  // The list's old contents are replaced, not added to.
  if (!List) return;
  *List = SplitAt(S, '&');
}

// "HTTP/1.1 200 OK" gives "1.1", "200" and "OK"; the message keeps any blanks after the second
// one, and with no blank Code and Message are empty.
void SplitHttpResponse(std::string_view S, std::string& Version, std::string& Code, std::string& Message) {
  // "HTTP/1.1 200 OK": the version follows the five characters "HTTP/".
  const std::size_t Blank1 = S.find(' ');
  const std::string_view Head = S.substr(0, Blank1);
  // A head of five characters or fewer leaves Version empty.
  Version = Head.size() > 5 ? std::string(Head.substr(5)) : std::string();
  const std::string_view Rest = Blank1 == std::string_view::npos ? std::string_view() : S.substr(Blank1 + 1);
  const std::size_t Blank2 = Rest.find(' ');
  Code = std::string(Rest.substr(0, Blank2));
  Message = Blank2 == std::string_view::npos ? std::string() : std::string(Rest.substr(Blank2 + 1));
}

// Acts only when the first line starts with "HTTP/" in any case: that line becomes four name=value
// lines, and each later line's first ':' becomes '='.
void FieldFix(TZolvStrings* List) {
  if (!List || List->empty()) return;
  const std::string Status = List->front();
  // Only A is upper-cased; "HTTP/" is already upper case, and '/' is unchanged by toupper.
  if (Status.size() < 5 || !std::equal(Status.begin(), Status.begin() + 5, "HTTP/", [](char A, char B) {
        return std::toupper(static_cast<unsigned char>(A)) == B;
      }))
    return;
  std::string Version, Code, Message;
  SplitHttpResponse(Status, Version, Code, Message);
  List->erase(List->begin());
  List->insert(List->begin(),
               {"FullHead=" + Status, "Version=" + Version, "MsgID=" + Code, "Message=" + Message});
  // Starts at 4 to skip the four lines just inserted.
  for (std::size_t I = 4; I < List->size(); ++I)
    if (const std::size_t Colon = (*List)[I].find(':'); Colon != std::string::npos) (*List)[I][Colon] = '=';
}

// Fields are appended to whatever List already holds.
void SplitCookieFields(std::string_view S, TZolvStrings* List) {
  if (!List) return;
  static constexpr std::string_view kDollarFields[] = {"Version=", "Path=", "Domain=", "Max-Age="};
  // S + ";" cut at each ";": the pieces between the separators and the one after the last.
  for (const std::string& Piece : SplitAt(S, ';')) {
    // Trimming comes before the case-sensitive name check, so " Path=/" becomes "$Path=/" while
    // "path=/" is kept as it is.
    std::string Field(TrimControls(Piece));
    if (std::any_of(std::begin(kDollarFields), std::end(kDollarFields),
                    [&](std::string_view Name) { return Field.starts_with(Name); }))
      Field.insert(Field.begin(), '$');
    List->push_back(std::move(Field));
  }
}

TZolvContentTypeLookup ZolvSetContentTypeLookup(TZolvContentTypeLookup Lookup) {
  return g_ContentTypeLookup.exchange(Lookup);
}

// An empty string when no lookup has been set.
std::string GetLocalContent(std::string_view Ext) {
  const TZolvContentTypeLookup Lookup = g_ContentTypeLookup.load();
  return Lookup ? Lookup(Ext) : std::string();
}

}  // namespace zolv
