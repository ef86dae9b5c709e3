// The RFC 822 / MIME text the message writes, read by an independent parser: the email
// package of Debian's python3.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "net/mail/ZolvmsgPrivate.h"
#include "tests/net/mail/MailTestSupport.h"
#include "tests/net/mail/PythonEmail.h"

namespace zolv {
namespace {

// Parses the file with python's email package and prints, one line each: the subject, the
// recipients, and for every leaf part its type, its file name and the MD5 of its payload.
constexpr const char* Script = R"PY(
import email, hashlib, sys
from email import policy
m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=policy.compat32)
print('defects', len(m.defects))
print('subject', m['Subject'])
print('to', ' '.join(m['To'].split()))
for p in m.walk():
    if p.is_multipart():
        print('multipart', p.get_content_type(), len(p.defects))
        continue
    data = p.get_payload(decode=True)
    print('part', p.get_content_type(), p.get_filename(), hashlib.md5(data).hexdigest())
)PY";

// Splits a MIME type at its first slash, so "application/octet-stream" sets Left to "application"
// and Right to "octet-stream".
void SplitAtSlashForTest(const std::string& Type, std::string& Left, std::string& Right) {
  Left = Type.substr(0, Type.find('/'));
  Right = Type.substr(Type.find('/') + 1);
}

// The fixed seed 11 makes the 20,000 random bytes, and so their MD5, the same on every run.
TEST(MessagePeer, PythonEmailReadsTheTreeAndPayloads) {
  test::TempFolder Dir;
  std::mt19937 Gen(11);
  const std::string Binary = test::RandomBytes(Gen, 20000);
  test::WriteWholeFile(Dir.File("dane.bin"), Binary);
  test::WriteWholeFile(Dir.File("check.py"), Script);

  TZolvMailMessage M;
  M.NewMessage();
  M.From = "Velkord <raport@example.pl>";
  M.MailTo() = {"a@example.pl", "b@example.pl"};
  M.Subject = "Raport Velkord - nick";
  // Python reports multipart/mixed and then multipart/alternative, so the message itself is the
  // mixed container and this part, given only its subtype, nests the plain and HTML bodies.
  TZolvMimeEntity* Alt = M.NewMimePart();
  Alt->ContentSubtype = "alternative";
  // Python's walk lists text/plain before text/html under the alternative part, so these calls add
  // children to Alt in call order.
  TZolvMimeEntity* Plain = Alt->GetMimePart("text", "plain", "", true);
  Plain->CharSet = "windows-1250";
  Plain->ContentTransferEncoding = emQuoted;
  // The 300-octet run forces soft line breaks, " = " needs the equals sign encoded, the three
  // bytes above 0x7F need hex escapes, and the space before the final CR LF tests trailing-blank
  // handling.
  const std::string PlainText = std::string(300, 'w') + " = \xB1\xE6\xEA\r\nlast line \r\n";
  TMemoryStream PlainSource(PlainText);
  Plain->EncodeBodyStream(PlainSource, "");
  TZolvMimeEntity* Html = Alt->GetMimePart("text", "html", "", true);
  Html->ContentTransferEncoding = emBase64;
  TMemoryStream HtmlSource(std::string("<p>hi</p>\r\n"));
  Html->EncodeBodyStream(HtmlSource, "");
  // Python reports the attachment as application/octet-stream named dane.bin, the last part of the
  // path.
  M.AddDefaultAttachment(Dir.File("dane.bin"));
  M.SaveToFile(Dir.File("m.eml"));

  // Python gives the line ends of quoted-printable text as LF.
  std::string PlainAsPython = PlainText;
  // Removes the CR of each CR LF: "a\r\nb\r\n" becomes "a\nb\n".
  for (std::size_t P; (P = PlainAsPython.find("\r\n")) != std::string::npos;) PlainAsPython.erase(P, 1);
  // Only the attachment has a file name, so python prints None for both text parts; the HTML MD5
  // keeps CR LF because base64 gives the bytes back as they were written.
  const std::string Expected =
      "defects 0\n"
      "subject Raport Velkord - nick\n"
      "to a@example.pl, b@example.pl\n"
      "multipart multipart/mixed 0\n"
      "multipart multipart/alternative 0\n"
      "part text/plain None " +
      MD5SumOfString(PlainAsPython) +
      "\n"
      "part text/html None " +
      MD5SumOfString("<p>hi</p>\r\n") +
      "\n"
      "part application/octet-stream dane.bin " +
      MD5SumOfString(Binary) + "\n";
  EXPECT_EQ(test::RunPythonEmail({Dir.File("check.py"), Dir.File("m.eml")}), Expected);
}

// The library's reading of a message in the script's form.
void LibraryParts(TZolvMimeEntity& E, std::string& Out) {
  // Only leaf parts produce a line, as in the script. An empty type counts as text/plain and a
  // missing encoding as 7bit, matching python's defaults. The type is lowercased because python's
  // get_content_type lowercases.
  if (!E.IsMultipart) {
    TMemoryStream Data;
    E.ExtractBodyStream(Data);
    const std::string Type =
        E.ContentType.empty() ? "text/plain" : detail::LowerAscii(E.ContentType + "/" + E.ContentSubtype);
    const std::string_view Word = EncodingToWord(E.ContentTransferEncoding);
    Out += test::PartLine(Type, Word.empty() ? "7bit" : Word, Data.Data());
  }
  // Recursing depth first, each part before its children, gives the same order as python's walk,
  // so the lines can be compared as one string.
  for (int I = 0; I < E.Parts().GetCount(); ++I) LibraryParts(*E.Parts().GetPart(I), Out);
}

TEST(MessagePeer, PartsByteExactBothWaysWithPythonEmail) {
  test::TempFolder Dir;
  test::WriteWholeFile(Dir.File("parts.py"), test::kPythonEmail);
  std::mt19937 Gen(12);
  struct Case {
    std::string Name;
    TZolvMimeEncodingMethod Encoding;
    std::string Data;
    // This can differ from Encoding: the 5,000-octet line is asked for as 8bit but written
    // quoted-printable, because SMTP forbids lines over 998 octets.
    std::string_view Written;  // the encoding the library writes it in
  } Cases[] = {
      {"8bit text", em8Bit, "Zażółć gęślą jaźń\r\ndruga linia\r\n", "8bit"},
      {"43-byte text", em8Bit, std::string(41, 't') + "\r\n", "8bit"},
      {"one blank line", em8Bit, "\r\n", "8bit"},
      {"three blank lines", em8Bit, "\r\n\r\n\r\n", "8bit"},
      {"quoted-printable", emQuoted, std::string(200, 'q') + " = \xB1\r\nx \r\n", "quoted-printable"},
      {"782 bytes of data", emBase64, test::RandomBytes(Gen, 782), "base64"},
      {"5,000-octet line", em8Bit, std::string(5000, 'w') + "\r\nshort\r\n", "quoted-printable"},
  };
  // The script's make mode takes the output path and then, appended below, pairs of encoding word
  // and data file.
  std::vector<std::string> MakeArgs = {Dir.File("parts.py"), "make", Dir.File("python.eml")};
  std::string Expected = "defects 0\n";
  TZolvMailMessage M;
  M.From = "a@example.pl";
  M.MailTo() = {"b@example.pl"};
  M.Subject = "parts";
  for (std::size_t I = 0; I < std::size(Cases); ++I) {
    const Case& C = Cases[I];
    // Base64 cases get application/octet-stream and the others text/plain, the same choice the
    // script makes in make mode, so both sides print the same types.
    const std::string Type = C.Encoding == emBase64 ? "application/octet-stream" : "text/plain";
    TZolvMimeEntity* Part = M.NewMimePart();
    SplitAtSlashForTest(Type, Part->ContentType, Part->ContentSubtype);
    Part->ContentTransferEncoding = C.Encoding;
    TMemoryStream Source(C.Data);
    Part->EncodeBodyStream(Source, "");
    // The expectation uses Written, not Encoding, because the library may pick another encoding
    // than the one asked for.
    Expected += test::PartLine(Type, C.Written, C.Data);
    const std::string DataFile = Dir.File("data" + std::to_string(I));
    test::WriteWholeFile(DataFile, C.Data);
    // Python is given the requested word, so its own generator decides how to write each part.
    MakeArgs.push_back(std::string(EncodingToWord(C.Encoding)));
    MakeArgs.push_back(DataFile);
  }
  M.SaveToFile(Dir.File("library.eml"));

  // The library writes, python reads; and the library reads its own text.
  EXPECT_EQ(test::RunPythonEmail({Dir.File("parts.py"), "read", Dir.File("library.eml")}), Expected);
  TZolvMailMessage Own;
  Own.LoadFromFile(Dir.File("library.eml"));
  std::string OwnParts = "defects 0\n";
  LibraryParts(Own, OwnParts);
  EXPECT_EQ(OwnParts, Expected);
  // The library's own reading must give back the exact original bytes, CR LF included, unlike
  // python's view.
  for (int I = 0; I < Own.Parts().GetCount(); ++I) {
    TMemoryStream Data;
    Own.Parts().GetPart(I)->ExtractBodyStream(Data);
    EXPECT_EQ(Data.Data(), Cases[I].Data) << Cases[I].Name;
  }

  // Python writes, the library reads what python reads.
  const std::string PythonView = test::RunPythonEmail(MakeArgs);
  TZolvMailMessage FromPython;
  FromPython.LoadFromFile(Dir.File("python.eml"));
  std::string LibraryView = "defects 0\n";
  LibraryParts(FromPython, LibraryView);
  EXPECT_EQ(LibraryView, PythonView);
  // The loop below indexes Cases by part number, so the counts must match before it runs.
  ASSERT_EQ(FromPython.Parts().GetCount(), int(std::size(Cases)));
  for (int I = 0; I < FromPython.Parts().GetCount(); ++I) {
    TMemoryStream Data;
    FromPython.Parts().GetPart(I)->ExtractBodyStream(Data);
    // Both sides are reduced to LF line ends. Python writes CR LF but decodes 8bit text with LF,
    // and the same reduction of the random base64 data leaves the two sides equal.
    EXPECT_EQ(test::AsPythonDecodes(Data.Data(), "text"), test::AsPythonDecodes(Cases[I].Data, "text"))
        << Cases[I].Name;
  }
}

}  // namespace
}  // namespace zolv
