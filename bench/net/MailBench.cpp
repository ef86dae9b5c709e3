// The mail codecs and the MIME parser beside the usual tools, on the same data in one run:
//   base64 encode and decode      beside coreutils base64
//   quoted-printable encode/decode beside python3's binascii.b2a_qp / a2b_qp
//   MIME parse peak memory        beside python3's email (policy=default), at three sizes
// Each timing is taken five times; every run is printed, then the medians and the ratios
// (ours / reference: below 1.0 is faster or smaller). Data lives in a new folder under the
// temporary folder ($TMPDIR or /tmp), removed at the end; files are read warm.
//   bench_net_mail [megabytes of codec data, default 64]
//   bench_net_mail --parse FILE      (the child that parses one message)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/mail/Zolvmsg.h"

extern char** environ;

namespace {

using namespace zolv;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kRuns = 5;

std::string PseudoRandom(std::size_t Size, std::uint64_t Seed) {
  std::string Data(Size, '\0');
  std::uint64_t X = Seed;
  for (std::size_t I = 0; I + 8 <= Size; I += 8) {
    X ^= X << 13, X ^= X >> 7, X ^= X << 17;
    std::memcpy(&Data[I], &X, 8);
  }
  return Data;
}

// Text as a report or a letter has it: words of letters (some Polish, code page 1250),
// blanks, an "=" now and then, lines of up to about 100 characters ending in CR LF.
std::string PseudoText(std::size_t Size, std::uint64_t Seed) {
  static const char Letters[] = "abcdefghijklmnoprstuwyz\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF";
  std::string Text;
  Text.reserve(Size + 128);
  std::uint64_t X = Seed;
  std::size_t Column = 0;
  while (Text.size() < Size) {
    X ^= X << 13, X ^= X >> 7, X ^= X << 17;
    const std::size_t Word = 1 + X % 9;
    for (std::size_t I = 0; I < Word; ++I) Text += Letters[(X >> (8 + 3 * I)) % (sizeof Letters - 1)];
    Column += Word + 1;
    if ((X >> 40) % 50 == 0) Text += " = ";
    if (Column > 60 + (X >> 50) % 40)
      Text += "\r\n", Column = 0;
    else
      Text += ' ';
  }
  Text.resize(Size - 2);
  return Text + "\r\n";
}

void WriteFile(const std::string& Name, const std::string& Data) {
  std::ofstream(Name, std::ios::binary).write(Data.data(), std::streamsize(Data.size()));
}

struct Child {
  double Seconds = 0;
  std::string Output;
};

// Runs a program (absolute path, argv), its standard output to Out (a file name, or a pipe
// when empty); wall time and peak resident size of the child.
Child Run(const std::vector<std::string>& Args, const std::string& Out = "") {
  int Pipe[2] = {-1, -1};
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  if (Out.empty()) {
    if (::pipe(Pipe) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
  } else {
    posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  }
  std::vector<char*> Argv;
  for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  const auto Start = Clock::now();
  pid_t Pid;
  const int Err = ::posix_spawn(&Pid, Argv[0], &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  Child C;
  if (Out.empty()) {
    ::close(Pipe[1]);
    char Buffer[4096];
    for (ssize_t N; Err == 0 && (N = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
      C.Output.append(Buffer, std::size_t(N));
    ::close(Pipe[0]);
  }
  if (Err != 0) throw std::runtime_error("cannot start " + Args[0]);
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  C.Seconds = std::chrono::duration<double>(Clock::now() - Start).count();
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
    throw std::runtime_error(Args[0] + " failed: " + C.Output);
  return C;
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

void Report(const char* What, const std::vector<double>& Ours, const std::vector<double>& Ref,
            const char* RefName, const char* Unit) {
  std::printf("%-28s ours:", What);
  for (double V : Ours) std::printf(" %.3f", V);
  std::printf("  %s:", RefName);
  for (double V : Ref) std::printf(" %.3f", V);
  std::printf("  (%s)  median ratio %.2f\n", Unit, Median(Ours) / Median(Ref));
}

double TimeIt(const std::function<void()>& Work) {
  const auto Start = Clock::now();
  Work();
  return std::chrono::duration<double>(Clock::now() - Start).count();
}

std::string BodyOf(TZolvMimeEntity& E) {
  E.Body().Flush();
  std::string Text(std::size_t(E.BodyData().GetSize()), '\0');
  E.BodyData().Seek(0, soFromBeginning);
  E.BodyData().Read(Text.data(), std::int64_t(Text.size()));
  return Text;
}

std::string Encode(TZolvMimeEncodingMethod Method, const std::string& Data, double& Seconds) {
  TZolvMimeEntity E;
  E.ContentTransferEncoding = Method;
  TMemoryStream Source(Data);
  Seconds = TimeIt([&] { E.EncodeBodyStream(Source, "data"); });
  return BodyOf(E);
}

// Decodes into memory made once for the expected size, as the bytes object of binascii is
// (a growing stream would time the stream's growth, not the codec).
std::size_t Decode(TZolvMimeEncodingMethod Method, const std::string& Body, std::size_t Expected,
                   double& Seconds) {
  TZolvMimeEntity E;
  E.ContentTransferEncoding = Method;
  E.Body().WriteString(Body);
  E.Body().Flush();
  TMemoryStream Target;
  Target.SetSize(std::int64_t(Expected));
  Target.Seek(0, soFromBeginning);
  Seconds = TimeIt([&] { E.ExtractBodyStream(Target); });
  return std::size_t(Target.GetPosition());
}

constexpr const char* kPythonQp = R"PY(
import binascii, sys, time
data, encoded = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read()
def best(f):
    t = time.perf_counter(); r = f(); return time.perf_counter() - t, len(r)
e = best(lambda: binascii.b2a_qp(data))
d = best(lambda: binascii.a2b_qp(encoded))
print(e[0], d[0], e[1], d[1])
)PY";

// The peak resident size is read by the parsing process itself (VmHWM, in KiB): the
// rusage of a spawned child also counts the parent it was cloned from.
constexpr const char* kPythonParse = R"PY(
import email, sys
from email import policy
m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=policy.default)
parts = sum(1 for p in m.walk())
print(next(l.split()[1] for l in open('/proc/self/status') if l.startswith('VmHWM:')), parts)
)PY";

long PeakKiB() {
  std::ifstream Status("/proc/self/status");
  for (std::string Line; std::getline(Status, Line);)
    if (Line.rfind("VmHWM:", 0) == 0) return std::atol(Line.c_str() + 6);
  return 0;
}

int Parse(const char* File) {
  TZolvMailMessage M;
  M.LoadFromFile(File);
  std::printf("%ld %d\n", PeakKiB(), M.Parts().GetCount());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--parse") == 0) return Parse(argv[2]);
  const std::size_t MiB = argc > 1 ? std::size_t(std::atol(argv[1])) : 64;
  const fs::path Dir = fs::path(GetTemporaryPath()) / ("velkord-mailbench-" + std::to_string(::getpid()));
  fs::create_directories(Dir);
  const std::string Self = fs::canonical("/proc/self/exe").string();
  try {
    const std::string Binary = PseudoRandom(MiB << 20, 1), Text = PseudoText(MiB << 20, 2);
    const std::string BinFile = (Dir / "data.bin").string(), B64File = (Dir / "data.b64").string();
    const std::string TextFile = (Dir / "text.txt").string(), QpFile = (Dir / "text.qp").string();
    WriteFile(BinFile, Binary);
    WriteFile(TextFile, Text);
    std::printf("codec data: %zu MiB of pseudo-random bytes (base64), %zu MiB of text (quoted-printable)\n",
                MiB, MiB);

    std::vector<double> OurEnc, OurDec, RefEnc, RefDec;
    std::string Ours64;
    for (int R = 0; R < kRuns; ++R) {
      double S;
      Ours64 = Encode(emBase64, Binary, S);
      OurEnc.push_back(S);
      if (Decode(emBase64, Ours64, Binary.size(), S) != Binary.size())
        throw std::runtime_error("base64 round trip");
      OurDec.push_back(S);
      RefEnc.push_back(Run({"/usr/bin/base64", "-w", "76", BinFile}, B64File).Seconds);
      RefDec.push_back(Run({"/usr/bin/base64", "-d", B64File}, "/dev/null").Seconds);
    }
    Report("base64 encode", OurEnc, RefEnc, "coreutils base64", "s");
    Report("base64 decode", OurDec, RefDec, "coreutils base64 -d", "s");

    OurEnc.clear(), OurDec.clear(), RefEnc.clear(), RefDec.clear();
    WriteFile((Dir / "qp.py").string(), kPythonQp);
    for (int R = 0; R < kRuns; ++R) {
      double S;
      const std::string Qp = Encode(emQuoted, Text, S);
      OurEnc.push_back(S);
      if (Decode(emQuoted, Qp, Text.size(), S) != Text.size())
        throw std::runtime_error("quoted-printable round trip");
      OurDec.push_back(S);
      WriteFile(QpFile, Qp);
      const Child P = Run({"/usr/bin/python3", (Dir / "qp.py").string(), TextFile, QpFile});
      double E = 0, D = 0;
      std::sscanf(P.Output.c_str(), "%lf %lf", &E, &D);
      RefEnc.push_back(E);
      RefDec.push_back(D);
    }
    Report("quoted-printable encode", OurEnc, RefEnc, "binascii.b2a_qp", "s");
    Report("quoted-printable decode", OurDec, RefDec, "binascii.a2b_qp", "s");

    // Messages of a text part and one large attachment, written by the library.
    WriteFile((Dir / "parse.py").string(), kPythonParse);
    for (const std::size_t Size : {50, 100, 200}) {
      const std::string Attachment = (Dir / "big.bin").string(), Message = (Dir / "big.eml").string();
      WriteFile(Attachment, PseudoRandom(Size * 3 / 4 << 20, 3));
      {
        TZolvMailMessage M;
        M.From = "a@example.pl";
        M.MailTo() = {"b@example.pl"};
        M.Subject = "big";
        M.EncodeBodyStrings({"Zażółć gęślą jaźń", "the attachment follows"}, "");
        M.AddDefaultAttachment(Attachment);
        M.SaveToFile(Message);
      }
      fs::remove(Attachment);
      std::vector<double> OurPeak, RefPeak;
      for (int R = 0; R < kRuns; ++R) {
        OurPeak.push_back(std::atof(Run({Self, "--parse", Message}).Output.c_str()) / 1024);
        RefPeak.push_back(
            std::atof(Run({"/usr/bin/python3", (Dir / "parse.py").string(), Message}).Output.c_str()) / 1024);
      }
      char What[64];
      std::snprintf(What, sizeof What, "MIME parse %.0f MB peak", double(fs::file_size(Message)) / 1e6);
      Report(What, OurPeak, RefPeak, "python email", "MiB");
      fs::remove(Message);
    }
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
    fs::remove_all(Dir);
    return 1;
  }
  fs::remove_all(Dir);
  return 0;
}
