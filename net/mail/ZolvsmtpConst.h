#pragma once
// The message texts of unit Zolvsmtp (the SMTP client), kept in a string module of the
// unit's own as Zolvconst lets a unit do, so a translation laid over that module changes
// them without touching code.
#include "net/foundation/Zolvconst.h"

namespace zolv {

TZolvStringModule& ZolvSmtpStrings();

#define ZOLV_MESSAGE(Name, Id, Text) inline constexpr TZolvResString Name{&ZolvSmtpStrings, Id};
#include "net/mail/ZolvsmtpTexts.inc"
#undef ZOLV_MESSAGE

}  // namespace zolv
