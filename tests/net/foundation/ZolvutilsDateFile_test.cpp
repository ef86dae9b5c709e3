// Internet date texts, temporary files and folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "net/foundation/Zolvutils.h"
#include "tests/net/foundation/FoundationTestSupport.h"

namespace zolv {
namespace {

TDateTime At(int Y, int Mo, int D, int H, int Mi, int S) {
  return EncodeDate(Y, Mo, D) + EncodeTime(H, Mi, S, 0);
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* Name, const char* Value) : FName(Name) {
    if (const char* Old = std::getenv(Name)) FOld = Old, FHad = true;
    if (Value)
      ::setenv(Name, Value, 1);
    else
      ::unsetenv(Name);
    ::tzset();
  }
  ~ScopedEnv() {
    if (FHad)
      ::setenv(FName, FOld.c_str(), 1);
    else
      ::unsetenv(FName);
    ::tzset();
  }

 private:
  const char* FName;
  std::string FOld;
  bool FHad = false;
};

TEST(DateTextTest, WritesTheDateWithItsZone) {
  const TDateTime T = At(2009, 3, 1, 14, 5, 9);
  EXPECT_EQ(DateTimeToINetDateTimeStr(T, -60), "Sun, 01 Mar 2009 14:05:09 +0100");
  EXPECT_EQ(DateTimeToINetDateTimeStr(T, 330), "Sun, 01 Mar 2009 14:05:09 -0530");
  EXPECT_EQ(DateTimeToINetDateTimeStr(T, 0), "Sun, 01 Mar 2009 14:05:09 +0000");
  EXPECT_EQ(DateTimeToINetDateTimeStr(At(1999, 12, 31, 23, 59, 59), -120), "Fri, 31 Dec 1999 23:59:59 +0200");

  ScopedEnv Zone("TZ", "UTC-1");  // one hour ahead of UTC, no daylight part
  EXPECT_EQ(TimeZoneBias(), -60);
  EXPECT_EQ(DateTimeToINetDateTimeStr(T), "Sun, 01 Mar 2009 14:05:09 +0100");
}

TEST(DateTextTest, ReadsRfc5322AndRfc7231Dates) {
  const std::pair<const char*, TDateTime> Cases[] = {
      // RFC 7231 7.1.1.1: the preferred form, the obsolete RFC 850 form and asctime.
      {"Sun, 06 Nov 1994 08:49:37 GMT", At(1994, 11, 6, 8, 49, 37)},
      {"Sunday, 06-Nov-94 08:49:37 GMT", At(1994, 11, 6, 8, 49, 37)},
      {"Sun Nov  6 08:49:37 1994", At(1994, 11, 6, 8, 49, 37)},
      // RFC 5322 appendix A: the zone is read but the date stays as written.
      {"Fri, 21 Nov 1997 09:55:06 -0600", At(1997, 11, 21, 9, 55, 6)},
      {"Tue, 1 Jul 2003 10:52:37 +0200", At(2003, 7, 1, 10, 52, 37)},
      {"Thu,\r\n      13\r\n        Feb\r\n          1969\r\n      23:32\r\n               -0330 "
       "(Newfoundland Time)",
       At(1969, 2, 13, 23, 32, 0)},
      {"21 Nov 97 09:55:06 GMT", At(1997, 11, 21, 9, 55, 6)},
      {"Fri, 21 Nov 1997 09(comment):   55  :  06 -0600", At(1997, 11, 21, 9, 55, 6)},
      // A trailing comment, nested comments and quoted brackets.
      {"Tue, 1 Jul 2003 10:52:37 +0200 (CEST)", At(2003, 7, 1, 10, 52, 37)},
      {"Tue, 1 Jul 2003 10:52:37 +0200 (a (nested \\) one))", At(2003, 7, 1, 10, 52, 37)},
      {"Fri , 21 Nov 1997 09:55:06 GMT", At(1997, 11, 21, 9, 55, 6)},
      // Years of one to three digits as RFC 5322 4.3 reads them.
      {"1 Jan 5 00:00:00 GMT", At(2005, 1, 1, 0, 0, 0)},
      {"1 Jan 49 00:00:00 GMT", At(2049, 1, 1, 0, 0, 0)},
      {"1 Jan 50 00:00:00 GMT", At(1950, 1, 1, 0, 0, 0)},
      {"1 Jan 103 00:00:00 GMT", At(2003, 1, 1, 0, 0, 0)},
      // Month names by any prefix, 12-hour times, a missing second.
      {"06 September 1994 08:49 GMT", At(1994, 9, 6, 8, 49, 0)},
      {"06 Sept 1994 08:49:37", At(1994, 9, 6, 8, 49, 37)},
      {"Sun, 06 Nov 1994 12:15:00 AM GMT", At(1994, 11, 6, 0, 15, 0)},
      {"Sun, 06 Nov 1994 01:15:00PM", At(1994, 11, 6, 13, 15, 0)},
      {"29 Feb 2004 00:00:00", At(2004, 2, 29, 0, 0, 0)},
  };
  for (const auto& [Text, Want] : Cases) EXPECT_DOUBLE_EQ(INetDateStrToDateTime(Text), Want) << Text;
}

TEST(DateTextTest, GarbageGivesTheFallback) {
  const char* Cases[] = {
      "",
      "garbage",
      "Sun, 32 Nov 1994 08:49:37 GMT",
      "Sun, 31 Nov 1994 08:49:37 GMT",
      "29 Feb 2001 00:00:00",
      "Sun, 06 Foo 1994 08:49:37 GMT",
      "Sun, 06 Nov 1994 24:00:00 GMT",
      "Sun, 06 Nov 1994 08:60:00 GMT",
      "Sun, 06 Nov 1994 08:49:60 GMT",
      "Sun, 06 Nov 1994",
      "Sun, 06 Nov 1994 08:49:37 GMT (unclosed",
      "Sun, 06 Nov 1994 08:49:37 GMT%",
      "1 Jan 99999999999999 00:00:00",
      "0 Jan 1994 00:00:00",
      "Sun, 06 Nov 1994 08:49:37 +01:00",
  };
  for (const char* Text : Cases) EXPECT_DOUBLE_EQ(INetDateStrToDateTime(Text), ZolvDateFallback) << Text;
  EXPECT_DOUBLE_EQ(ZolvDateFallback, At(1970, 1, 1, 0, 0, 0));
}

TEST(TemporaryFilesTest, TheFolderComesFromTmpdir) {
  {
    ScopedEnv Env("TMPDIR", "/var/tmp");
    EXPECT_EQ(GetTemporaryPath(), "/var/tmp/");
  }
  {
    ScopedEnv Env("TMPDIR", "relative/dir");
    EXPECT_EQ(GetTemporaryPath(), "/tmp/");
  }
  {
    ScopedEnv Env("TMPDIR", nullptr);
    EXPECT_EQ(GetTemporaryPath(), "/tmp/");
  }
}

TEST(TemporaryFilesTest, EachFileIsNewPrivateAndNamedZV) {
  test::TempFolder Folder;
  const std::string First = GetTemporaryFile(Folder.Path().string());
  const std::string Second = GetTemporaryFile(Folder.Path().string() + "/");
  ASSERT_FALSE(First.empty());
  EXPECT_NE(First, Second);
  for (const std::string& Name : {First, Second}) {
    const std::filesystem::path P(Name);
    EXPECT_EQ(P.parent_path(), Folder.Path());
    EXPECT_TRUE(P.filename().string().starts_with("ZV_")) << Name;
    struct stat St {};
    ASSERT_EQ(::stat(Name.c_str(), &St), 0);
    EXPECT_TRUE(S_ISREG(St.st_mode));
    EXPECT_EQ(St.st_mode & 0777, 0600u);
  }

  const TZolvTempFile Open = ZolvCreateTemporaryFile(Folder.Path().string());
  EXPECT_EQ(::write(Open.Handle, "abc", 3), 3);
  ::close(Open.Handle);
  EXPECT_EQ(test::ReadWholeFile(Open.FileName), "abc");

  EXPECT_EQ(GetTemporaryFile(Folder.File("missing")), "");
  EXPECT_THROW(ZolvCreateTemporaryFile(Folder.File("missing")), EOSError);
  EXPECT_THROW(ZolvCreateTemporaryFile(""), EOSError);
}

TEST(TemporaryFilesTest, DirExistsOnlyForFolders) {
  test::TempFolder Folder;
  test::WriteWholeFile(Folder.File("f"), "x");
  EXPECT_TRUE(DirExists(Folder.Path().string()));
  EXPECT_FALSE(DirExists(Folder.File("f")));
  EXPECT_FALSE(DirExists(Folder.File("missing")));
  EXPECT_FALSE(DirExists(""));
}

}  // namespace
}  // namespace zolv
