// The RFC 822 / MIME text the message writes, read by an independent parser: the email
// package of Debian's python3.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <random>
#include <vector>

#include "net/mail/ZolvmsgPrivate.h"

#include "tests/net/mail/MailTestSupport.h"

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

void SplitAtSlashForTest(const std::string& Type, std::string& Left, std::string& Right) {
  Left = Type.substr(0, Type.find('/'));
  Right = Type.substr(Type.find('/') + 1);
}

std::string RunPython(const std::string& ScriptFile, const std::string& MessageFile) {
  const std::string Command = "/usr/bin/python3 '" + ScriptFile + "' '" + MessageFile + "' 2>&1";
  FILE* Pipe = ::popen(Command.c_str(), "r");
  if (!Pipe) return "popen failed";
  std::string Out;
  char Buffer[4096];
  for (std::size_t N; (N = fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;) Out.append(Buffer, N);
  const int Status = ::pclose(Pipe);
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0 ? Out : "python failed: " + Out;
}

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
  TZolvMimeEntity* Alt = M.NewMimePart();
  Alt->ContentSubtype = "alternative";
  TZolvMimeEntity* Plain = Alt->GetMimePart("text", "plain", "", true);
  Plain->CharSet = "windows-1250";
  Plain->ContentTransferEncoding = emQuoted;
  const std::string PlainText = std::string(300, 'w') + " = \xB1\xE6\xEA\r\nlast line \r\n";
  TMemoryStream PlainSource(PlainText);
  Plain->EncodeBodyStream(PlainSource, "");
  TZolvMimeEntity* Html = Alt->GetMimePart("text", "html", "", true);
  Html->ContentTransferEncoding = emBase64;
  TMemoryStream HtmlSource(std::string("<p>hi</p>\r\n"));
  Html->EncodeBodyStream(HtmlSource, "");
  M.AddDefaultAttachment(Dir.File("dane.bin"));
  M.SaveToFile(Dir.File("m.eml"));

  // Python gives the line ends of quoted-printable text as LF.
  std::string PlainAsPython = PlainText;
  for (std::size_t P; (P = PlainAsPython.find("\r\n")) != std::string::npos;) PlainAsPython.erase(P, 1);
  const std::string Expected =
      "defects 0\n"
      "subject Raport Velkord - nick\n"
      "to a@example.pl, b@example.pl\n"
      "multipart multipart/mixed 0\n"
      "multipart multipart/alternative 0\n"
      "part text/plain None " + MD5SumOfString(PlainAsPython) + "\n"
      "part text/html None " + MD5SumOfString("<p>hi</p>\r\n") + "\n"
      "part application/octet-stream dane.bin " + MD5SumOfString(Binary) + "\n";
  EXPECT_EQ(RunPython(Dir.File("check.py"), Dir.File("m.eml")), Expected);
}

// Reads a message with python's email package (policy=default) and prints every leaf part:
// its type, its transfer encoding, and the length and MD5 of its decoded payload. Given
// "make", it first writes the message (CR LF line ends) from pairs of encoding and data file.
constexpr const char* PartsScript = R"PY(
import email, hashlib, sys
from email import policy
from email.message import EmailMessage
from email.generator import BytesGenerator
if sys.argv[1] == 'make':
    pol = policy.default.clone(linesep='\r\n')
    m = EmailMessage(policy=pol)
    m['From'], m['To'], m['Subject'] = 'a@example.pl', 'b@example.pl', 'parts'
    for cte, name in zip(sys.argv[3::2], sys.argv[4::2]):
        data = open(name, 'rb').read()
        kind = ('application', 'octet-stream') if cte == 'base64' else ('text', 'plain')
        m.add_attachment(data, maintype=kind[0], subtype=kind[1], cte=cte)
    with open(sys.argv[2], 'wb') as f:
        BytesGenerator(f, policy=pol).flatten(m)
m = email.message_from_binary_file(open(sys.argv[2], 'rb'), policy=policy.default)
print('defects', len(m.defects))
for p in m.walk():
    if p.is_multipart():
        continue
    data = p.get_payload(decode=True)
    cte = (p['Content-Transfer-Encoding'] or '7bit').lower()
    if cte != 'base64':
        data = data.replace(b'\r\n', b'\n')
    print('part', p.get_content_type(), cte, len(data), hashlib.md5(data).hexdigest(), len(p.defects))
)PY";

std::string RunScript(const std::vector<std::string>& Args) {
  std::string Command = "/usr/bin/python3";
  for (const std::string& A : Args) Command += " '" + A + "'";
  Command += " 2>&1";
  FILE* Pipe = ::popen(Command.c_str(), "r");
  if (!Pipe) return "popen failed";
  std::string Out;
  char Buffer[4096];
  for (std::size_t N; (N = fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;) Out.append(Buffer, N);
  const int Status = ::pclose(Pipe);
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0 ? Out : "python failed: " + Out;
}

// Python gives the line ends of decoded 8bit text as LF (and those of text encoded with
// "=0D=0A" as CR LF): text is compared with LF line ends; base64 data as it is.
std::string AsPythonDecodes(std::string Data, std::string_view Encoding) {
  if (Encoding == "base64") return Data;
  for (std::size_t P; (P = Data.find("\r\n")) != std::string::npos;) Data.erase(P, 1);
  return Data;
}

std::string PartLine(std::string_view Type, std::string_view Encoding, const std::string& Data) {
  const std::string Decoded = AsPythonDecodes(Data, Encoding);
  return "part " + std::string(Type) + " " + std::string(Encoding) + " " + std::to_string(Decoded.size()) + " " +
         MD5SumOfString(Decoded) + " 0\n";
}

// The library's reading of a message in the script's form.
void LibraryParts(TZolvMimeEntity& E, std::string& Out) {
  if (!E.IsMultipart) {
    TMemoryStream Data;
    E.ExtractBodyStream(Data);
    const std::string Type = E.ContentType.empty() ? "text/plain" : detail::LowerAscii(E.ContentType + "/" + E.ContentSubtype);
    const std::string_view Word = EncodingToWord(E.ContentTransferEncoding);
    Out += PartLine(Type, Word.empty() ? "7bit" : Word, Data.Data());
  }
  for (int I = 0; I < E.Parts().GetCount(); ++I) LibraryParts(*E.Parts().GetPart(I), Out);
}

TEST(MessagePeer, PartsByteExactBothWaysWithPythonEmail) {
  test::TempFolder Dir;
  test::WriteWholeFile(Dir.File("parts.py"), PartsScript);
  std::mt19937 Gen(12);
  struct Case {
    std::string Name;
    TZolvMimeEncodingMethod Encoding;
    std::string Data;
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
  std::vector<std::string> MakeArgs = {Dir.File("parts.py"), "make", Dir.File("python.eml")};
  std::string Expected = "defects 0\n";
  TZolvMailMessage M;
  M.From = "a@example.pl";
  M.MailTo() = {"b@example.pl"};
  M.Subject = "parts";
  for (std::size_t I = 0; I < std::size(Cases); ++I) {
    const Case& C = Cases[I];
    const std::string Type = C.Encoding == emBase64 ? "application/octet-stream" : "text/plain";
    TZolvMimeEntity* Part = M.NewMimePart();
    SplitAtSlashForTest(Type, Part->ContentType, Part->ContentSubtype);
    Part->ContentTransferEncoding = C.Encoding;
    TMemoryStream Source(C.Data);
    Part->EncodeBodyStream(Source, "");
    Expected += PartLine(Type, C.Written, C.Data);
    const std::string DataFile = Dir.File("data" + std::to_string(I));
    test::WriteWholeFile(DataFile, C.Data);
    MakeArgs.push_back(std::string(EncodingToWord(C.Encoding)));
    MakeArgs.push_back(DataFile);
  }
  M.SaveToFile(Dir.File("library.eml"));

  // The library writes, python reads; and the library reads its own text.
  EXPECT_EQ(RunScript({Dir.File("parts.py"), "read", Dir.File("library.eml")}), Expected);
  TZolvMailMessage Own;
  Own.LoadFromFile(Dir.File("library.eml"));
  std::string OwnParts = "defects 0\n";
  LibraryParts(Own, OwnParts);
  EXPECT_EQ(OwnParts, Expected);
  for (int I = 0; I < Own.Parts().GetCount(); ++I) {
    TMemoryStream Data;
    Own.Parts().GetPart(I)->ExtractBodyStream(Data);
    EXPECT_EQ(Data.Data(), Cases[I].Data) << Cases[I].Name;
  }

  // Python writes, the library reads what python reads.
  const std::string PythonView = RunScript(MakeArgs);
  TZolvMailMessage FromPython;
  FromPython.LoadFromFile(Dir.File("python.eml"));
  std::string LibraryView = "defects 0\n";
  LibraryParts(FromPython, LibraryView);
  EXPECT_EQ(LibraryView, PythonView);
  ASSERT_EQ(FromPython.Parts().GetCount(), int(std::size(Cases)));
  for (int I = 0; I < FromPython.Parts().GetCount(); ++I) {
    TMemoryStream Data;
    FromPython.Parts().GetPart(I)->ExtractBodyStream(Data);
    EXPECT_EQ(AsPythonDecodes(Data.Data(), "text"), AsPythonDecodes(Cases[I].Data, "text")) << Cases[I].Name;
  }
}

}  // namespace
}  // namespace zolv
