// Search and trimming, the URL splitter and joiner, escapes, path forms, header helpers and
// the IPv4 classes.
#include <gtest/gtest.h>

#include "net/foundation/Zolvutils.h"

namespace zolv {
namespace {

TEST(SearchTest, PositionsAreOneBasedAndZeroMeansNotFound) {
  const std::string S = "a.b.c";
  EXPECT_EQ(CharPos('.', S), 2);
  EXPECT_EQ(CharPos('x', S), 0);
  EXPECT_EQ(CharPosIdx('.', S, 3), 4);
  EXPECT_EQ(CharPosIdx('.', S, 2), 2);
  EXPECT_EQ(CharPosIdx('.', S, 0), 0);
  EXPECT_EQ(CharPosIdx('.', S, 6), 0);
  EXPECT_EQ(NthCharPos('.', S, 2), 4);
  EXPECT_EQ(NthCharPos('.', S, 3), 0);
  EXPECT_EQ(NthCharPos('.', S, 0), 0);
  EXPECT_EQ(RCharPos('.', S), 4);
  EXPECT_EQ(RCharPos('.', ""), 0);
  EXPECT_EQ(RCharPosIdx('.', S, 3), 2);
  EXPECT_EQ(RCharPosIdx('.', S, 4), 4);
  EXPECT_EQ(RCharPosIdx('.', S, 1), 0);
  EXPECT_EQ(RCharPosIdx('.', S, 6), 0);
  EXPECT_EQ(RNthCharPos('.', S, 1), 4);
  EXPECT_EQ(RNthCharPos('.', S, 2), 2);
  EXPECT_EQ(RNthCharPos('.', S, 3), 0);
  EXPECT_EQ(RNthCharPos('a', S, 1), 1);
  EXPECT_EQ(RPos("ab", "abcab"), 4);
  EXPECT_EQ(RPos("", "abc"), 0);
  EXPECT_EQ(RPos("abcd", "abc"), 0);
  EXPECT_EQ(PosIdx("ab", "abcab", 2), 4);
  EXPECT_EQ(PosIdx("ab", "abcab", 1), 1);
  EXPECT_EQ(PosIdx("ab", "abcab", 5), 0);
  EXPECT_EQ(PosIdx("", "abc", 1), 0);
}

TEST(SearchTest, TrimmingTakesOnlyBlanks) {
  EXPECT_EQ(AllTrimSpaces("  a b  "), "a b");
  EXPECT_EQ(AllTrimSpaces("    "), "");
  EXPECT_EQ(AllTrimSpaces("\ta\t "), "\ta\t");
}

struct UrlCase {
  const char* Text;
  bool Accepted;
  const char* Scheme;
  const char* User;
  const char* Password;
  const char* Host;
  const char* Port;
  const char* Path;
  const char* Query;
  const char* Fragment;
};

void ExpectSplit(const UrlCase& C) {
  TZolvAddrRec R;
  EXPECT_EQ(ZolvParseURL(C.Text, R), C.Accepted) << C.Text;
  EXPECT_EQ(R.Scheme, C.Scheme) << C.Text;
  EXPECT_EQ(R.User, C.User) << C.Text;
  EXPECT_EQ(R.Password, C.Password) << C.Text;
  EXPECT_EQ(R.Host, C.Host) << C.Text;
  EXPECT_EQ(R.Port, C.Port) << C.Text;
  EXPECT_EQ(R.Path, C.Path) << C.Text;
  EXPECT_EQ(R.Query, C.Query) << C.Text;
  EXPECT_EQ(R.Fragment, C.Fragment) << C.Text;
}

TEST(ParseUrlTest, ConnectTargets) {
  const UrlCase Cases[] = {
      // A bare dotted name is read whole but not accepted.
      {"mail.example.com", false, "", "", "", "mail.example.com", "", "/", "", ""},
      {"mail.example.com:25", true, "", "", "", "mail.example.com", "25", "/", "", ""},
      {"smtp.example.com:587", true, "", "", "", "smtp.example.com", "587", "/", "", ""},
      {"localhost:2525", true, "", "", "", "localhost", "2525", "/", "", ""},
      {"localhost:25/x", true, "", "", "", "localhost", "25", "/x", "", ""},
      {"localhost", false, "", "", "", "localhost", "", "/", "", ""},
      {"192.0.2.16:2525", true, "", "", "", "192.0.2.16", "2525", "/", "", ""},
      {"127.0.0.1", true, "", "", "", "127.0.0.1", "", "/", "", ""},
      {"  host.example  ", true, "", "", "", "host.example", "", "/", "", ""},
      // A dotted address with more text after a blank ends in the error state.
      {"10.0.0.1 more", false, "", "", "", "10.0.0.1", "", "/", "", ""},
      // A blank inside the first word ends it as the host; the letters after join it.
      {"mail example", true, "", "", "", "mailexample", "", "/", "", ""},
      {"[::1]:25", true, "", "", "", "[::1]", "25", "/", "", ""},
      {"a:8080", true, "", "", "", "a", "8080", "/", "", ""},  // a port, not a drive
  };
  for (const UrlCase& C : Cases) ExpectSplit(C);
}

TEST(ParseUrlTest, Rfc3986Examples) {
  const UrlCase Cases[] = {
      {"ftp://ftp.is.co.za/rfc/rfc1808.txt", true, "ftp", "", "", "ftp.is.co.za", "", "/rfc/rfc1808.txt", "",
       ""},
      {"http://www.ietf.org/rfc/rfc2396.txt", true, "http", "", "", "www.ietf.org", "", "/rfc/rfc2396.txt",
       "", ""},
      {"ldap://[2001:db8::7]/c=GB?objectClass?one", true, "ldap", "", "", "[2001:db8::7]", "", "/c=GB",
       "objectClass?one", ""},
      {"mailto:John.Doe@example.com", true, "mailto", "John.Doe", "", "example.com", "", "/", "", ""},
      {"news:comp.infosystems.www.servers.unix", false, "news", "", "", "comp.infosystems.www.servers.unix",
       "", "/", "", ""},
      {"telnet://192.0.2.16:80/", true, "telnet", "", "", "192.0.2.16", "80", "/", "", ""},
      {"foo://example.com:8042/over/there?name=ferret#nose", true, "foo", "", "", "example.com", "8042",
       "/over/there", "name=ferret", "nose"},
      {"http://a/b/c/d;p?q", true, "http", "", "", "a", "", "/b/c/d;p", "q", ""},
      {"http://example.com?q=1", true, "http", "", "", "example.com", "", "/", "q=1", ""},
      {"http://example.com#top", true, "http", "", "", "example.com", "", "/", "", "top"},
      {"http://example.com:8080#top", true, "http", "", "", "example.com", "8080", "/", "", "top"},
  };
  for (const UrlCase& C : Cases) ExpectSplit(C);

  // The opaque forms tel: and urn: name their scheme; the rest is no host to connect to.
  TZolvAddrRec R;
  ZolvParseURL("tel:+1-816-555-1212", R);
  EXPECT_EQ(R.Scheme, "tel");
  ZolvParseURL("urn:example:animal:ferret:nose", R);
  EXPECT_EQ(R.Scheme, "urn");
}

TEST(ParseUrlTest, UsersPathsAndDelimiters) {
  const UrlCase Cases[] = {
      {"http://user:pass@host.example:8080/p/q.html?x=1#f", true, "http", "user", "pass", "host.example",
       "8080", "/p/q.html", "x=1", "f"},
      {"ftp://anon@[::1]:21/", true, "ftp", "anon", "", "[::1]", "21", "/", "", ""},
      {"file:///C|/dir/file.txt", true, "file", "", "", "", "", "C|/dir/file.txt", "", ""},
      {"C:\\dir\\file.txt", true, "", "", "", "", "", "C:\\dir\\file.txt", "", ""},
      {"/relative/path", true, "", "", "", "", "", "/relative/path", "", ""},
      {"/page#anchor?x=1", true, "", "", "", "", "", "/page", "x=1", "anchor"},
      {"http://h.example/p?x#f?g", true, "http", "", "", "h.example", "", "/p", "x", "f?g"},
  };
  for (const UrlCase& C : Cases) ExpectSplit(C);

  TZolvAddrRec R;
  R.QueryDelimiter = '!';
  ZolvParseURL("host.example", R);
  EXPECT_EQ(R.QueryDelimiter, '!');
  ZolvParseURL("http://h.example/p&a=1", R);
  EXPECT_EQ(R.QueryDelimiter, '&');
  EXPECT_EQ(R.Query, "a=1");
}

TEST(BuildUrlTest, RelativeReferencesAgainstABase) {
  const std::string Base = "http://a/b/c/d;p?q";
  const std::pair<const char*, const char*> Cases[] = {
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"../g", "http://a/b/g"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"g?y", "http://a/b/c/g?y"},
      {"g;x", "http://a/b/c/g;x"},
      {"ftp://x.example/y", "ftp://x.example/y"},
      {"file://C|/x.txt", "file://C|/x.txt"},
  };
  for (const auto& [Relative, Want] : Cases) EXPECT_EQ(BuildURL(Base, Relative), Want) << Relative;
  EXPECT_EQ(BuildURL("", ""), "");
  EXPECT_EQ(BuildURL(Base, ""), Base);
  EXPECT_EQ(BuildURL("", "g"), "g");
  EXPECT_EQ(BuildURL("http://a:8080/b/c", "/g"), "http://a:8080/g");
  EXPECT_EQ(BuildURL("http://a:8080/b/c", "g"), "http://a:8080/b/g");
  EXPECT_EQ(BuildURL("http://a", "g"), "http://a/g");
  EXPECT_EQ(BuildURL("file:///C|/dir/page.htm", "img.gif"), "file://C|/dir/img.gif");
}

TEST(EscapesTest, PutAndRemove) {
  EXPECT_EQ(PutEscapes("a\tb", "\t"), "a%09b");
  EXPECT_EQ(PutEscapes("a b\xE9", TZolvCharSet(" ").Include('\xE9')), "a%20b%E9");
  EXPECT_EQ(PutEscapes("plain", " "), "plain");
  EXPECT_EQ(RemoveEscapes("a%20b%41", " "), "a b%41");  // an escape outside the set stays whole
  EXPECT_EQ(RemoveEscapes("a%e9", TZolvCharSet().Include('\xE9')), "a\xE9");
  EXPECT_EQ(RemoveEscapes("no escapes", " "), "no escapes");
  EXPECT_THROW(RemoveEscapes("%G1", " "), EConvertError);
  EXPECT_THROW(RemoveEscapes("ab%4", " "), EConvertError);
  EXPECT_THROW(RemoveEscapes("ab%", " "), EConvertError);
}

TEST(PathFormsTest, DosAndNetForms) {
  EXPECT_EQ(NetToDOSPath("/C|/dir/file.txt"), "C:\\dir\\file.txt");
  EXPECT_EQ(NetToDOSPath("/dir/file"), "\\dir\\file");
  EXPECT_EQ(DOSToNetPath("C:\\dir\\f.txt"), "C|/dir/f.txt");
  EXPECT_EQ(AppendSlash(""), "");
  EXPECT_EQ(AppendSlash("a"), "a/");
  EXPECT_EQ(AppendSlash("a/"), "a/");
  EXPECT_EQ(AppendBackSlash("a"), "a\\");
  EXPECT_EQ(RemoveSlash("a//"), "a/");
  EXPECT_EQ(RemoveSlash("a"), "a");
  EXPECT_EQ(RemoveBackSlash("a\\"), "a");
  EXPECT_EQ(ExtractEntityName("/dir/file.txt"), "file.txt");
  EXPECT_EQ(ExtractEntityName("/dir/sub"), "");
  EXPECT_EQ(ExtractEntityName("file.txt"), "");
  EXPECT_EQ(ExtractEntityPath("/dir/file.txt"), "/dir/");
  EXPECT_EQ(ExtractEntityPath("/dir/"), "/dir/");
  EXPECT_EQ(ExtractEntityPath("file"), "");
  EXPECT_EQ(GetParentPath("/"), "/");
  EXPECT_EQ(GetParentPath("/a/b"), "/a/");
  EXPECT_EQ(GetParentPath("/a/b/"), "/a/");
  EXPECT_EQ(GetParentPath("/a"), "/");
}

TEST(HeaderHelpersTest, ParamsStatusLinesAndCookies) {
  TZolvStrings List = {"old"};
  SplitParams("a=1&b=2&", &List);
  EXPECT_EQ(List, (TZolvStrings{"a=1", "b=2", ""}));
  SplitParams("x", nullptr);

  std::string Version, Code, Message;
  SplitHttpResponse("HTTP/1.1 404 Not Found", Version, Code, Message);
  EXPECT_EQ(Version, "1.1");
  EXPECT_EQ(Code, "404");
  EXPECT_EQ(Message, "Not Found");

  TZolvStrings Head = {"HTTP/1.0 200 OK", "Content-Type: text/html", "X: a:b"};
  FieldFix(&Head);
  EXPECT_EQ(Head, (TZolvStrings{"FullHead=HTTP/1.0 200 OK", "Version=1.0", "MsgID=200", "Message=OK",
                                "Content-Type= text/html", "X= a:b"}));
  TZolvStrings NotStatus = {"Content-Type: text/html"};
  FieldFix(&NotStatus);
  EXPECT_EQ(NotStatus, (TZolvStrings{"Content-Type: text/html"}));

  TZolvStrings Cookie;
  SplitCookieFields("id=5; Path=/; Domain=x.org; Max-Age=60; Version=1; secure", &Cookie);
  EXPECT_EQ(Cookie,
            (TZolvStrings{"id=5", "$Path=/", "$Domain=x.org", "$Max-Age=60", "$Version=1", "secure"}));
}

std::string TextPlain(std::string_view Ext) { return Ext == ".txt" ? "text/plain" : ""; }

TEST(HeaderHelpersTest, ContentTypesComeFromTheBoundTable) {
  EXPECT_EQ(GetLocalContent(".txt"), "");
  ZolvSetContentTypeLookup(&TextPlain);
  EXPECT_EQ(GetLocalContent(".txt"), "text/plain");
  EXPECT_EQ(GetLocalContent(".xyz"), "");
  ZolvSetContentTypeLookup(nullptr);
}

TEST(AddressClassTest, TopBitsChooseTheClass) {
  EXPECT_TRUE(InClassA(0x0A000001));
  EXPECT_FALSE(InClassA(0x80000001));
  EXPECT_TRUE(InClassB(0xAC100001));
  EXPECT_TRUE(InClassC(0xC0A80001));
  EXPECT_FALSE(InClassC(0xE0000001));
  EXPECT_TRUE(InClassD(0xE0000001));
  EXPECT_TRUE(InMulticast(0xEFFFFFFF));
  EXPECT_FALSE(InMulticast(0xF0000000));
}

}  // namespace
}  // namespace zolv
