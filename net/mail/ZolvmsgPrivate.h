#pragma once
// Small text helpers shared by the files of unit Zolvmsg; not part of its interface.
#include <string>
#include <string_view>

namespace zolv::detail {

std::string LowerAscii(std::string_view S);
bool StartsTextI(std::string_view S, std::string_view Prefix);
bool SameTextI(std::string_view A, std::string_view B);
std::string TrimCtl(std::string_view S);

}  // namespace zolv::detail

#include <cstdint>
#include <memory>

#include "net/foundation/Rtl.h"
#include "net/foundation/Zolvstrms.h"
#include "net/foundation/Zolvutils.h"

namespace zolv::detail {

// SplitAtChar that does not split inside a double-quoted string (backslash pairs kept).
void SplitQuoted(std::string_view Text, char Separator, TZolvStrings& List);
// Copies the whole of From, from its start, to the position of To.
void CopyWhole(TStream& From, TStream& To);
// The file-name part of a path (after the last "/" or "\").
std::string FileNamePart(std::string_view Path);
// A read-only map of an existing file. A missing file raises the stream unit's file error
// (the map alone would make an empty file of that name and read it).
std::unique_ptr<TZolvMemMapStream> OpenFileMap(const std::string& Path);
// The size of a stream, its position kept.
std::int64_t SizeKeepingPosition(TStream& S);
// Writes header lines (each made safe, empty ones skipped) and returns how many.
int WriteHeaderLines(TZolvAnsiTextStream& Out, const TZolvStrings& Lines);

}  // namespace zolv::detail
