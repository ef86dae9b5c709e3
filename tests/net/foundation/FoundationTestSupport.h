#pragma once
// Helpers shared by the foundation tests: a temporary folder, a stream that counts the calls
// made on it, whole-file reads, and the message of an expected exception.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "net/foundation/Rtl.h"
#include "support/FolderRoboczy.h"

namespace zolv::test {

// A folder of its own under the system's temporary folder, removed with all it holds.
class TempFolder {
 public:
  const std::filesystem::path& Path() const { return FFolder.sciezka(); }
  std::string File(const std::string& Name) const { return (FFolder / Name).string(); }

 private:
  ::test::FolderTymczasowy FFolder;
};

inline std::string ReadWholeFile(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string& FileName, const std::string& Data) {
  std::ofstream(FileName, std::ios::binary) << Data;
}

// Passes every call to another stream and counts them.
class CountingStream : public TStream {
 public:
  explicit CountingStream(TStream& Inner) : FInner(Inner) {}
  std::int64_t Read(void* Buffer, std::int64_t Count) override {
    ++Reads;
    return FInner.Read(Buffer, Count);
  }
  std::int64_t Write(const void* Buffer, std::int64_t Count) override {
    ++Writes;
    return FInner.Write(Buffer, Count);
  }
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override {
    if (!(Offset == 0 && Origin == soFromCurrent)) ++Seeks;
    return FInner.Seek(Offset, Origin);
  }
  int Reads = 0, Writes = 0, Seeks = 0;

 private:
  TStream& FInner;
};

// The message of the exception of type E that Action raises; fails the test when it raises
// nothing or something else.
template <class E, class F>
std::string MessageOf(F&& Action) {
  try {
    Action();
  } catch (const E& Error) {
    return Error.what();
  } catch (const std::exception& Other) {
    ADD_FAILURE() << "unexpected exception: " << Other.what();
    return {};
  }
  ADD_FAILURE() << "nothing was raised";
  return {};
}

}  // namespace zolv::test
