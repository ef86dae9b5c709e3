// MIME entities and messages: headers written, trees encoded and parsed back, failures,
// unsafe field values, Polish text, and bodies over 5 MiB in "ZV_" temporary files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <regex>

#include "tests/net/mail/MailTestSupport.h"

namespace zolv {
namespace {

using test::BodyText;
using test::MessageOf;
using test::MessageText;

// Gives the body decoded through its transfer encoding, while BodyText gives the encoded text.
std::string Extracted(TZolvMimeEntity& E) {
  TMemoryStream Out;
  E.ExtractBodyStream(Out);
  return Out.Data();
}

TZolvStrings MimeHeaders(const TZolvMimeEntity& E) {
  TZolvStrings L;
  E.EncodeMimeHeaders(L);
  return L;
}

// A message read back from its own text.
void Reparse(TZolvMessage& From, TZolvMessage& Into) {
  // Goes through the saved text, so Into receives only what the encoded form carries.
  TMemoryStream Text(MessageText(From));
  Into.LoadFromStream(Text);
}

TEST(MimeEntity, NewMimePartGivesOneBoundaryToItsParts) {
  TZolvMimeEntity Root;
  TZolvMimeEntity* A = Root.NewMimePart();
  TZolvMimeEntity* B = Root.NewMimePart();
  // The boundary is "_NextPart_" followed by hex groups of 8, 8, 8 and 4 digits, and adding a part
  // also turns the root into multipart/mixed.
  EXPECT_TRUE(std::regex_match(Root.Boundary,
                               std::regex("_NextPart_[0-9A-F]{8}-[0-9A-F]{8}-[0-9A-F]{8}-[0-9A-F]{4}")))
      << Root.Boundary;
  EXPECT_EQ(A->ParentBoundary, Root.Boundary);
  EXPECT_EQ(B->ParentBoundary, Root.Boundary);
  EXPECT_EQ(Root.ContentType + "/" + Root.ContentSubtype, "multipart/mixed");
  EXPECT_NE(GenerateBoundary(), GenerateBoundary());
  delete A;  // a freed part leaves its parent's list
  EXPECT_EQ(Root.Parts().GetCount(), 1);
  EXPECT_EQ(Root.Parts().GetPart(0), B);
}

TEST(MimeEntity, MimeHeadersInOrderWithQuotedParameters) {
  TZolvMimeEntity E;
  E.ContentType = "text";
  E.ContentSubtype = "plain";
  E.CharSet = "x";
  E.ContentTransferEncoding = em8Bit;
  // With no MIME version, name or disposition set, only two headers are written, parameters joined
  // by ';' with no blank.
  EXPECT_EQ(MimeHeaders(E),
            (TZolvStrings{"Content-Type: text/plain;charset=x", "Content-Transfer-Encoding: 8bit"}));

  E.MimeVersion = "1.0";
  E.ContentName = "a \"b\".txt";
  E.ContentDispositionType = "attachment";
  E.ContentSize = 12;
  // FileName is quoted only when it holds a blank or ';'; a code page 1250 byte alone does not
  // force quotes. ContentName is written quoted, with its inner quotes escaped.
  const std::pair<const char*, const char*> Names[] = {
      {"report.txt", "filename=report.txt"},
      {"my report.txt", "filename=\"my report.txt\""},
      {"a;b.txt", "filename=\"a;b.txt\""},
      {"ra\xB3port.txt", "filename=ra\xB3port.txt"},
  };
  for (const auto& [Name, Written] : Names) {
    E.FileName = Name;
    EXPECT_EQ(
        MimeHeaders(E),
        (TZolvStrings{"MIME-Version: 1.0", "Content-Type: text/plain;name=\"a \\\"b\\\".txt\";charset=x",
                      "Content-Transfer-Encoding: 8bit",
                      std::string("Content-Disposition: attachment;") + Written + ";size=12"}));
  }
}

TEST(MimeEntity, DecodesParametersWithQuotesAndMissingBoundary) {
  TZolvMimeEntity E;
  // A quoted value may hold ';' and escaped quotes. A parameter on a continuation line is still
  // read, and the encoding name matches regardless of case.
  E.DecodeMimeHeaders({"Content-Type: application/octet-stream; name=\"a;b \\\"c\\\".bin\";",
                       "\tcharset=\"utf-8\"", "content-transfer-encoding: BASE64",
                       "Content-Disposition: attachment; filename=\"x; y.bin\"; size=42"});
  EXPECT_TRUE(E.IsMime);
  EXPECT_EQ(E.ContentType, "application");
  EXPECT_EQ(E.ContentSubtype, "octet-stream");
  EXPECT_EQ(E.ContentName, "a;b \"c\".bin");
  EXPECT_EQ(E.CharSet, "utf-8");
  EXPECT_EQ(E.ContentTransferEncoding, emBase64);
  EXPECT_EQ(E.ContentDispositionType, "attachment");
  EXPECT_EQ(E.FileName, "x; y.bin");
  EXPECT_EQ(E.ContentSize, 42);

  TZolvMimeEntity M;
  // A multipart type with no boundary throws, yet IsMultipart is already set when it does.
  EXPECT_EQ(MessageOf<EZolvBaseException>([&] { M.DecodeMimeHeaders({"Content-Type: multipart/mixed"}); }),
            "No Mime boundary");
  EXPECT_TRUE(M.IsMultipart);
}

TEST(MimeEntity, EncodeBodyFileChoosesByExactExtension) {
  test::TempFolder Dir;
  struct Case {
    const char* Name;
    const char* Type;
    TZolvMimeEncodingMethod Encoding;
  };
  // Only the exact lower-case ".txt" gives text/plain with 8bit. "A.TXT" and a name with no
  // extension fall back to base64 octet-stream, while ".jpg" gives image/jpeg.
  for (const Case& C :
       {Case{"a.txt", "text/plain", em8Bit}, Case{"A.TXT", "application/octet-stream", emBase64},
        Case{"p.jpg", "image/jpeg", emBase64}, Case{"noext", "application/octet-stream", emBase64}}) {
    test::WriteWholeFile(Dir.File(C.Name), "line\r\n");
    TZolvMimeEntity E;
    E.EncodeBodyFile(Dir.File(C.Name));
    EXPECT_EQ(E.ContentType + "/" + E.ContentSubtype, C.Type) << C.Name;
    EXPECT_EQ(E.ContentTransferEncoding, C.Encoding) << C.Name;
    EXPECT_EQ(E.FileName, C.Name);
    EXPECT_EQ(E.ContentSize, 6);
    EXPECT_EQ(Extracted(E), "line\r\n");
  }
  TZolvMimeEntity E;
  E.EncodeBodyStrings({"kept"}, "");
  // A failed file load leaves the earlier body and size in place, and an empty string list does
  // not replace them either.
  EXPECT_THROW(E.EncodeBodyFile(Dir.File("missing.bin")), EZolvBaseException);
  EXPECT_EQ(BodyText(E), "kept\r\n");
  E.EncodeBodyStrings({}, "");
  EXPECT_EQ(BodyText(E), "kept\r\n");
  EXPECT_EQ(E.ContentSize, 6);
}

TEST(MimeEntity, PreambleTwoPartsAndClosingLine) {
  TZolvMessage M;
  // The text holds a preamble, then three parts: "one", an empty part right before the next
  // delimiter, and a part whose body starts with an empty line. The third delimiter has trailing
  // blanks and still matches.
  TMemoryStream Text(
      std::string("Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
                  "preamble\r\n--BB\r\nContent-Type: text/plain\r\n\r\none\r\n--BB\r\n\r\n"
                  "--BB  \r\nContent-Type: text/plain\r\n\r\n\r\nthree\r\n--BB--\r\nepilogue\r\n"));
  M.LoadFromStream(Text);
  ASSERT_EQ(M.Parts().GetCount(), 3);
  // The line end before a delimiter belongs to the delimiter (RFC 2046 5.1.1); the epilogue
  // is no part of the body.
  EXPECT_EQ(BodyText(M), "preamble");
  EXPECT_EQ(BodyText(*M.Parts().GetPart(0)), "one");
  EXPECT_EQ(BodyText(*M.Parts().GetPart(1)), "");  // an empty part does not swallow the rest
  EXPECT_EQ(BodyText(*M.Parts().GetPart(2)), "\r\nthree");
}

TEST(Message, PlainMessageTextAndFolding) {
  TZolvMessage M;
  M.From = "a@b.pl";
  M.Recipients = {"c@d.pl"};
  M.Subject = "Hi";
  M.UserFields = {"X-Mailer: x"};
  M.EncodeBodyStrings({"a", "", "b"}, "");
  M.EncodeMessage();
  // The headers come in the order From, To, Subject, then user fields, and the body lines end in
  // CR LF.
  EXPECT_EQ(MessageText(M), "From: a@b.pl\r\nTo: c@d.pl\r\nSubject: Hi\r\nX-Mailer: x\r\n\r\na\r\n\r\nb\r\n");

  M.Recipients = {"a", "b"};
  M.EncodeMessage();
  // Two recipients fold after the comma onto a tab-led line.
  EXPECT_NE(MessageText(M).find("To: a,\r\n\tb\r\n"), std::string::npos);

  TZolvMessage Empty;
  Empty.EncodeBodyStrings({"body"}, "");
  Empty.EncodeMessage();
  // A message with no header fields set writes no text at all, even though it has a body.
  EXPECT_EQ(MessageText(Empty), "");
}

TEST(Message, FieldsSurviveEncodingAndParsing) {
  TZolvMessage M;
  M.From = "\"Kowalski, Jan\" <jan@example.pl>";
  M.Recipients = {"a@example.pl", "\"Nowak, Ewa\" <ewa@example.pl>"};
  M.CC = {"c@example.pl"};
  M.Subject = "Raport Velkord - \xBF\xF3\xB3w";  // Polish letters, code page 1250
  M.Date = "Sun, 01 Mar 2009 14:05:09 +0100";
  M.MessageID = "<1@example.pl>";
  M.ReplyTo = "r@example.pl";
  M.Received = {"from a\tby b\tid c"};
  M.References = {"<x@y>"};
  M.UserFields = {"X-Mailer: Zolvnet", "X-Other: 1"};
  M.Control = "cancel <1@x>";
  M.FollowupTo = "poster";
  M.Headers.LoadHeaders({"Importance: high"}, false);
  M.EncodeBodyStrings({"Zażółć gęślą jaźń", "", ".dot"}, "");
  M.EncodeMessage();

  TZolvMessage R;
  Reparse(M, R);
  EXPECT_EQ(R.From, M.From);
  EXPECT_EQ(R.Recipients, M.Recipients);
  EXPECT_EQ(R.CC, M.CC);
  // Pointers to members check all the single-string fields in one loop.
  for (auto Field : {&TZolvMessage::Subject, &TZolvMessage::Date, &TZolvMessage::MessageID,
                     &TZolvMessage::ReplyTo, &TZolvMessage::Control, &TZolvMessage::FollowupTo})
    EXPECT_EQ(R.*Field, M.*Field);
  EXPECT_EQ(R.Received, M.Received);
  EXPECT_EQ(R.References, M.References);
  EXPECT_EQ(R.UserFields, M.UserFields);
  ASSERT_GE(R.Headers.HasHeader("Importance"), 0);
  // A header put into Headers directly stays a non-property item, while a parsed standard field
  // such as Subject is marked as a property.
  EXPECT_FALSE(R.Headers.GetItem(R.Headers.HasHeader("Importance"))->IsProperty);
  EXPECT_TRUE(R.Headers.GetItem(R.Headers.HasHeader("Subject"))->IsProperty);
  EXPECT_EQ(BodyText(R), "Zażółć gęślą jaźń\r\n\r\n.dot\r\n");
  // Encoded again, the parsed message gives the same text.
  R.EncodeMessage();
  // Encoding the parsed message again must give exactly the same text.
  EXPECT_EQ(MessageText(R), MessageText(M));
}

TEST(Message, ReceivedPrefixAndUserFieldsCaseKept) {
  TZolvMessage M;
  TMemoryStream Text(std::string("\r\nReceived-SPF: pass\r\nx-mailer: y\r\nSubject: s\r\n\r\n\r\nbody\r\n"));
  M.LoadFromStream(Text);
  // A header name that only starts with "Received" is still read as Received, and its value is
  // kept.
  EXPECT_EQ(M.Received, TZolvStrings{"pass"});
  // An unknown header keeps its original case in UserFields.
  EXPECT_EQ(M.UserFields, TZolvStrings{"x-mailer: y"});
  EXPECT_EQ(M.Subject, "s");
  // The leading empty line is skipped; after the headers only the first empty line ends them, and
  // the next one belongs to the body.
  EXPECT_EQ(BodyText(M), "\r\nbody\r\n");
}

TEST(Message, LineBreaksInFieldsCannotAddHeaders) {
  TZolvMessage M;
  M.From = "a@b.pl";
  M.Subject = "Hi\r\nBcc: victim@example.pl";
  M.Recipients = {"x@y.pl\r\n\r\nbody injected"};
  M.UserFields = {"X-A: 1\nX-B: 2", ""};
  M.EncodeBodyStrings({"real"}, "");
  TZolvMimeEntity* Part = M.NewMimePart();
  Part->ContentType = "text";
  Part->ContentName = "a.txt\r\nX-C: 3";
  M.EncodeMessage();
  const std::string Text = MessageText(M);
  // No line break in a field may survive into the text, so none of the injected names can start a
  // line.
  for (const char* Injected : {"\r\nBcc:", "\r\nX-B:", "\r\nX-C:"})
    EXPECT_EQ(Text.find(Injected), std::string::npos) << Injected;
  TZolvMessage R;
  Reparse(M, R);
  EXPECT_TRUE(R.BCC.empty());
  // Each break became one blank, so the values come back joined on a single line.
  EXPECT_EQ(R.Subject, "Hi Bcc: victim@example.pl");
  EXPECT_EQ(R.Recipients, TZolvStrings{"x@y.pl body injected"});
  EXPECT_EQ(BodyText(R), "real\r\n");
  ASSERT_EQ(R.Parts().GetCount(), 1);
  EXPECT_EQ(R.Parts().GetPart(0)->ContentName, "a.txt X-C: 3");
}

TEST(Message, MixedWithAlternativeAndAttachmentRoundTrip) {
  test::TempFolder Dir;
  std::mt19937 Gen(99);
  const std::string Binary = test::RandomBytes(Gen, 5000);
  test::WriteWholeFile(Dir.File("dane.bin"), Binary);

  TZolvMessage M;
  M.From = "a@b.pl";
  M.Recipients = {"c@d.pl"};
  M.Subject = "tree";
  M.ContentType = "multipart";
  M.ContentSubtype = "mixed";
  TZolvMimeEntity* Alt = M.NewMimePart();
  Alt->ContentType = "multipart";
  Alt->ContentSubtype = "alternative";
  TZolvMimeEntity* Plain = Alt->GetMimePart("text", "plain", "", true);
  Plain->CharSet = "windows-1250";
  Plain->ContentTransferEncoding = emQuoted;
  // The windows-1250 text holds '=' and a line with a trailing blank; quoted-printable must escape
  // both and restore them.
  Plain->EncodeBodyStrings({"Cze\x9c\xe6 =)", "trailing blank "}, "");
  TZolvMimeEntity* Html = Alt->GetMimePart("text", "html", "", true);
  Html->ContentTransferEncoding = em7Bit;
  Html->EncodeBodyStrings({"<p>hi</p>"}, "");
  M.AddDefaultAttachmentAs(Dir.File("dane.bin"), "raport dane.bin");
  M.EncodeMessage();
  const std::string Text = MessageText(M);
  EXPECT_NE(Text.find("MIME-Version: 1.0\r\n"), std::string::npos);
  EXPECT_NE(Text.find("Content-Type: multipart/mixed;boundary=\"" + M.Boundary + "\"\r\n"),
            std::string::npos);
  // The inner part's closing delimiter must be followed directly by the outer delimiter.
  EXPECT_NE(Text.find("\r\n--" + Alt->Boundary + "--\r\n--" + M.Boundary + "\r\n"), std::string::npos);
  // The last Boundary.size() + 6 characters are "--", the boundary, "--" and CR LF.
  EXPECT_EQ(Text.substr(Text.size() - M.Boundary.size() - 6), "--" + M.Boundary + "--\r\n");

  TZolvMessage R;
  Reparse(M, R);
  ASSERT_EQ(R.Parts().GetCount(), 2);
  // Only the file counts as an attachment, not the two alternative text parts.
  EXPECT_EQ(R.AttachmentCount, 1);
  TZolvMimeEntity* RPlain = R.GetBodyPlain(false);
  TZolvMimeEntity* RHtml = R.GetBodyHtml(false);
  ASSERT_TRUE(RPlain && RHtml);
  EXPECT_EQ(RPlain->CharSet, "windows-1250");
  EXPECT_EQ(RPlain->GetParent()->ContentSubtype, "alternative");
  EXPECT_EQ(Extracted(*RPlain), "Cze\x9c\xe6 =)\r\ntrailing blank \r\n");
  EXPECT_EQ(Extracted(*RHtml), "<p>hi</p>\r\n");
  TZolvMimeEntity* Att = R.Parts().GetPart(1);
  EXPECT_EQ(Att->ContentDispositionType, "attachment");
  // AddDefaultAttachmentAs sets the shown name, while FileName keeps the file's own name.
  EXPECT_EQ(Att->ContentName, "raport dane.bin");
  EXPECT_EQ(Att->FileName, "dane.bin");
  EXPECT_EQ(Att->ContentSize, 5000);
  EXPECT_EQ(Att->ContentTransferEncoding, emBase64);
  EXPECT_EQ(Extracted(*Att), Binary);
  Att->ExtractBodyFile(Dir.File("out.bin"));
  EXPECT_EQ(test::ReadWholeFile(Dir.File("out.bin")), Binary);
  // The search matches type names regardless of case and finds the part nested inside the
  // alternative.
  EXPECT_EQ(R.FindNestedMimePart("TEXT", "HTML", ""), RHtml);
}

TEST(Message, AttachmentAfterABodyMovesTheTextIntoAFirstPart) {
  test::TempFolder Dir;
  test::WriteWholeFile(Dir.File("a.txt"), "attached\r\n");
  TZolvMessage M;
  M.NewMessage();
  M.From = "a@b.pl";
  M.Recipients = {"c@d.pl"};
  M.EncodeBodyStrings({"the report"}, "");
  // A missing file throws without adding any part and without creating the file.
  EXPECT_THROW(M.AddDefaultAttachment(Dir.File("missing.txt")), EZolvBaseException);
  EXPECT_EQ(M.Parts().GetCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(Dir.File("missing.txt")));
  M.AddDefaultAttachment(Dir.File("a.txt"));
  // Adding an attachment to a message that has a body moves the body into a first part, which
  // gives two parts.
  ASSERT_EQ(M.Parts().GetCount(), 2);
  M.EncodeMessage();

  TZolvMessage R;
  Reparse(M, R);
  EXPECT_EQ(BodyText(R), "");
  ASSERT_EQ(R.Parts().GetCount(), 2);
  EXPECT_EQ(Extracted(*R.GetBodyPlain(false)), "the report\r\n");
  EXPECT_EQ(R.Parts().GetPart(1)->FileName, "a.txt");
  EXPECT_EQ(Extracted(*R.Parts().GetPart(1)), "attached\r\n");
}

TEST(Message, UuencodedBlocksCountedInPlainBodies) {
  TZolvMessage M;
  TMemoryStream Text(
      std::string("Subject: s\r\n\r\ntext\r\nbegin 644 a.bin\r\n#0V%T\r\n`\r\nend\r\n"
                  "  BEGIN {600} 'b c'\r\nend\r\nbegin x\r\n"));
  M.LoadFromStream(Text);
  EXPECT_EQ(M.AttachmentCount, 2);
}

TEST(Message, DecodingFailureKeepsWhatWasRead) {
  TZolvMessage M;
  TMemoryStream Text(std::string("Subject: s\r\nContent-Type: multipart/mixed\r\n\r\nx\r\n"));
  M.LoadFromStream(Text);  // swallowed
  EXPECT_EQ(M.Subject, "s");
  // DecodeMessage raises the failure that LoadFromStream did not pass on, and the headers already
  // read are kept.
  EXPECT_EQ(MessageOf<EZolvBaseException>([&] { M.DecodeMessage(); }), "No Mime boundary");

  TZolvMessage Copy;
  M.Subject = "changed";
  M.EncodeMessage();
  // Assign still copies the fields of a message whose body failed to decode.
  Copy.Assign(M);
  EXPECT_EQ(Copy.Subject, "changed");
}

TEST(Message, FilesSaveAndLoad) {
  test::TempFolder Dir;
  TZolvMessage M;
  M.From = "a@b.pl";
  M.Subject = "file";
  M.EncodeBodyStrings({"x"}, "");
  M.SaveToFile(Dir.File("m.eml"));
  // The file gets headers even though EncodeMessage was never called.
  EXPECT_EQ(test::ReadWholeFile(Dir.File("m.eml")), "From: a@b.pl\r\nSubject: file\r\n\r\nx\r\n");
  TZolvMessage R;
  R.LoadFromFile(Dir.File("m.eml"));
  EXPECT_EQ(R.Subject, "file");
  EXPECT_THROW(R.LoadFromFile(Dir.File("none.eml")), EZolvBaseException);
}

// A body over 5 MiB lives in a "ZV_" file of the temporary folder for as long as it is the
// body; the message text of such a message does too.
class LargeBody : public ::testing::Test {
 protected:
  // Points TMPDIR at the fixture's own folder so only this test's "ZV_" files are counted;
  // TearDown restores or removes the old value.
  void SetUp() override {
    if (const char* Old = ::getenv("TMPDIR")) FOld = Old, FHadOld = true;
    ::setenv("TMPDIR", FDir.Path().c_str(), 1);
  }
  void TearDown() override {
    if (FHadOld)
      ::setenv("TMPDIR", FOld.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  int TempFiles() const {
    int N = 0;
    for (const auto& E : std::filesystem::directory_iterator(FDir.Path()))
      N += E.path().filename().string().rfind("ZV_", 0) == 0;
    return N;
  }
  test::TempFolder FDir;
  std::string FOld;
  bool FHadOld = false;
};

TEST_F(LargeBody, OverFiveMiBGoesToATemporaryFile) {
  TZolvMimeEntity E;
  E.ContentTransferEncoding = emBase64;
  // A 5242880-byte source leaves no temporary file; 5242881 bytes create one, and the body becomes
  // a TZolvMemMapStream.
  TMemoryStream AtLimit(std::string(5242880, 'a'));
  E.EncodeBodyStream(AtLimit, "a");
  EXPECT_EQ(TempFiles(), 0);
  std::mt19937 Gen(3);
  const std::string Big = test::RandomBytes(Gen, 5242881);
  TMemoryStream Over(Big);
  E.EncodeBodyStream(Over, "b");
  EXPECT_EQ(TempFiles(), 1);
  EXPECT_NE(dynamic_cast<TZolvMemMapStream*>(&E.BodyData()), nullptr);
  EXPECT_EQ(Extracted(E), Big);
  E.ClearBody();
  // Clearing the body also deletes its temporary file.
  EXPECT_EQ(TempFiles(), 0);
}

TEST_F(LargeBody, LargeAttachmentMessageRoundTrip) {
  std::mt19937 Gen(5);
  const std::string Big = test::RandomBytes(Gen, 6 * 1024 * 1024);
  test::WriteWholeFile(FDir.File("big.bin"), Big);
  {
    TZolvMessage M;
    M.From = "a@b.pl";
    M.Recipients = {"c@d.pl"};
    M.AddDefaultAttachment(FDir.File("big.bin"));
    M.EncodeMessage();
    EXPECT_EQ(TempFiles(), 2);  // the attachment's body and the message text
    M.SaveToFile(FDir.File("big.eml"));
    TZolvMessage R;
    R.LoadFromFile(FDir.File("big.eml"));
    ASSERT_EQ(R.Parts().GetCount(), 1);
    EXPECT_EQ(Extracted(*R.Parts().GetPart(0)), Big);
  }
  // When the scope ends, both messages are destroyed and their temporary files go with them.
  EXPECT_EQ(TempFiles(), 0);
}

}  // namespace
}  // namespace zolv
