// Zolvutils: the Internet checksum (RFC 1071) and MD5 (RFC 1321).
#include <string.h>  // explicit_bzero

#include <algorithm>
#include <cstring>
#include <memory>

#include "net/foundation/Zolvutils.h"

namespace zolv {

namespace {

// Stream routines read in blocks of this size and stop after the first short block; the
// file routines read larger blocks, which gives the same result with fewer system calls.
constexpr std::int64_t kStreamBlock = 2048;
// 64 KiB; like the 2048-byte stream block it is even, so only the last, short read can end in an
// odd byte.
constexpr std::int64_t kFileBlock = 1 << 16;

// Little-endian on every host: the checksum sums words in this byte order and MD5 reads its
// message words this way.
std::uint32_t Load32(const std::uint8_t* P) {
  return std::uint32_t(P[0]) | std::uint32_t(P[1]) << 8 | std::uint32_t(P[2]) << 16 |
         std::uint32_t(P[3]) << 24;
}

// ---- Internet checksum -----------------------------------------------------------------

// Adds Data to a raw one's-complement sum. Little-endian 32-bit words summed into 64 bits
// and folded give the same 16-bit sum as 16-bit words (RFC 1071, 2(B)); Count is even except
// for the last block of a run.
std::uint64_t AddWords(std::uint64_t Sum, const std::uint8_t* P, std::int64_t Count) {
  // Whole 32-bit words are summed in batches; after each batch the high half is added back into
  // the low half, keeping the end-around carries. Example: a Sum of 0x1_0000_0003 folds to 0x4.
  while (Count >= 4) {
    // At most 2^30 words before folding, so the 64-bit sum never overflows.
    const std::int64_t Words = std::min<std::int64_t>(Count / 4, std::int64_t(1) << 30);
    for (std::int64_t I = 0; I < Words; ++I, P += 4) Sum += Load32(P);
    Count -= Words * 4;
    Sum = (Sum & 0xFFFFFFFFu) + (Sum >> 32);
  }
  // A last pair of bytes is one 16-bit word; a lone last byte counts as the low byte of a word
  // whose high byte is zero.
  if (Count >= 2) Sum += std::uint32_t(P[0]) | std::uint32_t(P[1]) << 8, P += 2, Count -= 2;
  if (Count == 1) Sum += P[0];
  return Sum;
}

// Adds the carries back until the value fits 16 bits. Example: 0x1FFFF gives 0xFFFF + 1 = 0x10000,
// then 0 + 1 = 1.
std::uint32_t Fold(std::uint64_t Sum) {
  while (Sum >> 16) Sum = (Sum & 0xFFFF) + (Sum >> 16);
  return std::uint32_t(Sum);
}

// Reading stops at the first read that returns fewer than Block bytes, zero included. Full blocks
// are even, so summing block by block matches one InternetSumPrim over all the bytes.
std::uint32_t ChecksumOfStream(TStream& Stream, std::uint32_t Start, std::int64_t Block) {
  const auto Buffer = std::make_unique<std::uint8_t[]>(std::size_t(Block));
  std::uint64_t Sum = Start;
  std::int64_t Total = 0;
  for (;;) {
    const std::int64_t N = Stream.Read(Buffer.get(), Block);
    if (N > 0) Sum = AddWords(Sum, Buffer.get(), N), Total += N;
    if (N < Block) break;
  }
  // An empty stream returns Start as given, matching InternetSumPrim with Count 0; otherwise the
  // folded sum is complemented. Example: bytes 01 02 with Start 0 give the word 0x0201 and the
  // result 0xFDFE.
  return Total == 0 ? Start : ~Fold(Sum) & 0xFFFF;
}

// ---- MD5 -------------------------------------------------------------------------------

struct TMD5Context {
  // State holds the four chaining words, Count the message length in bits modulo 2^64, Buffer the
  // bytes of an unfinished block; (Count[0] >> 3) & 63 is how many of them are in use.
  std::uint32_t State[4];
  std::uint32_t Count[2];  // message length in bits, low and high word
  std::uint8_t Buffer[64];
};
// With no padding the struct is exactly its fields, so the explicit_bzero in MD5Final covers all
// of them.
static_assert(sizeof(TMD5Context) == 88);

// The shifts used below all lie between 4 and 23, so neither shift here is by 32.
constexpr std::uint32_t Rotl(std::uint32_t X, int S) { return (X << S) | (X >> (32 - S)); }

// One MD5 step: add the round function, the message word and the constant to A, rotate, then add
// B. F and G are bitwise selects written with one operation fewer than the AND/OR forms and give
// the same bits.
#define ZOLV_MD5_STEP(F, A, B, C, D, X, S, T) A = Rotl((A) + F(B, C, D) + (X) + (T), S) + (B)
#define ZOLV_MD5_F(X, Y, Z) ((Z) ^ ((X) & ((Y) ^ (Z))))
#define ZOLV_MD5_G(X, Y, Z) ((Y) ^ ((Z) & ((X) ^ (Y))))
#define ZOLV_MD5_H(X, Y, Z) ((X) ^ (Y) ^ (Z))
#define ZOLV_MD5_I(X, Y, Z) ((Y) ^ ((X) | ~(Z)))

// Compresses one 64-byte block into State: sixteen little-endian message words, four rounds of
// sixteen steps, each round with its own function, word order and shifts, the roles of A to D
// rotating every step; the results are then added to the previous state.
void MD5Transform(std::uint32_t State[4], const std::uint8_t* Block) {
  std::uint32_t X[16];
  for (int I = 0; I < 16; ++I) X[I] = Load32(Block + 4 * I);
  std::uint32_t A = State[0], B = State[1], C = State[2], D = State[3];

  ZOLV_MD5_STEP(ZOLV_MD5_F, A, B, C, D, X[0], 7, 0xd76aa478);
  ZOLV_MD5_STEP(ZOLV_MD5_F, D, A, B, C, X[1], 12, 0xe8c7b756);
  ZOLV_MD5_STEP(ZOLV_MD5_F, C, D, A, B, X[2], 17, 0x242070db);
  ZOLV_MD5_STEP(ZOLV_MD5_F, B, C, D, A, X[3], 22, 0xc1bdceee);
  ZOLV_MD5_STEP(ZOLV_MD5_F, A, B, C, D, X[4], 7, 0xf57c0faf);
  ZOLV_MD5_STEP(ZOLV_MD5_F, D, A, B, C, X[5], 12, 0x4787c62a);
  ZOLV_MD5_STEP(ZOLV_MD5_F, C, D, A, B, X[6], 17, 0xa8304613);
  ZOLV_MD5_STEP(ZOLV_MD5_F, B, C, D, A, X[7], 22, 0xfd469501);
  ZOLV_MD5_STEP(ZOLV_MD5_F, A, B, C, D, X[8], 7, 0x698098d8);
  ZOLV_MD5_STEP(ZOLV_MD5_F, D, A, B, C, X[9], 12, 0x8b44f7af);
  ZOLV_MD5_STEP(ZOLV_MD5_F, C, D, A, B, X[10], 17, 0xffff5bb1);
  ZOLV_MD5_STEP(ZOLV_MD5_F, B, C, D, A, X[11], 22, 0x895cd7be);
  ZOLV_MD5_STEP(ZOLV_MD5_F, A, B, C, D, X[12], 7, 0x6b901122);
  ZOLV_MD5_STEP(ZOLV_MD5_F, D, A, B, C, X[13], 12, 0xfd987193);
  ZOLV_MD5_STEP(ZOLV_MD5_F, C, D, A, B, X[14], 17, 0xa679438e);
  ZOLV_MD5_STEP(ZOLV_MD5_F, B, C, D, A, X[15], 22, 0x49b40821);

  ZOLV_MD5_STEP(ZOLV_MD5_G, A, B, C, D, X[1], 5, 0xf61e2562);
  ZOLV_MD5_STEP(ZOLV_MD5_G, D, A, B, C, X[6], 9, 0xc040b340);
  ZOLV_MD5_STEP(ZOLV_MD5_G, C, D, A, B, X[11], 14, 0x265e5a51);
  ZOLV_MD5_STEP(ZOLV_MD5_G, B, C, D, A, X[0], 20, 0xe9b6c7aa);
  ZOLV_MD5_STEP(ZOLV_MD5_G, A, B, C, D, X[5], 5, 0xd62f105d);
  ZOLV_MD5_STEP(ZOLV_MD5_G, D, A, B, C, X[10], 9, 0x02441453);
  ZOLV_MD5_STEP(ZOLV_MD5_G, C, D, A, B, X[15], 14, 0xd8a1e681);
  ZOLV_MD5_STEP(ZOLV_MD5_G, B, C, D, A, X[4], 20, 0xe7d3fbc8);
  ZOLV_MD5_STEP(ZOLV_MD5_G, A, B, C, D, X[9], 5, 0x21e1cde6);
  ZOLV_MD5_STEP(ZOLV_MD5_G, D, A, B, C, X[14], 9, 0xc33707d6);
  ZOLV_MD5_STEP(ZOLV_MD5_G, C, D, A, B, X[3], 14, 0xf4d50d87);
  ZOLV_MD5_STEP(ZOLV_MD5_G, B, C, D, A, X[8], 20, 0x455a14ed);
  ZOLV_MD5_STEP(ZOLV_MD5_G, A, B, C, D, X[13], 5, 0xa9e3e905);
  ZOLV_MD5_STEP(ZOLV_MD5_G, D, A, B, C, X[2], 9, 0xfcefa3f8);
  ZOLV_MD5_STEP(ZOLV_MD5_G, C, D, A, B, X[7], 14, 0x676f02d9);
  ZOLV_MD5_STEP(ZOLV_MD5_G, B, C, D, A, X[12], 20, 0x8d2a4c8a);

  ZOLV_MD5_STEP(ZOLV_MD5_H, A, B, C, D, X[5], 4, 0xfffa3942);
  ZOLV_MD5_STEP(ZOLV_MD5_H, D, A, B, C, X[8], 11, 0x8771f681);
  ZOLV_MD5_STEP(ZOLV_MD5_H, C, D, A, B, X[11], 16, 0x6d9d6122);
  ZOLV_MD5_STEP(ZOLV_MD5_H, B, C, D, A, X[14], 23, 0xfde5380c);
  ZOLV_MD5_STEP(ZOLV_MD5_H, A, B, C, D, X[1], 4, 0xa4beea44);
  ZOLV_MD5_STEP(ZOLV_MD5_H, D, A, B, C, X[4], 11, 0x4bdecfa9);
  ZOLV_MD5_STEP(ZOLV_MD5_H, C, D, A, B, X[7], 16, 0xf6bb4b60);
  ZOLV_MD5_STEP(ZOLV_MD5_H, B, C, D, A, X[10], 23, 0xbebfbc70);
  ZOLV_MD5_STEP(ZOLV_MD5_H, A, B, C, D, X[13], 4, 0x289b7ec6);
  ZOLV_MD5_STEP(ZOLV_MD5_H, D, A, B, C, X[0], 11, 0xeaa127fa);
  ZOLV_MD5_STEP(ZOLV_MD5_H, C, D, A, B, X[3], 16, 0xd4ef3085);
  ZOLV_MD5_STEP(ZOLV_MD5_H, B, C, D, A, X[6], 23, 0x04881d05);
  ZOLV_MD5_STEP(ZOLV_MD5_H, A, B, C, D, X[9], 4, 0xd9d4d039);
  ZOLV_MD5_STEP(ZOLV_MD5_H, D, A, B, C, X[12], 11, 0xe6db99e5);
  ZOLV_MD5_STEP(ZOLV_MD5_H, C, D, A, B, X[15], 16, 0x1fa27cf8);
  ZOLV_MD5_STEP(ZOLV_MD5_H, B, C, D, A, X[2], 23, 0xc4ac5665);

  ZOLV_MD5_STEP(ZOLV_MD5_I, A, B, C, D, X[0], 6, 0xf4292244);
  ZOLV_MD5_STEP(ZOLV_MD5_I, D, A, B, C, X[7], 10, 0x432aff97);
  ZOLV_MD5_STEP(ZOLV_MD5_I, C, D, A, B, X[14], 15, 0xab9423a7);
  ZOLV_MD5_STEP(ZOLV_MD5_I, B, C, D, A, X[5], 21, 0xfc93a039);
  ZOLV_MD5_STEP(ZOLV_MD5_I, A, B, C, D, X[12], 6, 0x655b59c3);
  ZOLV_MD5_STEP(ZOLV_MD5_I, D, A, B, C, X[3], 10, 0x8f0ccc92);
  ZOLV_MD5_STEP(ZOLV_MD5_I, C, D, A, B, X[10], 15, 0xffeff47d);
  ZOLV_MD5_STEP(ZOLV_MD5_I, B, C, D, A, X[1], 21, 0x85845dd1);
  ZOLV_MD5_STEP(ZOLV_MD5_I, A, B, C, D, X[8], 6, 0x6fa87e4f);
  ZOLV_MD5_STEP(ZOLV_MD5_I, D, A, B, C, X[15], 10, 0xfe2ce6e0);
  ZOLV_MD5_STEP(ZOLV_MD5_I, C, D, A, B, X[6], 15, 0xa3014314);
  ZOLV_MD5_STEP(ZOLV_MD5_I, B, C, D, A, X[13], 21, 0x4e0811a1);
  ZOLV_MD5_STEP(ZOLV_MD5_I, A, B, C, D, X[4], 6, 0xf7537e82);
  ZOLV_MD5_STEP(ZOLV_MD5_I, D, A, B, C, X[11], 10, 0xbd3af235);
  ZOLV_MD5_STEP(ZOLV_MD5_I, C, D, A, B, X[2], 15, 0x2ad7d2bb);
  ZOLV_MD5_STEP(ZOLV_MD5_I, B, C, D, A, X[9], 21, 0xeb86d391);

  State[0] += A;
  State[1] += B;
  State[2] += C;
  State[3] += D;
}

#undef ZOLV_MD5_STEP
#undef ZOLV_MD5_F
#undef ZOLV_MD5_G
#undef ZOLV_MD5_H
#undef ZOLV_MD5_I

// Buffer is left as it is: with Count 0 no byte of it is read before MD5Update writes it.
void MD5Init(TMD5Context& Ctx) {
  Ctx.State[0] = 0x67452301;
  Ctx.State[1] = 0xefcdab89;
  Ctx.State[2] = 0x98badcfe;
  Ctx.State[3] = 0x10325476;
  Ctx.Count[0] = Ctx.Count[1] = 0;
}

void MD5Update(TMD5Context& Ctx, const std::uint8_t* Data, std::size_t Len) {
  // Used comes from the length before this call, so it counts the bytes already waiting in Buffer.
  std::size_t Used = (Ctx.Count[0] >> 3) & 63;
  const std::uint64_t Bits = std::uint64_t(Ctx.Count[1]) << 32 | Ctx.Count[0];
  // The bit count wraps modulo 2^64.
  const std::uint64_t NewBits = Bits + (std::uint64_t(Len) << 3);
  Ctx.Count[0] = std::uint32_t(NewBits);
  Ctx.Count[1] = std::uint32_t(NewBits >> 32);
  // Fill the partial block first. Example: Used 60 and Len 10 take 4 bytes, transform the buffer
  // and leave 6 bytes for the code below; Used 60 and Len 3 stop at 63 with nothing transformed.
  if (Used) {
    const std::size_t Take = std::min(Len, 64 - Used);
    std::memcpy(Ctx.Buffer + Used, Data, Take);
    Data += Take, Len -= Take, Used += Take;
    if (Used < 64) return;
    MD5Transform(Ctx.State, Ctx.Buffer);
  }
  // Full blocks are hashed straight from Data without copying; the remainder, under 64 bytes,
  // waits in Buffer.
  for (; Len >= 64; Data += 64, Len -= 64) MD5Transform(Ctx.State, Data);
  std::memcpy(Ctx.Buffer, Data, Len);
}

void MD5Final(TMD5Context& Ctx, TZolvMD5Digest& Digest) {
  // The length is captured before the padding is fed in, since MD5Update adds the padding to
  // Count.
  std::uint8_t Length[8];
  for (int I = 0; I < 4; ++I) {
    Length[I] = std::uint8_t(Ctx.Count[0] >> (8 * I));
    Length[4 + I] = std::uint8_t(Ctx.Count[1] >> (8 * I));
  }
  static constexpr std::uint8_t kPadding[64] = {0x80};
  const std::size_t Used = (Ctx.Count[0] >> 3) & 63;
  // Pad with 0x80 and zeros up to 56 bytes into a block, then the 8 length bytes close it.
  // Example: Used 10 gives 46 padding bytes, Used 55 just the 0x80, and Used 56 gives 64, spilling
  // into one more block.
  MD5Update(Ctx, kPadding, Used < 56 ? 56 - Used : 120 - Used);
  MD5Update(Ctx, Length, 8);
  // The digest is the four state words, each low byte first.
  for (int I = 0; I < 16; ++I) Digest[I] = std::uint8_t(Ctx.State[I / 4] >> (8 * (I % 4)));
  // Clears the context, state and buffered data included; it needs MD5Init before any further use.
  explicit_bzero(&Ctx, sizeof Ctx);
}

std::string DigestText(const TZolvMD5Digest& Digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string Text;
  // High nibble first, in lower case: a digest always gives 32 characters.
  for (std::uint8_t B : Digest) Text += kHex[B >> 4], Text += kHex[B & 15];
  return Text;
}

// The same read loop as ChecksumOfStream: it starts at the stream's position and stops at the
// first short read.
void MD5OfStream(TStream& Stream, TZolvMD5Digest& Digest, std::int64_t Block) {
  const auto Buffer = std::make_unique<std::uint8_t[]>(std::size_t(Block));
  TMD5Context Ctx;
  MD5Init(Ctx);
  for (;;) {
    const std::int64_t N = Stream.Read(Buffer.get(), Block);
    if (N > 0) MD5Update(Ctx, Buffer.get(), std::size_t(N));
    if (N < Block) break;
  }
  MD5Final(Ctx, Digest);
}

}  // namespace

// Count 0 or less returns Start uncomplemented, unlike a sum over data.
std::uint32_t InternetSumPrim(const void* Data, std::int64_t Count, std::uint32_t Start) {
  if (Count <= 0) return Start;
  return ~Fold(AddWords(Start, static_cast<const std::uint8_t*>(Data), Count)) & 0xFFFF;
}

std::uint32_t InternetSumOfStream(TStream& Stream, std::uint32_t Start) {
  return ChecksumOfStream(Stream, Start, kStreamBlock);
}

std::uint32_t InternetSumOfFile(const std::string& FileName) {
  // The file is held against writers while it is read, and the sum starts at 0.
  TFileStream File(FileName, fmOpenRead | fmShareDenyWrite);
  return ChecksumOfStream(File, 0, kFileBlock);
}

void MD5SumOfStringDigest(std::string_view S, TZolvMD5Digest& Digest) {
  TMD5Context Ctx;
  MD5Init(Ctx);
  // The whole text is hashed in one update; an empty text gives the digest of the empty message.
  MD5Update(Ctx, reinterpret_cast<const std::uint8_t*>(S.data()), S.size());
  MD5Final(Ctx, Digest);
}

std::string MD5SumOfString(std::string_view S) {
  TZolvMD5Digest Digest;
  MD5SumOfStringDigest(S, Digest);
  return DigestText(Digest);
}

void MD5SumOfStreamDigest(TStream& Stream, TZolvMD5Digest& Digest) {
  MD5OfStream(Stream, Digest, kStreamBlock);
}

std::string MD5SumOfStream(TStream& Stream) {
  TZolvMD5Digest Digest;
  MD5SumOfStreamDigest(Stream, Digest);
  return DigestText(Digest);
}

// Reads of 64 KiB give the same digest as MD5SumOfStream over the whole file, in fewer reads.
std::string MD5SumOfFile(const std::string& FileName) {
  TFileStream File(FileName, fmOpenRead | fmShareDenyWrite);
  TZolvMD5Digest Digest;
  MD5OfStream(File, Digest, kFileBlock);
  return DigestText(Digest);
}

}  // namespace zolv
