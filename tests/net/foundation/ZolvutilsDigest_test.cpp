// The Internet checksum and MD5 over buffers, strings, streams and files.
#include <gtest/gtest.h>

#include <random>

#include "net/foundation/Zolvutils.h"
#include "tests/net/foundation/FoundationTestSupport.h"

namespace zolv {
namespace {

// The bytes 3, 10, 17, ... (7i + 3 mod 256), N of them.
std::string Pattern(std::size_t N) {
  std::string S(N, '\0');
  for (std::size_t I = 0; I < N; ++I) S[I] = char((I * 7 + 3) & 0xFF);
  return S;
}

std::string RandomBytes(std::size_t N, unsigned Seed) {
  std::mt19937 Gen(Seed);
  std::string S(N, '\0');
  for (char& C : S) C = char(Gen());
  return S;
}

// MD5 of one text through each of the three roads: string, stream and file.
void ExpectMD5Everywhere(const std::string& Data, const std::string& Want) {
  EXPECT_EQ(MD5SumOfString(Data), Want) << Data.size() << " bytes as a string";
  TMemoryStream Stream(Data);
  EXPECT_EQ(MD5SumOfStream(Stream), Want) << Data.size() << " bytes as a stream";
  test::TempFolder Folder;
  test::WriteWholeFile(Folder.File("data"), Data);
  EXPECT_EQ(MD5SumOfFile(Folder.File("data")), Want) << Data.size() << " bytes as a file";
}

TEST(MD5Test, Rfc1321Suite) {
  const std::pair<const char*, const char*> Suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [Text, Want] : Suite) ExpectMD5Everywhere(Text, Want);
}

TEST(MD5Test, LengthsAroundThePaddingAndTheStreamBlock) {
  // Lengths where the closing 0x80 and the bit length fall on either side of a block edge.
  const std::pair<std::size_t, const char*> Cases[] = {
      {55, "52c0e574e1198de5fe3f8f11440dcb1b"}, {56, "46c9907fc908ee68b1e7b8e71286a518"},
      {57, "1c805dd236c35cab25fcb1bc73802c51"}, {58, "bca54f0684135200890418305d71acac"},
      {59, "01344f4f53fcb77c6f85b7c808411ee8"}, {60, "88cedcdc923e0dc7346f92cc4cee4179"},
      {61, "0fae1a833824da26a06af17d24b5e783"}, {62, "8eece4c814dc5eb0d6722df349794fe0"},
      {63, "a62f6d59e837867693f042f5b8f5a236"}, {64, "7160b8fb5e9e4023d549c3971fbaeead"},
      {65, "70bd662e7aefbda85a0f7244167b7897"}, {2048, "23398bb02c75378fb86bf1b62d860dee"},
  };
  for (const auto& [Length, Want] : Cases) ExpectMD5Everywhere(Pattern(Length), Want);
}

TEST(MD5Test, AStreamOfOneWholeBlockReadsOneMoreEmptyBlock) {
  const std::string Data = Pattern(2048);
  TMemoryStream Inner(Data);
  test::CountingStream Stream(Inner);
  TZolvMD5Digest FromStream, FromString;
  MD5SumOfStreamDigest(Stream, FromStream);
  MD5SumOfStringDigest(Data, FromString);
  EXPECT_EQ(FromStream, FromString);
  EXPECT_EQ(Stream.Reads, 2);
}

TEST(MD5Test, AStreamIsDigestedFromItsPosition) {
  TMemoryStream Stream("xxabc");
  Stream.Seek(2, soFromBeginning);
  EXPECT_EQ(MD5SumOfStream(Stream), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5Test, AMissingFileRaises) {
  EXPECT_THROW(MD5SumOfFile("/nonexistent/zolv/file"), EFOpenError);
  EXPECT_THROW(InternetSumOfFile("/nonexistent/zolv/file"), EFOpenError);
}

// RFC 1071's definition, one 16-bit word at a time with the carry added back each time.
std::uint32_t ReferenceChecksum(const std::string& Data, std::uint32_t Start) {
  if (Data.empty()) return Start;
  std::uint64_t Sum = Start;
  for (std::size_t I = 0; I < Data.size(); I += 2) {
    std::uint32_t Word = static_cast<unsigned char>(Data[I]);
    if (I + 1 < Data.size()) Word |= std::uint32_t(static_cast<unsigned char>(Data[I + 1])) << 8;
    Sum += Word;
    Sum = (Sum & 0xFFFF) + (Sum >> 16);
  }
  while (Sum >> 16) Sum = (Sum & 0xFFFF) + (Sum >> 16);
  return ~std::uint32_t(Sum) & 0xFFFF;
}

std::uint32_t SumOf(const std::string& Data, std::uint32_t Start = 0) {
  return InternetSumPrim(Data.data(), std::int64_t(Data.size()), Start);
}

TEST(InternetChecksumTest, KnownValues) {
  // RFC 1071's example words 0001 f203 f4f5 f6f7 sum to ddf2 (checksum 220d); summed here
  // as little-endian words the same bytes give the byte-swapped checksum.
  EXPECT_EQ(SumOf(std::string("\x00\x01\xf2\x03\xf4\xf5\xf6\xf7", 8)), 0x0D22u);
  EXPECT_EQ(SumOf("\x01\x02"), 0xFDFEu);
  EXPECT_EQ(SumOf("\x01"), 0xFFFEu);                    // an odd last byte is the low byte of a word
  EXPECT_EQ(InternetSumPrim("x", 0, 0x1234), 0x1234u);  // nothing to add: Start as it was
  // ffff + ffff + 0001 = 1ffff; folding gives 10000, which must be folded again to 0001.
  EXPECT_EQ(SumOf(std::string("\xff\xff\xff\xff\x01\x00", 6)), 0xFFFEu);
  EXPECT_EQ(SumOf(std::string(1 << 20, '\xff')), 0x0000u);
}

TEST(InternetChecksumTest, MatchesTheDefinitionOnRandomData) {
  for (std::size_t N : {1u, 2u, 3u, 5u, 1000u, 4097u, 70001u}) {
    const std::string Data = RandomBytes(N, unsigned(N));
    EXPECT_EQ(SumOf(Data), ReferenceChecksum(Data, 0)) << N;
    EXPECT_EQ(SumOf(Data, 0xABCD), ReferenceChecksum(Data, 0xABCD)) << N;
  }
}

TEST(InternetChecksumTest, AStreamOrAFileGivesTheOneShotChecksum) {
  test::TempFolder Folder;
  for (std::size_t N : {0u, 1u, 2047u, 2048u, 2049u, 4099u, 100000u}) {
    const std::string Data = RandomBytes(N, unsigned(N) + 7);
    for (std::uint32_t Start : {0u, 0x1234u}) {
      TMemoryStream Stream(Data);
      EXPECT_EQ(InternetSumOfStream(Stream, Start), SumOf(Data, Start)) << N;
    }
    test::WriteWholeFile(Folder.File("data"), Data);
    EXPECT_EQ(InternetSumOfFile(Folder.File("data")), SumOf(Data, 0)) << N;
  }
}

}  // namespace
}  // namespace zolv
