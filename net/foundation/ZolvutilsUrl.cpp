// Zolvutils: the URL splitter ZolvParseURL and BuildURL.
#include <algorithm>

#include "net/foundation/Zolvutils.h"

namespace zolv {

namespace {

// Only ASCII letters count, so a byte above 127 in a scheme or host word fails every test and
// leads to sError or another state.
bool IsLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
bool IsNameChar(char C) { return IsLetter(C) || IsDigit(C) || C == '-' || C == '.' || C == '_'; }
// A backslash counts as a path separator, so DOS forms such as "c:\dir" or ".\file" reach the path
// states.
bool IsSlash(char C) { return C == '/' || C == '\\'; }
bool IsLiteralChar(char C) {  // inside "[...]": IPv6 digits, colons, dots, a zone after "%"
  return IsLetter(C) || IsDigit(C) || C == ':' || C == '.' || C == '%' || C == '-' || C == '_' || C == '~';
}

// True when S from From on is a port: one or more digits, then the end, a path, a query, a
// fragment or trailing blanks. "localhost:2525" is a host and a port, not a scheme.
bool PortFollows(std::string_view S, std::size_t From) {
  std::size_t I = From;
  while (I < S.size() && IsDigit(S[I])) ++I;
  return I > From && (I == S.size() || IsSlash(S[I]) || S[I] == '?' || S[I] == '#' || S[I] == ' ');
}

// Only a-z are raised, so BuildURL's "FILE" test ignores ASCII case and leaves other bytes as they
// are.
std::string UpperAscii(std::string_view S) {
  std::string Out(S);
  for (char& C : Out)
    if (C >= 'a' && C <= 'z') C = char(C - 'a' + 'A');
  return Out;
}

enum State {
  sStart = 0,
  sError = 1,
  sBlanks = 2,
  sWord = 3,
  sWordColon = 4,
  sAfterScheme = 5,
  sLocalPath = 6,
  sHost = 7,
  sUser = 8,
  sPassword = 9,
  sPort = 10,
  sPath = 11,
  sFragment = 12,
  sQuery = 13,
  sTrailing = 14,
  sLiteral = 15,  // a bracketed IPv6 host
};

}  // namespace

// The loop stops at the first character that leads to sError, and the fields keep what was split
// before it. The result is true only when the text ends in one of the states listed at the end.
// QueryDelimiter is not cleared and changes only when a query starts.
bool ZolvParseURL(std::string_view S, TZolvAddrRec& Rec) {
  for (std::string* Field :
       {&Rec.Scheme, &Rec.User, &Rec.Password, &Rec.Host, &Rec.Port, &Rec.Path, &Rec.Fragment, &Rec.Query})
    Field->clear();
  const bool HasAt = S.find('@') != std::string_view::npos;
  std::string Word, PathText;
  bool SchemeSeen = false, QuerySeen = false;
  // Only a non-empty trimmed path is kept, so text that is only blanks before a query or fragment
  // does not replace an earlier path.
  auto TakePath = [&] {
    if (std::string T = AllTrimSpaces(PathText); !T.empty()) Rec.Path = std::move(T);
  };
  auto StartQuery = [&](char C) {
    Rec.QueryDelimiter = C;
    QuerySeen = true;
    return sQuery;
  };
  // Word is cleared after the move, so the next word always starts empty whatever the moved-from
  // string holds.
  auto TakeWord = [&](std::string& Into) {
    Into = std::move(Word);
    Word.clear();
  };

  State St = sStart;
  for (std::size_t I = 0; I < S.size() && St != sError; ++I) {
    const char C = S[I];
    switch (St) {
      case sStart:
      case sBlanks:
        if (C == ' ')
          St = sBlanks;
        else if (IsLetter(C) || (St == sBlanks && (C == '-' || C == '_')))
          Word += C, St = sWord;
        else if (IsDigit(C))
          Rec.Host += C, St = sHost;
        else if (C == '.' || IsSlash(C))
          PathText += C, St = sPath;
        else if (C == '[')
          Rec.Host += C, St = sLiteral;
        else
          St = sError;
        break;
      case sWord:
        if (IsNameChar(C)) {
          Word += C;
        } else if (C == ':' || C == '|') {
          // "host.example:80" holds a dot, so it is a host followed by a port; "a:8080" has no
          // dot, but digits follow, so it is treated the same way.
          if (Word.find('.') != std::string::npos || (C == ':' && PortFollows(S, I + 1))) {
            TakeWord(Rec.Host);  // "host.example:", "localhost:25", "a:8080"
            St = sPort;
          } else if (Word.size() == 1) {  // a drive letter
            PathText = Word + C;
            Word.clear();
            St = sLocalPath;
          } else if (Rec.Scheme.empty()) {
            TakeWord(Rec.Scheme);
            SchemeSeen = true;
            St = sAfterScheme;
          } else {
            St = sWordColon;
          }
        } else if (IsSlash(C)) {
          // With no scheme and no dot, "dir/file" is a relative path, so Word goes to PathText;
          // after a scheme, or with a dot as in "host.example/x", it is the host.
          TakeWord(SchemeSeen || Word.find('.') != std::string::npos ? Rec.Host : PathText);
          PathText += C;
          St = sPath;
        } else if (C == '@') {
          TakeWord(Rec.User);
          St = sHost;
        } else if (C == '?' || C == '#') {  // an authority followed at once by a query or fragment
          TakeWord(Rec.Host);
          St = C == '?' ? StartQuery(C) : sFragment;
        } else {
          TakeWord(Rec.Host);  // the character is dropped
          St = sHost;
        }
        break;
      case sWordColon:
        // A digit makes the word a host and starts the port, a slash makes it a scheme, a letter
        // or ":" makes it a user with a password, and "@" makes it a user only. Any other
        // character is dropped and the state stays the same.
        if (IsDigit(C))
          TakeWord(Rec.Host), Rec.Port += C, St = sPort;
        else if (IsSlash(C))
          TakeWord(Rec.Scheme), SchemeSeen = true, St = sAfterScheme;
        else if (IsLetter(C))
          TakeWord(Rec.User), Rec.Password += C, St = sPassword;
        else if (C == ':')
          TakeWord(Rec.User), St = sPassword;
        else if (C == '@')
          TakeWord(Rec.User), St = sHost;
        break;
      case sAfterScheme:
        if (C == '/') break;
        if (C == '.' || C == '\\')
          PathText += C, St = sLocalPath;
        else if (C == '[')
          Rec.Host += C, St = sLiteral;
        else
          Word = std::string(1, C), St = HasAt ? sUser : sWord;
        break;
      case sLocalPath:
        if (C == '#')
          TakePath(), St = sFragment;
        else if (C == '&' || C == '?')
          TakePath(), St = StartQuery(C);
        else
          PathText += C;
        break;
      case sHost:
        if (C == ':')
          St = sPort;
        else if (C == ' ')
          St = sTrailing;
        else if (IsNameChar(C))
          Rec.Host += C;
        else if (IsSlash(C))
          PathText += C, St = sPath;
        else if (C == '[' && Rec.Host.empty())
          Rec.Host += C, St = sLiteral;
        else if (C == '?')
          St = StartQuery(C);
        else if (C == '#')
          St = sFragment;
        break;  // anything else is dropped
      case sUser:
        if (C == '@') {
          TakeWord(Rec.User);
          St = sHost;
        } else if (C == ':' || C == '|') {
          if (Word.size() == 1) {
            PathText = Word + C;
            Word.clear();
            St = sLocalPath;
          } else {
            TakeWord(Rec.User);
            St = sPassword;
          }
        } else {
          Word += C;
        }
        break;
      case sPassword:
        // Everything up to the "@", ":" included, belongs to the password.
        if (C == '@')
          St = sHost;
        else
          Rec.Password += C;
        break;
      case sPort:
        // Any character other than a digit, a blank, a slash, "?" or "#" makes the port invalid
        // and ends the parse with false.
        if (IsDigit(C))
          Rec.Port += C;
        else if (C == ' ')
          St = sTrailing;
        else if (IsSlash(C))
          PathText += C, St = sPath;
        else if (C == '?')
          St = StartQuery(C);
        else if (C == '#')
          St = sFragment;
        else
          St = sError;
        break;
      case sPath:
        // A blank ends the path; from then on only blanks may follow (sTrailing).
        if (C == ' ') {
          St = sTrailing;
        } else if (C == '#' || C == '&' || C == '?') {
          // The path is taken before the delimiter, and PathText is cleared so that the
          // end-of-text fallback does not read it again.
          TakePath();
          PathText.clear();
          St = C == '#' ? sFragment : StartQuery(C);
        } else {
          PathText += C;
        }
        break;
      case sFragment:
        // A fragment that follows a query is the rest of the text; one before a query (the
        // older "path#anchor?query" order) ends at the query delimiter.
        if ((C == '&' || C == '?') && !QuerySeen) {
          if (!PathText.empty()) TakePath(), PathText.clear();
          St = StartQuery(C);
        } else {
          Rec.Fragment += C;
        }
        break;
      case sQuery:
        if (C == ' ')
          St = sTrailing;
        else if (C == '#')
          St = sFragment;
        else
          Rec.Query += C;
        break;
      case sTrailing:
        // Any non-blank after trailing blanks makes the whole text invalid.
        if (C != ' ') St = sError;
        break;
      case sLiteral:
        if (C == ']')
          Rec.Host += C, St = sHost;
        else if (IsLiteralChar(C))
          Rec.Host += C;
        else
          St = sError;
        break;
      case sError: break;
    }
  }
  // Text that ends while still in a word is a bare host: "localhost" alone leaves Host "localhost"
  // and ends in sWord.
  if (!Word.empty()) Rec.Host = Word;
  // A path taken early wins; otherwise the pending text is used, and "/" when there is none, so
  // Path is never empty.
  if (Rec.Path.empty()) {
    Rec.Path = AllTrimSpaces(PathText);
    if (Rec.Path.empty()) Rec.Path.assign(1, '/');
  }
  switch (St) {
    case sLocalPath:
    case sHost:
    case sPort:
    case sPath:
    case sFragment:
    case sQuery:
    case sTrailing: return true;
    default: return false;
  }
}

// An empty side returns the other. A relative address with a scheme is returned as is, except that
// "file" returns its scheme and path. Otherwise the result is built from the base's scheme, host
// and port.
std::string BuildURL(std::string_view Base, std::string_view Relative) {
  if (Base.empty()) return std::string(Relative);
  if (Relative.empty()) return std::string(Base);
  TZolvAddrRec B, R;
  ZolvParseURL(Base, B);
  ZolvParseURL(Relative, R);
  const std::string Prefix = B.Scheme.empty() ? std::string() : B.Scheme + "://";
  const std::string PortPart = B.Port.empty() ? std::string() : ":" + B.Port;
  const std::string RelScheme = UpperAscii(R.Scheme);
  if (RelScheme == "FILE") return R.Scheme + "://" + R.Path;
  if (!RelScheme.empty()) return std::string(Relative);
  if (Relative.front() == '/') return Prefix + B.Host + PortPart + std::string(Relative);

  const std::string BasePath = DOSToNetPath(B.Path);
  const std::string BaseFolder = ExtractEntityPath(BasePath);  // up to its last "/"
  if (Relative.front() == '.') {
    std::string Path = AppendSlash(BaseFolder);
    std::string_view Rest = Relative;
    // Each "../" climbs one folder with GetParentPath, but a Path of one character is not climbed.
    // "../../x" runs twice and leaves Rest as "x".
    for (std::size_t Up = Rest.find("../"); Up != std::string_view::npos; Up = Rest.find("../")) {
      if (Path.size() > 1) Path = GetParentPath(Path);
      Rest.remove_prefix(Up + 3);
    }
    std::string Url = Prefix + B.Host + PortPart + Path + std::string(Rest);
    // Only the first "/./" is collapsed: "/a/./x" becomes "/a/x".
    if (const std::size_t Dot = Url.find("/./"); Dot != std::string::npos) Url.erase(Dot, 2);
    return Url;
  }
  // A file base keeps its path up to its last "/" or "\", so Windows folders resolve too.
  if (UpperAscii(B.Scheme) == "FILE") {
    const std::size_t Sep = B.Path.find_last_of("/\\");
    return Prefix + (Sep == std::string::npos ? std::string() : B.Path.substr(0, Sep + 1)) +
           std::string(Relative);
  }
  std::string Url = Prefix;
  if (!B.Host.empty()) Url += B.Host + PortPart + "/";
  std::string_view Folder = BaseFolder;
  if (!Folder.empty() && Folder.front() == '/') Folder.remove_prefix(1);
  return Url + AppendSlash(Folder) + std::string(Relative);
}

}  // namespace zolv
