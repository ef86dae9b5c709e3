// Program text across the Qt boundary: every CP1250 byte, and what CP1250 cannot hold.
#include "platform/gui/TekstQt.h"

#include <gtest/gtest.h>

#include "platform/text/Utf8.h"

namespace {

TEST(TekstQt, EveryByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    const std::string bajt(1, char(b));
    const QString tekst = platform::naQString(bajt);
    EXPECT_EQ(platform::utf8ZCp1250(bajt), tekst.toUtf8().toStdString()) << "bajt " << b;
    EXPECT_EQ(platform::zQString(tekst), bajt) << "bajt " << b;
  }
}

TEST(TekstQt, CharactersOutsideTheCodePage) {
  struct Przypadek {
    const char16_t* unicode;
    std::string_view cp1250;
  };
  for (const auto& p : std::initializer_list<Przypadek>{
           {u"Zażółć", "Za\xBF\xF3\xB3\xE6"},
           {u"\u20AC5",
            "\x80"
            "5"},
           {u"ñ\u4E2D", "??"},
           {u"a\U0001F600b", "a?b"},  // a surrogate pair is one character
       })
    EXPECT_EQ(platform::zQString(QString::fromUtf16(p.unicode)), p.cp1250);
}

}  // namespace
