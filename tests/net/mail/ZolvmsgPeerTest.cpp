// The RFC 822 / MIME text the message writes, read by an independent parser: the email
// package of Debian's python3.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <random>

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

}  // namespace
}  // namespace zolv
