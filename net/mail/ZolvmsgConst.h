#pragma once
// The message texts of unit Zolvmsg (MIME entities and transfer encodings), kept in a
// string module of the unit's own as Zolvconst lets a unit do, so a translation laid over
// that module changes them without touching code.
#include "net/foundation/Zolvconst.h"

namespace zolv {

TZolvStringModule& ZolvMsgStrings();

#define ZOLV_MESSAGE(Name, Id, Text) inline constexpr TZolvResString Name{&ZolvMsgStrings, Id};
#include "net/mail/ZolvmsgTexts.inc"
#undef ZOLV_MESSAGE

}  // namespace zolv
