// The dialogs service without Qt: which service answers, and the scripted recorder of tests.
#include "platform/dialogi/Dialogi.h"

#include <gtest/gtest.h>

namespace {

using platform::Odpowiedz;
using platform::Przyciski;
using platform::RodzajOkna;

// With no service installed, both the free function pytanie and the service from dialogi() fall
// back to writing each box's text to stderr.
TEST(Dialogi, WithoutAServiceTheTextGoesToStderrAndTheBoxCountsAsClosed) {
  testing::internal::CaptureStderr();
  const bool tak = platform::pytanie("Usun\xB9\xE6?");
  const Odpowiedz odpowiedz = platform::dialogi().pokaz(RodzajOkna::Blad,
                                                        "B\xB3\xB9"
                                                        "d",
                                                        Przyciski::Ok);
  // The expected bytes differ from those passed in, so the fallback converts the text instead of
  // copying it, and it ends each box with one newline.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Usun\xC4\x85\xC4\x87?\nB\xC5\x82\xC4\x85"
            "d\n");
  // A question that was only closed counts as a no.
  EXPECT_FALSE(tak);
  EXPECT_EQ(odpowiedz, Odpowiedz::Zamknieto);
}

TEST(Dialogi, TheRecorderComesBeforeTheProgramsService) {
  platform::DialogiNagrane programu, testu;
  platform::ustawDialogiProgramu(&programu);
  {
    // For its lifetime the ZamianaDialogow sends boxes to testu ahead of the installed program
    // service. Once it is destroyed, boxes go to the program's service again.
    platform::ZamianaDialogow zamiana(testu);
    platform::informacja(
        "w te\x9C"
        "cie");
  }
  platform::ostrzezenie("w programie");
  // Reset, so that later tests start with no program service installed.
  platform::ustawDialogiProgramu(nullptr);
  EXPECT_EQ(testu.teksty(), std::vector<std::string>{"w te\x9C"
                                                     "cie"});
  EXPECT_EQ(programu.teksty(), std::vector<std::string>{"w programie"});
}

TEST(Dialogi, TheRecorderAnswersInTurnAndRecordsEveryBox) {
  platform::DialogiNagrane nagrane;
  // The answers are used in order, one for each question.
  nagrane.odpowiedzi = {true, false};
  platform::ZamianaDialogow zamiana(nagrane);
  EXPECT_TRUE(platform::pytanie("1"));
  EXPECT_FALSE(platform::pytanie("2"));
  EXPECT_FALSE(platform::pytanie("3"));  // the list has run out
  platform::informacjaTak("4");
  platform::ostrzezenie("5");
  ASSERT_EQ(nagrane.pokazane.size(), 5u);
  // pytanie offers Tak and Nie, while informacjaTak offers only Tak.
  EXPECT_EQ(nagrane.pokazane[2].przyciski, Przyciski::TakNie);
  EXPECT_EQ(nagrane.pokazane[3].przyciski, Przyciski::Tak);
  EXPECT_EQ(nagrane.pokazane[4].rodzaj, RodzajOkna::Ostrzezenie);
  // teksty() lists the text of every recorded box, in the order they were shown.
  EXPECT_EQ(nagrane.teksty(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

}  // namespace
