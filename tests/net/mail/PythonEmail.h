#pragma once
// Python's email package (policy=default, Debian's python3) as the independent reader and
// writer of mail in tests.
#include <stdio.h>
#include <sys/wait.h>

#include <string>
#include <string_view>
#include <vector>

#include "net/foundation/Zolvutils.h"

namespace zolv::test {

// python3 <script> read <file> [header...]: the message's defects; for each header named,
// its decoded text's length and MD5 in code page 1250 ("none" when missing; for "Date"
// only whether it parses); for the first text/plain part its charset and the MD5 of its
// text in code page 1250; then every leaf part: type, transfer encoding, length and MD5 of
// the decoded payload (line ends as LF unless base64), defects.
// python3 <script> make <file> (<encoding> <data file>)...: first writes such a message
// with CR LF line ends, each data file an attachment in the given encoding.
inline constexpr const char* kPythonEmail = R"PY(
import email, hashlib, sys
from email import policy
from email.message import EmailMessage
from email.generator import BytesGenerator
md5 = lambda b: hashlib.md5(b).hexdigest()
mode, path, rest = sys.argv[1], sys.argv[2], sys.argv[3:]
if mode == 'make':
    pol = policy.default.clone(linesep='\r\n')
    m = EmailMessage(policy=pol)
    m['From'], m['To'], m['Subject'] = 'a@example.pl', 'b@example.pl', 'parts'
    for cte, name in zip(rest[0::2], rest[1::2]):
        data = open(name, 'rb').read()
        kind = ('application', 'octet-stream') if cte == 'base64' else ('text', 'plain')
        m.add_attachment(data, maintype=kind[0], subtype=kind[1], cte=cte)
    with open(path, 'wb') as f:
        BytesGenerator(f, policy=pol).flatten(m)
    rest = []
m = email.message_from_binary_file(open(path, 'rb'), policy=policy.default)
print('defects', len(m.defects))
for name in rest:
    v = m[name]
    if v is None:
        print(name, 'none')
        continue
    if name == 'Date':
        print(name, 'parsed' if v.datetime is not None else 'unparsed')
        continue
    print(name, len(str(v)), md5(str(v).encode('cp1250')))
text = next((p for p in m.walk() if p.get_content_type() == 'text/plain'), None)
if rest and text is not None:
    print('text', text.get_content_charset(), md5(text.get_content().encode('cp1250')))
for p in m.walk():
    if p.is_multipart():
        continue
    data = p.get_payload(decode=True)
    cte = (p['Content-Transfer-Encoding'] or '7bit').lower()
    if cte != 'base64':
        data = data.replace(b'\r\n', b'\n')
    print('part', p.get_content_type(), cte, len(data), md5(data), len(p.defects))
)PY";

// Runs python3 with the arguments; its output, or "python failed: " and the output.
inline std::string RunPythonEmail(const std::vector<std::string>& Args) {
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

// Data as the script prints it: text with LF line ends, base64 data as it is.
inline std::string AsPythonDecodes(std::string Data, std::string_view Encoding) {
  if (Encoding == "base64") return Data;
  for (std::size_t P; (P = Data.find("\r\n")) != std::string::npos;) Data.erase(P, 1);
  return Data;
}

// The script's line for a part holding Data.
inline std::string PartLine(std::string_view Type, std::string_view Encoding, const std::string& Data) {
  const std::string Decoded = AsPythonDecodes(Data, Encoding);
  return "part " + std::string(Type) + " " + std::string(Encoding) + " " + std::to_string(Decoded.size()) +
         " " + MD5SumOfString(Decoded) + " 0\n";
}

// The script's line for a header whose decoded text (code page 1250) is Text.
inline std::string HeaderLine(std::string_view Name, std::string_view Text) {
  return std::string(Name) + " " + std::to_string(Text.size()) + " " + MD5SumOfString(Text) + "\n";
}

}  // namespace zolv::test
