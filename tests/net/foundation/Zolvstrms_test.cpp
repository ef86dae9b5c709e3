// The five streams, each also against a plain model under random operations (fixed seeds)
// that cross the page and map boundaries.
#include "net/foundation/Zolvstrms.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "tests/net/foundation/FoundationTestSupport.h"

namespace zolv {
namespace {

using test::MessageOf;

// What any seekable stream of bytes should do: reads stop at the end, writes overwrite and
// extend (zeros fill a gap), the position stays where it is put.
struct ByteModel {
  std::string Data;
  std::int64_t Pos = 0;

  // Reads return nothing for a negative position, a position at or past the end, or a count of
  // zero or less. Otherwise substr stops at the end. E.g. Data "abc", Pos 1, Count 5 gives "bc"
  // and Pos 3.
  std::string Read(std::int64_t Count) {
    if (Pos < 0 || Pos >= std::int64_t(Data.size()) || Count <= 0) return {};
    std::string Out = Data.substr(std::size_t(Pos), std::size_t(Count));
    Pos += std::int64_t(Out.size());
    return Out;
  }
  void Write(const std::string& Bytes) {
    // Writing past the end first pads with zeros. E.g. "abc" with Pos 5 and "x" becomes
    // "abc\0\0x".
    if (Pos + std::int64_t(Bytes.size()) > std::int64_t(Data.size()))
      Data.resize(std::size_t(Pos) + Bytes.size(), '\0');
    Data.replace(std::size_t(Pos), Bytes.size(), Bytes);
    Pos += std::int64_t(Bytes.size());
  }
};

std::string RandomText(std::mt19937& Gen, std::size_t N) {
  std::string S(N, '\0');
  // Only lowercase letters are used, so random text never holds a line terminator.
  for (char& C : S) C = char('a' + Gen() % 26);
  return S;
}

std::string ReadFromStream(TStream& S, std::int64_t Count) {
  // A negative count gives an empty buffer, and the result is cut to what Read reported.
  std::string Out(std::size_t(std::max<std::int64_t>(Count, 0)), '\0');
  Out.resize(std::size_t(S.Read(Out.data(), Count)));
  return Out;
}

// Random steps done on a stream and on its model alike.
::testing::AssertionResult WriteBoth(TStream& S, ByteModel& Model, std::mt19937& Gen, unsigned Max) {
  // The length is 0 to Max-1, so empty writes happen too.
  const std::string Bytes = RandomText(Gen, Gen() % Max);
  const std::int64_t Written = S.Write(Bytes.data(), std::int64_t(Bytes.size()));
  Model.Write(Bytes);
  if (Written == std::int64_t(Bytes.size())) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "wrote " << Written << " of " << Bytes.size() << " bytes";
}

::testing::AssertionResult ReadBoth(TStream& S, ByteModel& Model, std::mt19937& Gen, unsigned Max) {
  const std::int64_t Count = Gen() % Max;
  // The position is taken before Model.Read moves it, for the failure message.
  const std::int64_t At = Model.Pos;
  if (ReadFromStream(S, Count) == Model.Read(Count)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "reading " << Count << " bytes at " << At << " differs";
}

// ---- TZolvMemMapStream -----------------------------------------------------------------

class MemMapStreamTest : public ::testing::Test {
 protected:
  test::TempFolder Folder;
  // Members are initialised in declaration order, so Folder exists before Name asks it for a path.
  std::string Name = Folder.File("map.dat");
};

TEST_F(MemMapStreamTest, ANewFileHoldsWhatWasWrittenAndIsCutToItOnClose) {
  {
    TZolvMemMapStream S(Name, false, false);
    S.Open();
    EXPECT_EQ(S.Write("0123456789", 10), 10);
    EXPECT_EQ(S.Seek(0, soFromBeginning), 0);
    EXPECT_EQ(ReadFromStream(S, 100), "0123456789");
    // The map is 65536 bytes, but the end is where the data ends.
    EXPECT_EQ(S.Seek(0, soFromEnd), 10);  // the data, not the 65536-byte map
    EXPECT_EQ(S.GetSize(), 10);
    EXPECT_EQ(S.MapSize(), 65536);
    EXPECT_EQ(std::filesystem::file_size(Name), 65536u);  // sized before it was mapped
  }
  // Closing cuts the file from the map's size to the 10 bytes written.
  EXPECT_EQ(test::ReadWholeFile(Name), "0123456789");
}

TEST_F(MemMapStreamTest, TheMapGrowsByAQuarterOrByTheWrite) {
  TZolvMemMapStream S(Name, false, false);
  S.Open();
  const std::string Block(65536, 'x');
  S.Write(Block.data(), 65536);
  EXPECT_EQ(S.MapSize(), 65536);  // filled exactly: no growth yet
  S.Write("y", 1);
  // One byte past a full map grows it by a quarter: 65536 + 16384 = 81920.
  EXPECT_EQ(S.MapSize(), 81920);

  TZolvMemMapStream T(Folder.File("other.dat"), false, false);
  T.Open();
  T.Seek(65536, soFromBeginning);
  const std::string Big(30000, 'z');
  T.Write(Big.data(), 30000);
  // Writing 30000 bytes at 65536 needs 95536 bytes. A quarter's growth, 81920, is too small, so
  // the map grows to the write's end instead.
  EXPECT_EQ(T.MapSize(), 65536 + 30000);
  EXPECT_EQ(T.GetSize(), 65536 + 30000);
}

TEST_F(MemMapStreamTest, WritingFarPastTheMapGrowsItToCoverTheWrite) {
  {
    TZolvMemMapStream S(Name, false, false);
    S.Open();
    S.Seek(1000000, soFromBeginning);
    EXPECT_EQ(S.Write("end", 3), 3);
    EXPECT_GE(S.MapSize(), 1000003);
    S.Seek(999999, soFromBeginning);
    // The skipped bytes read as zeros, so reading at 999999 gives one zero and then "end".
    EXPECT_EQ(ReadFromStream(S, 10), std::string(1, '\0') + "end");
  }
  EXPECT_EQ(std::filesystem::file_size(Name), 1000003u);
}

TEST_F(MemMapStreamTest, PositionsOutsideTheDataReadAndWriteNothing) {
  TZolvMemMapStream S(Name, false, false);
  S.Open();
  S.Write("abc", 3);
  // From position 3, a seek back by 10 gives -7 and is accepted. Reads and writes there do
  // nothing.
  EXPECT_EQ(S.Seek(-10, soFromCurrent), -7);
  char Buf[4];
  EXPECT_EQ(S.Read(Buf, 4), 0);
  EXPECT_EQ(S.Write("x", 1), 0);
  EXPECT_EQ(S.Seek(INT64_MAX, soFromBeginning), INT64_MAX);
  EXPECT_EQ(S.Read(Buf, 4), 0);
  // The position cannot go past INT64_MAX.
  EXPECT_EQ(S.Seek(INT64_MAX, soFromCurrent), INT64_MAX);  // held at the end of the range
  // A write at that position throws and leaves the size at 3.
  EXPECT_THROW(S.Write("x", 1), EZolvBaseException);
  EXPECT_EQ(S.GetSize(), 3);
}

TEST_F(MemMapStreamTest, OriginsAndStateAreChecked) {
  TZolvMemMapStream S(Name, false, false);
  char Buf[1];
  EXPECT_EQ(MessageOf<EZolvBaseException>([&] { S.Read(Buf, 1); }),
            "The Read method requires the TZolvMemMapStream instance to be opened");
  EXPECT_EQ(MessageOf<EZolvBaseException>([&] { S.Write(Buf, 1); }),
            "The Write method requires the TZolvMemMapStream instance to be opened");
  EXPECT_EQ(MessageOf<EZolvBaseException>([&] { S.Seek(0, soFromBeginning); }),
            "The Seek method requires the TZolvMemMapStream instance to be opened");
  S.Open();
  EXPECT_EQ(MessageOf<EZolvBaseException>([&] { S.Open(); }),
            "The Open method requires the TZolvMemMapStream instance to be closed");
  EXPECT_EQ(MessageOf<EZolvBaseException>([&] { S.Seek(-1, soFromBeginning); }),
            "When origin is soFromBeginning, Offset must be >= 0");
  EXPECT_EQ(MessageOf<EZolvBaseException>([&] { S.Seek(1, soFromEnd); }),
            "When origin is soFromEnd, Offset must be <= 0");
  // The seek returns the current position, which is still 0 because the seeks that threw did not
  // move it.
  EXPECT_EQ(S.Seek(5, TSeekOrigin(7)), 0);  // an unknown origin leaves the position

  TZolvMemMapStream Unnamed("", false, false);
  EXPECT_EQ(MessageOf<EZolvBaseException>([&] { Unnamed.Open(); }),
            "You must specify a file name for TZolvMemMapStream");
  TZolvMemMapStream InMissingFolder(Folder.File("missing/x.dat"), false, false);
  // The text is the system's error text followed by the file name.
  EXPECT_EQ(MessageOf<EZolvBaseException>([&] { InMissingFolder.Open(); }),
            "No such file or directory Filename: " + Folder.File("missing/x.dat"));
}

TEST_F(MemMapStreamTest, ExistingFilesEmptyFilesAndReadOnly) {
  test::WriteWholeFile(Name, "");
  {
    TZolvMemMapStream S(Name, false, false);
    S.Open();
    EXPECT_EQ(S.GetSize(), 0);
    char Buf[1];
    EXPECT_EQ(S.Read(Buf, 1), 0);
    EXPECT_EQ(S.Write("hello", 5), 5);
  }
  EXPECT_EQ(test::ReadWholeFile(Name), "hello");
  {
    TZolvMemMapStream S(Name, false, false);
    S.Open();
    EXPECT_EQ(ReadFromStream(S, 100), "hello");
    S.Seek(0, soFromEnd);
    S.Write(" world", 6);
  }
  EXPECT_EQ(test::ReadWholeFile(Name), "hello world");
  {
    TZolvMemMapStream S(Name, true, false);
    S.Open();
    EXPECT_EQ(ReadFromStream(S, 100), "hello world");
    // A read-only stream accepts no bytes, and the file stays as it was.
    EXPECT_EQ(S.Write("x", 1), 0);
  }
  EXPECT_EQ(test::ReadWholeFile(Name), "hello world");
  {
    TZolvMemMapStream S(Folder.File("new-readonly.dat"), true, false);
    S.Open();  // a read-only stream over a new file is empty
    EXPECT_EQ(S.GetSize(), 0);
  }
}

TEST_F(MemMapStreamTest, SetSizeCutsOrExtendsAndDeleteOnFreeRemovesTheFile) {
  {
    // The third argument asks for the file to be removed when the stream is freed, as the last
    // check shows.
    TZolvMemMapStream S(Name, false, true);
    S.SetSize(100);  // before Open: the size of the new map
    S.Open();
    EXPECT_EQ(S.MapSize(), 100);
    S.Write("abcdef", 6);
    S.SetSize(3);
    EXPECT_EQ(S.GetSize(), 3);
    EXPECT_EQ(S.GetPosition(), 0);  // cutting the map goes back to the start
    S.SetSize(5);
    // Extending after the cut fills the new bytes with zeros, giving "abc\0\0".
    EXPECT_EQ(ReadFromStream(S, 10), std::string("abc\0\0", 5));
    EXPECT_TRUE(std::filesystem::exists(Name));
  }
  EXPECT_FALSE(std::filesystem::exists(Name));
}

TEST_F(MemMapStreamTest, BehavesLikeTheModelUnderRandomOperations) {
  // A fixed seed makes every run take the same steps.
  std::mt19937 Gen(20240611);
  ByteModel Model;
  {
    TZolvMemMapStream S(Name, false, false);
    S.Open();
    for (int Step = 0; Step < 3000; ++Step) {
      const std::int64_t Size = std::int64_t(Model.Data.size());
      switch (Gen() % 7) {
        case 0:
        case 1:  // writes of up to 40000 bytes, often across the map's end
          ASSERT_TRUE(WriteBoth(S, Model, Gen, 40000));
          break;
        case 2: ASSERT_TRUE(ReadBoth(S, Model, Gen, 50000)); break;
        case 3: {  // anywhere up to a little past the map
          // The target can lie past the data, and a later write then zero-fills the gap in both
          // the stream and the model.
          const std::int64_t To = Gen() % (S.MapSize() + 20000);
          ASSERT_EQ(S.Seek(To, soFromBeginning), To);
          Model.Pos = To;
          break;
        }
        case 4: {  // back no further than the start: a negative position has a test of its own
          // By runs from -min(Pos, 10000) to 20000 - min(Pos, 10000). E.g. Pos 3000 gives
          // -3000..17000, so the target is never negative.
          const std::int64_t By = std::int64_t(Gen() % 20001) - std::min<std::int64_t>(Model.Pos, 10000);
          ASSERT_EQ(S.Seek(By, soFromCurrent), Model.Pos + By);
          Model.Pos += By;
          break;
        }
        case 5: {
          // Back runs from -Size to 0, so the target lies in 0..Size.
          const std::int64_t Back = -std::int64_t(Gen() % (Size + 1));
          ASSERT_EQ(S.Seek(Back, soFromEnd), Size + Back);
          Model.Pos = Size + Back;
          break;
        }
        case 6:
          // Only one step in ten of this case resizes. The model takes its position from the
          // stream because a cut can move it.
          if (Gen() % 10 == 0) {
            const std::int64_t NewSize = Gen() % (Size + 30000);
            S.SetSize(NewSize);
            Model.Data.resize(std::size_t(NewSize), '\0');
            Model.Pos = S.GetPosition();
          }
          break;
      }
      // The size is compared after every step.
      ASSERT_EQ(S.GetSize(), std::int64_t(Model.Data.size())) << "step " << Step;
    }
  }
  // After closing, the file holds exactly the model's data, with the map's spare room cut off.
  EXPECT_EQ(test::ReadWholeFile(Name), Model.Data);
}

// ---- TZolvBufferedStream ---------------------------------------------------------------

TEST(BufferedStreamTest, NeedsAStreamAndAKnownOrigin) {
  // A null stream throws at construction. A stream built with none reads and writes nothing and
  // seeks to 0.
  EXPECT_EQ(MessageOf<EZolvBaseException>([] { TZolvBufferedStream S(nullptr); }), "Stream not assigned");
  TZolvBufferedStream Empty;
  char Buf[1];
  EXPECT_EQ(Empty.Read(Buf, 1), 0);
  EXPECT_EQ(Empty.Write(Buf, 1), 0);
  EXPECT_EQ(Empty.Seek(5, soFromBeginning), 0);

  TMemoryStream Inner("abc");
  TZolvBufferedStream S(&Inner);
  // An unknown origin throws here, whereas the map stream returns its position.
  EXPECT_EQ(MessageOf<EZolvBaseException>([&] { S.Seek(1, TSeekOrigin(3)); }), "Invalid seek origin");
  // Targets outside the inner stream are clamped: 10 gives 3 and -10 gives 0.
  EXPECT_EQ(S.Seek(10, soFromBeginning), 3);  // clamped to the stream
  EXPECT_EQ(S.Seek(-10, soFromCurrent), 0);
}

TEST(BufferedStreamTest, MovesWholePagesAndSeeksOnlyAtPageChanges) {
  // Five full pages of 16384 bytes plus 100 bytes take six page reads.
  const std::string Data(5 * 16384 + 100, 'q');
  TMemoryStream Inner(Data);
  test::CountingStream Counted(Inner);
  TZolvBufferedStream S(&Counted);
  std::string Got;
  for (char C; S.ReadChar(C);) Got += C;
  EXPECT_EQ(Got, Data);
  EXPECT_EQ(Counted.Reads, 6);
  EXPECT_EQ(Counted.Seeks, 6 + 2);  // one per page, and two to learn the size
}

TEST(BufferedStreamTest, APartialWriteKeepsTheRestOfThePage) {
  TMemoryStream Inner(std::string(40000, '.'));
  {
    TZolvBufferedStream S(&Inner);
    S.Seek(16380, soFromBeginning);
    // Four bytes land in the first page and four in the second.
    S.Write("ABCDEFGH", 8);  // across the first page's end
    S.Seek(39998, soFromBeginning);
    // Two bytes are overwritten and one extends the inner stream to 40001.
    S.Write("xyz", 3);  // past the end
    S.Flush();
  }
  std::string Want(40000, '.');
  Want.replace(16380, 8, "ABCDEFGH");
  Want.replace(39998, 2, "xy");
  Want += 'z';
  EXPECT_EQ(Inner.Data(), Want);
}

TEST(BufferedStreamTest, FreeStreamAndSwitchingStreamsWriteBackFirst) {
  TMemoryStream First("aaaa"), Second("bbbbbb");
  TZolvBufferedStream S(&First);
  S.Write("X", 1);
  // Switching streams writes the changed page back to First before Second is taken. The size then
  // is Second's 6.
  S.bsSetStream(&Second);
  EXPECT_EQ(First.Data(), "Xaaa");
  EXPECT_EQ(S.GetSize(), 6);
  S.Write("Y", 1);
  auto* Owned = new TMemoryStream("cc");
  S.bsSetStream(Owned);
  EXPECT_EQ(Second.Data(), "Ybbbbb");
  S.FreeStream();  // deletes Owned
  EXPECT_EQ(S.bsGetStream(), nullptr);
}

TEST(BufferedStreamTest, BehavesLikeTheModelUnderRandomOperations) {
  std::mt19937 Gen(7);
  TMemoryStream Inner(RandomText(Gen, 50000));
  // The model starts with a copy of the inner data at position 0.
  ByteModel Model{Inner.Data()};
  TZolvBufferedStream S(&Inner);
  for (int Step = 0; Step < 5000; ++Step) {
    const std::int64_t Size = std::int64_t(Model.Data.size());
    switch (Gen() % 6) {
      case 0: ASSERT_TRUE(WriteBoth(S, Model, Gen, 40000)); break;
      case 1: ASSERT_TRUE(ReadBoth(S, Model, Gen, 40000)); break;
      case 2: {
        char C;
        const bool Got = S.ReadChar(C);
        const std::string Want = Model.Read(1);
        ASSERT_EQ(Got, !Want.empty());
        if (Got) {
          ASSERT_EQ(C, Want[0]);
        }
        break;
      }
      case 3: {  // every origin, targets past both ends clamped
        // Offsets run from -Size/2 to 2*Size+1-Size/2, so targets fall before 0 and past the end.
        // They are clamped to 0..Size, as the model does.
        const std::int64_t Offset = std::int64_t(Gen() % (2 * Size + 2)) - Size / 2;
        const auto Origin = TSeekOrigin(Gen() % 3);
        const std::int64_t Base = Origin == soFromBeginning ? 0 : Origin == soFromCurrent ? Model.Pos : Size;
        Model.Pos = std::clamp<std::int64_t>(Base + Offset, 0, Size);
        ASSERT_EQ(S.Seek(Offset, Origin), Model.Pos);
        break;
      }
      case 4: {  // a page edge exactly
        // Targets are multiples of 16384 up to seven pages, capped at the size.
        Model.Pos = std::min<std::int64_t>(Size, std::int64_t(Gen() % 8) * 16384);
        ASSERT_EQ(S.Seek(Model.Pos, soFromBeginning), Model.Pos);
        break;
      }
      case 5:
        // Flush writes changed pages back, so the inner stream must equal the model at any step.
        S.Flush();
        ASSERT_EQ(Inner.Data(), Model.Data);
        break;
    }
    ASSERT_EQ(S.GetPosition(), Model.Pos) << "step " << Step;
  }
  S.Flush();
  EXPECT_EQ(Inner.Data(), Model.Data);
}

// ---- TZolvAnsiTextStream ---------------------------------------------------------------

std::vector<std::string> ReadAllLines(TZolvAnsiTextStream& S) {
  std::vector<std::string> Lines;
  while (!S.AtEndOfStream()) Lines.push_back(S.ReadLine());
  return Lines;
}

TEST(TextStreamTest, LinesUnderEachTerminator) {
  const std::string Data = "a\r\nb\nc";
  {
    TMemoryStream M(Data);
    TZolvAnsiTextStream S(&M);
    // The default ltCRLF also ends a line at a lone LF.
    EXPECT_EQ(ReadAllLines(S), (std::vector<std::string>{"a", "b", "c"}));
  }
  {
    TMemoryStream M(Data);
    TZolvAnsiTextStream S(&M);
    S.atsSetLineTerm(ltCR);
    // Under ltCR, each LF belongs to the text of the next line.
    EXPECT_EQ(ReadAllLines(S), (std::vector<std::string>{"a", "\nb\nc"}));
  }
  {
    TMemoryStream M("x\r\r\ny;z;");
    TZolvAnsiTextStream S(&M);
    S.atsSetLineTerm(ltLF);
    // Under ltLF, the CRs before the LF stay in the line.
    EXPECT_EQ(S.ReadLine(), "x\r\r");
    S.Seek(0, soFromBeginning);
    S.atsSetLineTerm(ltOther);
    S.atsSetLineEndCh(';');
    // The last ';' ends "z" and starts no further line.
    EXPECT_EQ(ReadAllLines(S), (std::vector<std::string>{"x\r\r\ny", "z"}));
  }
  {
    TMemoryStream M("\n\r\nend");  // an empty line, then CR LF alone, then a last line
    TZolvAnsiTextStream S(&M);
    EXPECT_EQ(ReadAllLines(S), (std::vector<std::string>{"", "", "end"}));
  }
}

TEST(TextStreamTest, FixedRecords) {
  TMemoryStream M("abcdefg");
  TZolvAnsiTextStream S(&M);
  S.atsSetLineTerm(ltNone);
  S.atsSetLineLen(4);
  EXPECT_EQ(S.ReadLine(), "abcd");
  // Records are four bytes. A short last record is padded with blanks.
  EXPECT_EQ(S.ReadLine(), "efg ");
  S.WriteLine("xy");
  EXPECT_EQ(M.Data(), "abcdefg");  // still in the page
  S.Flush();
  // "xy" is padded to the four-byte record and written after the seven existing bytes.
  EXPECT_EQ(M.Data(), "abcdefgxy  ");

  TMemoryStream Out;
  TZolvAnsiTextStream W(&Out);
  W.atsSetLineTerm(ltNone);
  W.atsSetLineLen(3);
  W.WriteLine("abcdef");  // cut to the record
  W.WriteLineZ(nullptr);  // a missing buffer is an empty record
  W.Flush();
  EXPECT_EQ(Out.Data(), "abc   ");
}

TEST(TextStreamTest, SettingsChangeOnlyAtTheStart) {
  TMemoryStream M("a\nb\rc\n");
  TZolvAnsiTextStream S(&M);
  EXPECT_EQ(S.ReadLine(), "a");
  S.atsSetLineTerm(ltCR);  // ignored: the position is not 0
  EXPECT_EQ(S.atsGetLineTerm(), ltCRLF);
  EXPECT_EQ(S.ReadLine(), "b\rc");
  // 0 and 1025 are refused as line lengths.
  EXPECT_EQ(MessageOf<EZolvBaseException>([&] { S.atsSetLineLen(0); }), "Invalid line length");
  EXPECT_THROW(S.atsSetLineLen(1025), EZolvBaseException);

  S.Seek(0, soFromBeginning);
  // The setter accepts 9 at position 0; ReadLine and WriteLine then reject it.
  S.atsSetLineTerm(TZolvLineTerminator(9));
  EXPECT_EQ(MessageOf<EZolvBaseException>([&] { S.ReadLine(); }), "Invalid line terminator");
  EXPECT_EQ(MessageOf<EZolvBaseException>([&] { S.WriteLine("x"); }), "Invalid line terminator");
}

TEST(TextStreamTest, ReadLineArrayAndZStoreAtMostMaxLen) {
  TMemoryStream M("hello\r\nworld\r\n");
  TZolvAnsiTextStream S(&M);
  char Buf[8];
  // Three bytes are stored and their count returned, with no terminating zero.
  EXPECT_EQ(S.ReadLineArray(Buf, 3), 3);
  EXPECT_EQ(std::string(Buf, 3), "hel");
  EXPECT_STREQ(S.ReadLineZ(Buf, 7), "world");  // the rest of the first line was skipped
  EXPECT_TRUE(S.AtEndOfStream());

  TMemoryStream F("abcdefg");
  TZolvAnsiTextStream R(&F);
  R.atsSetLineTerm(ltNone);
  R.atsSetLineLen(5);
  R.ReadLine();
  // The five-byte record is blank-padded and stored as a zero-terminated string in the seven-byte
  // buffer.
  EXPECT_STREQ(R.ReadLineZ(Buf, 7), "fg   ");  // the record, blank-padded
}

TEST(TextStreamTest, WritesEachTerminator) {
  const std::pair<TZolvLineTerminator, const char*> Cases[] = {
      {ltCR, "a\r"}, {ltLF, "a\n"}, {ltCRLF, "a\r\n"}, {ltOther, "a|"}};
  for (const auto& [Term, Want] : Cases) {
    TMemoryStream M;
    TZolvAnsiTextStream S(&M);
    S.atsSetLineTerm(Term);
    // The end character is used only under ltOther.
    S.atsSetLineEndCh('|');
    S.WriteLine("a");
    S.Flush();
    EXPECT_EQ(M.Data(), Want);
  }
}

TEST(TextStreamTest, SeekLineFindsLinesAndTheCount) {
  TMemoryStream M("a\nbb\nccc\nd\ne");
  TZolvAnsiTextStream S(&M);
  // The count is unknown until a seek reaches the end.
  EXPECT_EQ(S.atsGetLineCount(), TZolvAnsiTextStream::UnknownLineCount);
  EXPECT_EQ(S.SeekLine(3), 3);
  EXPECT_EQ(S.ReadLine(), "d");
  // Asking past the last line stops at the end and returns the count, 5.
  EXPECT_EQ(S.SeekLine(100), 5);
  EXPECT_TRUE(S.AtEndOfStream());
  EXPECT_EQ(S.atsGetLineCount(), 5);
  EXPECT_EQ(S.SeekLine(1), 1);
  EXPECT_EQ(S.ReadLine(), "bb");
  EXPECT_EQ(S.SeekLine(0), 0);
  EXPECT_EQ(S.ReadLine(), "a");

  TMemoryStream Ending("a\nb\n");  // a last terminator starts no further line
  TZolvAnsiTextStream E(&Ending);
  EXPECT_EQ(E.SeekLine(9), 2);
  EXPECT_EQ(E.atsGetLineCount(), 2);

  TMemoryStream Nothing;
  TZolvAnsiTextStream N(&Nothing);
  EXPECT_EQ(N.SeekLine(1), 0);
  // An empty stream has no lines; SeekLine returns 0 and the count becomes 0.
  EXPECT_EQ(N.atsGetLineCount(), 0);
}

TEST(TextStreamTest, AFullIndexIsHalvedAndStillReachesEveryLine) {
  std::string Text;
  // Each line reads "line N\r\n", for 5000 lines.
  for (int I = 0; I < 5000; ++I) Text += "line " + std::to_string(I) + "\r\n";
  TMemoryStream M(Text);
  TZolvAnsiTextStream S(&M);
  EXPECT_EQ(S.SeekLine(1023), 1023);
  EXPECT_EQ(S.atsGetLineIndexInterval(), 1);
  EXPECT_EQ(S.SeekLine(1024), 1024);  // the 1024th pair would not fit: halved
  EXPECT_EQ(S.atsGetLineIndexInterval(), 2);
  EXPECT_EQ(S.SeekLine(4999), 4999);
  EXPECT_EQ(S.atsGetLineIndexInterval(), 8);
  std::mt19937 Gen(3);
  for (int Step = 0; Step < 3000; ++Step) {
    const int Line = int(Gen() % 5000);
    ASSERT_EQ(S.SeekLine(Line), Line);
    ASSERT_EQ(S.ReadLine(), "line " + std::to_string(Line));
  }
}

// Line starts and texts of a text under ltCRLF, as the model sees them.
struct LineModel {
  // There are Count()+1 starts, so Starts[Line + 1] exists even for the last line.
  std::vector<std::int64_t> Starts;  // one per line, then the size
  std::vector<std::string> Texts;

  explicit LineModel(const std::string& Data) {
    std::size_t From = 0;
    while (From < Data.size()) {
      // Lines end only at LF. The LF and one CR before it are dropped, so "ab\r\r\n" keeps the
      // text "ab\r".
      std::size_t End = Data.find('\n', From);
      End = End == std::string::npos ? Data.size() : End + 1;
      std::string Text = Data.substr(From, End - From);
      if (!Text.empty() && Text.back() == '\n') {
        Text.pop_back();
        if (!Text.empty() && Text.back() == '\r') Text.pop_back();
      }
      Starts.push_back(std::int64_t(From));
      Texts.push_back(Text);
      From = End;
    }
    Starts.push_back(std::int64_t(Data.size()));
  }
  std::int64_t Count() const { return std::int64_t(Texts.size()); }
  // The line that holds Offset, or the next one when a line ends exactly there.
  std::int64_t LineAt(std::int64_t Offset) const {
    if (Offset <= 0) return 0;
    if (Offset >= Starts.back()) return Count();
    return std::upper_bound(Starts.begin(), Starts.end() - 1, Offset) - Starts.begin() - 1;
  }
};

std::string RandomLines(std::mt19937& Gen, int Lines) {
  std::string Text;
  for (int I = 0; I < Lines; ++I) {
    Text += RandomText(Gen, Gen() % 60);
    // Before "\n" this CR forms a CRLF. Before "\r\n" it stays in the line's text.
    if (Gen() % 5 == 0) Text += '\r';  // a lone CR inside a line
    Text += Gen() % 2 ? "\r\n" : "\n";
  }
  if (Gen() % 2) Text += RandomText(Gen, 1 + Gen() % 20);  // a last line with no terminator
  return Text;
}

TEST(TextStreamTest, BehavesLikeTheModelUnderRandomOperations) {
  std::mt19937 Gen(11);
  ByteModel Bytes{RandomLines(Gen, 1500)};
  TMemoryStream M(Bytes.Data);
  TZolvAnsiTextStream S(&M);
  LineModel Lines(Bytes.Data);
  for (int Step = 0; Step < 4000; ++Step) {
    const std::int64_t Size = std::int64_t(Bytes.Data.size());
    switch (Gen() % 5) {
      case 0: {
        // Requests up to Count()+2 go past the end. They return Count() and leave the position at
        // Starts[Count()], the size.
        const std::int64_t Want = std::int64_t(Gen() % (Lines.Count() + 3));
        const std::int64_t Line = std::min(Want, Lines.Count());
        ASSERT_EQ(S.SeekLine(Want), Line);
        Bytes.Pos = Lines.Starts[std::size_t(Line)];
        break;
      }
      case 1: {
        const std::int64_t Offset = std::int64_t(Gen() % (Size + 10));
        const std::int64_t Line = Lines.LineAt(Offset);
        ASSERT_EQ(S.SeekNearestLine(Offset), Line) << "offset " << Offset;
        Bytes.Pos = Lines.Starts[std::size_t(Line)];
        break;
      }
      case 2:
      case 3:
        if (!S.AtEndOfStream()) {
          const std::int64_t Line = Lines.LineAt(Bytes.Pos);
          // After a write the position can fall inside a line, so reads are checked only from a
          // line start.
          if (Lines.Starts[std::size_t(Line)] != Bytes.Pos) break;  // only from a line start
          ASSERT_EQ(S.ReadLine(), Lines.Texts[std::size_t(Line)]);
          Bytes.Pos = Lines.Starts[std::size_t(Line) + 1];
        }
        break;
      case 4: {  // a line written over the text, or after it
        const std::string Text = RandomText(Gen, Gen() % 30);
        // Under the default ltCRLF the line is written with "\r\n". The model's lines are rebuilt
        // because the write can merge or split lines.
        S.WriteLine(Text);
        Bytes.Write(Text + "\r\n");
        Lines = LineModel(Bytes.Data);
        break;
      }
    }
    ASSERT_EQ(S.GetPosition(), Bytes.Pos) << "step " << Step;
  }
  S.Flush();
  EXPECT_EQ(M.Data(), Bytes.Data);
}

// ---- TZolvDownloadFileStream -----------------------------------------------------------

TEST(DownloadFileStreamTest, WritesANewPrivateFileThatStays) {
  test::TempFolder Folder;
  std::string Name;
  {
    // The folder is given with a trailing slash, and Folder() reports it without one.
    TZolvDownloadFileStream S(Folder.Path().string() + "/");
    Name = S.FileName();
    EXPECT_EQ(S.Folder(), Folder.Path().string());
    EXPECT_TRUE(std::filesystem::path(Name).filename().string().starts_with("ZV_"));
    struct stat St {};
    ASSERT_EQ(::stat(Name.c_str(), &St), 0);
    // The file is created readable and writable by its owner alone.
    EXPECT_EQ(St.st_mode & 0777, 0600u);

    ByteModel Model;
    std::mt19937 Gen(5);
    for (int Step = 0; Step < 300; ++Step) {
      if (Gen() % 2) {
        ASSERT_TRUE(WriteBoth(S, Model, Gen, 5000));
      } else {
        Model.Pos = std::int64_t(Gen() % (Model.Data.size() + 1));
        ASSERT_EQ(S.Seek(Model.Pos, soFromBeginning), Model.Pos);
        ASSERT_TRUE(ReadBoth(S, Model, Gen, 3000));
      }
    }
    EXPECT_EQ(S.GetSize(), std::int64_t(Model.Data.size()));
    EXPECT_EQ(test::ReadWholeFile(Name), Model.Data);
  }
  // The file stays after the stream is destroyed.
  EXPECT_TRUE(std::filesystem::exists(Name));
  EXPECT_EQ(MessageOf<EZolvBaseException>([&] { TZolvDownloadFileStream S(Folder.File("missing")); }),
            "Path does not exist");
}

TEST(DownloadFileStreamTest, RenameAndMoveGoOnReadOnlyFromTheStart) {
  test::TempFolder Folder;
  TZolvDownloadFileStream S(Folder.Path().string());
  const std::string Temp = S.FileName();
  S.WriteString("message body");

  // Names that leave the folder throw and change neither the name nor the relocated state.
  EXPECT_THROW(S.Rename("../escape"), EOSError);
  EXPECT_THROW(S.Rename(".."), EOSError);
  EXPECT_EQ(S.FileName(), Temp);
  EXPECT_FALSE(S.Relocated());

  S.Rename("body.eml");
  EXPECT_EQ(S.FileName(), Folder.File("body.eml"));
  EXPECT_TRUE(S.Relocated());
  EXPECT_FALSE(std::filesystem::exists(Temp));
  // After the rename the stream reads from the start, and writes fail with a bad-descriptor error.
  EXPECT_EQ(ReadFromStream(S, 100), "message body");
  EXPECT_EQ(MessageOf<EZolvBaseException>([&] { S.Write("x", 1); }),
            "Bad file descriptor Filename: " + Folder.File("body.eml"));

  std::filesystem::create_directory(Folder.File("out"));
  test::WriteWholeFile(Folder.File("out/copy.eml"), "old contents, longer than the body");
  // The target's longer old contents are fully replaced by the body. body.eml stays, and reading
  // starts again from the start.
  S.Move(Folder.File("out/copy.eml"));
  EXPECT_EQ(S.FileName(), Folder.File("out/copy.eml"));
  EXPECT_EQ(test::ReadWholeFile(Folder.File("out/copy.eml")), "message body");
  EXPECT_TRUE(std::filesystem::exists(Folder.File("body.eml")));
  EXPECT_EQ(ReadFromStream(S, 100), "message body");

  // A failed move keeps the current name.
  EXPECT_THROW(S.Move(Folder.File("missing/copy.eml")), EOSError);
  EXPECT_EQ(S.FileName(), Folder.File("out/copy.eml"));
}

// ---- TZolvByteStream -------------------------------------------------------------------

TEST(ByteStreamTest, ReadsAheadAndKnowsItsPosition) {
  TMemoryStream Empty;
  TZolvByteStream E(&Empty);
  std::uint8_t B;
  EXPECT_FALSE(E.Read(B));

  std::mt19937 Gen(1);
  const std::string Data = RandomText(Gen, 2000);
  TMemoryStream Inner(Data);
  test::CountingStream Counted(Inner);
  TZolvByteStream S(&Counted);
  for (int I = 0; I < 3; ++I) ASSERT_TRUE(S.Read(B));
  // The position counts only the bytes handed out, not the 1024 read ahead.
  EXPECT_EQ(S.GetPosition(), 3);
  EXPECT_EQ(S.GetSize(), 2000);
  std::string Rest(Data.substr(0, 3));
  while (S.Read(B)) Rest += char(B);
  EXPECT_EQ(Rest, Data);
  EXPECT_EQ(S.GetPosition(), 2000);
  EXPECT_EQ(Counted.Reads, 3);  // 1024, 976, then nothing
  // A null stream is refused at construction.
  EXPECT_THROW(TZolvByteStream(nullptr), EZolvBaseException);
}

}  // namespace
}  // namespace zolv
