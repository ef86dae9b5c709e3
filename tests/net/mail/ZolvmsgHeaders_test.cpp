// Header items, the header collection and the header line routines.
#include <gtest/gtest.h>

#include "net/mail/Zolvmsg.h"

namespace zolv {
namespace {

// Flattens every item into "Name|Value" strings, one per stored value, so folded and repeated
// headers show their shape.
TZolvStrings Loaded(const TZolvHeaderCollection& C) {
  TZolvStrings Out;
  for (int I = 0; I < C.GetCount(); ++I)
    for (const std::string& V : C.GetItem(I)->Value()) Out.push_back(C.GetItem(I)->Name() + "|" + V);
  return Out;
}

TEST(HeaderCollection, LoadHeadersTrimsUnfoldsAndNamesOddLines) {
  struct Case {
    TZolvStrings Lines;
    TZolvStrings Expected;
  };
  // A line without a colon splits at its first blank into name and value. Dropped: a blank-led
  // line before any header, a line with an empty name, the empty line, and anything after the
  // empty line.
  const Case Cases[] = {
      {{"Subject:   Hello  "}, {"Subject|Hello"}},
      {{"Received: from a", "\tby b", " id c  "}, {"Received|from a\tby b\tid c"}},
      {{"hello world"}, {"hello|world"}},
      {{"Subject:NoBlank"}, {"Subject|NoBlank"}},
      {{" leading blank", ":no name", "To: x", "", " after empty"}, {"To|x"}},
      {{"A: 1", "B: 2", "A: 3"}, {"A|1", "B|2", "A|3"}},
  };
  for (const Case& C : Cases) {
    TZolvHeaderCollection H;
    H.LoadHeaders(C.Lines, false);
    EXPECT_EQ(Loaded(H), C.Expected) << C.Lines.front();
  }
}

TEST(HeaderCollection, FindsNamesWithoutRegardToCaseFirstOfRepeated) {
  TZolvHeaderCollection H;
  H.LoadHeaders({"Received: one", "Subject: s", "received: two"}, false);
  // HasHeader gives the index of the first match, ignoring case, or -1 when there is none.
  EXPECT_EQ(H.HasHeader("SUBJECT"), 1);
  EXPECT_EQ(H.HasHeader("Received"), 0);
  EXPECT_EQ(H.HasHeader("Date"), -1);
  EXPECT_EQ(H.GetItem(2)->NameL(), "received");
  TZolvStrings V{"stale"};
  // HeaderByName replaces what the list held rather than appending, and leaves it empty when the
  // name is missing.
  H.HeaderByName("RECEIVED", V);
  EXPECT_EQ(V, TZolvStrings{"one"});
  H.HeaderByName("Date", V);
  EXPECT_TRUE(V.empty());
  // true appends to the three loaded headers; false clears them first.
  H.LoadHeaders({"Date: d"}, true);
  EXPECT_EQ(H.GetCount(), 4);
  H.LoadHeaders({"Date: d"}, false);
  EXPECT_EQ(H.GetCount(), 1);
}

TEST(HeaderRoutines, SplitAtCharKeepsNonEmptyTrimmedPieces) {
  TZolvStrings L{"kept"};
  // Pieces are trimmed and appended after what L already holds. The empty piece between ";;" is
  // dropped, yet a text of only blanks and ';' gives one empty entry.
  SplitAtChar("a; b;;c", ';', L);
  EXPECT_EQ(L, (TZolvStrings{"kept", "a", "b", "c"}));
  L.clear();
  SplitAtChar("x", ';', L);
  SplitAtChar("  ;", ';', L);
  EXPECT_EQ(L, (TZolvStrings{"x", ""}));
}

TEST(HeaderRoutines, GetParamValueIgnoresCaseAndUnquotes) {
  const TZolvStrings Items{"multipart/mixed", "BOUNDARY=\"a\"b\"", "name=\"say \\\"hi\\\".txt\"",
                           "charset=x"};
  struct Case {
    const char* Name;
    const char* Value;
  };
  for (const Case& C :
       {Case{"boundary=", "a"}, Case{"name=", "say \"hi\".txt"}, Case{"charset=", "x"}, Case{"size=", ""}}) {
    std::string V = "stale";
    GetParamValue(C.Name, Items, V);
    EXPECT_EQ(V, C.Value) << C.Name;
  }
  std::string V;
  GetParamValue("boundary=", {"boundary=ab\"c"}, V);
  EXPECT_EQ(V, "abc");  // an unquoted value loses every quote
}

TEST(HeaderRoutines, GetUnfoldedHeaderAppendsContinuations) {
  std::string V;
  // The name matches regardless of case. The continuation is appended with its tab, and reading
  // stops at the next header.
  GetUnfoldedHeader(
      "content-type: ", {"Subject: s", "Content-Type: multipart/mixed;", "\tboundary=\"b\"", "To: x"}, V);
  EXPECT_EQ(V, "multipart/mixed;\tboundary=\"b\"");
  // A missing header gives an empty result, replacing V's earlier value.
  GetUnfoldedHeader("Date: ", {"Subject: s"}, V);
  EXPECT_EQ(V, "");
}

TEST(HeaderRoutines, ListHeadersFoldEachOrAtTheLengthLimit) {
  TZolvStrings L;
  // true folds after every item; false keeps the items on one line up to the length limit, and an
  // empty list adds no line.
  AddListHeader("To: ", L, {"a", "b", "c"}, true, ",");
  EXPECT_EQ(L, (TZolvStrings{"To: a,", "\tb,", "\tc"}));
  L.clear();
  AddListHeader("To: ", L, {"a", "b", "c"}, false, ",");
  AddListHeader("CC: ", L, {}, false, ",");
  EXPECT_EQ(L, (TZolvStrings{"To: a,b,c"}));

  L.clear();
  const std::string Long(600, 'x');
  // Two 600-character items together pass the length limit, so the second goes onto a tab-led
  // continuation line.
  AddListHeader("To: ", L, {Long, Long}, false, ",");
  EXPECT_EQ(L, (TZolvStrings{"To: " + Long + ",", "\t" + Long}));
  L.clear();
  const std::string Huge(1200, 'y');
  AddListHeader("To: ", L, {Huge}, false, ",");
  // A single item too long for any line still moves to a continuation, leaving the header name
  // alone on the first line.
  EXPECT_EQ(L, (TZolvStrings{"To: ", "\t" + Huge}));
}

TEST(HeaderRoutines, MultiLineHeaderRestoresFoldsOfALoadedHeader) {
  TZolvHeaderCollection H;
  H.LoadHeaders({"Received: from a", "\tby b", " id c"}, false);
  TZolvStrings L;
  // With true, the stored values become one header with tab-led continuations. With false, the
  // name is repeated for each value, and AddHeaderLine skips an empty value.
  AddMultiLineHeader("Received: ", L, H.GetItem(0)->Value(), true, '\t');
  EXPECT_EQ(L, (TZolvStrings{"Received: from a", "\tby b", "\tid c"}));
  L.clear();
  AddMultiLineHeader("X: ", L, {"1", "2"}, false, '\t');
  AddHeaderLine("Y: ", L, "");
  AddHeaderLine("Z: ", L, "z");
  EXPECT_EQ(L, (TZolvStrings{"X: 1", "X: 2", "Z: z"}));
}

TEST(HeaderRoutines, HeaderLineSafeTurnsLineBreaksIntoOneBlank) {
  // Each run of CR and LF characters becomes a single blank; a leading tab is kept.
  EXPECT_EQ(ZolvHeaderLineSafe("Subject: a\r\nBcc: x\ry\n\nz"), "Subject: a Bcc: x y z");
  EXPECT_EQ(ZolvHeaderLineSafe("\tplain"), "\tplain");
}

}  // namespace
}  // namespace zolv
